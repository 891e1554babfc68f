/*
 * Data-driven checks of TextSearch and of the case-mapping functions. Each _data slot fills a
 * table of named rows, and its paired slot fetches one row's columns and makes one comparison.
 * positionIn is checked as a one-based search in UTF-16 units that returns 0 for no match.
 * occurrencesIn is checked as zero-based, non-overlapping ranges tagged with the replacement text.
 * upperCaseOf and lowerCaseOf are checked as mappings that never change the string's length.
 */
#include "editing/casemapping.h"
#include "editing/textsearch.h"

#include <QTest>

using namespace qf;

namespace {

using Ranges = QList<std::pair<qsizetype, qsizetype>>; // start, length

// Drops each replacement's text so table rows can state just start and length; occurrencesIn
// checks the text separately.
Ranges rangesOf(const QList<TextField::Replacement> &replacements)
{
    Ranges ranges;
    for (const auto &r : replacements)
        ranges.append({r.start, r.length});
    return ranges;
}

} // namespace

class TestTextSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void positionIn_data();
    void positionIn();
    void occurrencesIn_data();
    void occurrencesIn();
    void caseMapping_data();
    void caseMapping();
};

// Positions are one-based and count UTF-16 code units: in "abc abc", searching from 2 skips the
// match at 1 and finds the second one at index 4, reported as 5. Zero means not found. An empty
// find text answers the start position itself while that position is no more than the text's
// length, so "abc" gives 3 from 3 but 0 from 4.
void TestTextSearch::positionIn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("expected");

    QTest::newRow("nominal: first character") << "abc abc" << "abc" << qsizetype(1) << qsizetype(1);
    QTest::newRow("nominal: from after a match") << "abc abc" << "abc" << qsizetype(2) << qsizetype(5);
    QTest::newRow("nominal: at the starting position") << "abc abc" << "abc" << qsizetype(5) << qsizetype(5);
    QTest::newRow("edge: case differs") << "Word word" << "WORD" << qsizetype(1) << qsizetype(0);
    QTest::newRow("edge: case matches only exactly") << "Word word" << "word" << qsizetype(1) << qsizetype(6);
    QTest::newRow("edge: overlap found from the next character") << "aaa" << "aa" << qsizetype(2) << qsizetype(2);
    QTest::newRow("edge: overlap runs out") << "aaa" << "aa" << qsizetype(3) << qsizetype(0);
    QTest::newRow("edge: CR LF counts two") << "a\r\nb" << "b" << qsizetype(1) << qsizetype(4);
    QTest::newRow("edge: line break inside the find text") << "a\r\nb" << "\r\n" << qsizetype(1) << qsizetype(2);
    QTest::newRow("edge: surrogate pair counts two") << QString::fromUtf8("x\xF0\x9F\x98\x80y") << "y"
                                                     << qsizetype(1) << qsizetype(4);
    QTest::newRow("edge: empty find gives the position") << "abc" << "" << qsizetype(3) << qsizetype(3);
    QTest::newRow("edge: empty find past the end") << "abc" << "" << qsizetype(4) << qsizetype(0);
    QTest::newRow("edge: empty text") << "" << "a" << qsizetype(1) << qsizetype(0);
    QTest::newRow("edge: empty text and empty find") << "" << "" << qsizetype(1) << qsizetype(0);
    QTest::newRow("edge: find longer than the rest") << "abc" << "bcd" << qsizetype(2) << qsizetype(0);
    QTest::newRow("robustness: position 0 counts as the top") << "abc" << "a" << qsizetype(0) << qsizetype(1);
    QTest::newRow("robustness: far past the end") << "abc" << "a" << qsizetype(100) << qsizetype(0);
    // The text is 70000 'x' characters, so the needle sits at one-based 70001, a value a 16-bit
    // position could not hold.
    QTest::newRow("robustness: beyond 16 bits")
        << QString(70000, QLatin1Char('x')) + QStringLiteral("needle") << "needle" << qsizetype(40000)
        << qsizetype(70001);
}

void TestTextSearch::positionIn()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, expected);
    QCOMPARE(TextSearch::positionIn(text, find, from), expected);
}

