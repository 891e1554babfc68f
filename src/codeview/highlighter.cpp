/*
 * Runs a Scanner over a line or part of one. run picks the loop for the state's language and
 * returns the spans with the final state and the position where scanning stopped. highlightLine
 * and highlightPart differ only in the start and stop positions they give.
 */
#include "codeview/highlighter.h"

#include "codeview/scanner.h"

namespace qf::codeview {

namespace scan {

LineHighlight Scanner::run()
{
    // Plain text gets no spans, and its state passes through unchanged.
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
        scriptRun(n);
        break;
    case DocumentKind::Css:
        styleRun(n);
        break;
    case DocumentKind::Batch:
    case DocumentKind::PlainText:
        batchRun();
        break;
    }
    // Only a batch line scanned to its end resets its mode and batchFor. Block depths carry to the
    // next line, and a part stopped early keeps everything so it can resume.
    if (pos >= n && st.kind == DocumentKind::Batch) {
        st.batch = Batch::LineStart;
        st.batchFor = false;
    }
    return {takeSpans(), st, pos};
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
