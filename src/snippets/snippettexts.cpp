/*
 * Holds every fixed text that the snippet commands and the new-table dialog use, as constants
 * built once when the program starts. Each menu snippet is stored as an ordered list of literal
 * pieces. writes() hands out that list, and text() joins it into one string, so the two views
 * always agree. The table namespace holds the fragments that tablegenerator assembles around
 * numbers. The tableprop namespace holds the dialog's labels and message templates with %1 to %3
 * placeholders, and the two command strings start the outside programs.
 */
#include "snippets/snippettexts.h"

#include <initializer_list>

// Spelled the way the snippets are written down: literal pieces joined with
// the line break, the tab and the double quote.
#define CRLF "\r\n"
#define TAB "\t"
#define DQ "\""

namespace qf::snippettexts {

namespace {

// Each literal is converted with fromLatin1, so a piece must hold only Latin-1 bytes. The pieces
// keep the order of the initializer list, and an empty list gives an empty snippet.
QStringList pieces(std::initializer_list<const char *> literals)
{
    QStringList list;
    for (const char *literal : literals)
        list.append(QString::fromLatin1(literal));
    return list;
}

// String literals that sit next to each other inside one braced element are joined by the compiler
// into a single piece, and the commas separate pieces. The header therefore has eight pieces, and
// the empty body is the CRLF CRLF piece between the body tag and its close.
const QStringList kHeader = pieces({
    "<html><head><title>Your Title Here</title></head>" CRLF,
    "<META name=" DQ "generator" DQ " content=" DQ "ZORVEX Quillforge 1.3" DQ ">" CRLF,
    "<META name=" DQ "description" DQ " content=" DQ
    "Enter a short description of you website here, used by many search engines" DQ ">" CRLF,
    "<META name=" DQ "keywords" DQ " content=" DQ "place,keywords,here,separated,by,commas" DQ ">" CRLF,
    "<body bgcolor=#FFFFFF text=#000000 link=#0000FF vlink=#FF00FF>" CRLF,
    CRLF CRLF,
    "</body></html>" CRLF,
    "<!--Copyright Info--!>" CRLF,
});

// These one-piece snippets carry no line break, so each lands inline at the caret.
const QStringList kComment = pieces({"<!--Your Comments Here-->"});
const QStringList kFont = pieces({"<font face=" DQ "Arial" DQ " color=#000000 size=3>"});
const QStringList kImage = pieces({"<img src=" DQ "image1.gif" DQ "border=0>"});
const QStringList kSound = pieces({"<embed src=mysound.wav autostart=true height=75 width=754 hidden=true>"});

// Begins with two blank lines. The tab at the start of most pieces is part of the inserted text,
// so the script block comes out indented by one tab.
const QStringList kStatusBarScroller = pieces({
    CRLF CRLF,
    "<!--JAVASCRIPT STATUS BAR SCROLL BEGIN--!>" CRLF,
    TAB "<script language=" DQ "javascript" DQ "><!--" CRLF,
    TAB "var window_size = 0;" CRLF,
    TAB "//These two lines are the message that is scrolled in the status" CRLF,
    TAB "//window" CRLF,
    TAB "//This one comes first" CRLF,
    TAB "var Status1=" DQ "Planning a family vacation soon?" DQ ";" CRLF,
    TAB "//Then a blank and and the second one comes, don't use any quotation marks!!!" CRLF,
    TAB "var Status2=" DQ "Call us at 1-800-555-1212 for information on Family Discount Specials" DQ ";" CRLF,
    TAB "function StartMarquee(initial_size) {" CRLF,
    TAB "    window_size = initial_size;" CRLF,
    TAB "    ScrolledMessage(window_size);" CRLF,
    TAB "}" CRLF,
    TAB "function ScrolledMessage(scrollto) {" CRLF,
    TAB "    var StatusLine;",
    TAB "    var msg = " DQ " " DQ ";" CRLF,
    TAB "    var i = 0;" CRLF,
    TAB "    var speed = 5;" CRLF,
    // 39 blanks between the two messages.
    TAB "    StatusLine = Status1+" DQ "                                       " DQ "+Status2;" CRLF,
    TAB "    scrollto--;" CRLF,
    TAB "    if (scrollto == -StatusLine.length)" CRLF,
    TAB "        scrollto = window_size;" CRLF,
    TAB "    if (scrollto > 0) {" CRLF,
    TAB "        for (i = 0; i < scrollto; i++)" CRLF,
    TAB "            msg = " DQ " " DQ " + msg" CRLF,
    TAB "        msg = msg + StatusLine;" CRLF,
    TAB "    } else" CRLF,
    TAB "        msg = StatusLine.substring( -scrollto, StatusLine.length);" CRLF,
    TAB CRLF,
    TAB "    msg = msg.substring(0,window_size);" CRLF,
    TAB "    window.status=msg;" CRLF,
    TAB "    window.setTimeout('ScrolledMessage('+scrollto+')',speed);" CRLF,
    TAB "}" CRLF,
    TAB "//-->" CRLF,
    TAB "</script>" CRLF,
    TAB "<!--Be sure that your body looks something like:(you can also have the usual colour parameters-->" CRLF,
    TAB "<BODY onload=" DQ "StartMarquee(200)" DQ ">" CRLF,
    "<!--JAVASCRIPT STATUS BAR SCROLL END--!>" CRLF CRLF,
});

// Like the scroller, it opens with two blank lines and ends with one, so the block stands apart
// from the surrounding markup.
const QStringList kPopUpWindow = pieces({
    CRLF CRLF,
    TAB "<!--JAVASCRIPT POP-UP WINDOW BEGINS-->",
    TAB "<script LANGUAGE=" DQ "JavaScript" DQ " FOR=" DQ "window" DQ " EVENT=" DQ "onLoad()" DQ ">" CRLF,
    TAB "<!--" CRLF,
    TAB "window.alert('Text in Pop-Up Window, no apostrophes!')" CRLF,
    TAB "//-->" CRLF,
    TAB "    </script>" CRLF,
    "<!--JAVASCRIPT POP-UP WINDOW ENDS-->" CRLF CRLF,
});

// The bare command word, with no trailing space or line break.
const QStringList kEcho = pieces({"echo"});

// Each line break comes before its line here.
const QStringList kChoice = pieces({
    CRLF CRLF,
    CRLF "REM Choice Starts",
    CRLF "CHOICE/c:abcde",
    CRLF "if errorlevel 5 goto partE",
    CRLF "if errorlevel 4 goto partD",
    CRLF "if errorlevel 3 goto partC",
    CRLF "if errorlevel 2 goto partB",
    CRLF "if errorlevel 1 goto partA",
    CRLF "REM For more information issue CHOICE/? at the DOS prompt",
});

} // namespace

// Every Snippet value has its own return, so Q_UNREACHABLE is reached only by a value outside the
// enum. The lists live at file scope, so the reference stays valid for the whole run and no copy
// is made per call.
const QStringList &writes(Snippet snippet)
{
    switch (snippet) {
    case Snippet::Header:
        return kHeader;
    case Snippet::Comment:
        return kComment;
    case Snippet::Font:
        return kFont;
    case Snippet::Image:
        return kImage;
    case Snippet::Sound:
        return kSound;
    case Snippet::StatusBarScroller:
        return kStatusBarScroller;
    case Snippet::PopUpWindow:
        return kPopUpWindow;
    case Snippet::Echo:
        return kEcho;
    case Snippet::Choice:
        return kChoice;
    }
    Q_UNREACHABLE();
}

// Joins with an empty separator, so the text is the pieces back to back; for example, Echo gives
// "echo".
QString text(Snippet snippet)
{
    return writes(snippet).join(QString());
}

namespace table {
// Every fragment after Open starts with its own CR LF and one or two tabs, so each row lands on a
// new line indented once and each cell indented twice. Open itself goes at the caret with no break
// before it.
const QString Open = QStringLiteral("<table>");
const QString RowOpen = QStringLiteral(CRLF TAB "<tr bgcolor=#0000AA>");
const QString CornerCell = QStringLiteral(CRLF TAB TAB "<td></td>");
const QString TitleCellBefore = QStringLiteral(CRLF TAB TAB "<td>Title - Column ");
const QString TitleCellAfter = QStringLiteral("</td>");
const QString RowTitleBefore = QStringLiteral(CRLF TAB TAB "<td bgcolor=AA0000>Title-Row");
const QString RowTitleAfter = QStringLiteral("</td>");
// The caller appends the column number and then the row number with no separator, so column 3 of
// row 4 reads "Data - 34".
const QString DataCellBefore = QStringLiteral(CRLF TAB TAB "<td><font color=FFFFFF face=arial><b>Data - ");
const QString DataCellAfter = QStringLiteral("</font></b></td>");
const QString RowClose = QStringLiteral(CRLF TAB "</tr>");
const QString Close = QStringLiteral(CRLF "</table>");
} // namespace table

namespace tableprop {
const QString Caption = QStringLiteral("Table Properties - Quillforge 1.2");
const QString Heading = QStringLiteral("New Table Properties");
const QString ColumnsLabel = QStringLiteral("Columns");
const QString RowsLabel = QStringLiteral("Rows");
const QString RowTitles = QStringLiteral("Titles for &Rows");
const QString ColumnTitles = QStringLiteral("Titles for &Columns ");
const QString Cancel = QStringLiteral("Cancel");
const QString Ok = QStringLiteral("OK");

const QString RowsBox = QStringLiteral("Rows");
const QString ColumnsBox = QStringLiteral("Columns");
const QString RowsNoun = QStringLiteral("rows");
const QString ColumnsNoun = QStringLiteral("columns");
// Filled with QString::arg: %1 is the box name and %2 the noun. EmptyEntry has no %3 because there
// is no entry to quote.
const QString EmptyEntry = QStringLiteral(
    "The %1 box is empty. Enter the number of %2, a whole number from 0 to 32,766.");
const QString NotANumber = QStringLiteral(
    "The %1 box holds \"%3\", which is not a number. Enter the number of %2, a whole number "
    "from 0 to 32,766.");
const QString OutOfRange = QStringLiteral(
    "The number in the %1 box, %3, is out of range. Enter the number of %2, a whole number from "
    "0 to 32,766.");
// Filled with numbers already grouped with commas, for example 2,000, 600 and 1,200,000.
const QString TooManyCells = QStringLiteral(
    "A table of %1 rows and %2 columns would have %3 cells; a table can have at most 1,000,000. "
    "Enter fewer rows or columns.");
} // namespace tableprop

// Ends in a space so the caller can append the address directly.
const QString BrowserCommand = QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe ");
// The two literals join with no separator added, so the run of spaces that opens the second
// literal follows "between" directly.
const QString PromptCommand = QStringLiteral(
    "c:\\command.com /k echo Type EXIT to return to Quillforge 1.3, Alt+Enter to switch between"
    "              Full Screen and Window");

} // namespace qf::snippettexts
