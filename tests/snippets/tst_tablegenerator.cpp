/*
 * Checks the table generator's text building and entry parsing directly, with no windows.
 * tableText turns a Layout (rows, columns, row titles, column titles) into table markup with CR LF
 * between lines. readCount turns one entry into a count or a CountError, and readEntries reads
 * both entries into a Layout or into a Problem carrying the user's message and the box to blame.
 * The helpers below build the expected lines cell by cell, so each expected table reads as the
 * sequence of lines it should produce.
 */
#include "snippets/tablegenerator.h"

#include <QFile>
#include <QTest>

using namespace qf;
using namespace qf::tablegenerator;

namespace {

// Lines joined with CR LF, no break after the last.
QString crlfLines(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

QString fixture(const QString &name)
{
    QFile file(QStringLiteral(":/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing fixture %1>").arg(name);
    // Unlike fixture() in the snippet tests, this one returns the text already converted to CR LF,
    // matching tableText's output.
    return QString::fromLatin1(file.readAll()).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

const QString Tr = QStringLiteral("\t<tr bgcolor=#0000AA>");
const QString EndTr = QStringLiteral("\t</tr>");
// The empty cell that starts the title row when both kinds of titles are on.
const QString Corner = QStringLiteral("\t\t<td></td>");

QString title(int k)
{
    return QStringLiteral("\t\t<td>Title - Column %1</td>").arg(k);
}

QString rowTitle(int r)
{
    return QStringLiteral("\t\t<td bgcolor=AA0000>Title-Row%1</td>").arg(r);
}

QString data(const char *kr)
{
    // kr is the column number followed directly by the row number, with no separator: column 2 of
    // row 1 is "21".
    return QStringLiteral("\t\t<td><font color=FFFFFF face=arial><b>Data - %1</font></b></td>")
        .arg(QLatin1String(kr));
}

const QString Rows = QStringLiteral("Rows");
const QString Columns = QStringLiteral("Columns");

} // namespace

// Registered so that Layout and CountError can serve as test data columns.
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(CountError)

class TestTableGenerator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableText_data();
    void tableText();
    void numbersRunTogether();
    void readCount_data();
    void readCount();
    void readEntries_data();
    void readEntries();
};

void TestTableGenerator::tableText_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QString>("expected");

    // Layout fields in order are rows, columns, row titles and column titles, so {2, 3, true,
    // true} is 3 columns by 2 rows with both titles.
    QTest::newRow("nominal: 3 columns, 2 rows, both titles (the 19-line example)")
        << Layout{2, 3, true, true} << fixture(QStringLiteral("table-3x2-titles.txt"));
    // Each data row is a row line, then its cells in column order, then a closing line.
    QTest::newRow("nominal: no titles")
        << Layout{2, 2, false, false}
        << crlfLines({"<table>", Tr, data("11"), data("21"), EndTr, Tr, data("12"), data("22"), EndTr,
                      "</table>"});
    // The title row holds only the column titles and has no closing line before the first data
    // row.
    QTest::newRow("nominal: column titles only, no corner cell")
        << Layout{1, 2, false, true}
        << crlfLines({"<table>", Tr, title(1), title(2), Tr, data("11"), data("21"), EndTr, "</table>"});
    QTest::newRow("nominal: row titles only, no title row and no corner")
        << Layout{2, 1, true, false}
        << crlfLines({"<table>", Tr, rowTitle(1), data("11"), EndTr, Tr, rowTitle(2), data("12"), EndTr,
                      "</table>"});
    // With no data rows, only the lines of the title row remain.
    QTest::newRow("edge: 0 rows keeps the open title row")
        << Layout{0, 2, true, true}
        << crlfLines({"<table>", Tr, Corner, title(1), title(2), "</table>"});
    QTest::newRow("edge: 0 rows, no titles") << Layout{0, 5, false, false}
                                             << crlfLines({"<table>", "</table>"});
    // With no columns, each row holds just its title.
    QTest::newRow("edge: 0 columns, both titles")
        << Layout{2, 0, true, true}
        << crlfLines({"<table>", Tr, Corner, Tr, rowTitle(1), EndTr, Tr, rowTitle(2), EndTr, "</table>"});
    QTest::newRow("edge: 0 columns, column titles only")
        << Layout{1, 0, false, true} << crlfLines({"<table>", Tr, Tr, EndTr, "</table>"});
    // Negative counts give the same text as 0.
    QTest::newRow("edge: negative rows act as 0")
        << Layout{-7, 2, true, true}
        << crlfLines({"<table>", Tr, Corner, title(1), title(2), "</table>"});
    QTest::newRow("edge: negative columns act as 0")
        << Layout{1, -32768, true, false} << crlfLines({"<table>", Tr, rowTitle(1), EndTr, "</table>"});
}

void TestTableGenerator::tableText()
{
    QFETCH(Layout, layout);
    QFETCH(QString, expected);
    // The whole text is compared, so line order, tabs and the absent final break all count.
    QCOMPARE(qf::tablegenerator::tableText(layout), expected);
}

void TestTableGenerator::numbersRunTogether()
{
    const QStringList lines =
        qf::tablegenerator::tableText(Layout{10, 12, true, true}).split(QStringLiteral("\r\n"));
    // <table>, the title row (its line, the corner, 12 titles), 10 rows of
    // 15 lines each, </table>.
    QCOMPARE(lines.size(), 1 + 14 + 10 * 15 + 1);
    // Index 0 is <table>, 1 the title row line, 2 the corner and 3 to 14 the titles, so index 14
    // holds the twelfth title.
    QCOMPARE(lines.at(14), title(12));
    // Row 1 starts at index 15; its twelfth data cell is at 15 + 1 + 12 = 28 and reads "121",
    // column 12 followed by row 1.
    QCOMPARE(lines.at(15 + 1 + 12), data("121")); // row 1: its line, its title, column 12
    // The last two lines are </table> and the closing line of row 10, so size − 3 is the last cell
    // of that row.
    QCOMPARE(lines.at(lines.size() - 3), data("1210"));  // column 12 of row 10
    // Row 10's 15 lines run up to size − 2, with its title second, at size − 15.
    QCOMPARE(lines.at(lines.size() - 15), rowTitle(10));
}

void TestTableGenerator::readCount_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("count"); // when no error
    QTest::addColumn<int>("error"); // -1: none

