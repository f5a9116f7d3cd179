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

QList<QByteArray> DefaultExtensionList()
{
    return {".c", ".h", ".htm", ".html", ".pas", ".txt"};
}

QList<QByteArray> LoadExtensionFile(const QString& FileName)
{
    // A broken link or a folder is "there": only a name with nothing behind
    // it falls back to the built-in list.
    const QFileInfo info(FileName);
    if (!info.exists() && !info.isSymLink())
        return DefaultExtensionList();
    return LoadExtensionList(FileName);
}

QByteArray WriteExtensionList(const QList<QByteArray>& List)
{
    QByteArray bytes;
    for (const QByteArray& entry : List) {
        bytes.append(entry);
        bytes.append("\r\n", 2);
    }
    return bytes;
}

void SaveExtensionFile(const QList<QByteArray>& List, const QString& FileName)
{
    saveBytes(FileName, WriteExtensionList(List));
}

bool ExtensionLess(QByteArrayView a, QByteArrayView b)
{
    const int byText = QString::compare(sjis::toUnicode(a), sjis::toUnicode(b), Qt::CaseInsensitive);
    if (byText != 0)
        return byText < 0;
    return a.compare(b) < 0;
}

void SortExtensionList(QList<QByteArray>& List)
{
    // ExtensionLess with every text decoded once, not once per comparison.
    struct Keyed {
        QString text;
        QByteArray bytes;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(List.size()));
    for (QByteArray& entry : List)
        keyed.push_back({sjis::toUnicode(entry), std::move(entry)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int byText = QString::compare(a.text, b.text, Qt::CaseInsensitive);
        return byText != 0 ? byText < 0 : a.bytes.compare(b.bytes) < 0;
    });
    for (qsizetype i = 0; i < List.size(); ++i)
        List[i] = std::move(keyed[size_t(i)].bytes);
}

qsizetype ExtensionInsertPos(const QList<QByteArray>& List, QByteArrayView Entry)
{
    const auto pos = std::upper_bound(List.begin(), List.end(), Entry,
                                      [](QByteArrayView e, const QByteArray& item) { return ExtensionLess(e, item); });
    return pos - List.begin();
}

QByteArray MakeExtensionEntry(QByteArrayView Typed)
{
    if (Typed.isEmpty())
        return {};
    QByteArray entry = Typed.startsWith('.') ? Typed.toByteArray() : '.' + Typed.toByteArray();
    if (entry.size() > kMaxEntryBytes) {
        // A lead byte left without its second byte would corrupt the file.
        const auto cut = sjis::boundaryAtOrBefore(entry.constData(), entry.size(), 0, kMaxEntryBytes);
        entry.truncate(cut);
    }
    return entry;
}

} // namespace tw
