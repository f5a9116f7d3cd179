/*
 * Works on extension entries as raw Shift-JIS bytes and decodes them only to compare them as text.
 * Loading gives the entries in file order, so a caller sorts them with sortExtensionList() before
 * extensionInsertPos() may search them. makeExtensionEntry() turns typed bytes into an entry, and
 * saveExtensionFile() writes the bytes that writeExtensionList() joins.
 */
#include "options/ExtensionFile.h"

#include "common/FileBytes.h"
#include "common/ShiftJis.h"
#include "group/GroupFile.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace tw {

namespace {

constexpr qsizetype kMaxEntryBytes = 255;

} // namespace

QList<QByteArray> defaultExtensionList()
{
    return {".c", ".h", ".htm", ".html", ".pas", ".txt"};
}

QList<QByteArray> loadExtensionFile(const QString& fileName)
{
    // A broken link or a folder is "there": only a name with nothing behind
    // it falls back to the built-in list.
    const QFileInfo info(fileName);
    // exists() follows links and is false for a broken one, so isSymLink() is asked as well; such
    // a name goes on to loadExtensionList().
    if (!info.exists() && !info.isSymLink())
        return defaultExtensionList();
    return loadExtensionList(fileName);
}

QByteArray writeExtensionList(const QList<QByteArray>& list)
{
    QByteArray bytes;
    for (const QByteArray& entry : list) {
        bytes.append(entry);
        bytes.append("\r\n", 2);
    }
    return bytes;
}

void saveExtensionFile(const QList<QByteArray>& list, const QString& fileName)
{
    saveBytes(fileName, writeExtensionList(list));
}

bool extensionLess(QByteArrayView a, QByteArrayView b)
{
    const int byText = QString::compare(sjis::toUnicode(a), sjis::toUnicode(b), Qt::CaseInsensitive);
    if (byText != 0)
        return byText < 0;
    // Reached when the texts differ at most in case: ".C" (43 hex) then sorts before ".c" (63
    // hex).
    return a.compare(b) < 0;
}

void sortExtensionList(QList<QByteArray>& list)
{
    // extensionLess with every text decoded once, not once per comparison.
    struct Keyed {
        QString text;
        QByteArray bytes;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(list.size()));
    // The braces evaluate left to right, so the entry is decoded before its bytes are moved away.
    for (QByteArray& entry : list)
        keyed.push_back({sjis::toUnicode(entry), std::move(entry)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int byText = QString::compare(a.text, b.text, Qt::CaseInsensitive);
        return byText != 0 ? byText < 0 : a.bytes.compare(b.bytes) < 0;
    });
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i] = std::move(keyed[size_t(i)].bytes);
}

qsizetype extensionInsertPos(const QList<QByteArray>& list, QByteArrayView entry)
{
    // A binary search, valid only while the list is in extensionLess() order.
    const auto pos = std::upper_bound(list.begin(), list.end(), entry,
                                      [](QByteArrayView e, const QByteArray& item) { return extensionLess(e, item); });
    return pos - list.begin();
}

QByteArray makeExtensionEntry(QByteArrayView typed)
{
    if (typed.isEmpty())
        return {};
    QByteArray entry = typed.startsWith('.') ? typed.toByteArray() : '.' + typed.toByteArray();
    // The dot counts: 255 typed bytes without one make 256, cut to 255, or to 254 when the cut
    // would split a character.
    if (entry.size() > kMaxEntryBytes) {
        // A lead byte left without its second byte would corrupt the file.
        const auto cut = sjis::boundaryAtOrBefore(entry.constData(), entry.size(), 0, kMaxEntryBytes);
        entry.truncate(cut);
    }
    return entry;
}

} // namespace tw
