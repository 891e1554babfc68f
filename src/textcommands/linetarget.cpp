#include "textcommands/linetarget.h"

#include "textcommands/textcommandtexts.h"

namespace qf::linetarget {

namespace {

// Digits only (no sign, no other scripts' digits); nullopt for anything
// else. Past the largest line a text can have, the number only has to stay
// too large, so it saturates instead of overflowing.
std::optional<qsizetype> number(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    constexpr qsizetype kSaturated = qsizetype(1) << 40;
    qsizetype value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = std::min(kSaturated, value * 10 + (c.unicode() - u'0'));
    }
    return value;
}

} // namespace

Parsed parse(QStringView input, qsizetype lineCount)
{
    const QStringView typed = input.trimmed();
    if (typed.isEmpty())
        return {std::nullopt, texts::GoToLineEmpty.arg(lineCount)};
    const qsizetype colon = typed.indexOf(u':');
    const QStringView linePart = colon < 0 ? typed : typed.first(colon);
    const QStringView columnPart = colon < 0 ? QStringView() : typed.sliced(colon + 1).trimmed();
    const auto junk = [&] { return Parsed{std::nullopt, texts::GoToLineJunk.arg(typed.toString())}; };
    const std::optional<qsizetype> line = number(linePart);
    if (!line)
        return junk();
    Target target{*line, std::nullopt};
    if (!columnPart.isEmpty()) {
        target.column = number(columnPart);
        if (!target.column)
            return junk();
    }
    if (target.line < 1 || target.line > lineCount)
        return {std::nullopt, texts::GoToLineBeyond.arg(linePart.trimmed().toString()).arg(lineCount)};
    return {target, {}};
}

Offset offsetOfColumn(QStringView line, qsizetype lineNumber, qsizetype column)
{
    qsizetype offset = 0;
    qsizetype at = 1;
    while (at < column && offset < line.size()) {
        const bool pair = line[offset].isHighSurrogate() && offset + 1 < line.size()
                       && line[offset + 1].isLowSurrogate();
        offset += pair ? 2 : 1;
        ++at;
    }
    if (column < 1 || at < column) {
        // The columns the line has: one per character, and its end.
        qsizetype columns = 1;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (!(line[i].isLowSurrogate() && i > 0 && line[i - 1].isHighSurrogate()))
                ++columns;
        }
        return {-1, texts::GoToColumnBeyond.arg(lineNumber).arg(columns)};
    }
    return {offset, {}};
}

} // namespace qf::linetarget
