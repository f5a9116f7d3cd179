#include "options/ExtensionFile.h"

#include "common/ShiftJis.h"
#include "group/GroupFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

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
    const QByteArray bytes = WriteExtensionList(List);
    QSaveFile file(FileName);
    // Unbuffered: a short write (a full disk) must show here, not vanish in
    // the flush before the rename.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError::cannotCreate(FileName, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError::cannotWrite(FileName, reason);
    }
    if (!file.commit())
        throw FileError::cannotWrite(FileName, file.errorString());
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
    std::stable_sort(List.begin(), List.end(),
                     [](const QByteArray& a, const QByteArray& b) { return ExtensionLess(a, b); });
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
