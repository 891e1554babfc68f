/*
 * Exercises TextField, an editing widget that keeps a document's exact characters (CR LF, lone CR,
 * LF, U+2029, U+2028, NUL, frame markers) while counting positions as string indexes, with any
 * position that falls between a CR and its LF moved back before the CR. Each data-driven slot has
 * a _data companion that declares columns and named rows; QTest runs the body once per row, and
 * the body reads the row with QFETCH. Most bodies build a fresh field and set its text, then act
 * through the API or through simulated keys, mouse, input method, drag or context menu. They then
 * compare Text(), the selection, signal counts and undo history against a plain QString model, and
 * expect consistencyError() to stay empty. Helpers in the anonymous namespace expose protected
 * hooks, capture accessibility events and deliver focus changes directly, and the key-driven slots
 * first show and focus the widget with showAndFocus.
 */
#include "textfield/textfield.h"

#include "platform/memorybudget.h"
#include "platform/progress.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCharFormat>

using namespace Qt::StringLiterals;
using qf::TextField;
using Replacements = QList<TextField::Replacement>;

// Registers LineBreakStyle as a metatype, which QTest::addColumn needs before it can use the enum
// as a column type.
Q_DECLARE_METATYPE(TextField::LineBreakStyle)

namespace {

// Opens the protected mime hooks to the tests.
class Field : public TextField
{
public:
    using TextField::canInsertFromMimeData;
    using TextField::createMimeDataFromSelection;
    using TextField::insertFromMimeData;
};

// Hears what a screen reader would: the text each change removed.
class ListeningField : public TextField
{
public:
    // Gets one entry per TextRemoved or TextUpdated event, in the order the field sent them;
    // removedTextIsHeard compares only the last entry.
    QStringList removed;

protected:
    // Always answers true, whatever the platform reports, so the field's accessibility
    // notifications reach sendAccessibilityEvent below.
    bool accessibilityActive() const override { return true; }
    // TextUpdated counts as well as TextRemoved because a replacement, such as a selection typed
    // over, reports its removed part in an update event; any other event type is ignored.
    void sendAccessibilityEvent(QAccessibleEvent *event) override
    {
        // The static_cast relies on type() naming the concrete event class: a TextRemoved event is
        // a QAccessibleTextRemoveEvent, a TextUpdated event a QAccessibleTextUpdateEvent.
        if (event->type() == QAccessible::TextRemoved)
            removed.append(static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved());
        else if (event->type() == QAccessible::TextUpdated)
            removed.append(static_cast<QAccessibleTextUpdateEvent *>(event)->textRemoved());
    }
};

// Text with an embedded NUL, which a C string literal cannot carry.
QString withNul(const QString &before, const QString &after)
{
    // For example withNul("a", "b") gives three characters: 'a', U+0000, 'b'.
    return before + QChar(0) + after;
}

// Returns whether the window was exposed; callers wrap it in QVERIFY so a slot stops at once if
// the window never appears, rather than sending keys to a hidden widget.
bool showAndFocus(QWidget &w)
{
    // The fixed size is small enough that 400 long lines, or 40 blank ones, cannot all be seen at
    // once, which the caret-visibility checks depend on.
    w.resize(480, 320);
    w.show();
    w.activateWindow();
    w.setFocus();
    return QTest::qWaitForWindowExposed(&w);
}

// The order matters: setSelStart collapses the selection (selection() checks SelLength() is 0
// right after it), so the length has to be set second, counted from the new start.
void select(TextField &f, qsizetype start, qsizetype length)
{
    f.setSelStart(start);
    f.setSelLength(length);
}

// Sent directly, so that it does not depend on the window manager.
void loseAndRegainFocus(QWidget &w)
{
    // FocusOut comes first and FocusIn right after, as in a real round trip, so the field ends up
    // focused and later key clicks still reach it.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&w, &out);
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(&w, &in);
}

} // namespace

// QTest calls each private slot as a test function and runs a slot named X_data first, running X
// once per row it adds.
class TestTextField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void lineBreakStyle_data();
    void lineBreakStyle();
    void lineBreakStyleFollowsEdits();
    void selection_data();
    void selection();
    void setSelText_data();
    void setSelText();
    void setSelTextKeepsCaretVisible();
    void notifications_data();
    void notifications();
    void typedEnter_data();
    void typedEnter();
    void keyEditsAcrossBreaks_data();
    void keyEditsAcrossBreaks();
    void outsideDocumentEdits();
    void undoTyping();
    void readsWhileTyping_data();
    void readsWhileTyping();
    void inputMethodCommitsNearTyping_data();
    void inputMethodCommitsNearTyping();
    void undoGroup();
    void groupSelectsAwayFromTheView_data();
    void groupSelectsAwayFromTheView();
    void undoReplacements_data();
    void undoReplacements();
    void undoRestoresExactText();
    void loadTextStartsAFreshHistory_data();
    void loadTextStartsAFreshHistory();
    void stepsAlwaysChangeSomething_data();
    void stepsAlwaysChangeSomething();
    void historyKeepsToItsBudget();
    void replacementsThatDoNotFitChangeNothing_data();
    void replacementsThatDoNotFitChangeNothing();
    void contextMenuUndoRedo();
    void middleClickPasteIsOneStep();
    void removedTextIsHeard_data();
    void removedTextIsHeard();
    void copyGivesExactText();
    void pasteWritesExactText_data();
    void pasteWritesExactText();
    void dropWritesExactText();
    void windowShortcuts_data();
    void windowShortcuts();
    void colorsAndFont();
    void randomEditsStayConsistent_data();
    void randomEditsStayConsistent();
    void lineIndexAcrossChunks_data();
    void lineIndexAcrossChunks();
    void longWorkReportsProgress_data();
    void longWorkReportsProgress();
    void caretSignals_data();
    void caretSignals();
};

void TestTextField::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");

    // Even an empty text has one line.
    QTest::newRow("nominal: empty") << QString() << 1;
    QTest::newRow("nominal: CR LF lines") << u"<p>\r\n</p>\r\n"_s << 3;
    QTest::newRow("nominal: LF lines") << u"a\nb\nc"_s << 3;
    QTest::newRow("nominal: lone CR lines") << u"a\rb\r"_s << 3;
    QTest::newRow("nominal: mixed breaks") << u"a\r\nb\nc\rd\u2029e"_s << 5;
    QTest::newRow("nominal: no final break") << u"one\r\ntwo"_s << 2;
    // A lone CR followed by a CR LF pair: two breaks, so three lines.
    QTest::newRow("robustness: CR CR LF is two breaks") << u"a\r\r\nb"_s << 3;
    // An LF followed by a CR is not a pair, so each is its own break.
    QTest::newRow("robustness: LF CR is two breaks") << u"a\n\rb"_s << 3;
    // CR LF, LF, CR and U+2029 are four breaks with nothing between them, giving 5 empty lines.
    QTest::newRow("robustness: only breaks") << u"\r\n\n\r\u2029"_s << 5;
    QTest::newRow("robustness: no-break space kept") << u"a\u00A0b"_s << 1;
    // U+2028 stays inside its line, so only the CR LF splits: 2 lines.
    QTest::newRow("robustness: line separator kept in its line") << u"a\u2028b\r\nc"_s << 2;
    QTest::newRow("robustness: NUL and tabs") << withNul(u"\ta"_s, u"b\t"_s) << 1;
    QTest::newRow("robustness: frame markers do not split lines") << u"a\uFDD0b\uFDD1c\nd"_s << 2;
    QTest::newRow("robustness: replacement character next to frame marker") << u"\uFFFD\uFDD0"_s << 1;
}

// Besides the exact round trip, setText is expected to put the caret at 0 with nothing selected.
void TestTextField::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, lines);

    TextField f;
    f.setText(text);
    QCOMPARE(f.Text(), text);
    QCOMPARE(int(f.source()->lineCount()), lines);
    QCOMPARE(f.consistencyError(), QString());
    QCOMPARE(f.SelStart(), 0);
    QCOMPARE(f.SelLength(), 0);
}

// The expected style comes from the first break in the text: CR LF gives CrLf, LF gives Lf and a
// lone CR gives Cr, while no break, or U+2029 as the first break, falls back to CrLf.
void TestTextField::lineBreakStyle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextField::LineBreakStyle>("style");

    QTest::newRow("nominal: empty is CR LF") << QString() << TextField::LineBreakStyle::CrLf;
    QTest::newRow("nominal: no break is CR LF") << u"abc"_s << TextField::LineBreakStyle::CrLf;
    QTest::newRow("nominal: first break CR LF") << u"a\r\nb\nc"_s << TextField::LineBreakStyle::CrLf;
    QTest::newRow("nominal: first break LF") << u"a\nb\r\nc"_s << TextField::LineBreakStyle::Lf;
    QTest::newRow("nominal: first break lone CR") << u"a\rb\nc"_s << TextField::LineBreakStyle::Cr;
    // A CR at the very end has no LF after it, so it counts as a lone CR.
    QTest::newRow("edge: lone CR at the end") << u"ab\r"_s << TextField::LineBreakStyle::Cr;
    QTest::newRow("edge: first break CR LF, then lone CR") << u"a\r\nb\rc"_s << TextField::LineBreakStyle::CrLf;
    QTest::newRow("robustness: first break U+2029") << u"a\u2029b\nc"_s << TextField::LineBreakStyle::CrLf;
}

void TestTextField::lineBreakStyle()
{
    QFETCH(QString, text);
    QFETCH(TextField::LineBreakStyle, style);

    TextField f;
    f.setText(text);
    QCOMPARE(f.lineBreakStyle(), style);
    // Maps the expected style to its break string, with CR LF as the remaining case.
    const QString lineBreak = style == TextField::LineBreakStyle::Lf   ? u"\n"_s
                            : style == TextField::LineBreakStyle::Cr ? u"\r"_s
                                                                     : u"\r\n"_s;
    QCOMPARE(f.lineBreak(), lineBreak);
    QCOMPARE(f.toDocumentBreaks(u"x\r\ny\r\n"_s), u"x"_s + lineBreak + u"y"_s + lineBreak);
    // A lone CR in the argument comes back unchanged whatever the style, so only CR LF pairs are
    // rewritten.
    QCOMPARE(f.toDocumentBreaks(u"x\ry"_s), u"x\ry"_s);
}

// The style is expected to be recomputed after each edit and after undo, not fixed when the text
// is set.
void TestTextField::lineBreakStyleFollowsEdits()
{
    TextField f;
    f.setText(u"a\nb\r\nc"_s);
    QCOMPARE(f.lineBreakStyle(), TextField::LineBreakStyle::Lf);

    f.setSelStart(1); // a CR before the first LF turns it into CR LF
    f.setSelText(u"\r"_s);
    QCOMPARE(f.Text(), u"a\r\nb\r\nc"_s);
    QCOMPARE(f.lineBreakStyle(), TextField::LineBreakStyle::CrLf);

    select(f, 0, 3); // removing the first break makes the next one first
    // Leaves "b\r\nc", whose first break is again CR LF.
    f.setSelText(QString());
    QCOMPARE(f.lineBreakStyle(), TextField::LineBreakStyle::CrLf);

    f.setText(u"xyz"_s);
    f.setSelStart(3);
    // Appending "\n" to "xyz" makes LF the first break; undo removes it and the default CrLf comes
    // back.
    f.setSelText(u"\n"_s);
    QCOMPARE(f.lineBreakStyle(), TextField::LineBreakStyle::Lf);
    f.undo();
    QCOMPARE(f.lineBreakStyle(), TextField::LineBreakStyle::CrLf);

    f.setText(u"xyz\r"_s); // an LF after a final lone CR makes it CR LF
    QCOMPARE(f.lineBreakStyle(), TextField::LineBreakStyle::Cr);
    f.setSelStart(4);
    // Position 4 is just after the final CR, so the LF written there joins it into "xyz\r\n".
    f.setSelText(u"\n"_s);
    QCOMPARE(f.lineBreakStyle(), TextField::LineBreakStyle::CrLf);
    QCOMPARE(f.consistencyError(), QString());
}

