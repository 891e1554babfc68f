#pragma once

#include "codeview/highlighter.h"

#include <QColor>

#include <array>

namespace qf::codeview {

// The contrast a token keeps against the page: what readable text needs.
inline constexpr double MinimumContrast = 4.5;

// Relative luminance and contrast ratio (1 to 21) as accessibility
// guidelines define them, for sRGB colours.
double relativeLuminance(const QColor &colour);
double contrastRatio(const QColor &a, const QColor &b);

using TokenPalette = std::array<QColor, TokenKindCount>;

// The colour of every token kind on the given page colour. Plain text is
// never coloured here: it keeps the text colour the user chose.
//
// On a light page the colours of a familiar code view; on a dark page light
// colours of the same hues. A colour short of MinimumContrast against the
// page is darkened (light page) or lightened (dark page), its hue kept, just
// until it reaches it: black or white always does.
TokenPalette tokenPalette(const QColor &page);

} // namespace qf::codeview
