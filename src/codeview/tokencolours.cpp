#include "codeview/tokencolours.h"

#include <algorithm>
#include <cmath>

namespace qf::codeview {

namespace {

// For a light page; each kind's hue is kept on every page.
constexpr std::array<QRgb, TokenKindCount> kOnWhite{
    0x00008b, // TagDelimiter: dark blue
    0x00008b, // ElementName
    0xa0522d, // AttributeName: brown
    0x006e00, // AttributeValue: dark green
    0x8b008b, // CharacterReference: purple
    0x6e6e6e, // Doctype: grey
    0x3f7f5f, // Comment: grey-green
    0x0000e0, // Keyword: blue
    0xa31515, // String: dark red
    0x098658, // Number: green-blue
    0x800000, // Selector: maroon
    0xb00000, // Property: red
    0x0451a5, // Value: blue
    0x9000b8, // AtRule: purple
    0x795e26, // Label: ochre
    0x007a7a, // Variable: teal
    0x9000b8, // EchoOff: purple
};

double channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool isLight(const QColor &page)
{
    return contrastRatio(page, Qt::black) >= contrastRatio(page, Qt::white);
}

QColor withLightness(float hue, float saturation, float lightness)
{
    return QColor::fromHslF(hue, saturation, std::clamp(lightness, 0.0f, 1.0f)).toRgb();
}

// Moves the lightness towards black or white just until the contrast holds:
// the luminance only grows with the lightness, so halving the interval finds it.
QColor readableOn(const QColor &page, const QColor &wanted)
{
    if (contrastRatio(wanted, page) >= MinimumContrast)
        return wanted;
    const QColor hsl = wanted.toHsl();
    const float hue = std::max(hsl.hslHueF(), 0.0f); // -1 for greys
    const float saturation = hsl.hslSaturationF();
    const bool darken = isLight(page);
    float good = darken ? 0.0f : 1.0f; // black or white: always readable
    float bad = hsl.lightnessF();
    for (int i = 0; i < 20; ++i) {
        const float mid = (good + bad) / 2;
        if (contrastRatio(withLightness(hue, saturation, mid), page) >= MinimumContrast)
            good = mid;
        else
            bad = mid;
    }
    return withLightness(hue, saturation, good);
}

} // namespace

double relativeLuminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TokenPalette tokenPalette(const QColor &page)
{
    const bool light = isLight(page);
    TokenPalette palette;
    for (size_t i = 0; i < palette.size(); ++i) {
        QColor wanted = QColor::fromRgb(kOnWhite[i]);
        if (!light) {
            // The same hue as light as the original is dark.
            const QColor hsl = wanted.toHsl();
            wanted = withLightness(std::max(hsl.hslHueF(), 0.0f), hsl.hslSaturationF(), 1.0f - hsl.lightnessF());
        }
        palette[i] = readableOn(page, wanted);
    }
    return palette;
}

} // namespace qf::codeview
