#pragma once

// What the find and replace commands decide without a screen: the texts of
// their two messages, where the replace question stands beside the caret, and
// which row a found match's view starts at. The commands (FindReplace) only
// apply these to the editor and the dialog service.

#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

namespace tw {

// "Not found", with the search text as the user typed it.
QString notFoundMessage(const QString& searchText);

// The question asked before each replacement when the user wants to confirm.
QString replaceQuestion(const QString& searchText, const QString& replaceText);

// Where the replace question of size `box` stands, in screen pixels: above the
// caret's row, or below it when there is no room above; kept inside the
// screen's width. `caret` is the caret's top left on the screen.
QPoint replaceQuestionPos(QPoint caret, QSize box, int rowHeight, int screenWidth);

// Where the view scrolls once the match on row `row` is selected: nowhere
// while the row stays out of the window's top and bottom fifths, otherwise so
// that the row stands a third of the window from the top.
std::optional<int> topRowShowingMatch(int row, int topRow, int visibleRows);

} // namespace tw
