/*
 * Checks LineLayouts, which lays a line out in pieces and only where asked, against QTextLayout
 * laying the whole line out at once. FullLayout builds that reference from the same display
 * characters. The data-driven test compares x positions, hit-testing, width and piece starts
 * across fonts, on both the counted and the laid-out paths. The other tests use lines of millions
 * of characters and read laidOutCharacters, or CountingSource's tally of characters read, to bound
 * the work that one query or a repeat of it costs. They also check that an edit after a position
 * keeps that position's x.
 */
#include "textview/linelayouts.h"
#include "textview/stringtextsource.h"
#include "textviewtesting.h"

#include <QFontDatabase>
#include <QTest>
#include <QTextLayout>

using namespace Qt::StringLiterals;
using qf::LineLayouts;
using qf::StringTextSource;

using qf::test::repeated;

namespace {

// The whole line laid out at once, as the reference.
struct FullLayout
{
    QTextLayout layout;
    FullLayout(const QString &line, const QFont &font)
    {
        // Each UTF-16 unit goes through displayChar on its own and the length never changes, so
        // cursor positions in the reference stay one to one with source offsets.
        QString shown = line;
        for (QChar &c : shown)
            c = QChar(LineLayouts::displayChar(c.unicode()));
        layout.setText(shown);
        layout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTabStopDistance(80);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine().setLineWidth(1e7);
        layout.endLayout();
    }
};

// Counts the characters read from it.
struct CountingSource : StringTextSource
{
    using StringTextSource::StringTextSource;
    // Mutable because text() is const; it sums the count asked for, not the length returned, and
    // is reset to zero to measure one stretch of calls.
    mutable qint64 read = 0;
    QString text(qsizetype start, qsizetype count) const override
    {
        read += count;
        return StringTextSource::text(start, count);
    }
};

} // namespace

class TestLineLayouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void piecesAgreeWithWholeLine_data();
    void piecesAgreeWithWholeLine();
    void longLineIsLaidOutOnlyWhereAsked();
    void placingAgainFarAlongReadsLittle_data();
    void placingAgainFarAlongReadsLittle();
    void editInsideLongLineKeepsEarlierPieces();
};

void TestLineLayouts::piecesAgreeWithWholeLine_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fastPath");

    // 26 characters repeated 300 times make a 7800-character line, 195 pieces of 40.
    const QString markup = repeated(u"<a href=\"x.html\">link</a> "_s, 300);
    const QString tabbed = repeated(u"\tkey=\"v\"\t\t<td>1</td>"_s, 300);
    // Marks and a surrogate pair right at the piece boundaries (pieces of 40).
    QString marks = repeated(u"abcde"_s, 300);
    // Each insert indexes the string as already grown, so every earlier pair shifts the text after
    // it by two.
    for (qsizetype at : {39, 40, 79, 80, 120})
        marks.insert(at, u"\u0301\u0323"_s);
    marks.insert(199, u"\U0001F600"_s);
    const QString special = repeated(u"a\u00A0b\u2028c"_s + QChar(0) + u"\uFDD0d\t"_s, 300);

    for (const QString &family : {u"DejaVu Sans Mono"_s, u"Nimbus Mono PS"_s, u"DejaVu Sans"_s, u"DejaVu Serif"_s}) {
        for (bool fast : {true, false}) {
            const QString tag = family + (fast ? u", counted"_s : u", laid out"_s);
            QTest::addRow("nominal: %s, markup", qPrintable(tag)) << family << markup << fast;
            QTest::addRow("robustness: %s, tabs", qPrintable(tag)) << family << tabbed << fast;
            QTest::addRow("robustness: %s, combining marks", qPrintable(tag)) << family << marks << fast;
            QTest::addRow("robustness: %s, special characters", qPrintable(tag)) << family << special << fast;
        }
    }
}

void TestLineLayouts::piecesAgreeWithWholeLine()
{
    QFETCH(QString, family);
    QFETCH(QString, text);
    QFETCH(bool, fastPath);

    QFont font(family, 11);
    StringTextSource source(text);
    LineLayouts layouts(&source);
    layouts.setFont(font);
    layouts.setMonospaceFastPath(fastPath);
    layouts.setPieceLength(40);
    // A family named Mono must yield a single advance unless the font Qt resolved for it is not
    // fixed pitch.
    if (family.contains(u"Mono"_s))
        QVERIFY(layouts.hasMonospaceAdvance() || !QFontInfo(font).fixedPitch());
    const FullLayout full(text, font);
    const QTextLine line = full.layout.lineAt(0);

    // Kerning across a piece boundary may differ by a fraction of a pixel
    // per boundary; tabs would multiply a drift into whole tab stops.
    const qreal tolerance = 0.5 + text.size() / 40 * 0.05;
    // For the markup line, text.size() / 40 is the integer 195, so the tolerance is 0.5 + 9.75 =
    // 10.25 pixels. Positions inside a cluster are skipped, and c runs up to text.size() so the
    // line's end is checked too.
    for (int c = 0; c <= text.size(); ++c) {
        if (!full.layout.isValidCursorPosition(c))
            continue;
        const qreal expected = line.cursorToX(c);
        const qreal got = layouts.xOf(0, c);
        QVERIFY2(std::abs(got - expected) <= tolerance,
                 qPrintable(u"column %1: %2, whole line %3"_s.arg(c).arg(got).arg(expected)));
        // The reverse check runs only where the next character is over 2 pixels wide, so a point
        // 0.25 pixels right of c cannot reach the next position.
        if (c + 1 < text.size() && full.layout.isValidCursorPosition(c + 1) && line.cursorToX(c + 1) - expected > 2) {
            // Halfway into the character after a position still hits it.
            QCOMPARE(layouts.columnAt(0, got + 0.25), qsizetype(c));
        }
    }
    QVERIFY(std::abs(layouts.width(0) - line.cursorToX(int(text.size()))) <= tolerance);
    // No piece starts inside a cluster, where it would show a lone mark.
    for (const LineLayouts::Segment &segment : layouts.segmentsIn(0, 0, 1e9))
        QVERIFY2(full.layout.isValidCursorPosition(int(segment.start)), qPrintable(QString::number(segment.start)));
}

