/*
 * Drives TextView through simulated keys, clicks, drags, input method events, accessibility
 * interfaces, the clipboard and drag and drop, checking caret, anchor and text as UTF-16 offsets
 * of the source. Fixture shows a view that applies its own edit requests to a StringTextSource
 * through editDirectly, so results are read back from the string. RecordingView and DraggingView
 * override protected hooks, to capture accessibility events and to play a drag without the
 * blocking loop. Tests on lines of millions of characters bound the work through
 * laidOutCharacters, and accessibility tests map source offsets to shown ones, where each break is
 * one character.
 */
#include "textview/stringtextsource.h"
#include "textview/textview.h"
#include "textviewtesting.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QWheelEvent>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using qf::StringTextSource;
using qf::TextView;
using Keys = QList<int>;

using qf::test::repeated;

namespace {

// A view editing its own string, shown at a fixed size.
struct Fixture
{
    // Declared before view, so the view is destroyed first and never outlives the string it edits.
    StringTextSource source;
    TextView view;

    // editDirectly lets the view apply its own edit requests to source, so tests read results from
    // source.string(). The 500 by 300 size fixes how many lines a page holds, and focus lets QTest
    // key clicks reach the view.
    explicit Fixture(const QString &text, const QFont &font = QFont(u"DejaVu Sans Mono"_s, 11))
        : source(text)
    {
        view.setFont(font);
        view.editDirectly(&source);
        view.resize(500, 300);
        view.show();
        view.activateWindow();
        view.setFocus();
    }

    // Where a click lands on the character box after position.
    QPoint pointAt(qsizetype position, int dx = 1)
    {
        // A dx of 1 puts the point just right of the boundary, inside the character that follows,
        // and half a line height keeps it inside the line. dropFromOutside passes 0 to aim at the
        // boundary itself.
        return view.pointOf(position) + QPoint(dx, view.lineHeight() / 2);
    }

    void press(const Keys &keys)
    {
        for (int k : keys) {
            // Each entry packs key and modifiers into one int, as key() builds it.
            const QKeyCombination combination = QKeyCombination::fromCombined(k);
            QTest::keyClick(&view, combination.key(), combination.keyboardModifiers());
        }
    }
};

int key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
{
    // The modifiers share the int with the key, so a Keys list holds combinations and Shift can be
    // ORed in later, as namedMovesAreTheKeys does.
    return QKeyCombination(modifiers, k).toCombined();
}

} // namespace

class TestTextView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registered before any QSignalSpy is made, so a spy can record signal arguments of that
    // pointer type.
    void initTestCase() { qRegisterMetaType<const QMimeData *>(); }
    void keyboardNavigation_data();
    void keyboardNavigation();
    void namedMovesAreTheKeys();
    void editingKeys_data();
    void editingKeys();
    void clickHitsTheCharacter_data();
    void clickHitsTheCharacter();
    void mouseSelection();
    void multiClickSelection_data();
    void multiClickSelection();
    void primarySelection();
    void ownerEditsKeepTheSelection_data();
    void ownerEditsKeepTheSelection();
    void caretStaysInView();
    void typingAtTheWidestLineKeepsTheScrollBars();
    void longLineLaysOutOnlyWhatIsShown();
    void blinkingLaysNothingOut();
    void inputMethodPreedit();
    void preeditAtTheRightEdge();
    void inputMethodCommit_data();
    void inputMethodCommit();
    void inputMethodQueries_data();
    void inputMethodQueries();
    void accessibleTextReadsAsShown();
    void accessibleCharacterExtents_data();
    void accessibleCharacterExtents();
    void accessibleBoundaries_data();
    void accessibleBoundaries();
    void accessibleEdits_data();
    void accessibleEdits();
    void accessibleEvents();
    void accessibleCaretFollowsEveryMove_data();
    void accessibleCaretFollowsEveryMove();
    void contextMenu();
    void dropFromOutside();
    void dragMovesTheSelection_data();
    void dragMovesTheSelection();
    void selectingScrollsAtTheEdge();
    void wheelScrollsLines();
    void zoomKeepsTheFont();
    void screenshot();
};

void TestTextView::keyboardNavigation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("caret");

    // Offsets: "first line" is 0 to 10 with its CR LF at 10 and 11, "second" is 12 to 18, the
    // empty line is at 20 and "the fourth line" is 22 to 37. Down from 3 lands on 12 + 3 = 15.
    const QString lines = u"first line\r\nsecond\r\n\r\nthe fourth line"_s;
    QTest::newRow("nominal: right") << lines << qsizetype(0) << Keys{key(Qt::Key_Right)} << qsizetype(1) << qsizetype(1);
    QTest::newRow("nominal: right over CR LF") << lines << qsizetype(10) << Keys{key(Qt::Key_Right)} << qsizetype(12)
                                               << qsizetype(12);
    QTest::newRow("nominal: left over CR LF") << lines << qsizetype(12) << Keys{key(Qt::Key_Left)} << qsizetype(10)
                                              << qsizetype(10);
    QTest::newRow("nominal: down keeps the column") << lines << qsizetype(3) << Keys{key(Qt::Key_Down)} << qsizetype(15)
                                                    << qsizetype(15);
    // From column 9, Down clamps to 18 at the end of "second", then to 20 on the empty line, then
    // gets column 9 back at 22 + 9 = 31.
    QTest::newRow("nominal: down through a short line regains the column")
            << lines << qsizetype(9) << Keys{key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down)} << qsizetype(31)
            << qsizetype(31);
    QTest::newRow("nominal: up on the first line goes to the start") << lines << qsizetype(4) << Keys{key(Qt::Key_Up)}
                                                                     << qsizetype(0) << qsizetype(0);
    QTest::newRow("nominal: end and home") << lines << qsizetype(14) << Keys{key(Qt::Key_End)} << qsizetype(18)
                                           << qsizetype(18);
    QTest::newRow("nominal: home") << lines << qsizetype(14) << Keys{key(Qt::Key_Home)} << qsizetype(12) << qsizetype(12);
    QTest::newRow("nominal: ctrl+end") << lines << qsizetype(3) << Keys{key(Qt::Key_End, Qt::ControlModifier)}
                                       << qsizetype(37) << qsizetype(37);
    QTest::newRow("nominal: ctrl+home") << lines << qsizetype(30) << Keys{key(Qt::Key_Home, Qt::ControlModifier)}
                                        << qsizetype(0) << qsizetype(0);
    // Ctrl+Right from 0 stops at 6, the start of "line", past the space after "first".
    QTest::newRow("nominal: ctrl+right to the next word") << lines << qsizetype(0)
                                                          << Keys{key(Qt::Key_Right, Qt::ControlModifier)} << qsizetype(6)
                                                          << qsizetype(6);
    QTest::newRow("nominal: ctrl+right from a line end to the next line")
            << lines << qsizetype(10) << Keys{key(Qt::Key_Right, Qt::ControlModifier)} << qsizetype(12) << qsizetype(12);
    QTest::newRow("nominal: ctrl+left to the word start") << lines << qsizetype(9)
                                                          << Keys{key(Qt::Key_Left, Qt::ControlModifier)} << qsizetype(6)
                                                          << qsizetype(6);
    QTest::newRow("nominal: ctrl+left over markup") << u"<p>word"_s << qsizetype(7)
                                                    << Keys{key(Qt::Key_Left, Qt::ControlModifier),
                                                            key(Qt::Key_Left, Qt::ControlModifier)}
                                                    << qsizetype(2) << qsizetype(2);
    QTest::newRow("nominal: shift+right extends") << lines << qsizetype(2)
                                                  << Keys{key(Qt::Key_Right, Qt::ShiftModifier),
                                                          key(Qt::Key_Right, Qt::ShiftModifier)}
                                                  << qsizetype(2) << qsizetype(4);
    QTest::newRow("nominal: shift+down extends over a break") << lines << qsizetype(10)
                                                              << Keys{key(Qt::Key_Down, Qt::ShiftModifier)}
                                                              << qsizetype(10) << qsizetype(18);
    QTest::newRow("nominal: shift+ctrl+end") << lines << qsizetype(5)
                                             << Keys{key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier)}
                                             << qsizetype(5) << qsizetype(37);
    QTest::newRow("nominal: shift+home") << lines << qsizetype(16) << Keys{key(Qt::Key_Home, Qt::ShiftModifier)}
                                         << qsizetype(16) << qsizetype(12);
    // Plain Right with 2 to 4 selected lands on the selection's end, 4, without stepping one
    // further.
    QTest::newRow("nominal: right collapses a selection to its end")
            << lines << qsizetype(2) << Keys{key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier),
                                             key(Qt::Key_Right)}
            << qsizetype(4) << qsizetype(4);
    // Counts are UTF-16 units: a code point above U+FFFF is two. A flag is two such code points,
    // so Right from 1 goes to 5. The family row is three of them joined by two U+200D, eight
    // units, so 1 goes to 9.
    QTest::newRow("robustness: right over a surrogate pair") << u"a\U0001F600b"_s << qsizetype(1)
                                                             << Keys{key(Qt::Key_Right)} << qsizetype(3) << qsizetype(3);
    QTest::newRow("robustness: right over a combining mark") << u"ae\u0301b"_s << qsizetype(1)
                                                             << Keys{key(Qt::Key_Right)} << qsizetype(3) << qsizetype(3);
    // One step per grapheme cluster, as QTextLayout's cursor positions go.
    QTest::newRow("robustness: right over a flag") << u"a\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EAb"_s << qsizetype(1)
                                                   << Keys{key(Qt::Key_Right)} << qsizetype(5) << qsizetype(5);
    QTest::newRow("robustness: left over the second flag") << u"a\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EAb"_s
                                                           << qsizetype(9) << Keys{key(Qt::Key_Left)} << qsizetype(5)
                                                           << qsizetype(5);
    QTest::newRow("robustness: right over a ZWJ family") << u"a\U0001F468\u200D\U0001F469\u200D\U0001F467b"_s
                                                         << qsizetype(1) << Keys{key(Qt::Key_Right)} << qsizetype(9)
                                                         << qsizetype(9);
    // Three conjoining jamo make one step of three units; the Devanagari consonant with its vowel
    // sign makes one step of two.
    QTest::newRow("robustness: right over a Hangul syllable of jamo") << u"a\u1100\u1161\u11A8b"_s << qsizetype(1)
                                                                      << Keys{key(Qt::Key_Right)} << qsizetype(4)
                                                                      << qsizetype(4);
    QTest::newRow("robustness: right over a Devanagari vowel sign") << u"\u0915\u093F\u0937"_s << qsizetype(0)
                                                                    << Keys{key(Qt::Key_Right)} << qsizetype(2)
                                                                    << qsizetype(2);
    QTest::newRow("robustness: shift+right selects a whole flag") << u"\U0001F1EB\U0001F1F7x"_s << qsizetype(0)
                                                                  << Keys{key(Qt::Key_Right, Qt::ShiftModifier)}
                                                                  << qsizetype(0) << qsizetype(4);
    // From 1, Right steps over the lone CR to 2, over b to 3, and over the lone LF to 4.
    QTest::newRow("robustness: lone CR and LF are one step each") << u"a\rb\nc"_s << qsizetype(1)
                                                                  << Keys{key(Qt::Key_Right), key(Qt::Key_Right),
                                                                          key(Qt::Key_Right)}
                                                                  << qsizetype(4) << qsizetype(4);
    // 200 lines of "line NNN\r\n", ten units each, so line n starts at 10 × n. The page rows give
    // -1, and the caret is then worked out from the view's page step.
    QString many;
    for (int i = 0; i < 200; ++i)
        many += u"line %1\r\n"_s.arg(i, 3, 10, QChar(u'0'));
    QTest::newRow("nominal: page down moves a screen of lines") << many << qsizetype(2)
                                                                << Keys{key(Qt::Key_PageDown)} << qsizetype(-1)
                                                                << qsizetype(-1);
    QTest::newRow("nominal: shift+page down selects") << many << qsizetype(2)
                                                      << Keys{key(Qt::Key_PageDown, Qt::ShiftModifier)} << qsizetype(2)
                                                      << qsizetype(-1);
}