// setStart and setLength are the values asked for, start and length the values expected to be read
// back, and selected the expected SelText().
void TestTextField::selection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("setStart");
    QTest::addColumn<qsizetype>("setLength");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QString>("selected");

    const QString crlf = u"ab\r\ncd"_s;
    QTest::newRow("nominal: caret before CR LF") << crlf << qsizetype(2) << qsizetype(0) << qsizetype(2) << qsizetype(0) << QString();
    QTest::newRow("nominal: caret after CR LF") << crlf << qsizetype(4) << qsizetype(0) << qsizetype(4) << qsizetype(0) << QString();
    QTest::newRow("nominal: selection over CR LF") << crlf << qsizetype(1) << qsizetype(4) << qsizetype(1) << qsizetype(4) << u"b\r\nc"_s;
    QTest::newRow("nominal: selecting just the CR LF") << crlf << qsizetype(2) << qsizetype(2) << qsizetype(2) << qsizetype(2) << u"\r\n"_s;
    // Position 3 of "ab\r\ncd" lies between CR and LF, so the start moves back to 2, before the
    // CR.
    QTest::newRow("robustness: start inside CR LF snaps before CR") << crlf << qsizetype(3) << qsizetype(0) << qsizetype(2) << qsizetype(0) << QString();
    // Start 1 plus length 2 would end at 3, inside the pair; the end moves back to 2, leaving
    // length 1 and selecting only "b".
    QTest::newRow("robustness: length ending inside CR LF snaps before CR") << crlf << qsizetype(1) << qsizetype(2) << qsizetype(1) << qsizetype(1) << u"b"_s;
    QTest::newRow("nominal: lone CR counts one") << u"ab\rcd"_s << qsizetype(1) << qsizetype(3) << qsizetype(1) << qsizetype(3) << u"b\rc"_s;
    QTest::newRow("nominal: after lone CR") << u"ab\rcd"_s << qsizetype(3) << qsizetype(1) << qsizetype(3) << qsizetype(1) << u"c"_s;
    QTest::newRow("nominal: lone LF counts one") << u"ab\ncd"_s << qsizetype(2) << qsizetype(2) << qsizetype(2) << qsizetype(2) << u"\nc"_s;
    QTest::newRow("nominal: U+2029 counts one") << u"ab\u2029cd"_s << qsizetype(3) << qsizetype(2) << qsizetype(3) << qsizetype(2) << u"cd"_s;
    QTest::newRow("nominal: across mixed breaks") << u"a\r\nb\nc\rd"_s << qsizetype(0) << qsizetype(8) << qsizetype(0) << qsizetype(8) << u"a\r\nb\nc\rd"_s;
    // 99 is clamped to the text size, 6.
    QTest::newRow("robustness: start past the end clamps") << crlf << qsizetype(99) << qsizetype(0) << qsizetype(6) << qsizetype(0) << QString();
    QTest::newRow("robustness: negative start clamps") << crlf << qsizetype(-5) << qsizetype(1) << qsizetype(0) << qsizetype(1) << u"a"_s;
    // 4 + 50 is clamped to the end at 6, so the length becomes 2.
    QTest::newRow("robustness: length past the end clamps") << crlf << qsizetype(4) << qsizetype(50) << qsizetype(4) << qsizetype(2) << u"cd"_s;
    QTest::newRow("robustness: negative length selects nothing") << crlf << qsizetype(4) << qsizetype(-3) << qsizetype(4) << qsizetype(0) << QString();

    // 70000 x's, then CR at 70000 and LF at 70001, then 70000 y's, so every position checked here
    // is above 65535.
    QString big = QString(70000, u'x') + u"\r\n"_s + QString(70000, u'y');
    // From 69999, four characters cover the last x, the CR, the LF and the first y.
    QTest::newRow("robustness: positions past 16 bits") << big << qsizetype(69999) << qsizetype(4) << qsizetype(69999) << qsizetype(4) << u"x\r\ny"_s;
    // 70001 lies between the CR at 70000 and its LF, so it moves back to 70000.
    QTest::newRow("robustness: snapping past 16 bits") << big << qsizetype(70001) << qsizetype(0) << qsizetype(70000) << qsizetype(0) << QString();
}

void TestTextField::selection()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, setStart);
    QFETCH(qsizetype, setLength);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(QString, selected);

    TextField f;
    f.setText(text);
    f.setSelStart(setStart);
    // Setting the start alone must leave an empty selection, whatever was selected before.
    QCOMPARE(f.SelLength(), 0);
    f.setSelLength(setLength);
    QCOMPARE(f.SelStart(), start);
    QCOMPARE(f.SelLength(), length);
    QCOMPARE(f.SelText(), selected);
}

// caret is where the caret is expected after the write: just past the written text, moved back
// before a CR if it would split a pair.
void TestTextField::setSelText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("caret");

    QTest::newRow("nominal: insert at caret") << u"ab\r\ncd"_s << qsizetype(1) << qsizetype(0) << u"XY"_s << u"aXYb\r\ncd"_s << qsizetype(3);
    QTest::newRow("nominal: replace selection") << u"ab\r\ncd"_s << qsizetype(1) << qsizetype(4) << u"-"_s << u"a-d"_s << qsizetype(2);
    // Six characters written at 1, so the caret goes to 7; each break is kept as written even
    // though they are of three styles.
    QTest::newRow("nominal: insert lines") << u"ab"_s << qsizetype(1) << qsizetype(0) << u"\r\nx\ny\r"_s << u"a\r\nx\ny\rb"_s << qsizetype(7);
    QTest::newRow("nominal: insert at end") << u"ab\r\n"_s << qsizetype(4) << qsizetype(0) << u"c"_s << u"ab\r\nc"_s << qsizetype(5);
    QTest::newRow("nominal: delete with empty text") << u"ab\r\ncd"_s << qsizetype(2) << qsizetype(2) << QString() << u"abcd"_s << qsizetype(2);
    // Writing "\nc" at 2 of "a\rb" puts the LF right after the lone CR, making "a\r\ncb"; the
    // caret is 2 + 2 = 4.
    QTest::newRow("robustness: LF after lone CR joins") << u"a\rb"_s << qsizetype(2) << qsizetype(0) << u"\nc"_s << u"a\r\ncb"_s << qsizetype(4);
    // The CR written at 1 joins the LF into "a\r\nb"; the caret would be 2, inside the new pair,
    // so it moves back to 1.
    QTest::newRow("robustness: CR before lone LF joins, caret snaps") << u"a\nb"_s << qsizetype(1) << qsizetype(0) << u"\r"_s << u"a\r\nb"_s << qsizetype(1);
    // Removing X at 2 of "a\rX\nb" brings CR and LF together; the caret at 2 would split them and
    // moves back to 1.
    QTest::newRow("robustness: removing what parts CR and LF joins them") << u"a\rX\nb"_s << qsizetype(2) << qsizetype(1) << QString() << u"a\r\nb"_s << qsizetype(1);
    // In "a\r\nb" the requested end 2 lies between CR and LF, so only "a" is selected; "X\r"
    // replaces it, giving "X\r\r\nb" with the caret at 2, before the second CR.
    QTest::newRow("robustness: selection ending inside CR LF keeps the pair") << u"a\r\nb"_s << qsizetype(0) << qsizetype(2) << u"X\r"_s << u"X\r\r\nb"_s << qsizetype(2);
    // Selecting "y" of "x\ry" and writing "\n\r" gives "x\r\n\r": the written LF pairs with the
    // old CR, and the caret ends at 4.
    QTest::newRow("robustness: written CR LF pieces join across ends") << u"x\ry"_s << qsizetype(2) << qsizetype(1) << u"\n\r"_s << u"x\r\n\r"_s << qsizetype(4);
    // The written text is three characters (U+FDD0, NUL, U+FDD1), so the caret goes from 1 to 4.
    QTest::newRow("robustness: frame markers and NUL") << u"ab"_s << qsizetype(1) << qsizetype(0) << withNul(u"\uFDD0"_s, u"\uFDD1"_s) << withNul(u"a\uFDD0"_s, u"\uFDD1b"_s) << qsizetype(4);
    QTest::newRow("robustness: whole text replaced") << u"a\r\nb"_s << qsizetype(0) << qsizetype(4) << u"\n\n"_s << u"\n\n"_s << qsizetype(2);
}

// The handler on contentChanged reads Text() while the signal is being emitted, so the comparison
// with seenInside shows the text is already complete at that point; exactly one signal is expected
// per call.
void TestTextField::setSelText()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(QString, written);
    QFETCH(QString, expected);
    QFETCH(qsizetype, caret);

    TextField f;
    f.setText(text);
    select(f, start, length);
    QSignalSpy changed(&f, &TextField::contentChanged);
    QString seenInside;
    // Connected after the spy and to the field itself, so the lambda runs inside the same emission
    // that the spy counts.
    connect(&f, &TextField::contentChanged, &f, [&] { seenInside = f.Text(); });

    f.setSelText(written);
    QCOMPARE(f.Text(), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(seenInside, expected);
    QCOMPARE(f.SelStart(), caret);
    QCOMPARE(f.SelLength(), 0);
    QCOMPARE(f.consistencyError(), QString());

    // One undo must bring back the original text exactly, breaks included.
    f.undo();
    QCOMPARE(f.Text(), text);
    QCOMPARE(f.consistencyError(), QString());
}

// Writes at the far end of 400 lines that are each wider than the view, with the view scrolled to
// the top left, then expects the field to scroll so the caret is shown; then it repeats the write
// inside an edit group.
void TestTextField::setSelTextKeepsCaretVisible()
{
    TextField f;
    QVERIFY(showAndFocus(f));
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("line %1 with some words to make it wider than the view\r\n").arg(i);
    f.setText(text);
    // The caret counts as visible when the centre of its rectangle lies inside the viewport.
    auto caretVisible = [&] { return f.viewport()->rect().contains(f.cursorRect().center()); };

    f.setSelStart(text.size());
    f.verticalScrollBar()->setValue(0);
    f.horizontalScrollBar()->setValue(0);
    // Confirms the caret starts out of view, so the check after the write shows the view did
    // scroll.
    QVERIFY(!caretVisible());
    f.setSelText(u"end of the last line, long enough to need horizontal scrolling"_s);
    QVERIFY(caretVisible());

    f.setSelStart(0);
    QVERIFY(caretVisible());
    f.beginEditGroup();
    f.setSelStart(f.Text().size());
    f.setSelText(u"\r\nmore"_s);
    // The caret is checked only after endEditGroup, since inside a group the display holds its
    // edits back.
    f.endEditGroup();
    QVERIFY(caretVisible());
    QCOMPARE(f.consistencyError(), QString());
}

namespace {
// Each value names one operation that notifications() performs; its data rows give the number of
// contentChanged signals expected from it.
enum class Action {
    Type, Backspace, Delete, Enter, Undo, Redo, SetText, SetSameText, SetSelText, Replace,
    MoveCaret, Select, SelectByKeys, Font, ForeColor, BackColor,
};
}
Q_DECLARE_METATYPE(Action)

void TestTextField::notifications_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("expected");

    QTest::newRow("nominal: typing") << Action::Type << 3;
    QTest::newRow("nominal: Backspace") << Action::Backspace << 1;
    QTest::newRow("nominal: Delete") << Action::Delete << 1;
    QTest::newRow("nominal: Enter") << Action::Enter << 1;
    QTest::newRow("nominal: undo") << Action::Undo << 1;
    QTest::newRow("nominal: redo") << Action::Redo << 1;
    QTest::newRow("nominal: setText") << Action::SetText << 1;
    QTest::newRow("nominal: setSelText") << Action::SetSelText << 1;
    QTest::newRow("nominal: applyReplacements") << Action::Replace << 1;
    QTest::newRow("robustness: setText with identical text") << Action::SetSameText << 0;
    QTest::newRow("robustness: caret move") << Action::MoveCaret << 0;
    QTest::newRow("robustness: selection") << Action::Select << 0;
    QTest::newRow("robustness: selection by keys") << Action::SelectByKeys << 0;
    QTest::newRow("robustness: font") << Action::Font << 0;
    QTest::newRow("robustness: fore colour") << Action::ForeColor << 0;
    QTest::newRow("robustness: back colour") << Action::BackColor << 0;
}

// Counts contentChanged for one kind of operation on "ab\r\ncd" with the caret at 2; text writes
// signal, while caret, selection, font and colour changes must not.
void TestTextField::notifications()
{
    QFETCH(Action, action);
    QFETCH(int, expected);

    TextField f;
    QVERIFY(showAndFocus(f));
    f.setText(u"ab\r\ncd"_s);
    f.setSelStart(2);
    // Undo needs a step first, so an "x" is written; the redo row also undoes it so that there is
    // a step to redo.
    if (action == Action::Undo || action == Action::Redo) {
        f.setSelText(u"x"_s);
        if (action == Action::Redo)
            f.undo();
    }
    const QString before = f.Text();
    QSignalSpy changed(&f, &TextField::contentChanged);
    QStringList seenInside;
    connect(&f, &TextField::contentChanged, &f, [&] { seenInside << f.Text(); });

    switch (action) {
    // Three keys give three signals, one per character, even though undoTyping shows they merge
    // into one undo step.
    case Action::Type: QTest::keyClicks(&f, "xyz"); break;
    case Action::Backspace: QTest::keyClick(&f, Qt::Key_Backspace); break;
    case Action::Delete: QTest::keyClick(&f, Qt::Key_Delete); break;
    case Action::Enter: QTest::keyClick(&f, Qt::Key_Return); break;
    case Action::Undo: QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier); break;
    case Action::Redo: QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); break;
    case Action::SetText: f.setText(u"new"_s); break;
    // Setting exactly the text already there is expected to emit nothing.
    case Action::SetSameText: f.setText(QString(before)); break;
    case Action::SetSelText: f.setSelText(u"q"_s); break;
    // Replaces "a" at 0 and "c" at 4, both positions in the text as it was, giving "Ab\r\nCd" with
    // one signal for the whole list.
    case Action::Replace: f.applyReplacements({{0, 1, u"A"_s}, {4, 1, u"C"_s}}); break;
    case Action::MoveCaret:
        f.setSelStart(5);
        QTest::keyClick(&f, Qt::Key_Left);
        QTest::keyClick(&f, Qt::Key_Home);
        break;
    case Action::Select: select(f, 1, 3); break;
    case Action::SelectByKeys: QTest::keyClick(&f, Qt::Key_Right, Qt::ShiftModifier); break;
    case Action::Font: {
        QFont font = f.font();
        font.setPointSize(font.pointSize() + 3);
        f.setFont(font);
        break;
    }
    case Action::ForeColor: f.setForeColor(Qt::darkGreen); break;
    case Action::BackColor: f.setBackColor(Qt::yellow); break;
    }

    QCOMPARE(changed.count(), expected);
    // With no signal the text must be untouched; otherwise the last text seen inside the handler
    // must already equal the final text.
    if (expected == 0)
        QCOMPARE(f.Text(), before);
    else
        QCOMPARE(seenInside.last(), f.Text()); // synchronous: the text is already new
    QCOMPARE(f.consistencyError(), QString());
}

