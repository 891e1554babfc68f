/*
 * Tests the line index behind StringTextSource: where each line starts and how long it is after
 * building from a string, which line each position falls in around breaks, and the index after
 * splices. Breaks are CR LF, a lone CR, a lone LF or U+2029. After every splice the result is
 * checked against modelStarts, a plain scan of the edited text. The last test builds an index
 * directly and bounds its memory for two million empty lines.
 */
#include "textview/lineindex.h"
#include "textview/stringtextsource.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using qf::LineIndex;
using qf::StringTextSource;
using Starts = QList<qsizetype>;

namespace {

// Reads every line start the index reports, in order, so the whole index can be compared with
// modelStarts as one list.
Starts startsOf(const LineIndex &index)
{
    Starts starts;
    for (qsizetype i = 0; i < index.lineCount(); ++i)
        starts.append(index.lineStart(i));
    return starts;
}

// Line starts found the slow, obvious way.
Starts modelStarts(const QString &text)
{
    // The first line always starts at 0, so even empty text has one line.
    Starts starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // For CR LF the index skips past the LF, while c still holds the CR, so the pair counts as
        // one break; in "a\r\nb" the CR at 1 appends a start of 3, not 2.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        if (c == u'\r' || c == u'\n' || c == QChar(0x2029))
            starts.append(i + 1);
    }
    return starts;
}

// Joins two strings with a NUL character between them, giving a test text that holds a NUL.
QString withNul(const QString &a, const QString &b)
{
    return a + QChar(0) + b;
}

} // namespace

class TestLineIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void build_data();
    void build();
    void positionsAroundBreaks_data();
    void positionsAroundBreaks();
    void splice_data();
    void splice();
    void randomSplicesMatchRebuild();
    void manyEmptyLinesTakeFourBytesEach();
};

void TestLineIndex::build_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Starts>("starts");
    QTest::addColumn<QList<qsizetype>>("lengths");

    // Empty text still has one line, of length zero.
    QTest::newRow("nominal: empty") << QString() << Starts{0} << QList<qsizetype>{0};
    QTest::newRow("nominal: CR LF lines") << u"<p>\r\n</p>\r\n"_s << Starts{0, 5, 11} << QList<qsizetype>{3, 4, 0};
    QTest::newRow("nominal: mixed breaks") << u"a\r\nb\nc\rd\u2029e"_s << Starts{0, 3, 5, 7, 9}
                                           << QList<qsizetype>{1, 1, 1, 1, 1};
    // The first CR has no LF after it and breaks alone; the second pairs with the LF, so lines
    // start at 0, 2 and 4.
    QTest::newRow("robustness: CR CR LF is two breaks") << u"a\r\r\nb"_s << Starts{0, 2, 4} << QList<qsizetype>{1, 0, 1};
    QTest::newRow("robustness: LF CR is two breaks") << u"a\n\rb"_s << Starts{0, 2, 3} << QList<qsizetype>{1, 0, 1};
    QTest::newRow("robustness: only breaks") << u"\r\n\n\r\u2029"_s << Starts{0, 2, 3, 4, 5}
                                             << QList<qsizetype>{0, 0, 0, 0, 0};
    // A break at the very end leaves a last, empty line starting at the text's end.
    QTest::newRow("robustness: final lone CR") << u"ab\r"_s << Starts{0, 3} << QList<qsizetype>{2, 0};
    // None of U+2028, NUL or U+00A0 breaks a line: "a", U+2028, "b", U+00A0, NUL and "c" make a
    // first line of 6, and the LF at 6 starts the next at 7.
    QTest::newRow("robustness: line separator, NUL, no-break space stay in the line")
            << withNul(u"a\u2028b\u00A0"_s, u"c\nd"_s) << Starts{0, 7} << QList<qsizetype>{6, 1};
}

void TestLineIndex::build()
{
    QFETCH(QString, text);
    QFETCH(Starts, starts);
    QFETCH(QList<qsizetype>, lengths);

    StringTextSource source(text);
    QCOMPARE(startsOf(source.index()), starts);
    QCOMPARE(source.lineCount(), starts.size());
    // Lengths leave out the break, so a CR LF line is two shorter than the distance to the next
    // start.
    for (qsizetype i = 0; i < lengths.size(); ++i)
        QCOMPARE(source.lineLength(i), lengths[i]);
}