void TestTextView::keyboardNavigation()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(Keys, keys);
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, caret);

    Fixture f(text);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.setCaretPosition(start);
    f.press(keys);
    if (caret < 0) {
        // A page: as many lines as the view shows whole, same column.
        const qsizetype page = f.view.verticalScrollBar()->pageStep();
        QVERIFY(page > 3);
        caret = f.source.lineStart(page) + 2;
        QCOMPARE(f.view.firstVisibleLine(), page);
    }
    // An anchor of -1 means no selection, so the anchor must equal the caret.
    if (anchor < 0)
        anchor = caret;
    QCOMPARE(f.view.caretPosition(), caret);
    QCOMPARE(f.view.anchorPosition(), anchor);
}

// A named move goes where its key goes: the key bindings are the oracle.
void TestTextView::namedMovesAreTheKeys()
{
    using qf::CaretMove;
    const struct
    {
        CaretMove move;
        int key;
    } moves[] = {
        {CaretMove::Right, key(Qt::Key_Right)},
        {CaretMove::Left, key(Qt::Key_Left)},
        {CaretMove::WordRight, key(Qt::Key_Right, Qt::ControlModifier)},
        {CaretMove::WordLeft, key(Qt::Key_Left, Qt::ControlModifier)},
        {CaretMove::Down, key(Qt::Key_Down)},
        {CaretMove::Up, key(Qt::Key_Up)},
        {CaretMove::PageDown, key(Qt::Key_PageDown)},
        {CaretMove::PageUp, key(Qt::Key_PageUp)},
        {CaretMove::StartOfLine, key(Qt::Key_Home)},
        {CaretMove::EndOfLine, key(Qt::Key_End)},
        {CaretMove::Start, key(Qt::Key_Home, Qt::ControlModifier)},
        {CaretMove::End, key(Qt::Key_End, Qt::ControlModifier)},
    };
    QString text = u"one two, three\r\n\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD abc\nx\U0001F1E9\U0001F1EAy\n"_s;
    for (int i = 0; i < 40; ++i)
        text += u"line %1 of some length\n"_s.arg(i);
    // Caret and anchor: mid word, in the right-to-left line, before a
    // flag, deep down, with a selection either way.
    const std::pair<qsizetype, qsizetype> places[] = {{5, 5}, {20, 20}, {34, 34}, {300, 300}, {3, 9}, {22, 18}};
    for (const auto &m : moves) {
        for (const bool extend : {false, true}) {
            for (const auto &[anchor, caret] : places) {
                // Two fresh views per case, so nothing left by an earlier move, such as the scroll
                // position, carries over. The vertical scroll value must match as well as caret
                // and anchor.
                Fixture byKey(text);
                Fixture byName(text);
                byKey.view.setSelection(anchor, caret);
                byName.view.setSelection(anchor, caret);
                byKey.press({extend ? m.key | int(Qt::ShiftModifier) : m.key});
                byName.view.moveCaret(m.move, extend);
                const QString row = u"move %1 extend %2 from %3,%4"_s.arg(int(m.move)).arg(extend).arg(anchor).arg(caret);
                QVERIFY2(byName.view.caretPosition() == byKey.view.caretPosition(), qPrintable(row));
                QVERIFY2(byName.view.anchorPosition() == byKey.view.anchorPosition(), qPrintable(row));
                QVERIFY2(byName.view.verticalScrollBar()->value() == byKey.view.verticalScrollBar()->value(), qPrintable(row));
            }
        }
    }
}

void TestTextView::editingKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("result");
    QTest::addColumn<qsizetype>("caret");

    // Each row gives the anchor, then the caret; with the two equal there is no selection.
    QTest::newRow("nominal: typing") << u"ab"_s << qsizetype(1) << qsizetype(1) << Keys{key(Qt::Key_X), key(Qt::Key_Y)}
                                     << u"axyb"_s << qsizetype(3);
    QTest::newRow("nominal: typing replaces the selection") << u"abcd"_s << qsizetype(1) << qsizetype(3)
                                                            << Keys{key(Qt::Key_X)} << u"axd"_s << qsizetype(2);
    QTest::newRow("nominal: enter writes CR LF") << u"ab"_s << qsizetype(1) << qsizetype(1)
                                                 << Keys{key(Qt::Key_Return)} << u"a\r\nb"_s << qsizetype(3);
    // Backspace at 3, just after the break, takes both units and leaves the caret at 1.
    QTest::newRow("nominal: backspace removes a whole CR LF") << u"a\r\nb"_s << qsizetype(3) << qsizetype(3)
                                                              << Keys{key(Qt::Key_Backspace)} << u"ab"_s << qsizetype(1);
    QTest::newRow("nominal: delete removes a whole CR LF") << u"a\r\nb"_s << qsizetype(1) << qsizetype(1)
                                                           << Keys{key(Qt::Key_Delete)} << u"ab"_s << qsizetype(1);
    QTest::newRow("nominal: tab is typed") << u"ab"_s << qsizetype(1) << qsizetype(1) << Keys{key(Qt::Key_Tab)}
                                           << u"a\tb"_s << qsizetype(2);
    QTest::newRow("robustness: backspace removes a surrogate pair whole") << u"a\U0001F600"_s << qsizetype(3)
                                                                          << qsizetype(3) << Keys{key(Qt::Key_Backspace)}
                                                                          << u"a"_s << qsizetype(1);
    // In "one two three" with the caret at 11, inside "three", Ctrl+Backspace removes "thr" from
    // the word's start at 8.
    QTest::newRow("nominal: ctrl+backspace removes the word before") << u"one two three"_s << qsizetype(11)
                                                                     << qsizetype(11)
                                                                     << Keys{key(Qt::Key_Backspace, Qt::ControlModifier)}
                                                                     << u"one two ee"_s << qsizetype(8);
    // From 10, the three spaces and "two" before them go together, which leaves the caret at 4.
    QTest::newRow("nominal: ctrl+backspace after spaces takes them with the word")
            << u"one two   x"_s << qsizetype(10) << qsizetype(10) << Keys{key(Qt::Key_Backspace, Qt::ControlModifier)}
            << u"one x"_s << qsizetype(4);
    // Ctrl+Delete at 4 removes "two " up to the next word's start.
    QTest::newRow("nominal: ctrl+delete removes the word after and its spaces")
            << u"one two three"_s << qsizetype(4) << qsizetype(4) << Keys{key(Qt::Key_Delete, Qt::ControlModifier)}
            << u"one three"_s << qsizetype(4);
    // With 1 to 2 selected, Ctrl+Delete removes just the "n" and no word.
    QTest::newRow("nominal: ctrl+delete removes a selection only") << u"one two three"_s << qsizetype(1)
                                                                    << qsizetype(2)
                                                                    << Keys{key(Qt::Key_Delete, Qt::ControlModifier)}
                                                                    << u"oe two three"_s << qsizetype(1);
    QTest::newRow("edge: ctrl+backspace at a line start joins the lines") << u"ab\r\ncd"_s << qsizetype(4)
                                                                          << qsizetype(4)
                                                                          << Keys{key(Qt::Key_Backspace, Qt::ControlModifier)}
                                                                          << u"abcd"_s << qsizetype(2);
    QTest::newRow("robustness: delete removes a whole flag") << u"\U0001F1EB\U0001F1F7x"_s << qsizetype(0)
                                                             << qsizetype(0) << Keys{key(Qt::Key_Delete)} << u"x"_s
                                                             << qsizetype(0);
    QTest::newRow("robustness: delete removes a ZWJ sequence whole")
            << u"\U0001F468\u200D\U0001F469x"_s << qsizetype(0) << qsizetype(0) << Keys{key(Qt::Key_Delete)} << u"x"_s
            << qsizetype(0);
    // As the toolkit's own box: Backspace takes one code point of a cluster.
    QTest::newRow("robustness: backspace takes the last mark only") << u"ae\u0301x"_s << qsizetype(3) << qsizetype(3)
                                                                    << Keys{key(Qt::Key_Backspace)} << u"aex"_s
                                                                    << qsizetype(2);
    // From 4, after the flag's second code point, Backspace removes those two units and the caret
    // goes to 2.
    QTest::newRow("robustness: backspace takes half a flag") << u"\U0001F1EB\U0001F1F7x"_s << qsizetype(4)
                                                             << qsizetype(4) << Keys{key(Qt::Key_Backspace)}
                                                             << u"\U0001F1EBx"_s << qsizetype(2);
    QTest::newRow("robustness: backspace keeps a lone CR before LF apart") << u"a\r\rb"_s << qsizetype(3)
                                                                            << qsizetype(3)
                                                                            << Keys{key(Qt::Key_Backspace)}
                                                                            << u"a\rb"_s << qsizetype(2);
}

void TestTextView::editingKeys()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, start);
    QFETCH(Keys, keys);
    QFETCH(QString, result);
    QFETCH(qsizetype, caret);

    Fixture f(text);
    // setSelection takes the anchor first, then the caret.
    f.view.setSelection(anchor, start);
    QSignalSpy edits(&f.view, &TextView::editRequested);
    f.press(keys);
    QCOMPARE(f.source.string(), result);
    // One editRequested per key, typing included, so two letters make two requests; no selection
    // is left afterwards.
    QCOMPARE(edits.size(), keys.size());
    QCOMPARE(f.view.caretPosition(), caret);
    QCOMPARE(f.view.selectionLength(), qsizetype(0));
}