// Enter is expected to write the document's own break, whatever the modifiers (Shift, Ctrl,
// keypad), replacing any selection.
void TestTextField::typedEnter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("caret");

    const Qt::KeyboardModifiers none;
    // In a CR LF document, Enter at 1 writes two characters, so the caret goes to 3.
    QTest::newRow("nominal: Enter in CR LF document") << u"ab\r\ncd"_s << qsizetype(1) << qsizetype(0) << int(Qt::Key_Return) << none << u"a\r\nb\r\ncd"_s << qsizetype(3);
    QTest::newRow("nominal: Shift+Enter in CR LF document") << u"ab\r\ncd"_s << qsizetype(1) << qsizetype(0) << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << u"a\r\nb\r\ncd"_s << qsizetype(3);
    QTest::newRow("nominal: Enter in LF document") << u"ab\ncd"_s << qsizetype(1) << qsizetype(0) << int(Qt::Key_Return) << none << u"a\nb\ncd"_s << qsizetype(2);
    QTest::newRow("nominal: Shift+Enter in LF document") << u"ab\ncd"_s << qsizetype(1) << qsizetype(0) << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << u"a\nb\ncd"_s << qsizetype(2);
    QTest::newRow("nominal: Ctrl+Enter in LF document") << u"ab\ncd"_s << qsizetype(5) << qsizetype(0) << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << u"ab\ncd\n"_s << qsizetype(6);
    QTest::newRow("nominal: keypad Enter") << u"ab"_s << qsizetype(2) << qsizetype(0) << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << u"ab\r\n"_s << qsizetype(4);
    QTest::newRow("nominal: Enter in empty document") << QString() << qsizetype(0) << qsizetype(0) << int(Qt::Key_Return) << none << u"\r\n"_s << qsizetype(2);
    // The selection "b\nc" (1..4) is replaced by a single LF, giving "a\nd" with the caret at 2.
    QTest::newRow("nominal: Enter replaces selection") << u"ab\ncd"_s << qsizetype(1) << qsizetype(3) << int(Qt::Key_Return) << none << u"a\nd"_s << qsizetype(2);
    // The first break of "a\rb\nc" is a lone CR, so Enter writes "\r".
    QTest::newRow("nominal: Enter in lone-CR document") << u"a\rb\nc"_s << qsizetype(0) << qsizetype(0) << int(Qt::Key_Return) << none << u"\ra\rb\nc"_s << qsizetype(1);
    QTest::newRow("nominal: Enter at the end of a lone-CR document") << u"a\rb\r"_s << qsizetype(4) << qsizetype(0) << int(Qt::Key_Return) << none << u"a\rb\r\r"_s << qsizetype(5);
    // The caret at 3 sits right before an LF; a CR written there would join it, so an LF is
    // written instead, giving "a\rb\n\nc" with the caret at 4.
    QTest::newRow("robustness: Enter before an LF in a CR document does not join it") << u"a\rb\nc"_s << qsizetype(3) << qsizetype(0) << int(Qt::Key_Return) << none << u"a\rb\n\nc"_s << qsizetype(4);
    // The LF written at 4 lands right after the lone CR and joins it: "a\nb\r\nc", caret 5.
    QTest::newRow("robustness: Enter after lone CR in LF document joins") << u"a\nb\rc"_s << qsizetype(4) << qsizetype(0) << int(Qt::Key_Return) << none << u"a\nb\r\nc"_s << qsizetype(5);
}

void TestTextField::typedEnter()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, expected);
    QFETCH(qsizetype, caret);

    TextField f;
    QVERIFY(showAndFocus(f));
    f.setText(text);
    select(f, start, length);
    QSignalSpy changed(&f, &TextField::contentChanged);
    // The key travels as an int column and is turned back into a Qt::Key here.
    QTest::keyClick(&f, Qt::Key(key), modifiers);
    QCOMPARE(f.Text(), expected);
    QCOMPARE(f.SelStart(), caret);
    QCOMPARE(f.SelLength(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.consistencyError(), QString());
}

// lines is the line count the field's source is expected to report after the key.
void TestTextField::keyEditsAcrossBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<int>("lines");

    // Backspace right after a CR LF removes both characters at once.
    QTest::newRow("nominal: Backspace joins lines over CR LF") << u"ab\r\ncd"_s << qsizetype(4) << qsizetype(0) << int(Qt::Key_Backspace) << u"abcd"_s << qsizetype(2) << 1;
    QTest::newRow("nominal: Backspace joins lines over LF") << u"ab\ncd"_s << qsizetype(3) << qsizetype(0) << int(Qt::Key_Backspace) << u"abcd"_s << qsizetype(2) << 1;
    QTest::newRow("nominal: Backspace joins lines over lone CR") << u"ab\rcd"_s << qsizetype(3) << qsizetype(0) << int(Qt::Key_Backspace) << u"abcd"_s << qsizetype(2) << 1;
    QTest::newRow("nominal: Backspace joins lines over U+2029") << u"ab\u2029cd"_s << qsizetype(3) << qsizetype(0) << int(Qt::Key_Backspace) << u"abcd"_s << qsizetype(2) << 1;
    QTest::newRow("nominal: Delete joins lines over CR LF") << u"ab\r\ncd"_s << qsizetype(2) << qsizetype(0) << int(Qt::Key_Delete) << u"abcd"_s << qsizetype(2) << 1;
    QTest::newRow("nominal: Delete joins lines over lone CR") << u"ab\rcd"_s << qsizetype(2) << qsizetype(0) << int(Qt::Key_Delete) << u"abcd"_s << qsizetype(2) << 1;
    // Backspace at 3 removes X, bringing the lone CR and the LF together into one pair; two lines
    // remain and the caret, which would split the pair at 2, moves back to 1.
    QTest::newRow("robustness: Backspace between lone CR and LF joins them") << u"a\rX\nb"_s << qsizetype(3) << qsizetype(0) << int(Qt::Key_Backspace) << u"a\r\nb"_s << qsizetype(1) << 2;
    QTest::newRow("robustness: Delete between lone CR and LF joins them") << u"a\rX\nb"_s << qsizetype(2) << qsizetype(0) << int(Qt::Key_Delete) << u"a\r\nb"_s << qsizetype(1) << 2;
    QTest::newRow("robustness: deleting a selection joins CR and LF") << u"a\rXY\nb"_s << qsizetype(2) << qsizetype(2) << int(Qt::Key_Delete) << u"a\r\nb"_s << qsizetype(1) << 2;
    // Typing q over X keeps a character between CR and LF, so nothing joins and there are still
    // three lines.
    QTest::newRow("robustness: typing over the selection does not join") << u"a\rX\nb"_s << qsizetype(2) << qsizetype(1) << int(Qt::Key_Q) << u"a\rq\nb"_s << qsizetype(3) << 3;
    // Removing the U+2029 at 2 brings CR and LF together, leaving "a\r\nb" in two lines.
    QTest::newRow("robustness: Backspace removing a line between CR and LF") << u"a\r\u2029\nb"_s << qsizetype(3) << qsizetype(0) << int(Qt::Key_Backspace) << u"a\r\nb"_s << qsizetype(1) << 2;
    // The caret at 2 is after the lone CR, so Backspace removes only that CR and leaves the
    // following CR LF pair alone.
    QTest::newRow("robustness: Backspace on lone CR before CR LF") << u"a\r\r\nb"_s << qsizetype(2) << qsizetype(0) << int(Qt::Key_Backspace) << u"a\r\nb"_s << qsizetype(1) << 2;
    // At the end Delete has nothing to remove: the text stays the same and no signal is expected.
    QTest::newRow("robustness: Delete at end does nothing") << u"ab\r\n"_s << qsizetype(4) << qsizetype(0) << int(Qt::Key_Delete) << u"ab\r\n"_s << qsizetype(4) << 2;
    // All six characters selected and replaced by the typed z, leaving one line.
    QTest::newRow("robustness: select all and type") << u"a\r\nb\nc"_s << qsizetype(0) << qsizetype(6) << int(Qt::Key_Z) << u"z"_s << qsizetype(1) << 1;
    QTest::newRow("robustness: select all and delete") << u"a\r\nb\rc"_s << qsizetype(0) << qsizetype(6) << int(Qt::Key_Delete) << QString() << qsizetype(0) << 1;
}

// When the key changed the text, one undo must restore the text and the selection from before the
// key, and redo must bring the result back.
void TestTextField::keyEditsAcrossBreaks()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(int, key);
    QFETCH(QString, expected);
    QFETCH(qsizetype, caret);
    QFETCH(int, lines);

    TextField f;
    QVERIFY(showAndFocus(f));
    f.setText(text);
    select(f, start, length);
    QSignalSpy changed(&f, &TextField::contentChanged);
    QTest::keyClick(&f, Qt::Key(key));
    QCOMPARE(f.Text(), expected);
    QCOMPARE(f.consistencyError(), QString());
    QCOMPARE(f.SelStart(), caret);
    QCOMPARE(int(f.source()->lineCount()), lines);
    // An unchanged text must produce no contentChanged signal.
    QCOMPARE(changed.count(), expected == text ? 0 : 1);

    if (expected != text) {
        f.undo();
        QCOMPARE(f.Text(), text);
        QCOMPARE(f.consistencyError(), QString());
        QCOMPARE(f.SelStart(), start);
        QCOMPARE(f.SelLength(), length);
        f.redo();
        QCOMPARE(f.Text(), expected);
        QCOMPARE(f.consistencyError(), QString());
    }
}

// Drives the field through inherited calls (setFont, zoomBy, insertPlainText, clear, setPlainText)
// instead of its own API and expects the exact text, signals and undo history to stay correct.
void TestTextField::outsideDocumentEdits()
{
    // The first break is CR LF, so the document's style is CrLf.
    const QString text = withNul(u"a\r\nb\rc\u2029d\uFDD0"_s, u"\ne"_s);
    TextField f;
    f.setText(text);
    QSignalSpy changed(&f, &TextField::contentChanged);

    // A bold font shown larger changes the whole display but no text.
    QFont bold = f.font();
    bold.setBold(true);
    f.setFont(bold);
    f.zoomBy(2);
    QCOMPARE(f.Text(), text);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.consistencyError(), QString());

    // Writes through the base class still reach the text; new line breaks
    // take the document's style.
    f.setSelStart(1);
    // Inserting "X\nY" stores "X\r\nY", as the document's style is CR LF.
    f.insertPlainText(u"X\nY"_s);
    QCOMPARE(f.Text(), text.left(1) + u"X\r\nY"_s + text.mid(1));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.consistencyError(), QString());
    f.undo();
    QCOMPARE(f.Text(), text);
    QCOMPARE(f.consistencyError(), QString());

    // Clearing reports the final block separator as removed too.
    f.clear();
    QCOMPARE(f.Text(), QString());
    QCOMPARE(f.consistencyError(), QString());
    // Unlike setText, every break here, the lone CR included, becomes the document's CR LF:
    // "p\r\nq\r\nr".
    f.setPlainText(u"p\nq\rr"_s);
    QCOMPARE(f.Text(), u"p\r\nq\r\nr"_s);
    QCOMPARE(f.consistencyError(), QString());
    // The first undo takes back setPlainText, the second the clear.
    f.undo();
    f.undo();
    QCOMPARE(f.Text(), text);
    QCOMPARE(f.consistencyError(), QString());
}

// Checks how typed keys group into undo steps and when the undo and redo availability signals
// fire.
void TestTextField::undoTyping()
{
    TextField f;
    QVERIFY(showAndFocus(f));
    QSignalSpy undoAvailable(&f, &TextField::undoAvailableChanged);
    QSignalSpy redoAvailable(&f, &TextField::redoAvailableChanged);

    // Typed characters merge; a line break starts a new step.
    QTest::keyClicks(&f, "abc");
    // The availability signal fires once, when undo first becomes possible, not once per key.
    QCOMPARE(undoAvailable.count(), 1);
    QTest::keyClick(&f, Qt::Key_Return);
    QTest::keyClicks(&f, "de");
    QCOMPARE(f.Text(), u"abc\r\nde"_s);
    // The Return and the "de" typed after it make one step, so a single undo goes back to "abc"
    // with the caret at 3.
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Text(), u"abc"_s);
    QCOMPARE(f.SelStart(), 3);
    QCOMPARE(redoAvailable.count(), 1);
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Text(), QString());
    QVERIFY(!f.isUndoAvailable());
    // The second signal is the change back to unavailable.
    QCOMPARE(undoAvailable.count(), 2);
    // Both Ctrl+Shift+Z and Ctrl+Y redo.
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.Text(), u"abc"_s);
    QTest::keyClick(&f, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(f.Text(), u"abc\r\nde"_s);
    QCOMPARE(f.SelStart(), 7);
    QVERIFY(!f.isRedoAvailable());
    QCOMPARE(f.consistencyError(), QString());

    // Corrections with Backspace stay in the typing step.
    f.setText(u"x\r\n"_s);
    f.setSelStart(3);
    QTest::keyClicks(&f, "abc");
    QTest::keyClick(&f, Qt::Key_Backspace);
    QTest::keyClick(&f, Qt::Key_Backspace);
    QTest::keyClick(&f, Qt::Key_Backspace);
    // The first three Backspaces remove "cba"; this one removes both characters of the pair,
    // leaving "x".
    QTest::keyClick(&f, Qt::Key_Backspace); // past the start of the typing: removes the CR LF
    QTest::keyClicks(&f, "d");
    QCOMPARE(f.Text(), u"xd"_s);
    // The typed characters, every Backspace and the "d" all undo as one step, back to "x\r\n" with
    // the caret at 3.
    f.undo();
    QCOMPARE(f.Text(), u"x\r\n"_s);
    QCOMPARE(f.SelStart(), 3);
    f.redo();
    QCOMPARE(f.Text(), u"xd"_s);
    f.undo();

    // A caret move starts a new step, even when it comes back.
    f.setSelStart(3);
    QTest::keyClicks(&f, "ab");
    QTest::keyClick(&f, Qt::Key_Left);
    QTest::keyClick(&f, Qt::Key_Right);
    QTest::keyClicks(&f, "c");
    QCOMPARE(f.Text(), u"x\r\nabc"_s);
    f.undo();
    QCOMPARE(f.Text(), u"x\r\nab"_s);
    f.undo();
    QCOMPARE(f.Text(), u"x\r\n"_s);
    // setText is a step of its own, unlike loadText.
    f.undo(); // the setText
    QCOMPARE(f.Text(), u"abc\r\nde"_s);
    QCOMPARE(f.consistencyError(), QString());

    // An API write between typed characters separates them too.
    f.setText(QString());
    QTest::keyClicks(&f, "ab");
    f.setSelText(u"-"_s);
    QTest::keyClicks(&f, "c");
    f.undo();
    QCOMPARE(f.Text(), u"ab-"_s);
    f.undo();
    QCOMPARE(f.Text(), u"ab"_s);
}