// Ranges are zero-based (start, length), and after a match the scan resumes at its end: "aaaaa"
// with "aa" gives starts 0 and 2 and leaves the last 'a' unmatched.
void TestTextSearch::occurrencesIn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<Ranges>("expected");

    QTest::newRow("nominal: every occurrence") << "a-a-a" << "a" << Ranges{{0, 1}, {2, 1}, {4, 1}};
    QTest::newRow("nominal: adjacent occurrences") << "aaa" << "a" << Ranges{{0, 1}, {1, 1}, {2, 1}};
    QTest::newRow("edge: overlapping ones do not count twice") << "aaaaa" << "aa" << Ranges{{0, 2}, {2, 2}};
    QTest::newRow("edge: case-sensitive") << "Aa" << "a" << Ranges{{1, 1}};
    QTest::newRow("edge: across line breaks") << "a\r\nb\r\n" << "\r\n" << Ranges{{1, 2}, {4, 2}};
    QTest::newRow("edge: none") << "abc" << "z" << Ranges{};
    QTest::newRow("edge: empty find text finds nothing") << "abc" << "" << Ranges{};
    QTest::newRow("edge: empty text") << "" << "a" << Ranges{};
}

void TestTextSearch::occurrencesIn()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(Ranges, expected);
    // "R" is the replacement text each range carries; the loop below requires it on every one.
    const auto found = TextSearch::occurrencesIn(text, find, QStringLiteral("R"));
    QCOMPARE(rangesOf(found), expected);
    for (const auto &r : found)
        QCOMPARE(r.text, QStringLiteral("R"));
}

// Every expected string has the same length as its input: where a character's full upper or lower
// case would take more characters (ß, the ligature, İ lowered), it is kept as it is.
void TestTextSearch::caseMapping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");

    QTest::newRow("nominal: markup and words")
        << R"(<p class="x">Hello, World 42!</p>)" << R"(<P CLASS="X">HELLO, WORLD 42!</P>)"
        << R"(<p class="x">hello, world 42!</p>)";
    QTest::newRow("nominal: accented letters")
        << QStringLiteral("éàü Ÿ") << QStringLiteral("ÉÀÜ Ÿ") << QStringLiteral("éàü ÿ");
    QTest::newRow("edge: sharp s stays one character")
        << QStringLiteral("Straße") << QStringLiteral("STRAßE") << QStringLiteral("straße");
    QTest::newRow("edge: ligature stays one character")
        << QStringLiteral("\uFB01ne") << QStringLiteral("\uFB01NE") << QStringLiteral("\uFB01ne");
    // The leading capital sigma lowers to σ, and the ς at the end upper-cases to Σ.
    QTest::newRow("edge: final sigma")
        << QStringLiteral("Σας") << QStringLiteral("ΣΑΣ") << QStringLiteral("σας");
    // Its full lower case is two characters.
    QTest::newRow("edge: dotted capital I stays one character")
        << QStringLiteral("İi") << QStringLiteral("İI") << QStringLiteral("İi");
    QTest::newRow("edge: surrogate pair letters")
        << QString::fromUtf8("\xF0\x90\x90\xA8\xF0\x90\x90\x80") // Deseret small and capital
        << QString::fromUtf8("\xF0\x90\x90\x80\xF0\x90\x90\x80")
        << QString::fromUtf8("\xF0\x90\x90\xA8\xF0\x90\x90\xA8");
    QTest::newRow("edge: line breaks and tabs")
        << QStringLiteral("a\r\n\tb") << QStringLiteral("A\r\n\tB") << QStringLiteral("a\r\n\tb");
    // Unpaired surrogates pass through unchanged while the letter between them is still mapped.
    QTest::newRow("robustness: lone surrogates stay")
        << QString(QChar(0xD801)) + QStringLiteral("a") + QChar(0xDC00)
        << QString(QChar(0xD801)) + QStringLiteral("A") + QChar(0xDC00)
        << QString(QChar(0xD801)) + QStringLiteral("a") + QChar(0xDC00);
    QTest::newRow("edge: empty") << QString() << QString() << QString();
}

void TestTextSearch::caseMapping()
{
    QFETCH(QString, text);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QCOMPARE(upperCaseOf(text), upper);
    QCOMPARE(lowerCaseOf(text), lower);
}

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
