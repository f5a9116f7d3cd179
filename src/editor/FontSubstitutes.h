#pragma once

// The stored font names are the ones the program was designed with
// ("FixedSys", "ＭＳ ゴシック", "ＭＳ Ｐゴシック"); none of them exists on
// this system, so each is mapped to an installed face that draws Japanese.
//
// Every font the user chooses (editor, tag words, printing, group viewer) is
// drawn on a character grid: a half-width character takes one cell, as wide
// as "0", and a double-byte character two. A proportional face overlaps its
// neighbours there ("W3C" reads "WBC"), so the font dialog offers only the
// faces that fit the grid.

#include <QFont>
#include <QStringList>

namespace tw {

// Call once after the QApplication exists and before any editor is shown.
void installFontSubstitutes();

// Whether every printable half-width character of the font is one cell wide.
bool fitsTheGrid(const QFont& font);
// The installed families that fit the grid, in the font database's order.
QStringList gridFamilies();

// The face a font really draws with, as a family that exists and a size in
// points: a stored name such as "FixedSys" gives the family behind it.
QFont resolvedFont(const QFont& font);

// The font that a font dialog's answer leaves in use. `shown` is what the
// dialog started on and `picked` what it ended on (family, point size, bold,
// italic). Nothing changed: `inUse` itself, stored name and pixel size kept.
// The same family in another size or style keeps the stored name as well.
QFont fontAfterChoice(const QFont& inUse, const QFont& shown, const QFont& picked);

} // namespace tw