namespace {
// Which read readsWhileTyping() makes after each key: KeptText stores copies of Text() for a check
// at the end, OnChange reads inside every contentChanged signal.
enum class Read { None, Text, KeptText, SelText, Selection, LineBreak, FocusOut, OnChange };
}
Q_DECLARE_METATYPE(Read)

void TestTextField::readsWhileTyping_data()
{
    QTest::addColumn<Read>("read");

    QTest::newRow("nominal: no reads") << Read::None;
    QTest::newRow("nominal: Text() after every key") << Read::Text;
    QTest::newRow("nominal: SelText() after every key") << Read::SelText;
    QTest::newRow("nominal: selection after every key") << Read::Selection;
    QTest::newRow("nominal: line break style after every key") << Read::LineBreak;
    QTest::newRow("nominal: focus lost and back after every key") << Read::FocusOut;
    QTest::newRow("robustness: copies of Text() kept across keys") << Read::KeptText;
    QTest::newRow("robustness: Text() read inside every notification") << Read::OnChange;
}

// Reads between keystrokes see every typed character, and leave one undo step.
void TestTextField::readsWhileTyping()
{
    QFETCH(Read, read);

    const QString start = u"<p>one</p>\r\n<p>two</p>\nlast"_s;
    TextField f;
    QVERIFY(showAndFocus(f));
    f.setText(start);
    f.setSelStart(4);
    QSignalSpy changed(&f, &TextField::contentChanged);
    QStringList seenInside;
    if (read == Read::OnChange)
        connect(&f, &TextField::contentChanged, &f, [&] { seenInside << f.Text(); });

    // Typing, Backspace past the typed characters into the old ones, Delete
    // after them, all within one line.
    const QList<std::pair<Qt::Key, QString>> keys = {
        {Qt::Key_X, u"x"_s}, {Qt::Key_nobreakspace, u"\u00A0"_s}, {Qt::Key_Y, u"y"_s},
        {Qt::Key_Backspace, QString()}, {Qt::Key_Backspace, QString()}, {Qt::Key_Backspace, QString()},
        {Qt::Key_Backspace, QString()}, {Qt::Key_Z, u"z"_s}, {Qt::Key_Delete, QString()},
        {Qt::Key_Delete, QString()}, {Qt::Key_Tab, u"\t"_s}, {Qt::Key_W, u"w"_s},
    };
    // Mirrors each key on a plain string: Backspace removes the character before the caret and
    // moves it left, Delete removes the one at the caret, and any other key inserts its text; no
    // break is near, so no pair rule is needed.
    QString model = start;
    qsizetype caret = 4;
    QStringList expectedInside;
    QList<std::pair<QString, QString>> kept;
    for (const auto &[key, typed] : keys) {
        // The key's text is passed explicitly, so Key_nobreakspace and Key_Tab deliver U+00A0 and
        // a tab.
        QTest::sendKeyEvent(QTest::Click, &f, key, typed, Qt::NoModifier);
        if (key == Qt::Key_Backspace)
            model.remove(--caret, 1);
        else if (key == Qt::Key_Delete)
            model.remove(caret, 1);
        else
            model.insert(caret++, typed);
        expectedInside << model;
        const QString where = u"after "_s + QKeySequence(key).toString() + u": "_s;
        // Checked before the read and again after it, so that either the key or the read can be
        // caught leaving the field inconsistent.
        QVERIFY2(f.consistencyError().isEmpty(), qPrintable(where + f.consistencyError()));

        switch (read) {
        case Read::None:
        case Read::OnChange:
            break;
        case Read::Text:
            QCOMPARE(f.Text(), model);
            break;
        case Read::KeptText:
            kept.append({f.Text(), model});
            break;
        case Read::SelText:
            QCOMPARE(f.SelText(), QString());
            break;
        case Read::Selection:
            QCOMPARE(f.SelStart(), caret);
            QCOMPARE(f.SelLength(), 0);
            break;
        case Read::LineBreak:
            // The first break in start is CR LF and the typing touches no break, so the style must
            // stay CrLf.
            QCOMPARE(f.lineBreakStyle(), TextField::LineBreakStyle::CrLf);
            QCOMPARE(f.toDocumentBreaks(u"\r\n"_s), u"\r\n"_s);
            break;
        case Read::FocusOut:
            loseAndRegainFocus(f);
            break;
        }
        QVERIFY2(f.consistencyError().isEmpty(), qPrintable(where + f.consistencyError()));
    }

    QCOMPARE(f.Text(), u"<p>z\tw</p>\r\n<p>two</p>\nlast"_s);
    QCOMPARE(f.Text(), model);
    QCOMPARE(f.SelStart(), caret);
    // One signal per key, twelve in all.
    QCOMPARE(changed.count(), keys.size());
    if (read == Read::OnChange)
        QCOMPARE(seenInside, expectedInside);
    // Copies taken during the run must still hold the text of their own moment.
    for (const auto &[copy, value] : std::as_const(kept))
        QCOMPARE(copy, value);
    // Lines after the typing are still found where they are.
    select(f, model.indexOf(u"two"_s), 3);
    QCOMPARE(f.SelText(), u"two"_s);

    // The whole run is one step: a single undo returns to start with the caret back at 4.
    f.undo();
    QCOMPARE(f.Text(), start);
    QCOMPARE(f.SelStart(), 4);
    QCOMPARE(f.consistencyError(), QString());
    f.redo();
    QCOMPARE(f.Text(), model);
    QCOMPARE(f.consistencyError(), QString());
}

// from is counted from the caret, which is at 9 once "xy" has been typed at 7, and length is how
// much the commit replaces.
void TestTextField::inputMethodCommitsNearTyping_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("expected");

    // "xy" is typed at 7 of "<p>one two</p>", then the commit replaces
    // [caret + from, caret + from + length), then "!" is typed.
    QTest::newRow("nominal: at the caret") << 0 << 0 << u"Z"_s << u"<p>one xyZ!two</p>"_s;
    // Replaces 7..9, the typed "xy", with Z.
    QTest::newRow("nominal: over the typed characters") << -2 << 2 << u"Z"_s << u"<p>one Z!two</p>"_s;
    // Replaces 6..8, the space and the typed x, with Z; the caret moves back with the text and
    // stays after the y, where "!" goes.
    QTest::newRow("robustness: across the start of the typing") << -3 << 2 << u"Z"_s << u"<p>oneZy!two</p>"_s;
    // Replaces 4..6, the "ne" of "one", before any typed character.
    QTest::newRow("robustness: before the typing") << -5 << 2 << u"Z"_s << u"<p>oZ xy!two</p>"_s;
    QTest::newRow("robustness: removing before the typing") << -5 << 2 << QString() << u"<p>o xy!two</p>"_s;
    // Replaces 10..12, the "wo" after the caret, which itself stays at 9.
    QTest::newRow("robustness: after the caret") << 1 << 2 << u"Z"_s << u"<p>one xy!tZ</p>"_s;
}

// An input method may replace text away from the caret without moving it.
void TestTextField::inputMethodCommitsNearTyping()
{
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, commit);
    QFETCH(QString, expected);

    const QString start = u"<p>one two</p>"_s;
    TextField f;
    QVERIFY(showAndFocus(f));
    f.setText(start);
    f.setSelStart(7);
    QTest::keyClicks(&f, "xy");
    QCOMPARE(f.consistencyError(), QString());
    QInputMethodEvent event;
    event.setCommitString(commit, from, length);
    QApplication::sendEvent(&f, &event);
    QCOMPARE(f.consistencyError(), QString());
    QTest::keyClick(&f, '!');
    QCOMPARE(f.consistencyError(), QString());
    QCOMPARE(f.Text(), expected);
    QCOMPARE(f.SelStart(), expected.indexOf(u'!') + 1);

    while (f.isUndoAvailable())
        f.undo();
    QCOMPARE(f.Text(), QString());
    f.redo();
    QCOMPARE(f.Text(), start);
    while (f.isRedoAvailable())
        f.redo();
    QCOMPARE(f.Text(), expected);
    QCOMPARE(f.consistencyError(), QString());
}

// Nested groups make one undo step, closed only by the outer endEditGroup; every write still
// signals contentChanged, while changeShown fires once, when the outer group ends.
void TestTextField::undoGroup()
{
    TextField f;
    f.setText(u"one\r\ntwo"_s);
    QSignalSpy changed(&f, &TextField::contentChanged);
    QSignalSpy display(&f, &TextField::changeShown);

    f.beginEditGroup();
    f.setSelStart(0);
    // Gives "A\rone\r\ntwo".
    f.setSelText(u"A\r"_s);
    f.beginEditGroup();
    f.setSelStart(f.Text().size());
    // The LF follows "two", not a CR, so it stays a lone LF: "A\rone\r\ntwo\nB".
    f.setSelText(u"\nB"_s);
    // Positions 2..5 are "one" in the text as it now stands, inside the group.
    f.applyReplacements({{2, 3, u"ONE"_s}});
    f.endEditGroup();
    QCOMPARE(f.Text(), u"A\rONE\r\ntwo\nB"_s); // written text is readable inside the group
    f.endEditGroup();

    QCOMPARE(changed.count(), 3);
    QCOMPARE(display.count(), 1);
    QCOMPARE(f.consistencyError(), QString());
    QVERIFY(f.isUndoAvailable());

    f.undo();
    QCOMPARE(f.Text(), u"one\r\ntwo"_s);
    QCOMPARE(f.consistencyError(), QString());
    f.redo();
    QCOMPARE(f.Text(), u"A\rONE\r\ntwo\nB"_s);
    QCOMPARE(f.consistencyError(), QString());
    // The first undo takes back the whole group, the second the initial setText.
    f.undo();
    f.undo();
    QCOMPARE(f.Text(), QString());
    QVERIFY(!f.isUndoAvailable());

    // An empty group leaves no step.
    f.beginEditGroup();
    f.endEditGroup();
    QVERIFY(!f.isUndoAvailable());

    // setText inside a group edits the display like any other write.
    f.setText(u"a\rb"_s);
    f.beginEditGroup();
    f.setText(u"x\ny"_s);
    f.setSelStart(0);
    f.setSelText(u"\r"_s);
    f.endEditGroup();
    QCOMPARE(f.Text(), u"\rx\ny"_s);
    QCOMPARE(f.consistencyError(), QString());
    f.undo();
    QCOMPARE(f.Text(), u"a\rb"_s);
    QCOMPARE(f.consistencyError(), QString());
}

// at is a position in the first line; the U+2028 rows put it next to line separators, which split
// a line without being a break.
void TestTextField::groupSelectsAwayFromTheView_data()
{
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<qsizetype>("at");

    QTest::newRow("nominal: plain first line") << u"abc"_s << qsizetype(1);
    QTest::newRow("robustness: between line separators") << u"\u2028\u2028"_s << qsizetype(1);
    QTest::newRow("robustness: after a line separator") << u"a\u2028b"_s << qsizetype(2);
}

// Inside a group the display holds its edits back; selections made there,
// far above the visible lines, must still land.
void TestTextField::groupSelectsAwayFromTheView()
{
    QFETCH(QString, firstLine);
    QFETCH(qsizetype, at);

    TextField f;
    QVERIFY(showAndFocus(f));
    const QString text = firstLine + u"\r\n"_s.repeated(40);
    f.setText(text);
    f.setSelStart(text.size());
    f.verticalScrollBar()->setValue(f.verticalScrollBar()->maximum());

    f.beginEditGroup();
    f.setSelStart(at);
    f.setSelText(u"bb"_s);
    QCOMPARE(f.SelStart(), at + 2);
    select(f, 0, 1);
    // Position 0 is unaffected by the "bb" written at at, which is never below 1, so the first
    // character is still the original one.
    QCOMPARE(f.SelText(), text.left(1));
    f.setSelText(u"c"_s);
    QCOMPARE(f.SelStart(), 1);
    f.endEditGroup();

    QString expected = text;
    // Applies the writes to the model in the order the group made them.
    expected.insert(at, u"bb"_s).replace(0, 1, u"c"_s);
    QCOMPARE(f.Text(), expected);
    QCOMPARE(f.SelStart(), 1);
    QCOMPARE(f.SelLength(), 0);
    QVERIFY(f.viewport()->rect().contains(f.cursorRect().center()));
    QCOMPARE(f.consistencyError(), QString());
    f.undo();
    QCOMPARE(f.Text(), text);
    QCOMPARE(f.SelStart(), text.size());
    QCOMPARE(f.consistencyError(), QString());
}

