#pragma once

#include "codeview/statustext.h"

#include <QtGlobal>

namespace qf {

class TextSource;

// The caret's line and column as the status line counts them (see
// codeview::caretPlace), found without reading the whole text: the line
// comes from the source's line index, and the column is counted on from the
// last place found on the same line, so that typing or moving along a line
// of megabytes reads only what the caret passed.
//
// Cost per call: O(log lines) plus the characters between the last place
// and the new one; the caret's line up to it after moving to another line or
// after an edit before the last place.
class CaretLocator
{
public:
    codeview::CaretPlace placeOf(const TextSource &source, qsizetype caret);

    // The text changed, but nothing before position did.
    void textChangedFrom(qsizetype position);

private:
    qsizetype m_lineStart = -1; // where the known place's line starts; -1: none known
    qsizetype m_at = 0; // a position whose column is known
    qsizetype m_column = 1;
};

} // namespace qf
