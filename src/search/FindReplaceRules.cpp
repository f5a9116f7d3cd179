/*
 * Pure functions that turn plain values into message texts, a box position and a scroll target.
 */
#include "search/FindReplaceRules.h"

namespace tw {

QString notFoundMessage(const QString& searchText)
{
    return QStringLiteral("検索文字列  ' ") + searchText + QStringLiteral(" '\r\nは見つかりませんでした。");
}

QString replaceQuestion(const QString& searchText, const QString& replaceText)
{
    return QStringLiteral(" ") + searchText + QStringLiteral("   を\r\n ") + replaceText
        + QStringLiteral("   に 置き換えますか？");
}

QPoint replaceQuestionPos(QPoint caret, QSize box, int rowHeight, int screenWidth)
{
    int top = caret.y() - box.height() - rowHeight;
    // Caret y 50, box height 100 and row height 20 give -70, so the box goes to 70.
    if (top < 0)
        top = caret.y() + rowHeight;
    int left = caret.x() + 2;
    if (left + box.width() > screenWidth)
        left = screenWidth - box.width() - 4;
    return {left, top};
}

std::optional<int> topRowShowingMatch(int row, int topRow, int visibleRows)
{
    const int fromTop = row - topRow;
    // With 30 visible rows, distances 6 to 24 leave the view alone; row 25 from top row 0 returns
    // 15.
    if (fromTop > (4 * visibleRows) / 5 || fromTop < visibleRows / 5)
        return row - visibleRows / 3;
    return std::nullopt;
}

} // namespace tw