    const auto ok = [](const char *name, const char *entry, int count) {
        QTest::newRow(name) << QString::fromUtf8(entry) << count << -1;
    };
    const auto bad = [](const char *name, const char *entry, CountError error) {
        QTest::newRow(name) << QString::fromUtf8(entry) << 0 << int(error);
    };
    ok("nominal: whole number", "3", 3);
    ok("nominal: blanks around", "  12\t", 12);
    ok("nominal: plus sign", "+4", 4);
    ok("nominal: leading zeros", "007", 7);
    // Halves round to the even neighbour: 2.5 → 2, 3.5 → 4, −0.5 → 0, −1.5 → −2.
    ok("edge: 2.5 goes to 2", "2.5", 2);
    ok("edge: 3.5 goes to 4", "3.5", 4);
    ok("edge: -0.5 goes to 0", "-0.5", 0);
    ok("edge: -1.5 goes to -2", "-1.5", -2);
    ok("edge: just under a half", "2.4999", 2);
    ok("edge: just over a half", "2.5001", 3);
    ok("edge: no digits before the point", ".5", 0);
    ok("edge: no digits after the point", "7.", 7);
    ok("edge: exponent", "1e2", 100);
    // The accepted range after rounding is −32,768 to 32,766; 32,766.5 stays in range because it
    // rounds to the even 32,766.
    ok("edge: largest count", "32766", 32766);
    ok("edge: largest by rounding", "32766.5", 32766);
    ok("edge: smallest count", "-32768", -32768);
    ok("edge: smallest by rounding", "-32768.5", -32768);
    // An entry of blanks only counts as empty, not as a bad number.
    bad("robustness: empty", "", CountError::Empty);
    bad("robustness: blanks only", "   ", CountError::Empty);
    bad("robustness: letters", "abc", CountError::NotANumber);
    bad("robustness: trailing letters", "3x", CountError::NotANumber);
    bad("robustness: two numbers", "3 4", CountError::NotANumber);
    // Separators, a comma as the point, hexadecimal, repeated or lone signs, a lone point, inf,
    // nan and digits of another script are all refused as not a number.
    bad("robustness: group separator", "1,000", CountError::NotANumber);
    bad("robustness: comma as decimal point", "2,5", CountError::NotANumber);
    bad("robustness: hexadecimal", "0x10", CountError::NotANumber);
    bad("robustness: double sign", "--3", CountError::NotANumber);
    bad("robustness: lone sign", "-", CountError::NotANumber);
    bad("robustness: lone point", ".", CountError::NotANumber);
    bad("robustness: infinity", "inf", CountError::NotANumber);
    bad("robustness: not a number", "nan", CountError::NotANumber);
    bad("robustness: digits of another script", "\u0663", CountError::NotANumber);
    // Out of range covers values past the limits before or after rounding, and numbers too large
    // for a double.
    bad("robustness: 32767 is one too many", "32767", CountError::OutOfRange);
    bad("robustness: rounds past the largest", "32766.6", CountError::OutOfRange);
    bad("robustness: below the smallest", "-32769", CountError::OutOfRange);
    bad("robustness: rounds below the smallest", "-32768.6", CountError::OutOfRange);
    bad("robustness: beyond 32 bits", "99999999999", CountError::OutOfRange);
    bad("robustness: beyond a double", "1e400", CountError::OutOfRange);
}

void TestTableGenerator::readCount()
{
    QFETCH(QString, entry);
    QFETCH(int, count);
    QFETCH(int, error);
    // The result is a variant that holds either the count or the error.
    const auto result = qf::tablegenerator::readCount(entry);
    if (error < 0) {
        QVERIFY(std::holds_alternative<int>(result));
        QCOMPARE(std::get<int>(result), count);
    } else {
        QVERIFY(std::holds_alternative<CountError>(result));
        QCOMPARE(int(std::get<CountError>(result)), error);
    }
}

