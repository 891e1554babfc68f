#pragma once

#include <QSize>

#include <optional>

namespace qf {

// The text area's size (twips) for an editor window of the given outer size
// (twips): 110 twips narrower and 1000 twips shorter than the window. Empty
// when the window is too small, in which case the text area keeps its size.
std::optional<QSize> fieldSizeForWindow(double outerWidthTwips, double outerHeightTwips);

} // namespace qf
