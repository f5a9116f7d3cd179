/*
 * Pins how SearchStore keeps the search and replace histories and the search options. The history
 * tests work on plain string lists through static functions, with no file involved. The round trip
 * saves through one store and loads through a new one on the same path, so what comes back can
 * only have come from the disk. IniFile then reads single keys of that file, which fixes the
 * stored layout as well as the result.
 */
#include "search/SearchStore.h"

#include "common/IniFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using tw::SearchStore;

namespace {

// Both bounds are included: numbered(1, 3) gives item1, item2 and item3, and a start above the end
// gives an empty list.
QStringList numbered(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("item%1").arg(i);
    return list;
}

TEST(SearchStoreHistory, ThirtyThirdEntryDropsTheOldest)
{
    QStringList h;
    for (int i = 1; i <= 33; ++i)
        SearchStore::addToHistory(h, QStringLiteral("item%1").arg(i));
    ASSERT_EQ(h.size(), 32);
    EXPECT_EQ(h.first(), QStringLiteral("item33"));
    EXPECT_EQ(h.last(), QStringLiteral("item2"));
    EXPECT_FALSE(h.contains(QStringLiteral("item1")));
}

TEST(SearchStoreHistory, RepeatedEntryMovesToTopAndComparesWithCase)
{
    QStringList h{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")};
    SearchStore::addToHistory(h, QStringLiteral("a"));
    EXPECT_EQ(h, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    SearchStore::addToHistory(h, QStringLiteral("A"));
    EXPECT_EQ(h, (QStringList{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    // Re-adding at a full history must not drop anything.
    QStringList full = numbered(1, 32);
    // item32 stands last in the full list, so it moves to the front and item31 becomes the last.
    SearchStore::addToHistory(full, QStringLiteral("item32"));
    EXPECT_EQ(full.size(), 32);
    EXPECT_EQ(full.first(), QStringLiteral("item32"));
    EXPECT_EQ(full.last(), QStringLiteral("item31"));
    // An empty entry is not taken into the history, so item32 stays first.
    SearchStore::addToHistory(full, QString());
    EXPECT_EQ(full.first(), QStringLiteral("item32"));
}

TEST(SearchStoreFile, MissingFileGivesDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SearchStore store(dir.filePath(QStringLiteral("none/search.ini")));
    SearchStore::Options o;
    // These values differ from the defaults and the lists are not empty, so the checks show that
    // load resets them rather than leaving them alone.
    o.matchCase = true;
    o.direction = 0;
    QStringList s{QStringLiteral("x")}, r{QStringLiteral("y")};
    store.load(o, s, r);
    EXPECT_EQ(o, SearchStore::Options{});
    EXPECT_EQ(o.direction, 1);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(r.isEmpty());
}

TEST(SearchStoreFile, RoundTripKeepsOptionsAndAwkwardEntries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder sub does not exist yet: save has to create it.
    const QString path = dir.filePath(QStringLiteral("sub/search.ini"));
    SearchStore store(path);
    SearchStore::Options o{true, false, true, true, 0};
    // Entries that would break a naive line or separator format.
    const QStringList search{QStringLiteral("表示"),       QStringLiteral(" 前後に空白 "), QStringLiteral("a\tb"),
                             QStringLiteral("行1\r\n行2"), QStringLiteral("100%25"),       QStringLiteral("\"引用\"")};
    const QStringList replace{QStringLiteral("置換後"), QStringLiteral("'x'")};
    store.save(o, search, &replace);

    SearchStore::Options o2;
    QStringList s2, r2;
    SearchStore(path).load(o2, s2, r2);
    EXPECT_EQ(o2, o);
    EXPECT_EQ(s2, search);
    EXPECT_EQ(r2, replace);

    // The file holds the sections and keys the dialogs' store is known by.
    const tw::IniFile ini(path);
    // The fallbacks 9 and false differ from what was saved, so a missing key fails here.
    EXPECT_EQ(ini.readInteger("Options", "Direction", 9), 0);
    EXPECT_TRUE(ini.readBool("Options", "IncludeCRLF", false));
    // A tab separates the entries, and each apostrophe of 'x' is stored as %27.
    EXPECT_EQ(ini.readString("ReplaceItems", "Text"), QByteArray("置換後\t%27x%27"));

    // The find dialog writes no replacement history: the stored one stays.
    store.save(SearchStore::Options{}, {QStringLiteral("新")}, nullptr);
    SearchStore(path).load(o2, s2, r2);
    EXPECT_EQ(o2, SearchStore::Options{});
    EXPECT_EQ(s2, QStringList{QStringLiteral("新")});
    EXPECT_EQ(r2, replace);
}

TEST(SearchStoreFile, HandEditedHistoryIsCleanedOnLoad)
{
    // The second a and the empty piece between the two tabs drop out.
    const QStringList decoded = SearchStore::decodeHistory("a\ta\t\tb");
    EXPECT_EQ(decoded, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QStringList many = numbered(1, 40);
    // Of 40 entries the first 32 survive, those nearest the front.
    EXPECT_EQ(SearchStore::decodeHistory(SearchStore::encodeHistory(many)), numbered(1, 32));
}

} // namespace