void TestLineIndex::positionsAroundBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("lineOfPosition"); // for positions 0..length

    QTest::newRow("nominal: CR LF") << u"a\r\nb"_s << QList<qsizetype>{0, 0, 0, 1, 1};
    QTest::newRow("nominal: lone CR and LF") << u"a\rb\nc"_s << QList<qsizetype>{0, 0, 1, 1, 2, 2};
    QTest::newRow("robustness: empty lines") << u"\r\n\r\n"_s << QList<qsizetype>{0, 0, 1, 1, 2};
    QTest::newRow("robustness: CR CR LF") << u"\r\r\n"_s << QList<qsizetype>{0, 1, 1, 2};
}

void TestLineIndex::positionsAroundBreaks()
{
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, lineOfPosition);

    StringTextSource source(text);
    QCOMPARE(lineOfPosition.size(), text.size() + 1);
    for (qsizetype p = 0; p <= text.size(); ++p) {
        const qsizetype line = source.lineAt(p);
        QVERIFY2(line == lineOfPosition[p], qPrintable(u"position %1: line %2"_s.arg(p).arg(line)));
        // Each position lies at or after the start of the line it is reported in.
        QVERIFY(source.lineStart(line) <= p);
    }
}

void TestLineIndex::splice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("inserted");

    QTest::newRow("nominal: typing inside a line") << u"ab\r\ncd\r\nef"_s << qsizetype(5) << qsizetype(0) << u"xyz"_s;
    QTest::newRow("nominal: Enter in a line") << u"ab\r\ncd\r\nef"_s << qsizetype(5) << qsizetype(0) << u"\r\n"_s;
    QTest::newRow("nominal: remove a whole line") << u"ab\r\ncd\r\nef"_s << qsizetype(4) << qsizetype(4) << QString();
    QTest::newRow("nominal: replace across three lines") << u"ab\r\ncd\r\nef\r\ngh"_s << qsizetype(1) << qsizetype(9)
                                                         << u"X\nY\rZ"_s;
    // The LF lands right after the CR, at 2, giving "a\r\nb": the two separate breaks must merge
    // into one, so the index loses a line.
    QTest::newRow("robustness: LF after a lone CR joins into CR LF") << u"a\rb"_s << qsizetype(2) << qsizetype(0) << u"\n"_s;
    QTest::newRow("robustness: removing between CR and LF joins them") << u"a\rx\nb"_s << qsizetype(2) << qsizetype(1)
                                                                        << QString();
    QTest::newRow("robustness: inserting between CR and LF splits them") << u"a\r\nb"_s << qsizetype(2) << qsizetype(0)
                                                                          << u"x"_s;
    QTest::newRow("robustness: removing the CR of CR LF") << u"a\r\nb\r\nc"_s << qsizetype(1) << qsizetype(1) << QString();
    QTest::newRow("robustness: removing the LF of CR LF") << u"a\r\nb\r\nc"_s << qsizetype(2) << qsizetype(1) << QString();
    QTest::newRow("robustness: CR inserted before an LF") << u"a\nb"_s << qsizetype(1) << qsizetype(0) << u"\r"_s;
    QTest::newRow("robustness: text ending in CR gets an LF") << u"a\r"_s << qsizetype(2) << qsizetype(0) << u"\n"_s;
    QTest::newRow("robustness: break appended at the end") << u"ab"_s << qsizetype(2) << qsizetype(0) << u"\r\n"_s;
    QTest::newRow("robustness: everything removed") << u"a\r\nb\nc"_s << qsizetype(0) << qsizetype(6) << QString();
    QTest::newRow("robustness: into an empty text") << QString() << qsizetype(0) << qsizetype(0) << u"\n\r\n\r"_s;
    QTest::newRow("robustness: at the very start") << u"\nab"_s << qsizetype(0) << qsizetype(0) << u"\r"_s;
    QTest::newRow("robustness: paragraph separator replaced by a letter") << u"a\u2029b"_s << qsizetype(1)
                                                                          << qsizetype(1) << u"x"_s;
}

