#pragma once

#include "textfield/textbuffer.h"

#include <optional>

namespace qf {

// Where dropped text goes, in positions of the text before the drop. A move
// takes the selection out first, so a target after it comes that much
// closer; a move onto the selection itself changes nothing (no position).
inline std::optional<qsizetype> dropInsertPosition(qsizetype target, Selection selection, bool move)
{
    if (!move)
        return target;
    const qsizetype start = selection.start();
    const qsizetype end = start + selection.length();
    if (target >= start && target <= end)
        return std::nullopt;
    return target > start ? target - selection.length() : target;
}

} // namespace qf