void TestTableGenerator::readEntries_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<Layout>("layout");    // when the entries are good
    QTest::addColumn<QString>("message");  // otherwise
    QTest::addColumn<QString>("box");      // "Rows", "Columns" or none

    // Good rows carry the Layout readEntries must return, with an empty message and no box.
    const auto good = [](const char *name, const char *rows, const char *columns, Layout layout) {
        QTest::newRow(name) << QString::fromUtf8(rows) << QString::fromUtf8(columns) << layout
                            << QString() << QString();
    };
    const auto bad = [](const char *name, const char *rows, const char *columns, const char *message,
                        const QString &box) {
        QTest::newRow(name) << QString::fromUtf8(rows) << QString::fromUtf8(columns) << Layout{}
                            << QString::fromUtf8(message) << box;
    };

    good("nominal: rows and columns", "2", "3", Layout{2, 3, true, false});
    // Rows come first in each row's data; here rows "3.5" give 4 and columns "2.5" give 2.
    good("edge: 2.5 columns make 2, 3.5 rows make 4", "3.5", "2.5", Layout{4, 2, true, false});
    // Negative rows pass the entry check unchanged; tableText then treats them as 0.
    good("edge: negative kept as read, acts as 0", "-4", "32766", Layout{-4, 32766, true, false});
    // 1000 × 1000 is exactly the 1,000,000-cell limit and is accepted.
    good("edge: exactly a million cells", "1000", "1000", Layout{1000, 1000, true, false});
    bad("robustness: empty rows", "", "3",
        "The Rows box is empty. Enter the number of rows, a whole number from 0 to 32,766.", Rows);
    bad("robustness: empty columns", "3", " ",
        "The Columns box is empty. Enter the number of columns, a whole number from 0 to 32,766.",
        Columns);
    // The quoted entry is trimmed of its surrounding blanks.
    bad("robustness: rows not a number, quoted without its blanks", " two ", "3",
        "The Rows box holds \"two\", which is not a number. Enter the number of rows, a whole number "
        "from 0 to 32,766.",
        Rows);
    // Entry text containing %1 and %2 appears literally in the message and is not replaced.
    bad("robustness: placeholders in the entry stay as typed", "%1%2", "3",
        "The Rows box holds \"%1%2\", which is not a number. Enter the number of rows, a whole number "
        "from 0 to 32,766.",
        Rows);
    // A long entry is quoted by its first 40 characters followed by an ellipsis.
    bad("robustness: long entry quoted in part", "0123456789012345678901234567890123456789xyz", "1",
        "The Rows box holds \"0123456789012345678901234567890123456789\u2026\", which is not a number. "
        "Enter the number of rows, a whole number from 0 to 32,766.",
        Rows);
    bad("robustness: columns too large", "1", " 40000 ",
        "The number in the Columns box, 40000, is out of range. Enter the number of columns, a whole "
        "number from 0 to 32,766.",
        Columns);
    bad("robustness: rows too small", "-32769", "1",
        "The number in the Rows box, -32769, is out of range. Enter the number of rows, a whole number "
        "from 0 to 32,766.",
        Rows);
    // When both entries are bad, only the rows problem is reported.
    bad("robustness: both wrong, rows told first", "x", "",
        "The Rows box holds \"x\", which is not a number. Enter the number of rows, a whole number "
        "from 0 to 32,766.",
        Rows);
    // 1,001 × 1,000 = 1,001,000 cells exceeds the limit. No box is named because neither entry is
    // wrong on its own.
    bad("robustness: more than a million cells", "1001", "1000",
        "A table of 1,001 rows and 1,000 columns would have 1,001,000 cells; a table can have at most "
        "1,000,000. Enter fewer rows or columns.",
        QString());
    // 32,766 × 32,766 = 1,073,610,756, shown with grouping commas.
    bad("robustness: largest counts", "32766", "32766",
        "A table of 32,766 rows and 32,766 columns would have 1,073,610,756 cells; a table can have at "
        "most 1,000,000. Enter fewer rows or columns.",
        QString());
}

void TestTableGenerator::readEntries()
{
    QFETCH(QString, rows);
    QFETCH(QString, columns);
    QFETCH(Layout, layout);
    QFETCH(QString, message);
    QFETCH(QString, box);

    // Titles are passed as rows on and columns off, which is why every good Layout above ends in
    // true, false.
    const auto result = qf::tablegenerator::readEntries(Entries{rows, columns, true, false});
    if (message.isEmpty()) {
        QVERIFY(std::holds_alternative<Layout>(result));
        QCOMPARE(std::get<Layout>(result), layout);
        return;
    }
    QVERIFY(std::holds_alternative<Problem>(result));
    const Problem &problem = std::get<Problem>(result);
    QCOMPARE(problem.message, message);
    // Problem::box is optional; when it is empty, the message names no single box.
    const QString named = !problem.box                  ? QString()
                          : *problem.box == Box::Rows ? Rows
                                                      : Columns;
    QCOMPARE(named, box);
}

QTEST_GUILESS_MAIN(TestTableGenerator)
#include "tst_tablegenerator.moc"
