#include "editor/FontSubstitutes.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>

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
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), {QStringLiteral("Noto Sans CJK JP")});
}

bool fitsTheGrid(const QFont& font)
{
    // The editor measures its cell with "0" (Editor::updateMetrics).
    const QFontMetrics fm(font);
    const int cell = fm.horizontalAdvance(QLatin1Char('0'));
    for (char16_t c = 0x20; c < 0x7F; ++c)
        if (fm.horizontalAdvance(QChar(c)) != cell)
            return false;
    return cell > 0;
}

QStringList gridFamilies()
{
    QStringList out;
    for (const QString& family : QFontDatabase::families()) {
        QFont f(family);
        // Large enough that rounding cannot hide a difference in width.
        f.setPixelSize(24);
        if (fitsTheGrid(f))
            out << family;
    }
    return out;
}

QFont resolvedFont(const QFont& font)
{
    const QFontInfo info(font);
    QFont out(info.family());
    out.setPointSize(std::max(1, static_cast<int>(std::lround(info.pointSizeF()))));
    out.setBold(font.bold());
    out.setItalic(font.italic());
    return out;
}

QFont fontAfterChoice(const QFont& inUse, const QFont& shown, const QFont& picked)
{
    const bool sameFamily = picked.family() == shown.family();
    if (sameFamily && picked.pointSize() == shown.pointSize() && picked.bold() == shown.bold()
        && picked.italic() == shown.italic())
        return inUse;
    QFont out = inUse;
    if (!sameFamily)
        out.setFamily(picked.family());
    // The dialog counts points; a stored size in pixels gives way to them.
    out.setPointSize(picked.pointSize());
    out.setBold(picked.bold());
    out.setItalic(picked.italic());
    return out;
}

} // namespace tw