// Each replacement is {start, length, text}, with start and length in the text before any
// replacement, and ranges in ascending order; caret is expected just past the last replacement's
// text.
void TestTextField::undoReplacements_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Replacements>("replacements");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("caret");

    // The text is 18 characters; four times "b" becomes "strong" (+5 each), and the last range,
    // moved by 15 to 31, ends at 37.
    QTest::newRow("nominal: a few ranges")
            << u"<b>x</b>\r\n<b>y</b>"_s
            << Replacements{{1, 1, u"strong"_s}, {6, 1, u"strong"_s}, {11, 1, u"strong"_s}, {16, 1, u"strong"_s}}
            << u"<strong>x</strong>\r\n<strong>y</strong>"_s << qsizetype(37);
    // "[" at 0, "cd" removed, "]" at 6 give "[abef]"; the "]" ends at 6.
    QTest::newRow("nominal: insertions and deletions")
            << u"abcdef"_s << Replacements{{0, 0, u"["_s}, {2, 2, QString()}, {6, 0, u"]"_s}} << u"[abef]"_s << qsizetype(6);
    // "-" becomes CR and "+" becomes LF, and the two written pieces join into one pair: "a\r\nb",
    // caret 3 after the LF.
    QTest::newRow("robustness: touching ranges join CR and LF")
            << u"a-+b"_s << Replacements{{1, 1, u"\r"_s}, {2, 1, u"\n"_s}} << u"a\r\nb"_s << qsizetype(3);
    // Writing "1" at 2 and "2" at 5 splits both pairs, leaving lone CRs and LFs that must come
    // back exactly on undo.
    QTest::newRow("robustness: ranges splitting CR LF pairs")
            << u"a\r\nb\r\nc"_s << Replacements{{2, 0, u"1"_s}, {5, 0, u"2"_s}} << u"a\r1\nb\r2\nc"_s << qsizetype(7);
    // The two CRs at 1..3 become one LF and the NUL at 4 becomes U+2028; the text shrinks by one
    // before the second range, which then ends at 4.
    QTest::newRow("robustness: exact characters restored")
            << withNul(u"a\r\rb"_s, u"\uFDD0\u00A0"_s) << Replacements{{1, 2, u"\n"_s}, {4, 1, u"\u2028"_s}}
            << u"a\nb\u2028\uFDD0\u00A0"_s << qsizetype(4);

    // Many ranges: every "x" in 100,000 lines becomes a CR that joins the
    // following LF. The caret after the last CR would split that pair, so
    // it goes before the CR.
    QString many;
    QString manyExpected;
    Replacements manyRanges;
    // Each x sits at 4 * i, the size of many before its "x\nab" is appended.
    for (int i = 0; i < 100000; ++i) {
        manyRanges.append({many.size(), 1, u"\r"_s});
        many += u"x\nab"_s;
        manyExpected += u"\r\nab"_s;
    }
    QTest::newRow("robustness: 100,000 ranges") << many << manyRanges << manyExpected << qsizetype(manyExpected.size() - 4);
}

// The caret at 1 before the replacements is expected back after undo; three signals in all come
// from the replacements, the undo and the redo.
void TestTextField::undoReplacements()
{
    QFETCH(QString, text);
    QFETCH(Replacements, replacements);
    QFETCH(QString, expected);
    QFETCH(qsizetype, caret);

    TextField f;
    f.setText(text);
    f.setSelStart(1);
    QSignalSpy changed(&f, &TextField::contentChanged);
    f.applyReplacements(replacements);
    QCOMPARE(f.Text(), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.SelStart(), caret);
    QCOMPARE(f.SelLength(), 0);
    QCOMPARE(f.consistencyError(), QString());

    f.undo();
    QCOMPARE(f.Text(), text);
    QCOMPARE(f.SelStart(), 1);
    QCOMPARE(f.consistencyError(), QString());
    f.redo();
    QCOMPARE(f.Text(), expected);
    QCOMPARE(f.consistencyError(), QString());
    QCOMPARE(changed.count(), 3);
}

// Three edits of different kinds on a text full of lone CRs, NUL, U+2028 and frame markers must
// undo back to it character for character.
void TestTextField::undoRestoresExactText()
{
    const QString start = withNul(u"a\r\u00A0\r\nb\u2028"_s, u"\uFDD0\nc\rd"_s);
    TextField f;
    f.setText(start);
    f.setSelStart(2);
    // The LF at 2 lands just after the lone CR at 1 and pairs with it.
    f.setSelText(u"\n"_s);
    f.applyReplacements({{0, 1, u"\r"_s}, {7, 1, QString()}});
    select(f, 3, 4);
    f.setSelText(u"\u2029"_s);
    QCOMPARE(f.consistencyError(), QString());
    f.undo();
    f.undo();
    f.undo();
    QCOMPARE(f.Text(), start);
    QCOMPARE(f.consistencyError(), QString());
    // The fourth undo takes back the initial setText.
    f.undo();
    QCOMPARE(f.Text(), QString());
    f.redo();
    QCOMPARE(f.Text(), start);

    // Rejected input changes nothing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("applyReplacements"));
    f.applyReplacements({{3, 2, u"x"_s}, {1, 1, u"y"_s}});
    QCOMPARE(f.Text(), start);
}

namespace {
// What is done before loadText in loadTextStartsAFreshHistory: typing, typing undone, typing right
// before the load, or typing plus a group still open.
enum class Before { Typing, TypingUndone, TypingRun, Group };
}
Q_DECLARE_METATYPE(Before)

void TestTextField::loadTextStartsAFreshHistory_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<int>("changes");

    QTest::newRow("nominal: a file after typing") << Before::Typing << u"<p>an hour of work</p>"_s << 1;
    QTest::newRow("nominal: an empty text after typing") << Before::Typing << QString() << 1;
    QTest::newRow("nominal: a redo step goes too") << Before::TypingUndone << u"a\nb"_s << 1;
    QTest::newRow("edge: the same text changes nothing but the history") << Before::Typing << u"x\r\nabc"_s << 0;
    QTest::newRow("robustness: while typing is pending") << Before::TypingRun << u"<p>\r\n</p>"_s << 1;
    QTest::newRow("robustness: inside a group") << Before::Group << u"loaded"_s << 1;
}

// Loading a file or starting a new document is no edit: nothing may undo
// it, or one Ctrl+Z empties the document a save then writes.
void TestTextField::loadTextStartsAFreshHistory()
{
    QFETCH(Before, before);
    QFETCH(QString, loaded);
    QFETCH(int, changes);

    TextField f;
    QVERIFY(showAndFocus(f));
    // loadText on its own leaves nothing to undo.
    f.loadText(u"x\r\n"_s);
    QVERIFY(!f.isUndoAvailable());
    f.setSelStart(3);
    QTest::keyClicks(&f, "abc");
    if (before == Before::TypingUndone) {
        f.undo();
        QVERIFY(f.isRedoAvailable());
    }
    if (before == Before::Group) {
        f.beginEditGroup();
        // Opens a group and writes into it; the load happens while it is still open and the group
        // is closed afterwards.
        f.setSelText(u"!"_s);
    }
    QSignalSpy changed(&f, &TextField::contentChanged);
    QSignalSpy undoAvailable(&f, &TextField::undoAvailableChanged);
    QSignalSpy redoAvailable(&f, &TextField::redoAvailableChanged);

    f.loadText(loaded);
    if (before == Before::Group)
        f.endEditGroup();

    QCOMPARE(f.Text(), loaded);
    QCOMPARE(changed.count(), changes);
    QVERIFY(!f.isUndoAvailable());
    QVERIFY(!f.isRedoAvailable());
    QCOMPARE(f.historyBytes(), 0);
    // The undo row already had undo unavailable, so there the signal to expect is redo becoming
    // unavailable; the other rows expect undo to turn unavailable once.
    if (before != Before::TypingUndone)
        QCOMPARE(undoAvailable, (QList<QList<QVariant>>{{false}}));
    else
        QCOMPARE(redoAvailable, (QList<QList<QVariant>>{{false}}));
    QCOMPARE(f.SelStart(), 0);
    QCOMPARE(f.SelLength(), 0);
    QCOMPARE(f.consistencyError(), QString());

    // Ctrl+Z right after the load must not change the text.
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Text(), loaded);
    // Editing goes on from the loaded text, and undoing leads back to it.
    QTest::keyClicks(&f, "new");
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Text(), loaded);
    QVERIFY(!f.isUndoAvailable());
    QCOMPARE(f.consistencyError(), QString());
}

namespace {
// Edit sequences run from "abab" with the caret at 2; the "mended" ones end on the starting text
// and must leave no undo step.
enum class Edit {
    ReturnBackspace,
    TypeAndRubOut,
    TypeOverSelectionAndRestore,
    ReturnBackspaceThenSameTextGroup,
    GroupCancellingOut,
    GroupMovingOntoItsTwin,
    SameTextReplacements,
    SameSelText,
    ReturnBackspaceThenTyping,
    GroupMovingText,
};
}
Q_DECLARE_METATYPE(Edit)

void TestTextField::stepsAlwaysChangeSomething_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("steps");

    QTest::newRow("mended: Return then Backspace") << Edit::ReturnBackspace << u"abab"_s << 0;
    QTest::newRow("mended: typing rubbed out with Backspace") << Edit::TypeAndRubOut << u"abab"_s << 0;
    QTest::newRow("mended: typing over a selection, then typing it back")
            << Edit::TypeOverSelectionAndRestore << u"abab"_s << 0;
    QTest::newRow("mended: Return, Backspace, then a group writing the same text")
            << Edit::ReturnBackspaceThenSameTextGroup << u"abab"_s << 0;
    QTest::newRow("mended: a group whose writes cancel out") << Edit::GroupCancellingOut << u"abab"_s << 0;
    QTest::newRow("mended: a group moving text onto its twin") << Edit::GroupMovingOntoItsTwin << u"abab"_s << 0;
    QTest::newRow("nominal: replacements with the text already there") << Edit::SameTextReplacements << u"abab"_s << 0;
    QTest::newRow("nominal: writing the selected text over itself") << Edit::SameSelText << u"abab"_s << 0;
    QTest::newRow("nominal: Return, Backspace, then typing") << Edit::ReturnBackspaceThenTyping << u"abxab"_s << 1;
    QTest::newRow("nominal: a group moving text elsewhere") << Edit::GroupMovingText << u"baab"_s << 1;
}