void TestLineLayouts::longLineIsLaidOutOnlyWhereAsked()
{
    for (const QString &family : {u"DejaVu Sans Mono"_s, u"DejaVu Sans"_s}) {
        // 28 characters repeated 5 << 20 times make about 147 million on one line; column 2 << 20
        // is 2,097,152.
        StringTextSource source(repeated(u"<script>var x = 1;</script>\t"_s, 5 << 20));
        LineLayouts layouts(&source);
        layouts.setFont(QFont(family, 11));
        const qreal middle = layouts.xOf(0, 2 << 20);
        const auto segments = layouts.segmentsIn(0, middle, middle + 1600);
        QVERIFY(!segments.empty());
        QVERIFY(segments.front().start <= (2 << 20) && segments.back().start + segments.back().length > (2 << 20));
        // Under eight default pieces for one xOf far along and 1600 pixels shown, so the line
        // before the column is not laid out.
        QVERIFY2(layouts.laidOutCharacters() < 8 * LineLayouts::DefaultPieceLength,
                 qPrintable(QString::number(layouts.laidOutCharacters())));
        QCOMPARE(layouts.columnAt(0, middle), qsizetype(2 << 20));
    }
}

// A key far along a long line places the caret again: the pieces before it
// are not read again, whether their widths are counted, measured or
// estimated.
void TestLineLayouts::placingAgainFarAlongReadsLittle_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("unit");

    QTest::newRow("monospace, plain") << u"DejaVu Sans Mono"_s << u"<script>var x = 1;</script>\t"_s;
    QTest::newRow("monospace, not plain") << u"DejaVu Sans Mono"_s << u"<p>caf\u00e9 cr\u00e8me</p>"_s;
    QTest::newRow("proportional") << u"DejaVu Sans"_s << u"<script>var x = 1;</script>\t"_s;
}

void TestLineLayouts::placingAgainFarAlongReadsLittle()
{
    QFETCH(QString, family);
    QFETCH(QString, unit);

    CountingSource source(repeated(unit, 2 << 20));
    LineLayouts layouts(&source);
    layouts.setFont(QFont(family, 11));
    const qsizetype column = 1 << 20;
    // Laying out what shows may refine the estimates the first time.
    for (int i = 0; i < 2; ++i) {
        const qreal at = layouts.xOf(0, column);
        layouts.segmentsIn(0, at - 500, at + 500);
    }
    const qreal x = layouts.xOf(0, column);
    source.read = 0;
    for (int i = 0; i < 10; ++i) {
        // Each of the ten repeats must give the very x taken before, compared exactly, while
        // reading under one piece per repeat on average.
        QCOMPARE(layouts.xOf(0, column), x);
        layouts.segmentsIn(0, x - 500, x + 500);
    }
    QVERIFY2(source.read < 10 * LineLayouts::DefaultPieceLength, qPrintable(QString::number(source.read)));
}

void TestLineLayouts::editInsideLongLineKeepsEarlierPieces()
{
    StringTextSource source(repeated(u"abc def ghi\t"_s, 200000));
    LineLayouts layouts(&source);
    layouts.setFont(QFont(u"DejaVu Sans"_s, 11));
    const qreal before = layouts.xOf(0, 100000);
    layouts.segmentsIn(0, before, before + 1000);
    const qint64 laidOut = layouts.laidOutCharacters();
    source.replace(100010, 0, u"XYZ"_s);
    // lineChanged gives the line and the first offset touched, 100010, ten characters past column
    // 100000. That column's x must not move, and showing the same 1000 pixels again lays out under
    // four new pieces.
    layouts.lineChanged(0, 100010);
    QCOMPARE(layouts.xOf(0, 100000), before);
    layouts.segmentsIn(0, before, before + 1000);
    QVERIFY(layouts.laidOutCharacters() - laidOut < 4 * LineLayouts::DefaultPieceLength);
    // The reference lays out 99000 to 100999 alone, so its offsets 1000 and 1013 are source
    // positions 100000 and 100013: ten characters, then the three inserted.
    const FullLayout full(source.text(99000, 2000), QFont(u"DejaVu Sans"_s, 11));
    QVERIFY(std::abs((layouts.xOf(0, 100013) - layouts.xOf(0, 100000))
                     - (full.layout.lineAt(0).cursorToX(1013) - full.layout.lineAt(0).cursorToX(1000))) < 0.5);
}

QTEST_MAIN(TestLineLayouts)
#include "tst_linelayouts.moc"