void TestTextView::clickHitsTheCharacter_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("position");

    for (const QString &family : {u"DejaVu Sans Mono"_s, u"DejaVu Sans"_s}) {
        const QByteArray f = family.toUtf8();
        // Position 9 is the start of "words" on the middle line; 2 is the "x" after the two tabs.
        QTest::addRow("nominal: %s, a line in the middle", f.data()) << family << u"one\r\ntwo words\r\nthree"_s
                                                                     << qsizetype(9);
        QTest::addRow("nominal: %s, after a tab", f.data()) << family << u"\t\tx=1"_s << qsizetype(2);
        // The unit "<b>bold</b> " is twelve units, so 150003 = 12 × 12500 + 3 is the first "b" of
        // a "bold" deep in a 2.4-million-unit line, reached only by scrolling sideways.
        QTest::addRow("nominal: %s, far along a long line", f.data())
                << family << repeated(u"<b>bold</b> "_s, 200000) << qsizetype(150003);
        // Position 4 is the "y" after the e and its two marks.
        QTest::addRow("robustness: %s, after a combining mark", f.data()) << family << u"xe\u0301\u0323yz"_s
                                                                          << qsizetype(4);
    }
}

void TestTextView::clickHitsTheCharacter()
{
    QFETCH(QString, family);
    QFETCH(QString, text);
    QFETCH(qsizetype, position);

    Fixture f(text, QFont(family, 11));
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    // Going to position, back to 0, then to position again makes the view scroll there from the
    // start of the text before the click.
    f.view.setCaretPosition(position);
    f.view.setCaretPosition(0);
    f.view.setCaretPosition(position); // scrolled there, sideways too
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.pointAt(position));
    QCOMPARE(f.view.caretPosition(), position);
    // A click right of the line's end puts the caret before its break.
    const qsizetype line = f.source.lineAt(position);
    // The click lands two pixels inside the right edge, on the same row. For the long line the
    // edge falls inside the line, so the caret lands after position and no further than the line's
    // end.
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {},
                      QPoint(f.view.viewport()->width() - 2, f.pointAt(position).y()));
    QVERIFY(f.view.caretPosition() <= f.source.lineEnd(line));
    QVERIFY(f.view.caretPosition() > position);
}

void TestTextView::mouseSelection()
{
    // "alpha beta gamma" fills 0 to 16 and the second line starts at 18; 6 is the start of "beta"
    // and 24 the start of "epsilon".
    Fixture f(u"alpha beta gamma\r\ndelta epsilon"_s, QFont(u"DejaVu Sans"_s, 11));
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QWidget *vp = f.view.viewport();

    QTest::mouseClick(vp, Qt::LeftButton, {}, f.pointAt(6));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, f.pointAt(24));
    QCOMPARE(f.view.anchorPosition(), qsizetype(6));
    QCOMPARE(f.view.caretPosition(), qsizetype(24));

    // The press at 2 fixes the anchor; the moves and release at 20 place the caret.
    QTest::mousePress(vp, Qt::LeftButton, {}, f.pointAt(2));
    QTest::mouseMove(vp, f.pointAt(8));
    QTest::mouseMove(vp, f.pointAt(20));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, f.pointAt(20));
    QCOMPARE(f.view.anchorPosition(), qsizetype(2));
    QCOMPARE(f.view.caretPosition(), qsizetype(20));

    // A double click at 8, inside "beta", selects 6 to 10 with the caret at the word's end.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, f.pointAt(8));
    QCOMPARE(f.view.selectionStart(), qsizetype(6));
    QCOMPARE(f.view.selectionLength(), qsizetype(4));
    QCOMPARE(f.view.caretPosition(), qsizetype(10));
}

// A real double click: a click, then the second press comes as a double
// click; a triple click is one more click soon after, in the same place.
void multiClick(QWidget *vp, const QPoint &at, int clicks)
{
    QTest::mouseClick(vp, Qt::LeftButton, {}, at);
    if (clicks >= 2)
        QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
    if (clicks >= 3)
        QTest::mouseClick(vp, Qt::LeftButton, {}, at);
}

// Double and triple clicks select words and lines, and a drag after them
// extends by whole words and lines, keeping the first one selected.
void TestTextView::multiClickSelection_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<qsizetype>("dragTo");
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("caret");

    // "alpha beta gamma\r\ndelta epsilon\r\nzeta"
    QTest::newRow("nominal: double click") << 2 << qsizetype(8) << qsizetype(-1) << qsizetype(6) << qsizetype(10);
    QTest::newRow("nominal: triple click selects the line and its break") << 3 << qsizetype(8) << qsizetype(-1)
                                                                           << qsizetype(0) << qsizetype(18);
    QTest::newRow("nominal: triple click on the last line") << 3 << qsizetype(34) << qsizetype(-1) << qsizetype(33)
                                                            << qsizetype(37);
    // A drag after a double click extends by whole words: to 14, inside "gamma", gives its end 16,
    // and to 27, inside "epsilon", gives 31.
    QTest::newRow("nominal: double click, drag right to the end of a word") << 2 << qsizetype(8) << qsizetype(14)
                                                                             << qsizetype(6) << qsizetype(16);
    // Dragging left moves the anchor to the far end of the first word, 10, so "beta" stays
    // selected, and moves the caret to the start of "alpha".
    QTest::newRow("nominal: double click, drag left to the start of a word") << 2 << qsizetype(8) << qsizetype(1)
                                                                              << qsizetype(10) << qsizetype(0);
    QTest::newRow("nominal: double click, drag to the next line") << 2 << qsizetype(8) << qsizetype(27)
                                                                   << qsizetype(6) << qsizetype(31);
    QTest::newRow("edge: double click, drag within the word keeps it") << 2 << qsizetype(7) << qsizetype(9)
                                                                        << qsizetype(6) << qsizetype(10);
    QTest::newRow("nominal: triple click, drag down by lines") << 3 << qsizetype(2) << qsizetype(22) << qsizetype(0)
                                                               << qsizetype(33);
    QTest::newRow("nominal: triple click, drag up by lines") << 3 << qsizetype(34) << qsizetype(22) << qsizetype(37)
                                                             << qsizetype(18);
}

void TestTextView::multiClickSelection()
{
    QFETCH(int, clicks);
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, dragTo);
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, caret);
    Fixture f(u"alpha beta gamma\r\ndelta epsilon\r\nzeta"_s, QFont(u"DejaVu Sans"_s, 11));
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QWidget *vp = f.view.viewport();
    // A negative dragTo means clicks alone, with no drag.
    if (dragTo < 0) {
        multiClick(vp, f.pointAt(at), clicks);
    } else {
        // The last press held and dragged.
        QTest::mouseClick(vp, Qt::LeftButton, {}, f.pointAt(at));
        // For three clicks the double click is released and the button pressed a third time; that
        // third press is the one held while dragging.
        if (clicks == 2) {
            QTest::mouseDClick(vp, Qt::LeftButton, {}, f.pointAt(at));
        } else {
            QTest::mouseDClick(vp, Qt::LeftButton, {}, f.pointAt(at));
            QTest::mouseRelease(vp, Qt::LeftButton, {}, f.pointAt(at));
            QTest::mousePress(vp, Qt::LeftButton, {}, f.pointAt(at));
        }
        QTest::mouseMove(vp, f.pointAt(dragTo));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, f.pointAt(dragTo));
    }
    QCOMPARE(f.view.anchorPosition(), anchor);
    QCOMPARE(f.view.caretPosition(), caret);
}

// A selection made with the mouse or the keys is offered as the primary
// selection; a middle click pastes it at the click, the clipboard as it was.
void TestTextView::primarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("The platform has no primary selection");
    Fixture f(u"alpha beta gamma\r\ndelta"_s, QFont(u"DejaVu Sans"_s, 11));
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    QWidget *vp = f.view.viewport();
    // Both the clipboard and the primary selection start with other text, so the checks see what
    // the view wrote and what it left alone.
    clipboard->setText(u"on the clipboard"_s);
    clipboard->setText(u"someone else's"_s, QClipboard::Selection);

    QTest::mousePress(vp, Qt::LeftButton, {}, f.pointAt(6));
    QTest::mouseMove(vp, f.pointAt(10));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, f.pointAt(10));
    QCOMPARE(clipboard->text(QClipboard::Selection), u"beta"_s);

    // A middle click at 20, between "de" and "lta", inserts "beta" there; the caret ends after it
    // at 24 and no selection is left.
    QTest::mouseClick(vp, Qt::MiddleButton, {}, f.pointAt(20));
    QCOMPARE(f.source.string(), u"alpha beta gamma\r\ndebetalta"_s);
    QCOMPARE(f.view.caretPosition(), qsizetype(24));
    QCOMPARE(f.view.selectionLength(), qsizetype(0));
    QCOMPARE(clipboard->text(), u"on the clipboard"_s);
    // Placing the caret leaves the primary selection as it was.
    QCOMPARE(clipboard->text(QClipboard::Selection), u"beta"_s);

    // By the keys, and by a double click.
    f.view.setCaretPosition(0);
    f.press({key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier)});
    QCOMPARE(clipboard->text(QClipboard::Selection), u"al"_s);
    multiClick(vp, f.pointAt(13), 2);
    QCOMPARE(clipboard->text(QClipboard::Selection), u"gamma"_s);
    f.press({key(Qt::Key_A, Qt::ControlModifier)});
    QCOMPARE(clipboard->text(QClipboard::Selection), f.source.string());
    // A click in the selection that does not drag only places the caret.
    QTest::mouseClick(vp, Qt::LeftButton, {}, f.pointAt(3));
    QCOMPARE(clipboard->text(QClipboard::Selection), f.source.string());
    QCOMPARE(clipboard->text(), u"on the clipboard"_s);
}

void TestTextView::ownerEditsKeepTheSelection_data()
{
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("caret");

    // The text is "ab\r\ncdef\r\ngh" with "ef" selected (anchor 6, caret 8).
    QTest::newRow("nominal: edit before shifts it") << qsizetype(0) << qsizetype(1) << u"XYZ"_s << qsizetype(8)
                                                    << qsizetype(10);
    // The row before replaces one unit with three, so 6 to 8 shifts by two. This row replaces the
    // LF at 9, after the selection's end at 8, so nothing moves.
    QTest::newRow("nominal: edit after leaves it") << qsizetype(9) << qsizetype(1) << u"\n"_s << qsizetype(6)
                                                   << qsizetype(8);
    // Four units inserted at 2 shift both ends by four.
    QTest::newRow("nominal: lines inserted before") << qsizetype(2) << qsizetype(0) << u"\r\n\r\n"_s << qsizetype(10)
                                                    << qsizetype(12);
    // Replacing 5 to 9, which covers the selection, leaves anchor and caret at the edit's start.
    QTest::newRow("robustness: selection replaced collapses to the start") << qsizetype(5) << qsizetype(4) << u"Q"_s
                                                                            << qsizetype(5) << qsizetype(5);
    QTest::newRow("robustness: a CR written at the caret before CR LF leaves it at the new empty line")
            << qsizetype(8) << qsizetype(0) << u"\r"_s << qsizetype(6) << qsizetype(9);
}

