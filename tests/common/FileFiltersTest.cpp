/*
 * Checks two string helpers against tables of inputs and expected results. toQtNameFilters turns a
 * stored list, in which descriptions and patterns alternate between '|' signs, into Qt name
 * filters; withExtension completes a file name from a pattern list and a default extension. The
 * paths in the tables are plain strings, and no files are created for them.
 */
#include "common/FileFilters.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

TEST(FileFilters, StoredListBecomesQtNameFilters)
{
    // Six fields make three filters. Qt separates patterns by blanks, so "*.htm;*.html" has to
    // come out as "(*.htm *.html)".
    const QString stored = QStringLiteral("HTML文書|*.htm;*.html|テキスト|*.txt|すべてのファイル|*.*");
    const QStringList expected{QStringLiteral("HTML文書 (*.htm *.html)"), QStringLiteral("テキスト (*.txt)"),
                               QStringLiteral("すべてのファイル (*.*)")};
    EXPECT_EQ(toQtNameFilters(stored), expected);
}

TEST(FileFilters, DescriptionEdgeCases)
{
    struct Case {
        const char* filter;
        QStringList expected;
    };
    const Case cases[] = {
        // A description that already shows its patterns gets no second list.
        {"HTML文書 (*.htm;*.html)|*.htm;*.html", {QStringLiteral("HTML文書 (*.htm *.html)")}},
        // ...but parentheses about something else stay.
        {"HTML (古い形式)|*.htm", {QStringLiteral("HTML (古い形式) (*.htm)")}},
        {"", {}},
        // A trailing description with no pattern, or an empty pattern, matches all.
        {"テキスト|*.txt|その他", {QStringLiteral("テキスト (*.txt)"), QStringLiteral("その他 (*)")}},
        {"空|", {QStringLiteral("空 (*)")}},
        {"|*.txt", {QStringLiteral("*.txt")}},
        {"スペース区切り|*.a *.b", {QStringLiteral("スペース区切り (*.a *.b)")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toQtNameFilters(QString::fromUtf8(c.filter)), c.expected) << c.filter;
}

TEST(FileFilters, ExtensionAddedToBareNames)
{
    struct Case {
        const char* name;
        const char* patterns; // ';'-separated
        const char* defaultExt;
        const char* expected;
    };
    // The pattern comes before the default: "*tag" with default "html" gives name.tag. An
    // extension that holds a wildcard, as in "*.*" or "*.ht?", is unusable, so the default is
    // taken, or the name stays bare if that is empty too. A dot in the last path part counts as an
    // extension, even at the end ("name."), but one in a folder name does not.
    const Case cases[] = {
        {"name", "*.html", "", "name.html"},
        {"name", "*.htm;*.html", "", "name.htm"},
        {"name.txt", "*.html", "html", "name.txt"},
        {"name.", "*.html", "", "name."},
        {"/home/u/a.b/c", "*.html", "", "/home/u/a.b/c.html"},
        {"/home/u/a.b/c.d", "*.html", "", "/home/u/a.b/c.d"},
        {"name", "*.*", "", "name"},
        {"name", "*.*", "html", "name.html"},
        {"name", "*", "txt", "name.txt"},
        {"name", "*.ht?", "", "name"},
        {"name", "*tag", "html", "name.tag"},
        {"name", "*.tar.gz", "", "name.tar.gz"},
        {"name", "*_old.html", "", "name.html"},
        {"name", "index.html", "", "name.html"},
        {"name", "", "html", "name.html"},
        {"name", "", ".txt", "name.txt"},
        {"", "*.html", "", ""},
        {"/home/u/", "*.html", "", "/home/u/"},
    };
    for (const Case& c : cases) {
        const QString patterns = QString::fromUtf8(c.patterns);
        // Without SkipEmptyParts the empty pattern text would split into one empty pattern instead
        // of an empty list.
        const QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        EXPECT_EQ(withExtension(QString::fromUtf8(c.name), list, QString::fromUtf8(c.defaultExt)),
                  QString::fromUtf8(c.expected))
            << c.name << " + " << c.patterns << " / " << c.defaultExt;
    }
}

} // namespace
