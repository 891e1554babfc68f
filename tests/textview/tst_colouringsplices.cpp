#include "codeview/highlighter.h"
#include "textview/codecolouring.h"
#include "textview/stringtextsource.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using qf::CodeColouring;
using qf::StringTextSource;
using qf::codeview::DocumentKind;
using qf::codeview::Span;

// The colours of long lines, which CodeColouring keeps as states every Step
// characters along the line, against the whole text highlighted line by
// line from the top, after each of many small edits around those steps.
class TestColouringSplices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomSplicesMatchWholeText_data();
    void randomSplicesMatchWholeText();
    void editInLongLineHighlightsLittle();
};

namespace {

// The token kind of every column of a line in [from, to); -1 is plain.
QList<int> kinds(const QList<Span> &spans, qsizetype from, qsizetype to)
{
    QList<int> out(to - from, -1);
    for (const Span &s : spans)
        for (qsizetype c = std::max(s.start, from); c < std::min(s.start + s.length, to); ++c)
            out[c - from] = int(s.kind);
    return out;
}

// Each line's spans, highlighted whole from the state the lines above leave.
QList<QList<Span>> wholeText(const StringTextSource &source, DocumentKind kind)
{
    QList<QList<Span>> lines;
    auto state = qf::codeview::HighlightState::startOf(kind);
    for (qsizetype line = 0; line < source.lineCount(); ++line) {
        auto lh = qf::codeview::highlightLine(source.text(source.lineStart(line), source.lineLength(line)), state);
        lines << lh.spans;
        state = lh.state;
    }
    return lines;
}

QString longLine(const QString &unit, qsizetype length)
{
    QString s;
    while (s.size() < length)
        s += unit;
    return s;
}

} // namespace

void TestColouringSplices::randomSplicesMatchWholeText_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<DocumentKind>("kind");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("pieces");

    const QStringList markup = {u"<!--"_s, u"-->"_s, u"\""_s, u"<"_s, u">"_s, u"x"_s, u"\r\n"_s, u"\n"_s, u"\r"_s, u"<script>"_s};
    const QString page = u"<a href=\"p.html\">link</a> <!-- note --> text "_s;
    QTest::newRow("page, seed 1") << 1u << DocumentKind::Html << page << markup;
    QTest::newRow("page, seed 2") << 2u << DocumentKind::Html << page << markup;
    QTest::newRow("page, seed 3") << 3u << DocumentKind::Html << page << markup;
    const QStringList batch = {u"%"_s, u"\""_s, u"::"_s, u"rem "_s, u"x"_s, u"\r\n"_s, u"^"_s, u"!"_s};
    QTest::newRow("batch file, seed 4") << 4u << DocumentKind::Batch << u"echo \"%a%\" & set b=1 ^ "_s << batch;
}