void TestTextView::ownerEditsKeepTheSelection()
{
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, count);
    QFETCH(QString, inserted);
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, caret);

    StringTextSource source(u"ab\r\ncdef\r\ngh"_s);
    TextView view;
    // setSource, not editDirectly: the owner applies the edit to the source itself, then reports
    // it with textReplaced(start, removed count, inserted length).
    view.setSource(&source);
    view.resize(300, 200);
    view.show();
    view.setSelection(6, 8);
    view.layouts().xOf(1, 4);
    source.replace(start, count, inserted);
    view.textReplaced(start, count, inserted.size());
    QCOMPARE(view.anchorPosition(), anchor);
    QCOMPARE(view.caretPosition(), caret);
    // The layouts follow the text: the second line's end is where a fresh
    // layout puts it.
    const qsizetype line = source.lineAt(anchor);
    qf::LineLayouts fresh(&source);
    fresh.setFont(view.font());
    QCOMPARE(view.layouts().xOf(line, source.lineLength(line)), fresh.xOf(line, source.lineLength(line)));
}

namespace {

// An event filter that counts Paint events on the object it watches; returning false lets each
// event through.
struct PaintCount : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

// Typing at the end of the widest line grows the scroll range only now and
// then: repainting both scroll bars on every key cost more than the key.
void TestTextView::typingAtTheWidestLineKeepsTheScrollBars()
{
    {
        // A view whose lines fit: typing at the end must not give the horizontal bar any range.
        Fixture fits(u"short\r\nlines"_s);
        QVERIFY(QTest::qWaitForWindowExposed(&fits.view));
        fits.press({key(Qt::Key_End, Qt::ControlModifier)});
        QTest::keyClicks(&fits.view, u"abc"_s);
        QCOMPARE(fits.view.horizontalScrollBar()->maximum(), 0);
    }

    QString text;
    for (int i = 0; i < 100; ++i)
        text += u"line %1\r\n"_s.arg(i);
    // 100 short lines, then one of 80 × "wide ", 400 units, then "last". The caret at size - 6 is
    // the end of the wide line, before its CR LF and "last".
    text += repeated(u"wide "_s, 80) + u"\r\nlast"_s;
    Fixture f(text);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.setCaretPosition(text.size() - 6);
    QCoreApplication::processEvents();
    // The filters go in only after the caret is placed and events are processed, so paints from
    // the setup are not counted.
    PaintCount horizontal, vertical;
    f.view.horizontalScrollBar()->installEventFilter(&horizontal);
    f.view.verticalScrollBar()->installEventFilter(&vertical);
    const int keys = 40;
    for (int i = 0; i < keys; ++i) {
        QTest::keyClick(&f.view, Qt::Key_W);
        // Processing events after each key lets repaints and scroll updates happen before the
        // caret is checked inside the viewport.
        QCoreApplication::processEvents();
        const QPoint caret = f.view.pointOf(f.view.caretPosition());
        QVERIFY2(f.view.viewport()->rect().contains(caret), qPrintable(u"key %1: caret at %2"_s.arg(i).arg(caret.x())));
    }
    QCOMPARE(f.source.string().count(u'w'), text.count(u'w') + keys);
    // 40 keys allow at most 10 paints per bar, one for every four keys.
    QVERIFY2(horizontal.paints <= keys / 4, qPrintable(QString::number(horizontal.paints)));
    QVERIFY2(vertical.paints <= keys / 4, qPrintable(QString::number(vertical.paints)));
}

void TestTextView::caretStaysInView()
{
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += u"line %1\r\n"_s.arg(i);
    // 1000 short lines, then a 100000-unit line with no break after it, so Ctrl+End lands far
    // right at text.size().
    text += repeated(u"long "_s, 20000);
    Fixture f(text);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.press({key(Qt::Key_End, Qt::ControlModifier)});
    QCOMPARE(f.view.caretPosition(), text.size());
    QVERIFY(f.view.firstVisibleLine() > 900);
    QVERIFY(f.view.horizontalScrollBar()->value() > 0);
    QPoint caret = f.view.pointOf(f.view.caretPosition());
    QVERIFY2(f.view.viewport()->rect().contains(caret), qPrintable(u"%1,%2"_s.arg(caret.x()).arg(caret.y())));
    f.press({key(Qt::Key_Home)});
    QCOMPARE(f.view.horizontalScrollBar()->value(), 0);
    f.press({key(Qt::Key_Home, Qt::ControlModifier)});
    QCOMPARE(f.view.firstVisibleLine(), qsizetype(0));
    f.press({key(Qt::Key_Up)});
    // Scrolling by the bar does not move the caret.
    f.view.verticalScrollBar()->setValue(f.view.verticalScrollBar()->maximum());
    QCOMPARE(f.view.caretPosition(), qsizetype(0));
}


void TestTextView::longLineLaysOutOnlyWhatIsShown()
{
    for (const QString &family : {u"DejaVu Sans Mono"_s, u"DejaVu Sans"_s}) {
        // 16 units repeated 5 << 20 times make about 84 million units on one line.
        Fixture f(repeated(u"var a=\"x\";\tf(a);"_s, 5 << 20), QFont(family, 11));
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        // Eight default pieces is the allowance for what one screen shows.
        const qint64 bound = 8 * qf::LineLayouts::DefaultPieceLength;
        // grab() paints the view at once, so the layout painting needs is done before the count is
        // read.
        f.view.grab();
        QVERIFY(f.view.layouts().laidOutCharacters() < bound);
        f.view.setCaretPosition(3 << 20);
        f.view.grab();
        // Showing the start, then 3 << 20, then the end after typing lays out three places in all,
        // so the total must stay under three allowances. The source grows by two units and the
        // caret ends at its end.
        f.press({key(Qt::Key_X), key(Qt::Key_End), key(Qt::Key_Y)});
        f.view.grab();
        QVERIFY2(f.view.layouts().laidOutCharacters() < 3 * bound,
                 qPrintable(QString::number(f.view.layouts().laidOutCharacters())));
        QCOMPARE(f.source.length(), qsizetype(5 << 20) + 2);
        QCOMPARE(f.view.caretPosition(), f.source.length());
    }
}

namespace {

// Counts Paint events on the viewport and returns false so each paint still happens.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace

// The caret of a focused view blinks on a 5 MB line without shaping it again.
void TestTextView::blinkingLaysNothingOut()
{
    // An 18-unit link repeated 5 << 20 times, about 94 million units on one line; the grab lays
    // out what shows at 3 << 20 before the count is taken.
    Fixture f(repeated(u"<a href=\"x\">y</a> "_s, 5 << 20), QFont(u"DejaVu Sans"_s, 11));
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    QTRY_VERIFY(f.view.hasFocus());
    f.view.setCaretPosition(3 << 20);
    f.view.grab();
    PaintCounter counter;
    f.view.viewport()->installEventFilter(&counter);
    const qint64 laidOut = f.view.layouts().laidOutCharacters();
    // Three viewport paints within five seconds come from the caret's blinking, and none of them
    // may add a laid-out character.
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 3, 5000);
    QCOMPARE(f.view.layouts().laidOutCharacters(), laidOut);
}


namespace {

QVariant query(QWidget *w, Qt::InputMethodQuery q)
{
    // Sent synchronously, so the view has filled in the answer before value() reads it.
    QInputMethodQueryEvent event(q);
    QApplication::sendEvent(w, &event);
    return event.value(q);
}

QInputMethodEvent preedit(const QString &text, int cursor)
{
    // A Cursor attribute at cursor, with length 1 so it is shown, places the preedit's own caret
    // at that offset in the preedit string.
    return QInputMethodEvent(text, {{QInputMethodEvent::Cursor, cursor, 1, QVariant()}});
}

} // namespace

// Composing shows the preedit at the caret and changes no text; the IME's
// caret rectangle follows the preedit's own cursor.
void TestTextView::inputMethodPreedit()
{
    Fixture f(u"<p>one two</p>"_s);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    // The caret is at 7, the start of "two".
    f.view.setCaretPosition(7);
    QSignalSpy edits(&f.view, &TextView::editRequested);
    const QRect before = query(&f.view, Qt::ImCursorRectangle).toRect();
    // The cursor rectangle is in the view's coordinates, the caret's viewport point mapped to its
    // parent, and one line high.
    QCOMPARE(before.left(), f.view.viewport()->mapToParent(f.view.pointOf(7)).x());
    QCOMPARE(before.height(), f.view.lineHeight());

    QInputMethodEvent compose = preedit(u"nih"_s, 3);
    QApplication::sendEvent(&f.view, &compose);
    QCOMPARE(f.view.preeditString(), u"nih"_s);
    QCOMPARE(edits.size(), 0);
    QCOMPARE(f.source.string(), u"<p>one two</p>"_s);
    // The preedit's cursor is at 3, the end of "nih", so the rectangle moves right by the width of
    // "nih" in the view's font, within a pixel.
    const QRect composing = query(&f.view, Qt::ImCursorRectangle).toRect();
    const int width = QFontMetrics(f.view.font()).horizontalAdvance(u"nih"_s);
    QVERIFY2(qAbs(composing.left() - before.left() - width) <= 1,
             qPrintable(u"%1 %2 %3"_s.arg(composing.left()).arg(before.left()).arg(width)));

    // An empty preedit with a commit string ends composing and writes the text as one edit at the
    // caret, which moves past it to 8.
    QInputMethodEvent done(QString(), {});
    done.setCommitString(u"\u4F60"_s);
    QApplication::sendEvent(&f.view, &done);
    QCOMPARE(f.view.preeditString(), QString());
    QCOMPARE(f.source.string(), u"<p>one \u4F60two</p>"_s);
    QCOMPARE(f.view.caretPosition(), qsizetype(8));
    QCOMPARE(edits.size(), 1);
}

// A preedit composed at a caret on the view's right edge scrolls into view,
// and shows in the text colour right after a selection, in a comment.
void TestTextView::preeditAtTheRightEdge()
{
    // The text opens an HTML comment that never closes, so with the code view on everything after
    // "<!-- " is highlighted as comment.
    Fixture f(u"<!-- "_s + QString(3000, u'x'));
    f.view.setDocumentKind(qf::codeview::DocumentKind::Html);
    f.view.setCodeView(true);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    // The caret just inside the right edge, a selection before it.
    qsizetype caret = 0;
    // Walks the caret right until the next position would be within 8 pixels of the viewport's
    // right edge.
    while (f.view.pointOf(caret + 1).x() < f.view.viewport()->width() - 8)
        ++caret;
    f.view.setSelection(caret - 10, caret);
    // Nothing has scrolled yet, so it must be the preedit that brings the sideways scroll.
    QCOMPARE(f.view.horizontalScrollBar()->value(), 0);

    QInputMethodEvent compose = preedit(u"WWWWWW"_s, 6);
    QApplication::sendEvent(&f.view, &compose);
    const QPoint at = f.view.pointOf(caret);
    const int width = QFontMetrics(f.view.displayFont()).horizontalAdvance(u"WWWWWW"_s);
    // pointOf(caret), read after the event, reflects any scroll; the preedit's width in the
    // display font must then end inside the viewport.
    QVERIFY2(at.x() + width < f.view.viewport()->width(),
             qPrintable(u"preedit ends at %1 of %2"_s.arg(at.x() + width).arg(f.view.viewport()->width())));

    const QImage shown = f.view.viewport()->grab().toImage();
    const QColor text = f.view.palette().color(QPalette::Text);
    int inked = 0;
    // Counts pixels exactly in the palette's text colour over the preedit's box, past its first
    // column; more than 20 shows the preedit is drawn in that colour.
    for (int x = at.x() + 1; x < at.x() + width; ++x) {
        for (int y = at.y(); y < at.y() + f.view.lineHeight(); ++y)
            inked += QColor(shown.pixel(x, y)) == text ? 1 : 0;
    }
    QVERIFY2(inked > 20, qPrintable(u"%1 pixels in the text colour"_s.arg(inked)));
}

void TestTextView::inputMethodCommit_data()
{
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qsizetype>("caret");

    // The text is "<p>one xy two</p>" with the caret at 9 (after "xy").
    QTest::newRow("nominal: at the caret") << qsizetype(9) << 0 << 0 << u"Z"_s << u"<p>one xyZ two</p>"_s << qsizetype(10);
    // In the text "xy" runs from 7 to 9 and " two" follows; with the anchor at 7 the selection is
    // "xy", and the commit replaces it.
    QTest::newRow("nominal: replaces the selection") << qsizetype(7) << 0 << 0 << u"Z"_s << u"<p>one Z two</p>"_s
                                                     << qsizetype(8);
    // from and length count from the caret: -2 and 2 cover "xy". In the next row -5 and 2 cover
    // "ne" at 4 to 6, so the caret moves back by two to 7.
    QTest::newRow("nominal: over the characters before the caret") << qsizetype(9) << -2 << 2 << u"Z"_s
                                                                   << u"<p>one Z two</p>"_s << qsizetype(8);
    QTest::newRow("robustness: removing before the caret") << qsizetype(9) << -5 << 2 << QString()
                                                           << u"<p>o xy two</p>"_s << qsizetype(7);
    // 2 and 2 cover "wo" at 11 to 13, after the caret, which stays at 9.
    QTest::newRow("robustness: after the caret leaves it") << qsizetype(9) << 2 << 2 << u"Z"_s
                                                           << u"<p>one xy tZ</p>"_s << qsizetype(9);
    // The committed LF is written as CR LF, four units in all, so the caret goes to 9 + 4 = 13.
    QTest::newRow("robustness: a break committed is the document's") << qsizetype(9) << 0 << 0 << u"a\nb"_s
                                                                     << u"<p>one xya\r\nb two</p>"_s << qsizetype(13);
}

// An input method may replace text away from the caret without moving it.
void TestTextView::inputMethodCommit()
{
    QFETCH(qsizetype, anchor);
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, commit);
    QFETCH(QString, expected);
    QFETCH(qsizetype, caret);

