#pragma once

#include "codeview/documentkind.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

namespace qf::codeview {

// Where the caret is, 1-based, as the status line shows it.
//
// Lines are the lines the text area shows: a CR LF, an LF, a lone CR or a
// U+2029 ends one. The column counts characters: a tab is one (the text area
// sets no tab stops in characters, so a tab's width in columns would depend
// on the font), a character outside the BMP (two UTF-16 units) is one, and
// the U+FEFF a file's byte-order mark leaves at the start of the text is
// none. A caret between the CR and LF of a pair (the text area never leaves
// it there) counts as at the end of its line.
struct CaretPlace
{
    qsizetype line = 1;
    qsizetype column = 1;

    bool operator==(const CaretPlace &) const = default;
};

// position in UTF-16 units of the exact text, CR LF two; clamped to it.
// Reads the text up to position: for a long document a view that knows where
// the caret's line starts uses caretPlaceInLine instead.
CaretPlace caretPlace(QStringView text, qsizetype position);

// The same, given the caret's line: lineNumber is 1-based, lineStart is
// where that line starts in text. Reads only the line up to position.
CaretPlace caretPlaceInLine(QStringView text, qsizetype lineNumber, qsizetype lineStart, qsizetype position);

// The encodings a document is read in, in the order of the file code's.
enum class TextEncoding { Utf8, Windows1252, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// UTF-8 text that starts with U+FEFF is written with a byte-order mark.
QString encodingName(TextEncoding encoding, QStringView text);

// "CR LF", "LF" or "CR" for the document's line break.
QString lineBreakName(QStringView lineBreak);

struct StatusInput
{
    CaretPlace caret;
    qsizetype selectionLength = 0; // as the text area's SelLength counts it
    bool modified = false;
    QString encoding; // as encodingName gives it: what the next save writes
    QString lineBreak; // as lineBreakName gives it
    DocumentKind kind = DocumentKind::Html;
};

struct StatusPiece
{
    enum class Role { Caret, Selection, Modified, Encoding, LineBreak, Kind };
    Role role;
    QString text;

    bool operator==(const StatusPiece &) const = default;
};

// The status line's pieces in the order they are shown; the selection only
// when something is selected, "Modified" only while it is.
QList<StatusPiece> statusPieces(const StatusInput &input);

// The pieces that fit in width, gap apart, as measure measures a text: the
// most wanted first (the caret's place, then Modified, the selection, the
// encoding, the line breaks, the kind), until one does not fit. In shown
// order; empty when not even the caret's place fits.
QList<StatusPiece> fittingPieces(const QList<StatusPiece> &pieces, int width, int gap,
                                 const std::function<int(const QString &)> &measure);

} // namespace qf::codeview
