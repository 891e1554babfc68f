#include "codeview/highlighter.h"

#include "codeview/scanner.h"

namespace qf::codeview {

namespace scan {

LineHighlight Scanner::run()
{
    if (st.kind == DocumentKind::PlainText)
        return {{}, st, n};
    // Each language loops over its own steps, so that they inline.
    switch (st.kind) {
    case DocumentKind::Html:
    case DocumentKind::Xml:
        htmlRun();
        break;
    case DocumentKind::JavaScript:
    case DocumentKind::Json:
        scriptRun();
        break;
    case DocumentKind::Css:
        styleRun();
        break;
    case DocumentKind::Batch:
    case DocumentKind::PlainText:
        batchRun();
        break;
    }
    if (pos >= n && st.kind == DocumentKind::Batch) {
        st.batch = Batch::LineStart;
        st.batchFor = false;
    }
    return {spans, st, pos};
}

// Moves past a quoted string up to and with its closing quote, or to
// end; a \ escapes the character after it.
Scanner::QuotedRun Scanner::skipQuoted(qsizetype end, char16_t quote)
{
    QuotedRun run;
    while (pos < end) {
        const char16_t c = at(pos);
        if (c == u'\\') {
            run.continued = pos + 1 >= end;
            pos += 2;
            continue;
        }
        ++pos;
        if (c == quote) {
            run.closed = true;
            break;
        }
    }
    pos = std::min(pos, end);
    return run;
}

} // namespace scan

LineHighlight highlightLine(QStringView line, const HighlightState &state)
{
    return scan::Scanner(line, 0, state, line.size()).run();
}

LineHighlight highlightPart(QStringView line, qsizetype from, const HighlightState &state, qsizetype until)
{
    return scan::Scanner(line, from, state, until).run();
}

} // namespace qf::codeview
