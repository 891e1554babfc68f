#pragma once

class QLabel;

namespace qf {

// The heading style the windows share: purple (#800080) bold text in
// "MS Sans Serif" 13.5 pt, or the nearest sans-serif where that face is missing.
void applyHeadingStyle(QLabel *label);

} // namespace qf
