#include "editor/layoutrule.h"

#include <cmath>

namespace qf {

std::optional<QSize> fieldSizeForWindow(double outerWidthTwips, double outerHeightTwips)
{
    // Nearest integer, halves to even (the default rounding mode).
    const long long h = std::llrint(outerHeightTwips) - 1000;
    const long long w = std::llrint(outerWidthTwips) - 110;
    if (h < 1300 || w < 1300)
        return std::nullopt;
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

} // namespace qf