    Fixture f(u"<p>one xy two</p>"_s);
    f.view.setSelection(anchor, 9);
    QSignalSpy edits(&f.view, &TextView::editRequested);
    QInputMethodEvent event;
    // A commit with no preedit; setCommitString carries the replacement range relative to the
    // caret.
    event.setCommitString(commit, from, length);
    QApplication::sendEvent(&f.view, &event);
    QCOMPARE(f.source.string(), expected);
    QCOMPARE(edits.size(), 1);
    QCOMPARE(f.view.caretPosition(), caret);
    QCOMPARE(f.view.selectionLength(), qsizetype(0));
}

void TestTextView::inputMethodQueries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<QString>("surrounding");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("anchorAt");

    QTest::newRow("nominal: the caret's line") << u"first\r\nsecond line\r\nthird"_s << qsizetype(10) << qsizetype(10)
                                               << u"second line"_s << 3 << 3;
    QTest::newRow("nominal: a selection in the line") << u"first\r\nsecond line\r\nthird"_s << qsizetype(14)
                                                      << qsizetype(9) << u"second line"_s << 2 << 7;
    QTest::newRow("edge: an anchor on another line is clamped to it") << u"first\r\nsecond line\r\nthird"_s
                                                                       << qsizetype(1) << qsizetype(9)
                                                                       << u"second line"_s << 2 << 0;
    // After a trailing LF the caret is on an empty line, so there is no surrounding text and both
    // offsets are 0.
    QTest::newRow("edge: an empty last line after LF") << u"first\n"_s << qsizetype(6) << qsizetype(6) << QString() << 0
                                                       << 0;
    const QString longLine = repeated(u"abcdefghij"_s, 100000);
    // Of a 1,000,000-unit line, 2048 units come back, 1024 before the caret at 50000 and 1024 from
    // it, so the cursor reads 1024.
    QTest::newRow("robustness: of a long line only around the caret")
            << longLine << qsizetype(50000) << qsizetype(50000) << longLine.mid(50000 - 1024, 2048) << 1024 << 1024;
}

void TestTextView::inputMethodQueries()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, caret);
    QFETCH(QString, surrounding);
    QFETCH(int, cursor);
    QFETCH(int, anchorAt);

    Fixture f(text);
    f.view.setSelection(anchor, caret);
    QVERIFY(query(&f.view, Qt::ImEnabled).toBool());
    QCOMPARE(query(&f.view, Qt::ImSurroundingText).toString(), surrounding);
    QCOMPARE(query(&f.view, Qt::ImCursorPosition).toInt(), cursor);
    QCOMPARE(query(&f.view, Qt::ImAnchorPosition).toInt(), anchorAt);
    // The current selection is the source text between anchor and caret, CR LF included, even when
    // the anchor lies on another line.
    QCOMPARE(query(&f.view, Qt::ImCurrentSelection).toString(),
             text.mid(std::min(anchor, caret), std::abs(caret - anchor)));
    QCOMPARE(query(&f.view, Qt::ImFont).value<QFont>().family(), f.view.font().family());
    QVERIFY(query(&f.view, Qt::ImHints).toInt() & Qt::ImhMultiLine);
}

namespace {

QAccessibleInterface *accessible(TextView &view)
{
    return QAccessible::queryAccessibleInterface(&view);
}

} // namespace

// A screen reader reads the text as shown, a break as one "\n", and
// moves the caret and the selection in those offsets.
void TestTextView::accessibleTextReadsAsShown()
{
    // In the source "<p>" is followed by CR LF at 3, "line two" runs from 5 to 13, CR LF sits at
    // 13, "</p>" runs from 15 to 19, and a lone LF at 19 and a lone CR at 20 come before "end".
    // Shown, each break is one "\n": 24 units read as 22 characters.
    Fixture f(u"<p>\r\nline two\r\n</p>\n\rend"_s);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    QAccessibleInterface *iface = accessible(f.view);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(iface->state().multiLine);
    QVERIFY(iface->state().editable);
    QVERIFY(iface->state().focusable);
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 22);
    QCOMPARE(text->text(0, text->characterCount()), u"<p>\nline two\n</p>\n\nend"_s);
    QCOMPARE(iface->text(QAccessible::Value), u"<p>\nline two\n</p>\n\nend"_s);
    QCOMPARE(text->text(3, 8), u"\nline"_s);

    // Source 5, after the first CR LF, is shown 4; shown 13, the "<" of "</p>", is source 15,
    // after two CR LF pairs.
    f.view.setCaretPosition(5);
    QCOMPARE(text->cursorPosition(), 4);
    text->setCursorPosition(13);
    QCOMPARE(f.view.caretPosition(), qsizetype(15));
    QCOMPARE(text->selectionCount(), 0);
    // Selection 0 spans shown 4 to 8, "line", which is 5 to 9 in the source.
    text->setSelection(0, 4, 8);
    QCOMPARE(f.view.anchorPosition(), qsizetype(5));
    QCOMPARE(f.view.caretPosition(), qsizetype(9));
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 4);
    QCOMPARE(end, 8);
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);

    // The character's box on screen, and back.
    const QRect box = text->characterRect(6);
    // Shown 6 is the "n" of "line", source 7; its box's left edge must match the caret point in
    // global coordinates within a pixel, and its centre maps back to 6. A point above and left of
    // the view gives -1.
    const QPoint at = f.view.viewport()->mapToGlobal(f.view.pointOf(7));
    QVERIFY2(qAbs(box.left() - at.x()) <= 1, qPrintable(u"%1 %2"_s.arg(box.left()).arg(at.x())));
    QCOMPARE(box.top(), at.y());
    QVERIFY(box.width() > 2);
    QCOMPARE(text->offsetAtPoint(box.center()), 6);
    QCOMPARE(text->offsetAtPoint(f.view.mapToGlobal(QPoint(-20, -20))), -1);
}

// A screen reader asking where a letter is gets the box of its glyph: in a
// right-to-left run the first letter is the rightmost, each box holds its
// letter's ink, and the boxes of the run touch without overlapping.
void TestTextView::accessibleCharacterExtents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("runStart");
    QTest::addColumn<int>("runEnd");
    QTest::newRow("nominal: hebrew inside a left-to-right line") << u"ab \u05E9\u05DC\u05D5\u05DD cd"_s << 3 << 7;
    QTest::newRow("nominal: a line that starts right to left") << u"\u05E9\u05DC\u05D5\u05DD ab"_s << 0 << 4;
    QTest::newRow("nominal: after a tab and a break") << u"x\r\n\t\u05D0\u05D1\u05D2 y"_s << 3 << 6; // shown offsets
}

void TestTextView::accessibleCharacterExtents()
{
    QFETCH(QString, text);
    QFETCH(int, runStart);
    QFETCH(int, runEnd);
    for (const QString &family : {u"DejaVu Sans Mono"_s, u"DejaVu Sans"_s}) {
        Fixture f(text, QFont(family, 11));
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        auto *iface = QAccessible::queryAccessibleInterface(&f.view)->textInterface();
        QList<QRect> boxes;
        // Boxes are asked for by shown offset, from the first letter of the run to the last in
        // logical order.
        for (int i = runStart; i < runEnd; ++i)
            boxes.append(iface->characterRect(i));
        // In a right-to-left run box i + 1 sits to the left of box i, so its right edge plus one
        // must meet box i's left edge within a pixel.
        for (int i = 0; i + 1 < boxes.size(); ++i) {
            QVERIFY2(boxes[i].width() > 2, qPrintable(u"letter %1"_s.arg(runStart + i)));
            // Right to left: the next letter ends where this one begins.
            QVERIFY2(std::abs(boxes[i + 1].right() + 1 - boxes[i].left()) <= 1,
                     qPrintable(u"letter %1 at %2..%3, the next at %4..%5"_s.arg(runStart + i)
                                        .arg(boxes[i].left()).arg(boxes[i].right())
                                        .arg(boxes[i + 1].left()).arg(boxes[i + 1].right())));
        }
        // Each box holds ink: the glyph is where the box says.
        const QImage shot = f.view.viewport()->grab().toImage();
        for (int i = 0; i < boxes.size(); ++i) {
            // Each global box is mapped into the viewport to read the grab; a pixel darker than
            // mid grey, away from the box's left and right columns, counts as ink.
            const QRect local(f.view.viewport()->mapFromGlobal(boxes[i].topLeft()), boxes[i].size());
            bool ink = false;
            for (int y = local.top(); y <= local.bottom() && !ink; ++y) {
                for (int x = local.left() + 1; x < local.right() && !ink; ++x)
                    ink = qGray(shot.pixel(x, y)) < 128;
            }
            QVERIFY2(ink, qPrintable(u"no ink in the box of letter %1"_s.arg(runStart + i)));
        }
    }
}

