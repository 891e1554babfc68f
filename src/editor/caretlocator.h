#pragma once

#include "codeview/statustext.h"

#include <QStringView>

namespace qf {

// The caret's line and column as the status line counts them, found without
// reading the whole text for every move or keystroke: it keeps the last
// place it found and moves from there, reading the text between the old and
// the new caret, and the new caret's line up to it when the caret went back
// across lines. After an edit it starts from the last place before the
// edit, or from the text's start when the edit's place is not known.
//
// Cost per call: O(distance moved), plus O(line length) after moving back
// across lines; O(caret position) once after an edit at an unknown place.
class CaretLocator
{
public:
    codeview::CaretPlace placeOf(QStringView text, qsizetype caret);

    // The text changed, but nothing before position did.
    void textChangedFrom(qsizetype position);

private:
    qsizetype m_at = 0; // a position whose place is known
    qsizetype m_lineStart = 0; // where its line starts
    codeview::CaretPlace m_place; // its place
};

} // namespace qf
