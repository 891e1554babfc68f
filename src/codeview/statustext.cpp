/*
 * Builds the status text: the caret's line and column counted from the text, names for the
 * encoding and the line break, and the pieces to show. statusPieces lists the pieces in display
 * order. fittingPieces then keeps those that fit a width, choosing them by the priority order
 * kPriority while keeping the display order. caretPlace finds the line by counting breaks and
 * hands the column to caretPlaceInLine, which a caller that already knows the line's start can use
 * directly.
 */
#include "codeview/statustext.h"

#include <algorithm>
#include <array>

namespace qf::codeview {

namespace {

constexpr char16_t Cr = u'\r';
constexpr char16_t Lf = u'\n';
constexpr char16_t ParagraphSeparator = 0x2029;
constexpr char16_t ByteOrderMark = 0xFEFF;

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// Wanted most first; Role values index it.
constexpr std::array<StatusPiece::Role, 6> kPriority{
    StatusPiece::Role::Caret,    StatusPiece::Role::Modified,  StatusPiece::Role::Selection,
    StatusPiece::Role::Encoding, StatusPiece::Role::LineBreak, StatusPiece::Role::Kind};

} // namespace

CaretPlace caretPlace(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    qsizetype line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < position; ++i) {
        const char16_t c = text[i].unicode();
        if (c == Cr && i + 1 < text.size() && text[i + 1] == Lf) {
            if (i + 1 == position)
                break; // between CR and LF: still on this line
            ++i;
        } else if (c != Cr && c != Lf && c != ParagraphSeparator) {
            continue;
        }
        ++line;
        lineStart = i + 1;
    }
    return caretPlaceInLine(text, line, lineStart, position);
}

CaretPlace caretPlaceInLine(QStringView text, qsizetype lineNumber, qsizetype lineStart, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    // lineStart is clamped to position, so a start past the caret gives column 1.
    lineStart = std::clamp<qsizetype>(lineStart, 0, position);
    qsizetype column = 1;
    // Each UTF-16 unit is a column, except a byte order mark at the text's start and the second
    // half of a surrogate pair: in a😀b, position 3 is column 3.
    for (qsizetype i = lineStart; i < position; ++i) {
        const char16_t c = text[i].unicode();
        if (c == Cr || c == Lf || c == ParagraphSeparator)
            break;
        if (i == 0 && c == ByteOrderMark)
            continue;
        if (isLowSurrogate(c) && i > lineStart && isHighSurrogate(text[i - 1].unicode()))
            continue;
        ++column;
    }
    return {lineNumber, column};
}

QString encodingName(TextEncoding encoding, QStringView text)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        // A BOM kept at the start of the decoded text is what marks UTF-8 with BOM.
        return text.startsWith(QChar(ByteOrderMark)) ? QStringLiteral("UTF-8 with BOM") : QStringLiteral("UTF-8");
    case TextEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case TextEncoding::Utf16LE:
        return QStringLiteral("UTF-16 LE");
    case TextEncoding::Utf16BE:
        return QStringLiteral("UTF-16 BE");
    case TextEncoding::Utf32LE:
        return QStringLiteral("UTF-32 LE");
    case TextEncoding::Utf32BE:
        break;
    }
    // Utf32BE, and any value the switch does not list, reaches this return.
    return QStringLiteral("UTF-32 BE");
}

QString lineBreakName(QStringView lineBreak)
{
    if (lineBreak == u"\n")
        return QStringLiteral("LF");
    if (lineBreak == u"\r")
        return QStringLiteral("CR");
    // Any other string, the empty one included, is named CR LF.
    return QStringLiteral("CR LF");
}

QList<StatusPiece> statusPieces(const StatusInput &input)
{
    using Role = StatusPiece::Role;
    QList<StatusPiece> pieces;
    // The list order is the order shown; the selection piece appears only when the selection
    // length is above zero, and Modified only when modified is set.
    pieces.append({Role::Caret, QStringLiteral("Ln %1, Col %2").arg(input.caret.line).arg(input.caret.column)});
    if (input.selectionLength > 0)
        pieces.append({Role::Selection, QStringLiteral("%1 selected").arg(input.selectionLength)});
    if (input.modified)
        pieces.append({Role::Modified, QStringLiteral("Modified")});
    pieces.append({Role::Encoding, input.encoding});
    pieces.append({Role::LineBreak, input.lineBreak});
    pieces.append({Role::Kind, documentKindName(input.kind)});
    return pieces;
}

QList<StatusPiece> fittingPieces(const QList<StatusPiece> &pieces, int width, int gap,
                                 const std::function<int(const QString &)> &measure)
{
    std::array<bool, kPriority.size()> shown{};
    int used = 0;
    bool first = true;
    // Pieces are taken in priority order, each needing its measured width plus a gap before it
    // unless it is the first one taken; roles missing from the list are skipped.
    for (const StatusPiece::Role role : kPriority) {
        const auto piece = std::find_if(pieces.begin(), pieces.end(),
                                        [role](const StatusPiece &p) { return p.role == role; });
        if (piece == pieces.end())
            continue;
        const int needed = measure(piece->text) + (first ? 0 : gap);
        // The first piece that does not fit ends the choice, so no lower-priority piece is shown
        // in its place. With width 100 and gap 10, Caret at 60 fits, then Modified at 40 needs
        // 110, leaving Caret alone.
        if (used + needed > width)
            break;
        used += needed;
        first = false;
        // shown is indexed by the role's value, so role values must stay below the size of
        // kPriority.
        shown[size_t(role)] = true;
    }
    QList<StatusPiece> fitting;
    // The chosen pieces keep the input order, not the priority order. A role that repeats was
    // measured only once, by its first piece, but all of its pieces are kept.
    for (const StatusPiece &piece : pieces) {
        if (shown[size_t(piece.role)])
            fitting.append(piece);
    }
    return fitting;
}

} // namespace qf::codeview
