#pragma once

namespace tw {

// The stored font names are the ones the program was designed with
// ("FixedSys", "ＭＳ ゴシック", "ＭＳ Ｐゴシック"); none of them exists on
// this system, so each is mapped to an installed face that draws Japanese.
// Call once after the QApplication exists and before any editor is shown.
void installFontSubstitutes();

} // namespace tw