// Every undo step changes the text: one Ctrl+Z always does something visible.
void TestTextField::stepsAlwaysChangeSomething()
{
    QFETCH(Edit, edit);
    QFETCH(QString, expected);
    QFETCH(int, steps);

    TextField f;
    QVERIFY(showAndFocus(f));
    const QString start = u"abab"_s;
    f.loadText(start);
    f.setSelStart(2);
    QSignalSpy undoAvailable(&f, &TextField::undoAvailableChanged);
    // Cuts length characters at from and writes them at to, counted in the text after the cut, all
    // in one group.
    auto moveText = [&f](qsizetype from, qsizetype length, qsizetype to) {
        f.beginEditGroup();
        select(f, from, length);
        const QString moved = f.SelText();
        f.setSelText(QString());
        f.setSelStart(to);
        f.setSelText(moved);
        f.endEditGroup();
    };

    switch (edit) {
    case Edit::ReturnBackspace:
        QTest::keyClick(&f, Qt::Key_Return);
        QTest::keyClick(&f, Qt::Key_Backspace);
        break;
    case Edit::TypeAndRubOut:
        QTest::keyClicks(&f, "xy");
        QTest::keyClick(&f, Qt::Key_Backspace);
        QTest::keyClick(&f, Qt::Key_Backspace);
        break;
    case Edit::TypeOverSelectionAndRestore:
        // Shift+Left selects the "b" at 1, x replaces it, Backspace removes x and b brings the
        // text back to "abab".
        QTest::keyClick(&f, Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(&f, 'x');
        QTest::keyClick(&f, Qt::Key_Backspace);
        QTest::keyClick(&f, 'b');
        break;
    case Edit::ReturnBackspaceThenSameTextGroup:
        QTest::keyClick(&f, Qt::Key_Return);
        QTest::keyClick(&f, Qt::Key_Backspace);
        f.beginEditGroup();
        // With nothing selected, writing an empty text changes nothing.
        f.setSelText(QString());
        f.endEditGroup();
        break;
    case Edit::GroupCancellingOut:
        f.beginEditGroup();
        // "xyz" at 2 gives "abxyzab"; removing 2..5 brings back "abab".
        f.setSelText(u"xyz"_s);
        select(f, 2, 3);
        f.setSelText(QString());
        f.endEditGroup();
        break;
    case Edit::GroupMovingOntoItsTwin:
        // Cutting "ab" at 0 leaves "ab"; writing it at 2 gives "abab" again.
        moveText(0, 2, 2);
        break;
    case Edit::SameTextReplacements:
        f.applyReplacements({{0, 1, u"a"_s}, {3, 1, u"b"_s}});
        break;
    case Edit::SameSelText:
        select(f, 1, 2);
        // The selection 1..3 is "ba", so it is written over itself.
        f.setSelText(u"ba"_s);
        break;
    case Edit::ReturnBackspaceThenTyping:
        QTest::keyClick(&f, Qt::Key_Return);
        QTest::keyClick(&f, Qt::Key_Backspace);
        QTest::keyClick(&f, 'x');
        break;
    case Edit::GroupMovingText:
        // Cutting "b" at 1 leaves "aab"; writing it at 0 gives "baab".
        moveText(1, 1, 0);
        break;
    }

    QCOMPARE(f.Text(), expected);
    QCOMPARE(f.undoSteps(), steps);
    QCOMPARE(f.isUndoAvailable(), steps > 0);
    // An empty spy means availability never changed and so stayed false.
    QCOMPARE(undoAvailable.isEmpty() ? false : undoAvailable.last().at(0).toBool(), steps > 0);
    QCOMPARE(f.consistencyError(), QString());
    QTest::keyClick(&f, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Text(), start);
    QVERIFY(!f.isUndoAvailable());
    QCOMPARE(f.consistencyError(), QString());
}

// Whole-text steps of 200 KB each under a 1 MiB budget: the oldest go,
// the newest stay in order, and redo still reaches the last text.
void TestTextField::historyKeepsToItsBudget()
{
    // With 100000 UTF-16 characters (about 200 KB each) against 1 MiB, several but not all of the
    // ten setText steps can be kept.
    constexpr qint64 budget = qint64(1) << 20;
    constexpr qsizetype length = 100000;
    // textOf(i) is 100000 copies of the character i places after 'b', so every step has a distinct
    // text.
    auto textOf = [](int i) { return QString(length, QChar(u'b' + i)); };
    TextField f;
    QCOMPARE(f.historyBudget(), TextField::DefaultHistoryBudget);
    f.setHistoryBudget(budget);
    f.loadText(QString(length, u'a'));
    for (int i = 0; i < 10; ++i) {
        f.setText(textOf(i));
        QVERIFY2(f.historyBytes() <= budget, qPrintable(QString::number(f.historyBytes())));
    }
    const qsizetype kept = f.undoSteps();
    // Fewer than ten steps kept means the oldest were dropped; at least three must stay.
    QVERIFY2(kept >= 3 && kept < 10, qPrintable(QString::number(kept)));

    for (qsizetype k = 0; k < kept; ++k) {
        f.undo();
        // The first undo goes from textOf(9) back to textOf(8), each further one a step older.
        QCOMPARE(f.Text(), textOf(int(8 - k)));
        QVERIFY(f.historyBytes() <= budget);
    }
    // The dropped steps are gone for good, even though older texts existed.
    QVERIFY(!f.isUndoAvailable());
    while (f.isRedoAvailable())
        f.redo();
    QCOMPARE(f.Text(), textOf(9));
    QCOMPARE(f.consistencyError(), QString());

    // Typing goes on being recorded and counted.
    f.setSelStart(0);
    f.setSelText(u"x"_s);
    f.setSelStart(5);
    f.setSelText(u"y"_s);
    QVERIFY(f.historyBytes() <= budget);
    f.undo();
    f.undo();
    QCOMPARE(f.Text(), textOf(9));

    // loadText clears the history and its byte count.
    f.loadText(QString());
    QCOMPARE(f.historyBytes(), 0);

    // A step larger than the budget is still kept, alone: the last command
    // can always be undone.
    TextField g;
    g.setHistoryBudget(1000);
    g.setText(textOf(0));
    g.setText(textOf(1));
    QCOMPARE(g.undoSteps(), 1);
    g.undo();
    QCOMPARE(g.Text(), textOf(0));
    QVERIFY(!g.isUndoAvailable());
    QVERIFY(g.isRedoAvailable());
    g.redo();
    QCOMPARE(g.Text(), textOf(1));
    QCOMPARE(g.undoSteps(), 1);
    QCOMPARE(g.consistencyError(), QString());
}

// available is the memory the field is told is free, in MiB; -1 leaves the real measurement in
// place.
void TestTextField::replacementsThatDoNotFitChangeNothing_data()
{
    QTest::addColumn<qint64>("available"); // pretended, in MiB; -1 measures
    QTest::addColumn<qsizetype>("occurrences");
    QTest::addColumn<qsizetype>("replacementLength");
    QTest::addColumn<bool>("applied");

    // 1000 replacements of 10 characters give a 10000-character result.
    QTest::newRow("nominal: a small result fits") << qint64(200) << qsizetype(1000) << qsizetype(10) << true;
    // 1000 replacements of 100000 characters give a 100,000,000-character result.
    QTest::newRow("robustness: a result larger than the memory left")
            << qint64(200) << qsizetype(1000) << qsizetype(100000) << false;
    // 3000 replacements of 100000 characters give a 300,000,000-character result, judged against
    // the real memory.
    QTest::newRow("robustness: a result longer than the longest text")
            << qint64(-1) << qsizetype(3000) << qsizetype(100000) << false;
}

void TestTextField::replacementsThatDoNotFitChangeNothing()
{
    QFETCH(qint64, available);
    QFETCH(qsizetype, occurrences);
    QFETCH(qsizetype, replacementLength);
    QFETCH(bool, applied);

    TextField f;
    const QString text(occurrences, u'a');
    f.setText(text);
    f.setSelStart(3);
    const QString replacement(replacementLength, u'b');
    Replacements list;
    for (qsizetype i = 0; i < occurrences; ++i)
        list.append({i, 1, replacement});
    QSignalSpy changed(&f, &TextField::contentChanged);

    // MiB are turned into bytes by the shift; the pretended amount is set only around the call and
    // put back to -1 right after, before any check can end the function early.
    qf::memory::setAvailableBytesForTesting(available < 0 ? -1 : available << 20);
    const bool result = f.applyReplacements(list);
    qf::memory::setAvailableBytesForTesting(-1);

    QCOMPARE(result, applied);
    QCOMPARE(changed.count(), applied ? 1 : 0);
    QCOMPARE(f.Text().size(), applied ? occurrences * replacementLength : occurrences);
    if (!applied) {
        QCOMPARE(f.Text(), text);
        QCOMPARE(f.SelStart(), 3);
        // The only step must still be the setText, and the caret must stay at 3.
        QCOMPARE(f.undoSteps(), 1);
    }
    QCOMPARE(f.consistencyError(), QString());
}

// Opens the field's context menu from the keyboard, finds its undo and redo actions by object
// name, and expects them enabled or disabled to match the history.
void TestTextField::contextMenuUndoRedo()
{
    TextField f;
    QVERIFY(showAndFocus(f));
    QTest::keyClicks(&f, "abc");

    // The menu is taken from the active popup widget the event opens; null fails the QVERIFY that
    // follows.
    auto openMenu = [&]() -> QMenu * {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10), f.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&f, &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    };
    auto findAction = [](QMenu *menu, const char *name) -> QAction * {
        for (QAction *a : menu->actions()) {
            if (a->objectName() == QLatin1String(name))
                return a;
        }
        return nullptr;
    };

    QMenu *menu = openMenu();
    QVERIFY(menu);
    QAction *undo = findAction(menu, "edit-undo");
    QAction *redo = findAction(menu, "edit-redo");
    QVERIFY(undo && redo);
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    undo->trigger();
    menu->close();
    QCOMPARE(f.Text(), QString());

    menu = openMenu();
    QVERIFY(menu);
    undo = findAction(menu, "edit-undo");
    redo = findAction(menu, "edit-redo");
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());
    redo->trigger();
    menu->close();
    QCOMPARE(f.Text(), u"abc"_s);
    QCOMPARE(f.consistencyError(), QString());
}

// The primary selection pasted by a middle click goes in at the click as
// one undo step, in the document's exact characters; the clipboard stays.
void TestTextField::middleClickPasteIsOneStep()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("The platform has no primary selection");
    TextField f;
    f.setFont(QFont(u"DejaVu Sans Mono"_s, 11));
    QVERIFY(showAndFocus(f));
    f.loadText(u"one two\r\nthree"_s);
    clipboard->setText(u"kept"_s);
    QWidget *vp = f.viewport();
    // A point one pixel right of position p and half a line down, inside that character's line.
    auto at = [&](qsizetype p) { return f.pointOf(p) + QPoint(1, f.lineHeight() / 2); };
    // Dragging from 0 to 3 selects "one", which becomes the primary selection.
    QTest::mousePress(vp, Qt::LeftButton, {}, at(0));
    QTest::mouseMove(vp, at(3));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(3));
    // Pastes "one" at 11, between "th" and "ree"; the caret goes to 14, after it.
    QTest::mouseClick(vp, Qt::MiddleButton, {}, at(11));
    QCOMPARE(f.Text(), u"one two\r\nthoneree"_s);
    QCOMPARE(f.SelStart(), qsizetype(14));
    QCOMPARE(clipboard->text(), u"kept"_s);
    QVERIFY(f.isUndoAvailable());
    f.undo();
    QCOMPARE(f.Text(), u"one two\r\nthree"_s);
    // The paste is one step, and loadText left nothing before it.
    QVERIFY(!f.isUndoAvailable());
    f.redo();
    QCOMPARE(f.Text(), u"one two\r\nthoneree"_s);
}

// Each row gives a command and the text the screen reader must last have been told was removed; a
// CR LF is reported as a single "\n".
void TestTextField::removedTextIsHeard_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("removed");
    // On "Alpha\r\nbeta gamma", "a\r\nbe" selected.
    QTest::newRow("nominal: backspace on the selection") << u"backspace"_s << u"a\nbe"_s;
    QTest::newRow("nominal: a command writes over the selection") << u"upper"_s << u"a\nbe"_s;
    // With the caret at 4, the word before it, "Alph", is removed.
    QTest::newRow("nominal: ctrl+backspace") << u"ctrl+backspace"_s << u"Alph"_s;
    // The ranges 4..5 and 12..13 are reported as one removal from 4 to 13, including what stayed
    // between them: "a\r\nbeta g", shown as "a\nbeta g".
    QTest::newRow("nominal: replacements, with what stayed between them") << u"replace"_s << u"a\nbeta g"_s;
    QTest::newRow("nominal: undo of typing") << u"undo"_s << u"xy"_s;
}

// A deletion tells a screen reader what it removed, as shown (a break as
// one "\n"), whoever made it.
void TestTextField::removedTextIsHeard()
{
    QFETCH(QString, command);
    QFETCH(QString, removed);
    ListeningField f;
    QVERIFY(showAndFocus(f));
    f.loadText(u"Alpha\r\nbeta gamma"_s);
    // Positions 4..9 are "a\r\nbe".
    select(f, 4, 5);
    if (command == u"backspace") {
        QTest::keyClick(&f, Qt::Key_Backspace);
    } else if (command == u"upper") {
        f.setSelText(f.SelText().toUpper());
    } else if (command == u"ctrl+backspace") {
        select(f, 4, 0);
        QTest::keyClick(&f, Qt::Key_Backspace, Qt::ControlModifier);
    } else if (command == u"replace") {
        f.applyReplacements({{4, 1, u"A"_s}, {12, 1, u"G"_s}});
    } else {
        select(f, 0, 0);
        QTest::keyClicks(&f, u"xy"_s);
        // Cleared after typing, so the last entry comes from the undo alone.
        f.removed.clear();
        f.undo();
    }
    // value() gives an empty string if nothing was recorded, which then fails the comparison.
    QCOMPARE(f.removed.value(f.removed.size() - 1), removed);
}

// Copying must give the exact characters, NUL and frame markers included, both from the mime hook
// and through the clipboard.
void TestTextField::copyGivesExactText()
{
    const QString text = withNul(u"a\r\nb\u00A0c\u2028d\uFDD0e\rf"_s, u"g\n"_s);
    Field f;
    f.setText(text);
    select(f, 0, text.size());
    // The hook returns a new QMimeData that the caller owns, so it is held in a unique_ptr.
    std::unique_ptr<QMimeData> all(f.createMimeDataFromSelection());
    QCOMPARE(all->text(), text);
    // Positions 3..12 run from "b" to "f", ending just before the NUL.
    select(f, 3, 9);
    std::unique_ptr<QMimeData> part(f.createMimeDataFromSelection());
    QCOMPARE(part->text(), text.mid(3, 9));

    f.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(3, 9));
}

// The pasted text is expected to go in exactly as given, in both a CR LF and an LF document,
// unlike Enter or insertPlainText.
void TestTextField::pasteWritesExactText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("viaClipboard");

    QTest::newRow("nominal: into CR LF document") << u"ab\r\ncd"_s << false;
    QTest::newRow("nominal: into LF document") << u"ab\ncd"_s << false;
    QTest::newRow("nominal: through the clipboard") << u"ab\ncd"_s << true;
}

void TestTextField::pasteWritesExactText()
{
    QFETCH(QString, text);
    QFETCH(bool, viaClipboard);

    const QString pasted = withNul(u"x\ry\r\nz\n\u2029"_s, u"\uFDD1\u00A0"_s);
    Field f;
    f.setText(text);
    select(f, 1, 1);
    QSignalSpy changed(&f, &TextField::contentChanged);
    auto *mime = new QMimeData;
    mime->setText(pasted);
    QVERIFY(f.canInsertFromMimeData(mime));
    if (viaClipboard) {
        // QClipboard::setMimeData takes ownership of mime, so only the other branch deletes it.
        QGuiApplication::clipboard()->setMimeData(mime);
        f.paste();
    } else {
        f.insertFromMimeData(mime);
        delete mime;
    }
    QString expected = text;
    // The selection 1..2 is replaced by the pasted characters.
    expected.replace(1, 1, pasted);
    QCOMPARE(f.Text(), expected);
    QCOMPARE(f.SelStart(), 1 + pasted.size());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.consistencyError(), QString());
    f.undo();
    QCOMPARE(f.Text(), text);
}