void TestTextView::accessibleBoundaries_data()
{
    QTest::addColumn<int>("side"); // -1 before, 0 at, 1 after
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");

    // Shown as "one two\nthree four\nfive".
    const int c = QAccessible::CharBoundary;
    const int w = QAccessible::WordBoundary;
    const int l = QAccessible::LineBoundary;
    // Shown offsets: "three" runs from 8 to 13, "four" from 14 to 18, the second "\n" is at 18 and
    // "five" runs from 19 to 23. Before offset 8 comes the "\n" at 7.
    QTest::newRow("nominal: character at") << 0 << c << 4 << u"t"_s << 4;
    QTest::newRow("nominal: character before the break") << -1 << c << 8 << u"\n"_s << 7;
    QTest::newRow("nominal: word at") << 0 << w << 9 << u"three"_s << 8;
    // The word after offset 9 is the space at 13, so the space between words counts as an item of
    // its own.
    QTest::newRow("nominal: word after") << 1 << w << 9 << u" "_s << 13;
    // Line items carry their "\n"; the last line has none.
    QTest::newRow("nominal: line at") << 0 << l << 10 << u"three four\n"_s << 8;
    QTest::newRow("nominal: line before") << -1 << l << 10 << u"one two\n"_s << 0;
    QTest::newRow("nominal: line after") << 1 << l << 10 << u"five"_s << 19;
    QTest::newRow("edge: line at the end") << 0 << l << 23 << u"five"_s << 19;
    // After the last line there is nothing: a null string and -1 for the start, in which case the
    // end is not checked.
    QTest::newRow("edge: nothing after the last line") << 1 << l << 21 << QString() << -1;
}

void TestTextView::accessibleBoundaries()
{
    QFETCH(int, side);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QFETCH(int, start);

    Fixture f(u"one two\r\nthree four\r\nfive"_s);
    QAccessibleTextInterface *text = accessible(f.view)->textInterface();
    const auto type = QAccessible::TextBoundaryType(boundary);
    // Both start at -2, so an out-parameter the call leaves unset shows.
    int from = -2;
    int to = -2;
    const QString got = side < 0 ? text->textBeforeOffset(offset, type, &from, &to)
            : side == 0          ? text->textAtOffset(offset, type, &from, &to)
                                 : text->textAfterOffset(offset, type, &from, &to);
    QCOMPARE(got, expected);
    QCOMPARE(from, start);
    if (start >= 0)
        QCOMPARE(to, start + expected.size());
}

void TestTextView::accessibleEdits_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<QString>("operation"); // insert, delete or replace
    QTest::addColumn<int>("start");         // in the text as a screen reader reads it
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::addColumn<qsizetype>("caret");

    // The caret starts at the end.
    QTest::newRow("nominal: insert into an empty page") << QString() << u"\r\n"_s << "insert" << 0 << 0 << "<p>"
                                                        << "<p>" << qsizetype(3);
    // "a\r\nb" is shown as "a\nb", so shown 2 is source 3, before "b"; the caret, at the end at 4,
    // moves to 5 as "X" goes in before it.
    QTest::newRow("edge: insert after a CR LF break") << "a\r\nb" << u"\r\n"_s << "insert" << 2 << 2 << "X"
                                                      << "a\r\nXb" << qsizetype(5);
    // Shown 1 to 2 is the "\n", and deleting it removes both units; the caret at 4 moves back two
    // to 2.
    QTest::newRow("edge: delete a CR LF break whole") << "a\r\nb" << u"\r\n"_s << "delete" << 1 << 2 << QString()
                                                      << "ab" << qsizetype(2);
    // Shown 3 to 6 is "old"; the replacement has the same length, so the caret at 12 stays.
    QTest::newRow("nominal: replace a word") << "<b>old</b>\r\n" << u"\r\n"_s << "replace" << 3 << 6 << "new"
                                             << "<b>new</b>\r\n" << qsizetype(12);
    // With lineBreak "\n", the inserted CR LF and the lone CR both become LF, so 11 units go in at
    // 7 and the caret at 7 moves to 18.
    QTest::newRow("edge: breaks written are the document's") << "one\ntwo" << u"\n"_s << "insert" << 7 << 7
                                                             << "\r\nthree\rfour" << "one\ntwo\nthree\nfour"
                                                             << qsizetype(18);
}

// Screen reader edits go to the owner as one request each, in exact
// positions, and leave the caret on its characters.
void TestTextView::accessibleEdits()
{
    QFETCH(QString, before);
    QFETCH(QString, lineBreak);
    QFETCH(QString, operation);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, text);
    QFETCH(QString, after);
    QFETCH(qsizetype, caret);

    Fixture f(before);
    // Breaks in inserted text are written as this line break.
    f.view.setLineBreak(lineBreak);
    f.view.setCaretPosition(before.size());
    QSignalSpy edits(&f.view, &TextView::editRequested);
    QAccessibleEditableTextInterface *edit = accessible(f.view)->editableTextInterface();
    QVERIFY(edit);
    if (operation == QLatin1String("insert"))
        edit->insertText(start, text);
    else if (operation == QLatin1String("delete"))
        edit->deleteText(start, end);
    else
        edit->replaceText(start, end, text);
    QCOMPARE(f.source.string(), after);
    QCOMPARE(edits.size(), 1);
    QCOMPARE(f.view.caretPosition(), caret);
}

namespace {

// One accessibility event as the checks compare it: its type, its position in shown offsets, the
// text for edits, and the end of a selection.
struct Recorded
{
    QAccessible::Event type;
    int position;
    QString text;
    // Set by selection events alone; every other event keeps -1.
    int selectionEnd = -1;
};

// Records what the view tells assistive technology, which Qt would drop
// with no screen reader listening.
class RecordingView : public TextView
{
public:
    QList<Recorded> events;
    bool listening = false;

protected:
    // Returning listening lets the test switch events on and off.
    bool accessibilityActive() const override { return listening; }
    void sendAccessibilityEvent(QAccessibleEvent *event) override
    {
        // A failing QCOMPARE returns from this override before the event is recorded or passed on.
        QCOMPARE(event->object(), this);
        switch (event->type()) {
        case QAccessible::TextInserted: {
            auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
            events.append({e->type(), e->changePosition(), e->textInserted()});
            break;
        }
        case QAccessible::TextRemoved: {
            auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
            events.append({e->type(), e->changePosition(), e->textRemoved()});
            break;
        }
        case QAccessible::TextUpdated: {
            auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
            // An update is kept as the removed text, a bar, then the inserted text, so one string
            // compares both.
            events.append({e->type(), e->changePosition(), e->textRemoved() + u'|' + e->textInserted()});
            break;
        }
        case QAccessible::TextCaretMoved:
            events.append({event->type(), static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition(), {}});
            break;
        case QAccessible::TextSelectionChanged: {
            auto *e = static_cast<QAccessibleTextSelectionEvent *>(event);
            events.append({e->type(), e->selectionStart(), {}, e->selectionEnd()});
            break;
        }
        default:
            break;
        }
        // Each event, recorded or not, goes on to TextView.
        TextView::sendAccessibilityEvent(event);
    }
};

} // namespace

// What a screen reader hears about: text written and removed, in offsets
// as shown, the caret's moves and the selection.
void TestTextView::accessibleEvents()
{
    StringTextSource source(u"ab\r\ncd"_s);
    RecordingView view;
    // The same setup as Fixture, but on a RecordingView so its accessibility events are captured.
    view.editDirectly(&source);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QList<Recorded> &events = view.events;
    // Gives the RecordingView the same f.view and f.press spelling as Fixture.
    struct
    {
        RecordingView &view;
        void press(const Keys &keys)
        {
            for (int k : keys) {
                const QKeyCombination c = QKeyCombination::fromCombined(k);
                QTest::keyClick(&view, c.key(), c.keyboardModifiers());
            }
        }
    } f{view};
    auto &fsource = source;
    // Nothing is built while no one listens.
    view.setCaretPosition(1);
    QCOMPARE(events.size(), 0);
    view.listening = true;

    // In "ab\r\ncd" source 4, the start of "cd", is shown 3.
    f.view.setCaretPosition(4);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].type, QAccessible::TextCaretMoved);
    QCOMPARE(events[0].position, 3);

    events.clear();
    // Typing is heard as the insert first, then the caret's move to shown 4.
    f.press({key(Qt::Key_X)});
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].type, QAccessible::TextInserted);
    QCOMPARE(events[0].position, 3);
    QCOMPARE(events[0].text, u"x"_s);
    QCOMPARE(events[1].type, QAccessible::TextCaretMoved);
    QCOMPARE(events[1].position, 4);

    events.clear();
    // Left goes to source 4, just after the break, and Backspace removes the CR LF. The source
    // becomes "abxcd", the removal is heard at shown 2 as one "\n", and then the caret at 2.
    f.press({key(Qt::Key_Left), key(Qt::Key_Backspace)});
    QCOMPARE(fsource.string(), u"abxcd"_s);
    QCOMPARE(events.size(), 3);
    QCOMPARE(events[1].type, QAccessible::TextRemoved);
    QCOMPARE(events[1].position, 2);
    QCOMPARE(events[1].text, u"\n"_s); // the break, shown as one
    QCOMPARE(events[2].type, QAccessible::TextCaretMoved);
    QCOMPARE(events[2].position, 2);

    // Extending a selection moves the caret too, and says where to.
    events.clear();
    f.press({key(Qt::Key_Right, Qt::ShiftModifier)});
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].type, QAccessible::TextSelectionChanged);
    QCOMPARE(events[0].position, 2);
    QCOMPARE(events[0].selectionEnd, 3);
    QCOMPARE(events[1].type, QAccessible::TextCaretMoved);
    QCOMPARE(events[1].position, 3);
    events.clear();
    // Typing over the selected "x" is heard as one update, removed and inserted together, at 2.
    f.press({key(Qt::Key_Y)});
    QCOMPARE(events[0].type, QAccessible::TextUpdated);
    QCOMPARE(events[0].position, 2);
    QCOMPARE(events[0].text, u"x|y"_s);

    // An edit of the owner's own, its removed text unknown to the view,
    // then told.
    events.clear();
    // The owner replaces "ab" with "Q\r\n" and reports only the counts, so the removed text is
    // heard as two spaces for the two units. The caret, at source 3 before, is now source 4, shown
    // 3.
    fsource.replace(0, 2, u"Q\r\n"_s);
    f.view.textReplaced(0, 2, 3);
    QCOMPARE(events.size(), 2);
    QCOMPARE(events[0].type, QAccessible::TextUpdated);
    QCOMPARE(events[0].text, u"  |Q\n"_s);
    QCOMPARE(events[1].type, QAccessible::TextCaretMoved);
    QCOMPARE(events[1].position, 3);
    events.clear();
    fsource.replace(1, 2, QString());
    // Here the owner passes the removed CR LF as text, and the view reports it as the removal of
    // one "\n".
    f.view.textReplaced(1, 2, 0, u"\r\n"_s);
    QCOMPARE(events.value(0).type, QAccessible::TextRemoved);
    QCOMPARE(events.value(0).text, u"\n"_s);
}