void TestLineIndex::splice()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, count);
    QFETCH(QString, inserted);

    StringTextSource source(text);
    source.replace(start, count, inserted);
    // The expected text is built from the original by string slicing, independent of the source's
    // own replace.
    const QString after = text.left(start) + inserted + text.mid(start + count);
    QCOMPARE(source.string(), after);
    // The splice must leave the same starts as a full scan of the edited text.
    QCOMPARE(startsOf(source.index()), modelStarts(after));
    const Starts model = modelStarts(after);
    for (qsizetype line = 0; line < source.lineCount(); ++line) {
        // The last line has no break after it, so its length runs to the text's end.
        if (line + 1 == model.size()) {
            QCOMPARE(source.lineLength(line), after.size() - model[line]);
            continue;
        }
        // A line ends in a two-character break when the two characters just before the next line's
        // start are CR LF, and in a one-character break otherwise.
        const qsizetype breakLength = after.mid(model[line + 1] - 2, 2) == u"\r\n"_s ? 2 : 1;
        QCOMPARE(source.lineLength(line), model[line + 1] - model[line] - breakLength);
    }
}

// Thousands of lines and edits far apart and close together, so the gap and
// the pending shift both move in either direction.
void TestLineIndex::randomSplicesMatchRebuild()
{
    // A fixed seed makes every run and any failure repeat exactly.
    QRandomGenerator rng(15);
    QString text;
    const QString pieces[] = {u"\r\n"_s, u"\n"_s, u"\r"_s, u"abc"_s, u"\u2029"_s, u"<p>"_s, u"x"_s};
    for (int i = 0; i < 6000; ++i)
        text += pieces[rng.bounded(7)];
    StringTextSource source(text);
    for (int step = 0; step < 3000; ++step) {
        const qsizetype length = source.length();
        // One step in five edits anywhere in the text; the rest edit within 20 of the middle, so
        // many edits fall close together.
        const qsizetype start = step % 5 == 0 ? rng.bounded(int(length + 1))
                                              : std::clamp<qsizetype>(length / 2 + rng.bounded(41) - 20, 0, length);
        // Every seventh step removes up to 59 characters, the others up to 3, never past the end
        // of the text.
        const qsizetype count = std::min<qsizetype>(rng.bounded(step % 7 == 0 ? 60 : 4), length - start);
        QString inserted;
        for (int n = rng.bounded(4); n > 0; --n)
            inserted += pieces[rng.bounded(7)];
        source.replace(start, count, inserted);
        text.replace(start, count, inserted);
        // The full index is compared every hundredth step and on each of the last nine steps, 2991
        // to 2999; the full scan is too slow for every step.
        if (step % 100 == 0 || step > 2990) {
            QCOMPARE(startsOf(source.index()), modelStarts(text));
        } else {
            // A cheap look at the lines around the edit on every step.
            const qsizetype line = source.lineAt(start);
            const Starts model = modelStarts(text);
            QVERIFY(line < model.size());
            QCOMPARE(source.lineStart(line), model[line]);
            QCOMPARE(source.lineCount(), model.size());
        }
    }
}

void TestLineIndex::manyEmptyLinesTakeFourBytesEach()
{
    const qsizetype lines = 2000000;
    LineIndex index;
    const QString text(lines, u'\n');
    index.build(text);
    QCOMPARE(index.lineCount(), lines + 1);
    // Two million line feeds give 2,000,001 lines, and the index may use at most four bytes for
    // each.
    QVERIFY(index.bytes() <= (lines + 1) * 4);
    // The end position, 2,000,000, falls in the last, empty line; since every line is a single LF,
    // line n starts at position n.
    QCOMPARE(index.lineAt(lines), lines);
    QCOMPARE(index.lineStart(lines / 2), lines / 2);
}

QTEST_GUILESS_MAIN(TestLineIndex)
#include "tst_lineindex.moc"