// A drop at 5 must write its text exactly, giving "helloA\r\nB\rC world" with the caret at 5 + 6 =
// 11.
void TestTextField::dropWritesExactText()
{
    TextField f;
    QVERIFY(showAndFocus(f));
    f.setText(u"hello world"_s);
    // Half a line down from the point of position 5, so the drop lands between "hello" and the
    // space.
    const QPoint point = f.pointOf(5) + QPoint(0, f.lineHeight() / 2);

    QMimeData mime;
    mime.setText(u"A\r\nB\rC"_s);
    // Enter, move and drop are sent in the order a real drag delivers them.
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.viewport(), &move);
    QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QSignalSpy changed(&f, &TextField::contentChanged);
    QApplication::sendEvent(f.viewport(), &drop);

    QVERIFY(drop.isAccepted());
    QCOMPARE(f.Text(), u"helloA\r\nB\rC world"_s);
    QCOMPARE(f.SelStart(), 11);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.consistencyError(), QString());
    f.undo();
    QCOMPARE(f.Text(), u"hello world"_s);
}

// listed tells whether the key is handed to setWindowShortcuts, triggered is how often the
// window's action is expected to fire, and text is the expected text after the key.
void TestTextField::windowShortcuts_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("triggered");
    QTest::addColumn<QString>("text");

    QTest::newRow("nominal: listed Ctrl+C reaches the window") << true << int(Qt::Key_C) << 1 << u"abc"_s;
    QTest::newRow("nominal: listed Ctrl+Z reaches the window instead of undoing") << true << int(Qt::Key_Z) << 1 << u"abc"_s;
    QTest::newRow("robustness: unlisted Ctrl+C stays in the text area") << false << int(Qt::Key_C) << 0 << u"abc"_s;
    QTest::newRow("robustness: unlisted Ctrl+Z undoes in the text area") << false << int(Qt::Key_Z) << 0 << QString();
}

// A listed Ctrl+key goes to the window's action and the field ignores it; an unlisted one is
// handled by the field.
void TestTextField::windowShortcuts()
{
    QFETCH(bool, listed);
    QFETCH(int, key);
    QFETCH(int, triggered);
    QFETCH(QString, text);

    const QKeySequence sequence(QKeyCombination(Qt::ControlModifier, Qt::Key(key)));
    QMainWindow window;
    auto *f = new TextField;
    // The window takes ownership of the field.
    window.setCentralWidget(f);
    QAction action(&window);
    action.setShortcut(sequence);
    window.addAction(&action);
    if (listed)
        f->setWindowShortcuts({QKeySequence(Qt::ControlModifier | Qt::Key_A), sequence});
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    // Shortcuts reach the action only in the active window, so the test waits for activation and
    // focus before typing.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    f->setFocus();
    QTRY_VERIFY(f->hasFocus());
    QTest::keyClicks(f, "abc");

    QSignalSpy spy(&action, &QAction::triggered);
    QTest::keyClick(f, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(spy.count(), triggered);
    QCOMPARE(f->Text(), text);
}

// The default colours come from the platform palette's Text and Base roles; new colours and fonts
// are read back and must not signal a content change.
void TestTextField::colorsAndFont()
{
    TextField f;
    const QPalette platform = QApplication::palette(&f);
    QCOMPARE(f.ForeColor(), platform.color(QPalette::Text));
    QCOMPARE(f.BackColor(), platform.color(QPalette::Base));

    f.setText(u"a\r\nb"_s);
    QSignalSpy changed(&f, &TextField::contentChanged);
    f.setForeColor(QColor(200, 10, 10));
    f.setBackColor(QColor(250, 250, 200));
    QCOMPARE(f.ForeColor(), QColor(200, 10, 10));
    QCOMPARE(f.BackColor(), QColor(250, 250, 200));
    // The background colour is expected in the viewport's palette as Base.
    QCOMPARE(f.viewport()->palette().color(QPalette::Base), QColor(250, 250, 200));
    QFont font(QStringLiteral("Monospace"), 13);
    f.setFont(font);
    QCOMPARE(f.font().pointSize(), 13);
    QCOMPARE(f.displayFont().pointSize(), 13);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.Text(), u"a\r\nb"_s);
}

void TestTextField::randomEditsStayConsistent_data()
{
    QTest::addColumn<int>("lines");

    QTest::newRow("nominal: a few lines") << 0;
    // Past several chunks of the CR LF index, so that its cached counts are
    // read after edits far before them.
    QTest::newRow("robustness: several thousand lines") << 4000;
}

// Runs 600 random operations against a model string; the fixed seed makes each run take the same
// steps, so a failing step number can be replayed.
void TestTextField::randomEditsStayConsistent()
{
    QFETCH(int, lines);

    QRandomGenerator rng(20240611);
    // Pieces for random text, chosen to make and split CR LF pairs and to mix in every kind of
    // break and special character.
    const QStringList pieces = {u"a"_s, u"b"_s, u"\r"_s, u"\n"_s, u"\r\n"_s, u"\u2029"_s, u"\t"_s, u"\u00A0"_s,
                                u"\u2028"_s, u"\uFDD0"_s, QString(QChar(0)), u"<p>"_s};
    // Between 0 and 4 random pieces.
    auto randomText = [&] {
        QString s;
        for (int n = int(rng.bounded(5)); n > 0; --n)
            s += pieces.at(int(rng.bounded(pieces.size())));
        return s;
    };
    // Moves a position that lies between a CR and its LF back before the CR: in "a\r\nb" position
    // 2 becomes 1.
    auto snap = [](const QString &t, qsizetype p) {
        return (p > 0 && p < t.size() && t[p - 1] == u'\r' && t[p] == u'\n') ? p - 1 : p;
    };
    // Mirrors the style rule by scanning to the first break: a lone CR gives "\r", the CR of a
    // pair or U+2029 gives CR LF, an LF gives "\n", and no break gives CR LF.
    auto modelBreak = [](const QString &t) {
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] == u'\r' && (i + 1 == t.size() || t[i + 1] != u'\n'))
                return QStringLiteral("\r");
            if (t[i] == u'\r' || t[i] == QChar(0x2029))
                return QStringLiteral("\r\n");
            if (t[i] == u'\n')
                return QStringLiteral("\n");
        }
        return QStringLiteral("\r\n");
    };

    TextField f;
    QVERIFY(showAndFocus(f));
    QString start = u"first\r\nsecond\nthird\rfourth"_s;
    // i % 3 == 1 gives LF, else i % 7 == 2 a lone CR, else CR LF; each is followed by "line", so
    // no lone CR is ever followed by an LF.
    for (int i = 0; i < lines; ++i)
        start += (i % 3 == 1 ? u"\n"_s : i % 7 == 2 ? u"\r"_s : u"\r\n"_s) + u"line "_s + QString::number(i);
    f.setText(start);
    QString model = start;
    // Every text state reached so far; any undo or redo must land on one of them.
    QSet<QString> seen{model};

    // Keys as the widget applies them, on the model; returns the new caret.
    auto keyOnModel = [&](int key, char c, qsizetype caret, qsizetype sel) -> qsizetype {
        if (key == 0) {
            model.replace(caret, sel, QChar(c));
            return caret + 1;
        }
        if (sel > 0) {
            model.remove(caret, sel);
            return caret;
        }
        const bool pairBefore = caret >= 2 && model.mid(caret - 2, 2) == u"\r\n"_s;
        if (key == Qt::Key_Backspace && caret > 0) {
            const qsizetype n = pairBefore ? 2 : 1;
            model.remove(caret - n, n);
            return snap(model, caret - n);
        }
        if (key == Qt::Key_Delete && caret < model.size())
            model.remove(caret, model.mid(caret, 2) == u"\r\n"_s ? 2 : 1);
        return snap(model, caret);
    };

    for (int step = 0; step < 600; ++step) {
        // The selection is read before the operation, so the model changes the same range the key
        // or call did.
        const qsizetype s = f.SelStart();
        const qsizetype l = f.SelLength();
        const int op = int(rng.bounded(12));
        QString what;
        switch (op) {
        case 0: {
            const char c = char('a' + rng.bounded(26));
            what = QStringLiteral("type %1").arg(c);
            QTest::keyClick(&f, c);
            model.replace(s, l, QChar(c));
            break;
        }
        case 1:
            what = QStringLiteral("Backspace");
            QTest::keyClick(&f, Qt::Key_Backspace);
            if (l > 0)
                model.remove(s, l);
            else if (s > 0)
                model.remove(s >= 2 && model.mid(s - 2, 2) == u"\r\n"_s ? s - 2 : s - 1,
                             s >= 2 && model.mid(s - 2, 2) == u"\r\n"_s ? 2 : 1);
            break;
        case 2:
            what = QStringLiteral("Delete");
            QTest::keyClick(&f, Qt::Key_Delete);
            if (l > 0)
                model.remove(s, l);
            else if (s < model.size())
                model.remove(s, model.mid(s, 2) == u"\r\n"_s ? 2 : 1);
            break;
        case 3:
            what = QStringLiteral("Enter");
            QTest::keyClick(&f, Qt::Key_Return, rng.bounded(2) ? Qt::ShiftModifier : Qt::NoModifier);
            // Enter writes the document's break, except that in a lone-CR document an LF is
            // written when an LF follows the selection.
            if (const QString lb = modelBreak(model); lb == u"\r"_s && model.mid(s + l, 1) == u"\n"_s)
                model.replace(s, l, u"\n"_s); // a CR there would join the LF
            else
                model.replace(s, l, lb);
            break;
        case 4: {
            const QString t = randomText();
            what = QStringLiteral("setSelText");
            f.setSelText(t);
            model.replace(s, l, t);
            break;
        }
        case 5: {
            // Start anywhere from 0 to the end, length 0 to 5.
            const qsizetype a = rng.bounded(int(model.size()) + 1);
            const qsizetype n = rng.bounded(6);
            what = QStringLiteral("select %1+%2").arg(a).arg(n);
            select(f, a, n);
            const qsizetype expStart = snap(model, a);
            QCOMPARE(f.SelStart(), expStart);
            // The requested end is clamped to the end of the text and moved out of any pair; the
            // length is that end minus the corrected start.
            QCOMPARE(f.SelLength(), snap(model, std::min(expStart + n, model.size())) - expStart);
            break;
        }
        case 6:
        case 7:
        {
            what = op == 6 ? QStringLiteral("undo") : QStringLiteral("redo");
            // Read before the call, since the call itself changes it.
            const bool available = op == 6 ? f.isUndoAvailable() : f.isRedoAvailable();
            op == 6 ? f.undo() : f.redo();
            QVERIFY2(seen.contains(f.Text()), qPrintable(what));
            // Every step changes something.
            QVERIFY2(!available || f.Text() != model, qPrintable(QStringLiteral("step %1 (%2) changed nothing").arg(step).arg(what)));
            model = f.Text();
            break;
        }
        case 8: {
            Replacements list;
            qsizetype at = 0;
            // Builds one to three ascending, non-overlapping ranges, each starting at or after the
            // previous end and at most 3 long.
            for (int n = int(rng.bounded(1, 4)); n > 0 && at <= model.size(); --n) {
                const qsizetype from = at + rng.bounded(int(model.size() - at) + 1);
                const qsizetype len = rng.bounded(int(std::min<qsizetype>(3, model.size() - from)) + 1);
                list.append({from, len, randomText()});
                at = from + len;
            }
            what = QStringLiteral("applyReplacements x%1").arg(list.size());
            f.applyReplacements(list);
            // Applied from last to first, so each range's start still refers to the text as it
            // was.
            for (auto it = list.crbegin(); it != list.crend(); ++it)
                model.replace(it->start, it->length, it->text);
            break;
        }
        case 9: {
            what = QStringLiteral("group");
            const QString t1 = randomText();
            const QString t2 = randomText();
            f.beginEditGroup();
            f.setSelText(t1);
            model.replace(s, l, t1);
            // Moves the caret back by a random amount between 0 and its position; b is the
            // position actually read back, after any move out of a pair.
            const qsizetype back = f.SelStart() - rng.bounded(int(f.SelStart()) + 1);
            f.setSelStart(back);
            const qsizetype b = f.SelStart();
            f.setSelText(t2);
            model.insert(b, t2);
            f.endEditGroup();
            break;
        }
        case 10: {
            // Keys at one point, with reads between them that the typing
            // has to survive.
            const int keys = int(rng.bounded(1, 12));
            what = QStringLiteral("typing run of %1").arg(keys);
            qsizetype caret = s;
            qsizetype sel = l;
            for (int k = 0; k < keys; ++k) {
                const int kind = int(rng.bounded(10));
                const int key = kind < 6 ? 0 : (kind < 8 ? Qt::Key_Backspace : Qt::Key_Delete);
                const char c = char('a' + rng.bounded(26));
                what += key == 0 ? QStringLiteral(" %1").arg(c) : (key == Qt::Key_Backspace ? u" BS"_s : u" Del"_s);
                if (key == 0)
                    QTest::keyClick(&f, c);
                else
                    QTest::keyClick(&f, Qt::Key(key));
                caret = keyOnModel(key, c, caret, sel);
                // Once a key is in, nothing is selected any more.
                sel = 0;
                seen.insert(model);
                const QString where = QStringLiteral("step %1 (%2)").arg(step).arg(what);
                QVERIFY2(f.consistencyError().isEmpty(), qPrintable(where + u": "_s + f.consistencyError()));
                // Three of the eight outcomes read something; the rest read nothing, so typing
                // also runs unobserved.
                switch (rng.bounded(8)) {
                case 0:
                    what += u" Text()"_s;
                    QVERIFY2(f.Text() == model, qPrintable(where));
                    break;
                case 1:
                    what += u" SelText()"_s;
                    QVERIFY2(f.SelText().isEmpty(), qPrintable(where));
                    break;
                case 2:
                    what += u" lineBreak()"_s;
                    QVERIFY2(f.lineBreak() == modelBreak(model), qPrintable(where));
                    break;
                default:
                    break;
                }
                QVERIFY2(f.SelStart() == caret && f.SelLength() == 0, qPrintable(where));
            }
            break;
        }
        case 11: {
            // Caret keys, with or without Shift, and focus changes: none
            // changes the text.
            static const Qt::Key moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                            Qt::Key_Home, Qt::Key_End};
            const Qt::Key key = moves[rng.bounded(int(std::size(moves)))];
            const bool shift = rng.bounded(2) == 1;
            // The key code is printed in hexadecimal.
            what = QStringLiteral("caret key %1%2").arg(shift ? u"Shift+"_s : QString()).arg(int(key), 0, 16);
            QTest::keyClick(&f, key, shift ? Qt::ShiftModifier : Qt::NoModifier);
            if (rng.bounded(3) == 0) {
                what += u", focus out and in"_s;
                loseAndRegainFocus(f);
            }
            break;
        }
        }
        const QString where = QStringLiteral("step %1 (%2)").arg(step).arg(what);
        // Checked first as a typing run may stand, then once it is read.
        QVERIFY2(f.consistencyError().isEmpty(), qPrintable(where + u": "_s + f.consistencyError()));
        // Every operation's effect on the text must match the model, including undo and redo.
        QVERIFY2(f.Text() == model, qPrintable(where));
        QVERIFY2(f.consistencyError().isEmpty(), qPrintable(where + u": "_s + f.consistencyError()));
        seen.insert(model);
    }

    // Undoing the whole history must change the text at each step and end on the empty text of the
    // fresh field; redo first gives start (setText was the first step) and finally the last text.
    const QString finalText = f.Text();
    while (f.isUndoAvailable()) {
        const QString before = f.Text();
        f.undo();
        QVERIFY2(f.consistencyError().isEmpty(), qPrintable(f.consistencyError()));
        QVERIFY(f.Text() != before);
    }
    QCOMPARE(f.Text(), QString());
    f.redo();
    QCOMPARE(f.Text(), start);
    while (f.isRedoAvailable())
        f.redo();
    QCOMPARE(f.Text(), finalText);
    QCOMPARE(f.consistencyError(), QString());
}

