/*
 * Builds the exceptions for failed file operations and bad list indexes, each with its finished
 * Japanese message.
 */
#include "common/FileErrors.h"

namespace tw {

FileError FileError::cannotOpen(const QString& path, const QString& reason)
{
    // Both values go into one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    return FileError(QStringLiteral("ファイル %1 を開けません。\n%2").arg(path, reason));
}

FileError FileError::cannotCreate(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("ファイル %1 を作成できません。\n%2").arg(path, reason));
}

FileError FileError::cannotWrite(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("ファイル %1 に書き込めません。\n%2").arg(path, reason));
}

RangeError RangeError::listIndex(qint64 index)
{
    return RangeError(QStringLiteral("リスト インデックスが範囲を超えています (%1)").arg(index));
}

} // namespace tw