// Every way the caret moves is heard with its new offset as shown: keys
// that extend a selection, a double click (the caret at the word's end),
// a triple click, a drag.
void TestTextView::accessibleCaretFollowsEveryMove_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QList<int>>("caretOffsets");
    QTest::addColumn<int>("lastSelectionEnd");
    // "one two\r\nthree", the caret on 5 ("t|wo").
    QTest::newRow("nominal: shift+right twice") << u"shift+right"_s << QList<int>{6, 7} << 7;
    // Shown, "three" runs from 8 to 13. Shift+Home leaves 0 to 5 selected, so the larger end is 5.
    QTest::newRow("nominal: shift+home") << u"shift+home"_s << QList<int>{0} << 5;
    // Shift+Down from column 5 reaches the end of "three", shown 13.
    QTest::newRow("nominal: shift+down") << u"shift+down"_s << QList<int>{13} << 13;
    // A click and a double click at 5 are heard as 5, then the word's end 7; a third click adds 8,
    // after the line's "\n".
    QTest::newRow("nominal: double click") << u"double click"_s << QList<int>{5, 7} << 7;
    QTest::newRow("nominal: triple click") << u"triple click"_s << QList<int>{5, 7, 8} << 8;
    // The drag ends at source 12, shown 11.
    QTest::newRow("nominal: drag") << u"drag"_s << QList<int>{5, 11} << 11;
}

void TestTextView::accessibleCaretFollowsEveryMove()
{
    QFETCH(QString, gesture);
    QFETCH(QList<int>, caretOffsets);
    QFETCH(int, lastSelectionEnd);
    StringTextSource source(u"one two\r\nthree"_s);
    RecordingView view;
    view.setFont(QFont(u"DejaVu Sans Mono"_s, 11));
    view.editDirectly(&source);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The caret is placed before listening starts, so that move is not recorded.
    view.setCaretPosition(5);
    view.listening = true;
    QWidget *vp = view.viewport();
    const QPoint click = view.pointOf(5) + QPoint(1, view.lineHeight() / 2);
    if (gesture == u"shift+right") {
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    } else if (gesture == u"shift+home") {
        QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier);
    } else if (gesture == u"shift+down") {
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    } else if (gesture == u"double click" || gesture == u"triple click") {
        // The caret goes to 0 and the record is cleared first, so only the gesture's own moves are
        // collected.
        view.setCaretPosition(0);
        view.events.clear();
        // As from a real mouse: a click, then the second press as a double click.
        QTest::mouseClick(vp, Qt::LeftButton, {}, click);
        QTest::mouseDClick(vp, Qt::LeftButton, {}, click);
        if (gesture == u"triple click")
            QTest::mouseClick(vp, Qt::LeftButton, {}, click);
    } else {
        view.setCaretPosition(0);
        view.events.clear();
        QTest::mousePress(vp, Qt::LeftButton, {}, click);
        // Built by hand so the move carries the held left button in buttons(), with NoButton as
        // the button that changed.
        QMouseEvent move(QEvent::MouseMove, QPointF(view.pointOf(12) + QPoint(1, view.lineHeight() / 2)),
                         vp->mapToGlobal(QPointF(view.pointOf(12) + QPoint(1, view.lineHeight() / 2))),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, view.pointOf(12) + QPoint(1, view.lineHeight() / 2));
    }
    QList<int> caret;
    int selectionEnd = -1;
    // Caret offsets are collected in order; for selections, the larger end of the last one is
    // kept.
    for (const Recorded &e : std::as_const(view.events)) {
        if (e.type == QAccessible::TextCaretMoved)
            caret.append(e.position);
        else if (e.type == QAccessible::TextSelectionChanged)
            selectionEnd = std::max(e.position, e.selectionEnd);
    }
    QCOMPARE(caret, caretOffsets);
    QCOMPARE(selectionEnd, lastSelectionEnd);
    auto *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    // The interface's caret must match the last offset heard.
    QCOMPARE(text->cursorPosition(), caretOffsets.last());
}

namespace {

QAction *findAction(QMenu *menu, const char *name)
{
    // Matches by objectName and returns nullptr when the menu has no such action.
    for (QAction *a : menu->actions()) {
        if (a->objectName() == QLatin1String(name))
            return a;
    }
    return nullptr;
}

} // namespace

// The standard entries work through the owner's requests, and the owner
// adds its own entries as the menu opens.
void TestTextView::contextMenu()
{
    Fixture f(u"alpha beta"_s);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    auto *extra = new QAction(u"Extra"_s, &f.view);
    // The owner's slot adds its action to the menu each time it is about to show.
    connect(&f.view, &TextView::contextMenuAboutToShow, &f.view, [extra](QMenu *menu) { menu->addAction(extra); });
    QSignalSpy undo(&f.view, &TextView::undoRequested);
    auto openMenu = [&]() -> QMenu * {
        // A keyboard-reason context menu at (10, 10); the menu is still open after the event, so
        // activePopupWidget returns it.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10), f.view.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(f.view.viewport(), &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    };

    // Undo is enabled because the owner said it is available, while redo was never set; triggering
    // undo is heard as one undoRequested.
    f.view.setUndoAvailable(true);
    f.view.setSelection(6, 10);
    QMenu *menu = openMenu();
    QVERIFY(menu);
    for (const char *name : {"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-paste", "edit-delete", "select-all"})
        QVERIFY2(findAction(menu, name), name);
    QVERIFY(menu->actions().contains(extra));
    QVERIFY(findAction(menu, "edit-undo")->isEnabled());
    QVERIFY(!findAction(menu, "edit-redo")->isEnabled());
    findAction(menu, "edit-undo")->trigger();
    menu->close();
    QCOMPARE(undo.size(), 1);

    menu = openMenu();
    // Cut with "beta" selected removes it and puts it on the clipboard.
    findAction(menu, "edit-cut")->trigger();
    menu->close();
    QCOMPARE(f.source.string(), u"alpha "_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"beta"_s);

    // With no selection Copy is disabled, and Paste inserts the clipboard's "beta" at 0.
    f.view.setCaretPosition(0);
    menu = openMenu();
    QVERIFY(!findAction(menu, "edit-copy")->isEnabled());
    findAction(menu, "edit-paste")->trigger();
    menu->close();
    QCOMPARE(f.source.string(), u"betaalpha "_s);

    // Select all covers the whole source; Delete then empties it.
    menu = openMenu();
    findAction(menu, "select-all")->trigger();
    menu->close();
    QCOMPARE(f.view.selectionLength(), f.source.length());
    menu = openMenu();
    findAction(menu, "edit-delete")->trigger();
    menu->close();
    QCOMPARE(f.source.string(), QString());
}

// Text dragged in from elsewhere shows where it would land, and dropping
// asks the owner once, exactly as carried.
void TestTextView::dropFromOutside()
{
    Fixture f(u"hello world"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QSignalSpy drops(&f.view, &TextView::dropRequested);
    // A dx of 0 aims at the boundary between "hello" and " world", position 5.
    const QPoint point = f.pointAt(5, 0);

    QMimeData mime;
    // A CR LF and a lone CR, so the drop can be seen to write the text with its breaks unchanged.
    mime.setText(u"A\r\nB\rC"_s);
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &move);
    // The drop caret shows at 5 while the drag is over the view and goes back to -1 when it
    // leaves.
    QCOMPARE(f.view.dropCaretPosition(), qsizetype(5));
    QDragLeaveEvent leave;
    QApplication::sendEvent(f.view.viewport(), &leave);
    QCOMPARE(f.view.dropCaretPosition(), qsizetype(-1));

    QApplication::sendEvent(f.view.viewport(), &enter);
    QApplication::sendEvent(f.view.viewport(), &move);
    QDropEvent drop(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(f.view.dropCaretPosition(), qsizetype(-1));
    QCOMPARE(drops.size(), 1);
    // The request's first argument is the position, 5, and its third is false, since a drop from
    // outside is not a move.
    QCOMPARE(drops[0][0].value<qsizetype>(), qsizetype(5));
    QCOMPARE(drops[0][2].toBool(), false);
    QCOMPARE(f.source.string(), u"helloA\r\nB\rC world"_s);

    // What the view cannot take it refuses.
    QMimeData image;
    // Image data with no text is refused on entry and shows no drop caret.
    image.setImageData(QImage(2, 2, QImage::Format_RGB32));
    QDragEnterEvent refused(point, Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &refused);
    QVERIFY(!refused.isAccepted());
    QCOMPARE(f.view.dropCaretPosition(), qsizetype(-1));
}

namespace {

// Plays a drag of the view's selection as the drag loop would: over the
// view to target, and dropped there with action, or dropped elsewhere.
class DraggingView : public TextView
{
public:
    QPoint target;
    Qt::DropAction action = Qt::MoveAction;
    bool elsewhere = false;
    // The text the drag carried, read from its mime data.
    QString dragged;

protected:
    // Plays the drag without the blocking loop: it records the text, then sends enter, move and
    // drop to the viewport at target in turn. With elsewhere set it returns action at once, as if
    // another program had taken the data.
    Qt::DropAction execDrag(QDrag *drag) override
    {
        dragged = drag->mimeData()->text();
        if (elsewhere)
            return action;
        QDragEnterEvent enter(target, Qt::CopyAction | Qt::MoveAction, drag->mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &enter);
        // Ctrl on the move asks for a copy; if the view then picks another action, the drag ends
        // as ignored.
        const Qt::KeyboardModifiers mods = action == Qt::CopyAction ? Qt::ControlModifier : Qt::NoModifier;
        QDragMoveEvent move(target, Qt::CopyAction | Qt::MoveAction, drag->mimeData(), Qt::LeftButton, mods);
        QApplication::sendEvent(viewport(), &move);
        if (move.dropAction() != action)
            return Qt::IgnoreAction;
        QDropEvent drop(target, Qt::CopyAction | Qt::MoveAction, drag->mimeData(), Qt::LeftButton, mods);
        // The drop keeps the action the move settled on, and an unaccepted drop is reported as
        // ignored.
        drop.setDropAction(move.dropAction());
        QApplication::sendEvent(viewport(), &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
};

} // namespace

void TestTextView::dragMovesTheSelection_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("elsewhere");
    QTest::addColumn<qsizetype>("to");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("drops");

    // "one two three" with "two" selected and dragged.
    QTest::newRow("nominal: moved further on") << int(Qt::MoveAction) << false << qsizetype(13)
                                               << u"one  threetwo"_s << 1;
    // In "one two three" the dragged "two" runs from 4 to 7, 13 is the end and 0 the start; a move
    // takes "two" out and leaves both spaces.
    QTest::newRow("nominal: moved back") << int(Qt::MoveAction) << false << qsizetype(0) << u"twoone  three"_s << 1;
    QTest::newRow("nominal: copied with Ctrl") << int(Qt::CopyAction) << false << qsizetype(0)
                                               << u"twoone two three"_s << 1;
    // 5 lies inside the selection, so dropping there sends no request and changes nothing.
    QTest::newRow("edge: dropped onto itself changes nothing") << int(Qt::MoveAction) << false << qsizetype(5)
                                                               << u"one two three"_s << 0;
    // A move taken by another program removes the selection with no drop request.
    QTest::newRow("nominal: moved to another program") << int(Qt::MoveAction) << true << qsizetype(0)
                                                       << u"one  three"_s << 0;
}

void TestTextView::dragMovesTheSelection()
{
    QFETCH(int, action);
    QFETCH(bool, elsewhere);
    QFETCH(qsizetype, to);
    QFETCH(QString, expected);
    QFETCH(int, drops);

    StringTextSource source(u"one two three"_s);
    DraggingView view;
    view.setFont(QFont(u"DejaVu Sans Mono"_s, 11));
    view.editDirectly(&source);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setSelection(4, 7);
    // The target is the boundary before to, half a line down.
    view.target = view.pointOf(to) + QPoint(0, view.lineHeight() / 2);
    view.action = Qt::DropAction(action);
    view.elsewhere = elsewhere;
    QSignalSpy requests(&view, &TextView::dropRequested);

    // The press is inside the selection at 5, and the move goes just past the start-drag distance,
    // which starts execDrag.
    const QPoint from = view.pointOf(5) + QPoint(1, view.lineHeight() / 2);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.viewport(), from + QPoint(QApplication::startDragDistance() + 2, 0));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, from);
    QCOMPARE(view.dragged, u"two"_s);
    QCOMPARE(source.string(), expected);
    QCOMPARE(requests.size(), drops);
    // The request's third argument tells whether the drop is a move.
    if (drops > 0)
        QCOMPARE(requests[0][2].toBool(), action == Qt::MoveAction);
    // No drop caret is left after any of the rows' endings.
    QCOMPARE(view.dropCaretPosition(), qsizetype(-1));

    // A click in the selection without a drag places the caret.
    view.setSelection(0, 3);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.pointOf(1) + QPoint(1, view.lineHeight() / 2));
    QCOMPARE(view.selectionLength(), qsizetype(0));
    QCOMPARE(view.caretPosition(), qsizetype(1));
}