namespace {
enum class Early { InsertLine, RemoveBreak, LfToCrLf, TypedReturn, BackspaceJoin, ReplacementsInTwoChunks, UndoOfInsert };
}
Q_DECLARE_METATYPE(Early)

void TestTextField::lineIndexAcrossChunks_data()
{
    QTest::addColumn<Early>("edit");

    QTest::newRow("robustness: a CR LF line written early") << Early::InsertLine;
    QTest::newRow("robustness: a CR LF break removed early") << Early::RemoveBreak;
    QTest::newRow("robustness: an LF turned into CR LF early") << Early::LfToCrLf;
    QTest::newRow("robustness: Return typed early") << Early::TypedReturn;
    QTest::newRow("robustness: Backspace joining lines early") << Early::BackspaceJoin;
    QTest::newRow("robustness: replacements in two chunks") << Early::ReplacementsInTwoChunks;
    QTest::newRow("robustness: undo of an early line") << Early::UndoOfInsert;
}

// Thousands of lines with mixed breaks: the CR LF counts kept per chunk of
// lines must follow an edit far before the lines read afterwards.
void TestTextField::lineIndexAcrossChunks()
{
    QFETCH(Early, edit);

    QString model;
    // Lines with i % 3 == 1 end in LF, the rest in CR LF; line11 and line12 end in CR LF, line13
    // in LF.
    for (int i = 0; i < 3000; ++i)
        model += u"line"_s + QString::number(i) + (i % 3 == 1 ? u"\n"_s : u"\r\n"_s);
    TextField f;
    QVERIFY(showAndFocus(f));
    f.loadText(model);
    // Reading far down fills the counts of the chunks before it.
    select(f, model.indexOf(u"line2500"_s), 8);
    QCOMPARE(f.SelText(), u"line2500"_s);

    const qsizetype line11 = model.indexOf(u"line11\r"_s);
    const qsizetype line12 = model.indexOf(u"line12\r"_s); // after line11's CR LF
    switch (edit) {
    case Early::InsertLine:
        f.setSelStart(line11);
        f.setSelText(u"new\r\n"_s);
        model.insert(line11, u"new\r\n"_s);
        break;
    case Early::RemoveBreak:
        select(f, line12 - 2, 2);
        f.setSelText(QString());
        model.remove(line12 - 2, 2);
        break;
    case Early::LfToCrLf: {
        // The LF right after "line13".
        const qsizetype lf = model.indexOf(u"line13\n"_s) + 6;
        select(f, lf, 1);
        f.setSelText(u"\r\n"_s);
        model.replace(lf, 1, u"\r\n"_s);
        break;
    }
    case Early::TypedReturn:
        // Enter between "line" and "11" writes the document's CR LF.
        f.setSelStart(line11 + 4);
        QTest::keyClick(&f, Qt::Key_Return);
        model.insert(line11 + 4, u"\r\n"_s);
        break;
    case Early::BackspaceJoin:
        f.setSelStart(line12);
        // Backspace at the start of line12 removes line11's CR LF.
        QTest::keyClick(&f, Qt::Key_Backspace);
        model.remove(line12 - 2, 2);
        break;
    case Early::ReplacementsInTwoChunks: {
        // line1500 ends in CR LF (1500 % 3 == 0); +8 is its CR, so the two ranges turn both pairs
        // into LFs, far apart.
        const qsizetype far = model.indexOf(u"line1500\r"_s) + 8;
        f.applyReplacements({{line11 + 6, 2, u"\n"_s}, {far, 2, u"\n\n"_s}});
        // The later range is replaced first, so line11's offset still holds.
        model.replace(far, 2, u"\n\n"_s).replace(line11 + 6, 2, u"\n"_s);
        break;
    }
    case Early::UndoOfInsert:
        f.setSelStart(line11);
        f.setSelText(u"a\r\nb\r\n"_s);
        // The six inserted characters have not yet been undone, so line2500 sits 6 further on.
        select(f, model.indexOf(u"line2500"_s) + 6, 8);
        QCOMPARE(f.SelText(), u"line2500"_s);
        // Undoing leaves the field equal to the unchanged model again.
        f.undo();
        break;
    }

    QVERIFY(f.Text() == model);
    QCOMPARE(f.consistencyError(), QString());
    for (const QString &word : {u"line1100"_s, u"line2500"_s, u"line2999"_s}) {
        select(f, model.indexOf(word), word.size());
        QCOMPARE(f.SelText(), word);
        // What the display selects is what SelText() gives.
        QCOMPARE(f.source()->text(f.selectionStart(), f.selectionLength()), word);
    }
}

namespace {
// The long operation measured in longWorkReportsProgress.
enum class LongWork { Load, Replace, Undo, Redo, SmallEdit };

// Records every (done, total) pair it is sent, in order.
struct RecordingSink : qf::ProgressSink
{
    QList<std::pair<qint64, qint64>> calls;
    void advance(qint64 done, qint64 total) override { calls.append({done, total}); }
};
}
Q_DECLARE_METATYPE(LongWork)

void TestTextField::longWorkReportsProgress_data()
{
    QTest::addColumn<LongWork>("work");
    QTest::addColumn<bool>("reported");

    QTest::newRow("nominal: loading a big text") << LongWork::Load << true;
    QTest::newRow("nominal: replacements all over a big text") << LongWork::Replace << true;
    QTest::newRow("nominal: undo of them") << LongWork::Undo << true;
    QTest::newRow("nominal: redo of them") << LongWork::Redo << true;
    QTest::newRow("robustness: a small edit reports nothing") << LongWork::SmallEdit << false;
}

// Long work inside the text area reports how far it got, forwards only,
// and nothing once the sink is taken away.
void TestTextField::longWorkReportsProgress()
{
    QFETCH(LongWork, work);
    QFETCH(bool, reported);

    QString text;
    for (int i = 0; i < 100000; ++i)
        text += u"<p>line</p>\r\n"_s;
    TextField f;
    RecordingSink sink;
    if (work != LongWork::Load)
        f.loadText(text);
    Replacements list;
    // Every '<' becomes "&lt;", all in one list.
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1))
        list.append({at, 1, u"&lt;"_s});
    // Undo and redo need the replacements (and for redo their undo) in the history before the sink
    // is attached, so that only the measured operation reports.
    if (work == LongWork::Undo || work == LongWork::Redo)
        QVERIFY(f.applyReplacements(list));
    if (work == LongWork::Redo)
        f.undo();

    f.setProgressSink(&sink);
    switch (work) {
    case LongWork::Load: f.loadText(text); break;
    case LongWork::Replace: QVERIFY(f.applyReplacements(list)); break;
    case LongWork::Undo: f.undo(); break;
    case LongWork::Redo: f.redo(); break;
    case LongWork::SmallEdit:
        f.setSelStart(5);
        f.setSelText(u"x\r\ny"_s);
        f.undo();
        break;
    }
    f.setProgressSink(nullptr);
    QCOMPARE(!sink.calls.isEmpty(), reported);
    qint64 last = 0;
    for (const auto &[done, total] : std::as_const(sink.calls)) {
        QVERIFY(total > 0);
        // done may not go back, nor pass total.
        QVERIFY2(done >= last && done <= total, qPrintable(u"%1 of %2 after %3"_s.arg(done).arg(total).arg(last)));
        last = done;
    }
    QCOMPARE(f.consistencyError(), QString());

    // With the sink removed, a further undo and redo must add no calls.
    const qsizetype before = sink.calls.size();
    f.undo();
    f.redo();
    QCOMPARE(sink.calls.size(), before);
}

namespace {
// The act performed in caretSignals(), with whether the caret is expected to move and the
// selection to change.
enum class CaretAct { ArrowKey, ShiftArrow, Typing, Enter, SetSelStart, SetSelLength, SameCaret, Click, Undo };
}
Q_DECLARE_METATYPE(CaretAct)

void TestTextField::caretSignals_data()
{
    QTest::addColumn<CaretAct>("act");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("selection");

    QTest::newRow("nominal: an arrow key moves the caret") << CaretAct::ArrowKey << true << false;
    QTest::newRow("nominal: Shift+arrow selects") << CaretAct::ShiftArrow << true << true;
    QTest::newRow("nominal: typing moves the caret") << CaretAct::Typing << true << false;
    QTest::newRow("nominal: Enter moves the caret") << CaretAct::Enter << true << false;
    QTest::newRow("nominal: SelStart moves the caret") << CaretAct::SetSelStart << true << false;
    QTest::newRow("nominal: SelLength selects") << CaretAct::SetSelLength << true << true;
    QTest::newRow("nominal: a click moves the caret") << CaretAct::Click << true << false;
    QTest::newRow("nominal: undo moves the caret back") << CaretAct::Undo << true << false;
    QTest::newRow("robustness: the caret set where it is") << CaretAct::SameCaret << false << false;
}

// What a status line listens to: the caret moved, the selection changed.
void TestTextField::caretSignals()
{
    QFETCH(CaretAct, act);
    QFETCH(bool, moved);
    QFETCH(bool, selection);

    TextField f;
    QVERIFY(showAndFocus(f));
    f.setText(u"one\r\ntwo three"_s);
    f.setSelStart(5);
    if (act == CaretAct::Undo)
        f.setSelText(u"x"_s);
    QSignalSpy caret(&f, &TextField::cursorPositionChanged);
    QSignalSpy selected(&f, &TextField::selectionChanged);
    switch (act) {
    case CaretAct::ArrowKey: QTest::keyClick(&f, Qt::Key_Right); break;
    case CaretAct::ShiftArrow: QTest::keyClick(&f, Qt::Key_Right, Qt::ShiftModifier); break;
    case CaretAct::Typing: QTest::keyClicks(&f, "ab"); break;
    case CaretAct::Enter: QTest::keyClick(&f, Qt::Key_Return); break;
    case CaretAct::SetSelStart: f.setSelStart(8); break;
    case CaretAct::SetSelLength: f.setSelLength(3); break;
    case CaretAct::SameCaret: f.setSelStart(5); break;
    // Clicks on position 1, half a line down and one pixel right of its point.
    case CaretAct::Click: QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.pointOf(1) + QPoint(1, f.lineHeight() / 2)); break;
    case CaretAct::Undo: f.undo(); break;
    }
    QCOMPARE(!caret.isEmpty(), moved);
    QCOMPARE(!selected.isEmpty(), selection);
}

// Creates the application object and runs every private slot of TestTextField, each _data slot
// before its body.
QTEST_MAIN(TestTextField)
#include "tst_textfield.moc"
