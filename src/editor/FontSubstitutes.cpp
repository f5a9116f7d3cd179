#include "editor/FontSubstitutes.h"

#include <QFont>
#include <QStringList>

namespace tw {

void installFontSubstitutes()
{
    // The grid assumes a double-byte character is two half-width cells; the
    // CJK mono face keeps that ratio, the others are fallbacks for machines
    // without it (their kanji come from whatever font fontconfig picks).
    const QStringList fixed{QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("DejaVu Sans Mono"),
                            QStringLiteral("Monospace")};
    QFont::insertSubstitutions(QStringLiteral("FixedSys"), fixed);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), fixed);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("Noto Sans CJK JP")});
}

} // namespace tw