// Dragging a selection past the bottom keeps scrolling and selecting.
void TestTextView::selectingScrollsAtTheEdge()
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += u"line %1\r\n"_s.arg(i);
    Fixture f(text);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QWidget *vp = f.view.viewport();
    // Pressed at 2, then held 30 pixels below the viewport: the view keeps scrolling, polled for
    // up to five seconds.
    QTest::mousePress(vp, Qt::LeftButton, {}, f.pointAt(2));
    QTest::mouseMove(vp, QPoint(20, vp->height() + 30));
    QTRY_VERIFY_WITH_TIMEOUT(f.view.firstVisibleLine() > 20, 5000);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(20, vp->height() + 30));
    const qsizetype first = f.view.firstVisibleLine();
    QCOMPARE(f.view.anchorPosition(), qsizetype(2));
    // The caret has followed the scrolling onto a line now shown, and the anchor is still where
    // the press was.
    QVERIFY(f.source.lineAt(f.view.caretPosition()) >= first);
    // Released, it stops.
    QSignalSpy scrolled(f.view.verticalScrollBar(), &QScrollBar::valueChanged);
    // No valueChanged for 300 ms after the release shows the scrolling has stopped.
    QVERIFY(!scrolled.wait(300));
    QCOMPARE(f.view.firstVisibleLine(), first);
}

void TestTextView::wheelScrollsLines()
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += u"line %1\r\n"_s.arg(i);
    Fixture f(text);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    auto wheel = [&](QPoint delta, Qt::KeyboardModifiers mods) {
        // Each event is a vertical angle delta at (20, 20); 120 is one notch, and a negative delta
        // scrolls down.
        const QPointF at(20, 20);
        QWheelEvent event(at, f.view.viewport()->mapToGlobal(at), QPoint(), delta, Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.view.viewport(), &event);
        return event.isAccepted();
    };
    // One notch scrolls wheelScrollLines lines, two more notches make three in all, and one back
    // leaves two.
    QVERIFY(wheel(QPoint(0, -120), {}));
    QCOMPARE(f.view.firstVisibleLine(), qsizetype(QApplication::wheelScrollLines()));
    wheel(QPoint(0, -240), {});
    QCOMPARE(f.view.firstVisibleLine(), qsizetype(3 * QApplication::wheelScrollLines()));
    wheel(QPoint(0, 120), {});
    QCOMPARE(f.view.firstVisibleLine(), qsizetype(2 * QApplication::wheelScrollLines()));
    // Ctrl with the wheel is left to the owner (zoom) and scrolls nothing.
    QVERIFY(!wheel(QPoint(0, -120), Qt::ControlModifier));
    QCOMPARE(f.view.firstVisibleLine(), qsizetype(2 * QApplication::wheelScrollLines()));
    // The wheel moved only the view; the caret stays at 0.
    QCOMPARE(f.view.caretPosition(), qsizetype(0));
}

void TestTextView::zoomKeepsTheFont()
{
    Fixture f(u"abc\r\ndef"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    const QFont font = f.view.font();
    const int height = f.view.lineHeight();
    f.view.setCaretPosition(3);
    const int x = f.view.pointOf(3).x();
    // Six zoom steps add six points to the display font while font() stays as set; line height and
    // x positions grow.
    f.view.setZoomSteps(6);
    QCOMPARE(f.view.font(), font);
    QCOMPARE(f.view.displayFont().pointSizeF(), font.pointSizeF() + 6);
    QVERIFY(f.view.lineHeight() > height);
    QVERIFY(f.view.pointOf(3).x() > x);
    // The input method sees the shown size.
    QCOMPARE(query(&f.view, Qt::ImFont).value<QFont>().pointSizeF(), font.pointSizeF() + 6);
    // Zooming far out stops at 2 points.
    f.view.setZoomSteps(-100);
    QCOMPARE(f.view.displayFont().pointSizeF(), 2.0);
    // A new font shows at its own size.
    f.view.setZoomSteps(3);
    // A new font resets the zoom steps to 0, so it shows at 14 points although 3 steps were set.
    f.view.setFont(QFont(u"DejaVu Sans"_s, 14));
    QCOMPARE(f.view.zoomSteps(), 0);
    QCOMPARE(f.view.displayFont().pointSizeF(), 14.0);
}

void TestTextView::screenshot()
{
    QString text = u"<html>\r\n<body>\r\n\t<p class=\"note\">A selection\u00A0across\r\nlines,</p>\r\n"_s;
    text += u"tab\there, NUL "_s + QChar(0) + u", line separator \u2028 kept, marker \uFDD0.\r\n"_s;
    // About 4.1 million units of script on one line, 41 per repeat; lineStart(5) below is its
    // start, after five CR LF breaks.
    text += u"<script>"_s + repeated(u"var v=[1,2,3];function f(a){return a*2;} "_s, 100000) + u"</script>\r\n"_s;
    text += u"</body>\r\n</html>"_s;
    Fixture f(text, QFont(u"DejaVu Sans Mono"_s, 11));
    f.view.resize(640, 240);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    // Waits for focus before the caret's pixel is read.
    QTRY_VERIFY(f.view.hasFocus());
    f.view.setSelection(30, 64);
    const qsizetype longLine = f.source.lineStart(5);
    f.view.setCaretPosition(longLine + 50000);
    f.view.setSelection(longLine + 49990, longLine + 50000);
    const QImage shot = f.view.grab().toImage();
    // The images are saved only when this environment variable names a directory.
    const QString dir = qEnvironmentVariable("QUILL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(QDir(dir).filePath(u"textview.png"_s)));
    // The caret's column is painted in the text colour.
    // Read where the caret is exactly: at 200 % a logical pixel is two.
    const QPointF caret = QPointF(f.view.viewport()->mapTo(&f.view, QPoint(0, 0)))
            + f.view.pointOfF(f.view.caretPosition());
    // The viewport's offset in the view plus the caret point, half a line down, scaled by the
    // device pixel ratio, gives the pixel to read; it must be the fore colour.
    const qreal ratio = shot.devicePixelRatio();
    QCOMPARE(shot.pixelColor(((caret + QPointF(0, f.view.lineHeight() / 2)) * ratio).toPoint()), f.view.foreColor());

    f.view.setSelection(30, 64);
    f.view.setForeColor(Qt::darkBlue);
    f.view.setBackColor(QColor(255, 255, 224));
    const QImage top = f.view.grab().toImage();
    if (!dir.isEmpty())
        QVERIFY(top.save(QDir(dir).filePath(u"textview-top.png"_s)));
    // Three pixels in from the viewport's right and two down, the short first line leaves
    // background, which must be the new back colour.
    QCOMPARE(top.pixelColor(f.view.viewport()->mapTo(&f.view, QPoint(f.view.viewport()->width() - 3, 2)) * ratio),
             QColor(255, 255, 224));

    // Composing at the caret while text is dragged over the first line.
    f.view.setCaretPosition(14);
    // The view composes at 14 while a drag hovers over position 3 on the first line, so both show
    // in the same grab.
    QInputMethodEvent compose = preedit(u"n\u01D0h\u01CEo"_s, 3);
    QApplication::sendEvent(&f.view, &compose);
    QMimeData mime;
    mime.setText(u"dropped"_s);
    const QPoint dropAt = f.view.pointOf(3) + QPoint(0, f.view.lineHeight() / 2);
    QDragEnterEvent enter(dropAt, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &enter);
    // The drag's entry alone places the drop caret at 3.
    QCOMPARE(f.view.dropCaretPosition(), qsizetype(3));
    const QImage composing = f.view.grab().toImage();
    if (!dir.isEmpty())
        QVERIFY(composing.save(QDir(dir).filePath(u"textview-preedit.png"_s)));
    const QPointF dropCaret = QPointF(f.view.viewport()->mapTo(&f.view, QPoint(0, 0))) + f.view.pointOfF(3)
            + QPointF(0.5, f.view.lineHeight() / 2);
    // Half a pixel right of position 3's point, at mid-line, is the drop caret, painted in the
    // fore colour set above.
    QCOMPARE(composing.pixelColor((dropCaret * ratio).toPoint()), QColor(Qt::darkBlue));
    QDragLeaveEvent leave;
    QApplication::sendEvent(f.view.viewport(), &leave);
    QCOMPARE(f.view.dropCaretPosition(), qsizetype(-1));
}

// QTEST_MAIN provides the QApplication the widgets here need.
QTEST_MAIN(TestTextView)
#include "tst_textview.moc"