void TestColouringSplices::randomSplicesMatchWholeText()
{
    QFETCH(quint32, seed);
    QFETCH(DocumentKind, kind);
    QFETCH(QString, unit);
    QFETCH(QStringList, pieces);

    QRandomGenerator rng(seed);
    const QString line = longLine(unit, 3 * CodeColouring::LongLine);
    StringTextSource source(u"top\r\n"_s + line + u"\r\n"_s + unit + u"\n"_s + line + u"\r\nend"_s);
    CodeColouring colouring(&source);
    colouring.setKind(kind);

    for (int step = 0; step < 400; ++step) {
        // Where a state is kept, within the lookahead either side of it, or
        // anywhere; in a long line mostly.
        const qsizetype lines = source.lineCount();
        qsizetype edited = rng.bounded(int(lines));
        for (int tries = 0; tries < 4 && source.lineLength(edited) <= CodeColouring::LongLine; ++tries)
            edited = rng.bounded(int(lines));
        const qsizetype length = source.lineLength(edited);
        qsizetype column = rng.bounded(2) ? CodeColouring::Step * rng.bounded(int(length / CodeColouring::Step + 1))
                        + rng.bounded(257) - 128
                                          : rng.bounded(int(length + 1));
        column = std::clamp<qsizetype>(column, 0, length);
        qsizetype position = source.lineStart(edited) + column;
        qsizetype removed = std::min<qsizetype>(rng.bounded(6), source.lineEnd(edited) - position);
        QString inserted = rng.bounded(4) ? pieces[rng.bounded(int(pieces.size()))] : QString();
        // Between a CR and its LF: split them, or join them again.
        const QString after = source.text(source.lineEnd(edited), 3);
        if (rng.bounded(3) == 0 && after.startsWith(u"\r\n"_s)) {
            position = source.lineEnd(edited) + 1;
            removed = 0;
            inserted = pieces[rng.bounded(int(pieces.size()))];
        } else if (rng.bounded(2) == 0 && after.size() == 3 && after[0] == u'\r' && after[2] == u'\n'
                   && after[1] != u'\r' && after[1] != u'\n') {
            position = source.lineEnd(edited) + 1;
            removed = 1;
            inserted.clear();
        }
        source.replace(position, removed, inserted);
        colouring.textReplaced(position, removed, inserted.size(), lines);
        colouring.endChanged(source.lineAt(position));

        // Painting asks for a window of a line, as often before the last
        // guess is settled as after.
        const QList<QList<Span>> whole = wholeText(source, kind);
        for (int paint = 0; paint < 3; ++paint) {
            const qsizetype shown = paint == 0 ? source.lineAt(position) : rng.bounded(int(source.lineCount()));
            const qsizetype shownLength = source.lineLength(shown);
            const qsizetype from = paint == 0 ? std::max<qsizetype>(0, position - source.lineStart(shown) - 100)
                                              : rng.bounded(int(shownLength + 1));
            const qsizetype to = std::min(shownLength, from + 300);
            while (colouring.hasPending())
                colouring.finishPending(CodeColouring::IdleSlice);
            QVERIFY2(kinds(colouring.spansIn(shown, from, to), from, to) == kinds(whole[shown], from, to),
                     qPrintable(u"seed %1 step %2: line %3, columns %4 to %5, after %6 characters at %7 replaced by \"%8\""_s
                                        .arg(seed).arg(step).arg(shown).arg(from).arg(to).arg(removed).arg(position)
                                        .arg(QString(inserted).replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n"_s))));
        }
        QVERIFY2(colouring.consistencyError().isEmpty(), qPrintable(colouring.consistencyError()));
    }
}

// The states kept after an edit in a long line are moved by its length and
// stop the highlighting again right after it. In this script a string
// starts every fourth character: states two characters apart always
// differ, so states left where they were would never match, and the whole
// rest of the line would be highlighted again.
void TestColouringSplices::editInLongLineHighlightsLittle()
{
    const QString line = longLine(u"'x'+"_s, 64 * CodeColouring::Step);
    StringTextSource source(line + u"\n;"_s);
    CodeColouring colouring(&source);
    colouring.setKind(DocumentKind::JavaScript);
    colouring.spansIn(0, line.size() - 10, line.size());
    while (colouring.hasPending())
        colouring.finishPending(CodeColouring::IdleSlice);

    for (const qsizetype at : {qsizetype(9), 20 * CodeColouring::Step + 1, 40 * CodeColouring::Step + 5}) {
        const qint64 before = colouring.charactersHighlighted();
        // Two characters inside a string: the states after them only move.
        source.replace(at, 0, u"yy"_s);
        colouring.textReplaced(at, 0, 2, source.lineCount());
        colouring.endChanged(0);
        colouring.spansIn(0, at, at + 100);
        while (colouring.hasPending())
            colouring.finishPending(CodeColouring::IdleSlice);
        const qint64 spent = colouring.charactersHighlighted() - before;
        QVERIFY2(spent < 4 * CodeColouring::Step, qPrintable(u"at %1: %2 characters"_s.arg(at).arg(spent)));
    }
    QCOMPARE(kinds(colouring.spansIn(0, line.size() - 100, line.size() + 6), line.size() - 100, line.size() + 6),
             kinds(wholeText(source, DocumentKind::JavaScript)[0], line.size() - 100, line.size() + 6));
}

QTEST_GUILESS_MAIN(TestColouringSplices)
#include "tst_colouringsplices.moc"
