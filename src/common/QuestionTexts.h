#pragma once

// The texts of the questions more than one window asks, written once so that
// the windows cannot drift apart. Tests compare against these same words.

#include <QString>

namespace tw {

// Before a chosen file is replaced (a page, the tag table, a group file).
inline QString overwriteQuestion(const QString& path)
{
    return QStringLiteral("ﾌｧｲﾙ %1 はすでに存在します。上書き保存しますか？").arg(path);
}

// Before the changed document is given up (a new page, another file, the end).
inline QString unsavedDocumentQuestion()
{
    return QStringLiteral("保存されていません。保存しますか？");
}

} // namespace tw
