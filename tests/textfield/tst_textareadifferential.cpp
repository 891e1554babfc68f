// The text area against the toolkit's own text box: the same scripted
// events go into a QPlainTextEdit (no wrapping) and into the text area, on
// the same text, and after every step both must hold the same text, caret
// and selection. Positions are compared as a screen reader counts them,
// every line break one character, since QPlainTextEdit keeps a CR LF as one
// block separator.
//
// Deliberate departures, which no scenario below exercises:
// - A break the user types is the document's own (CR LF, LF or CR, see
//   linebreakrule.h); the texts are compared with every break as one.
// - U+2028 is a character of the line, shown as a mark on one row (the
//   toolkit starts a new visual line there); the text area never wraps.
// - Backspace removes a CR LF whole, as one break.
// - Bidi text is ordered per run between tabs and per piece of 1,024
//   characters of a long line, not across them.
// - Undo steps are the text area's own (typing runs, commands), not the
//   toolkit's merging; Ctrl+Z is left out.
// - Up on the first line and Down on the last go to the start and the end.
// - Words for Ctrl+arrows, Ctrl+Backspace and Ctrl+Delete are runs of
//   letters, of punctuation and of spaces, as a double click selects; the
//   toolkit's Unicode word boundaries differ around emoji and marks, so
//   only texts where both agree are compared.
// - Page Up and Page Down move by the lines the view shows whole and keep
//   the column; the toolkit moves by pixels. Not compared.
// - A line that starts right to left is shown from the left edge, not
//   aligned to the right; the caret moves, clicks and selection follow its
//   visual order inside it as in the toolkit.

#include "textfield/textfield.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;
using qf::TextField;

namespace {

struct Step
{
    enum Kind { Key, Click, DoubleClick, TripleClick, Drag, ShiftClick, Wheel, Commit, Place };
    Kind kind = Key;
    int key = 0;                      // Key: a QKeyCombination
    int at = 0;                       // positions as a screen reader counts them
    int to = 0;                       // Drag: where it ends
    QString text;                     // Commit
};

Step key(Qt::Key k, Qt::KeyboardModifiers m = {})
{
    return {Step::Key, QKeyCombination(m, k).toCombined(), 0, 0, {}};
}
Step click(int at, Step::Kind kind = Step::Click)
{
    return {kind, 0, at, 0, {}};
}
Step drag(int from, int to, Step::Kind start = Step::Click)
{
    return {Step::Drag, int(start), from, to, {}};
}
Step commit(const QString &text)
{
    return {Step::Commit, 0, 0, 0, text};
}
Step place(int at)
{
    return {Step::Place, 0, at, 0, {}};
}

using Steps = QList<Step>;

// Both boxes, side by side, one font.
struct Pair
{
    QPlainTextEdit plain;
    TextField area;

    Pair(const QString &text, bool codeView)
    {
        const QFont font(u"DejaVu Sans Mono"_s, 11);
        for (QWidget *w : {static_cast<QWidget *>(&plain), static_cast<QWidget *>(&area)}) {
            w->setFont(font);
            w->resize(420, 200);
        }
        plain.setLineWrapMode(QPlainTextEdit::NoWrap);
        plain.setPlainText(text);
        area.loadText(text);
        area.setDocumentKind(qf::codeview::DocumentKind::Html);
        area.setCodeView(codeView);
        plain.move(0, 0);
        area.move(440, 0);
        plain.show();
        area.show();
    }

    QPoint plainPoint(int at)
    {
        QTextCursor c(plain.document());
        c.setPosition(at);
        const QRect r = plain.cursorRect(c);
        return QPoint(r.left() + 1, r.center().y());
    }

    QPoint areaPoint(int at) { return area.pointOf(area.positionOfShown(at)) + QPoint(1, area.lineHeight() / 2); }

    static void multiClick(QWidget *vp, const QPoint &p, int clicks, bool release)
    {
        QTest::mouseClick(vp, Qt::LeftButton, {}, p);
        if (clicks >= 2)
            QTest::mouseDClick(vp, Qt::LeftButton, {}, p);
        if (clicks >= 3) {
            QTest::mouseRelease(vp, Qt::LeftButton, {}, p);
            QTest::mousePress(vp, Qt::LeftButton, {}, p);
        }
        if (clicks == 1 && !release)
            QTest::mousePress(vp, Qt::LeftButton, {}, p);
        if (clicks >= 2 && release)
            QTest::mouseRelease(vp, Qt::LeftButton, {}, p);
    }

    void apply(const Step &s, QWidget *w, QWidget *vp, const QPoint &at, const QPoint &to)
    {
        switch (s.kind) {
        case Step::Key: {
            const QKeyCombination c = QKeyCombination::fromCombined(s.key);
            QTest::keyClick(w, c.key(), c.keyboardModifiers());
            break;
        }
        case Step::Click:
            multiClick(vp, at, 1, true);
            break;
        case Step::DoubleClick:
            multiClick(vp, at, 2, true);
            break;
        case Step::TripleClick:
            multiClick(vp, at, 3, true);
            break;
        case Step::ShiftClick:
            QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, at);
            break;
        case Step::Drag: {
            const auto start = Step::Kind(s.key);
            multiClick(vp, at, start == Step::DoubleClick ? 2 : start == Step::TripleClick ? 3 : 1, false);
            QTest::mouseMove(vp, to);
            QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
            break;
        }
        case Step::Wheel: {
            QWheelEvent wheel(QPointF(20, 20), vp->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &wheel);
            break;
        }
        case Step::Commit: {
            QInputMethodEvent preedit(s.text, {});
            QApplication::sendEvent(w, &preedit);
            QInputMethodEvent done;
            done.setCommitString(s.text);
            QApplication::sendEvent(w, &done);
            break;
        }
        case Step::Place:
            break;
        }
    }

    void step(const Step &s)
    {
        if (s.kind == Step::Place) {
            QTextCursor c = plain.textCursor();
            c.setPosition(s.at);
            plain.setTextCursor(c);
            area.setSelStart(area.positionOfShown(s.at));
            return;
        }
        apply(s, &plain, plain.viewport(), plainPoint(s.at), plainPoint(s.to));
        apply(s, &area, area.viewport(), areaPoint(s.at), areaPoint(s.to));
    }

    QString areaText() const { return area.shownText(0, area.Text().size()); }
    QString plainText() const { return plain.toPlainText(); }
};

QString describe(const QString &text, int caret, int anchor)
{
    return u"caret %1 anchor %2 in \"%3\""_s.arg(caret).arg(anchor).arg(text.left(60));
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestTextAreaDifferential : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheToolkit_data();
    void sameAsTheToolkit();
};

void TestTextAreaDifferential::sameAsTheToolkit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Steps>("steps");

    const QString ascii = u"one two  three\nfour, five; six\nseven"_s;
    const QString crlf = u"<p>alpha beta</p>\r\n<b>gamma</b> delta\r\n\r\nend"_s;
    const QString tabs = u"\tindented\tword\n\t\tdeeper x"_s;
    const QString marks = u"cafe\u0301 nai\u0308ve x\u0323\u0307y"_s;
    const QString emoji = u"a\U0001F1EB\U0001F1F7b \U0001F468\u200D\U0001F469\u200D\U0001F467 c\U0001F44D\U0001F3FDd"_s;
    const QString hangul = u"\u1100\u1161\u11A8 \uAC01 \u0915\u093F\u0937"_s;
    const QString rtl = u"ab \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD cd\nx \u0633\u0644\u0627\u0645 y"_s;
    const QString rtlFirst = u"\u05E9\u05DC\u05D5\u05DD ab \u05D3\u05D4\nnext"_s;
    QString longLine;
    for (int i = 0; i < 400; ++i)
        longLine += u"<td>cell %1</td> "_s.arg(i);

    for (const auto &[name, text] : {std::pair{"ascii", ascii}, {"crlf", crlf}, {"tabs", tabs}, {"marks", marks},
                                     {"emoji", emoji}, {"hangul and indic", hangul}, {"right to left", rtl}}) {
        const QByteArray n(name);
        const Step home = key(Qt::Key_Home, Qt::ControlModifier);
        QTest::addRow("%s: right and left through the text", n.data())
                << text
                << Steps{home, key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Right),
                         key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Left),
                         key(Qt::Key_Left), key(Qt::Key_End), key(Qt::Key_Left), key(Qt::Key_Home)};
        QTest::addRow("%s: deleting", n.data())
                << text
                << Steps{home, key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Backspace),
                         key(Qt::Key_Delete), key(Qt::Key_Delete), key(Qt::Key_End), key(Qt::Key_Backspace),
                         key(Qt::Key_Backspace), key(Qt::Key_Left), key(Qt::Key_Delete)};
        QTest::addRow("%s: selecting with shift", n.data())
                << text
                << Steps{home, key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier),
                         key(Qt::Key_End, Qt::ShiftModifier), key(Qt::Key_Home, Qt::ShiftModifier),
                         key(Qt::Key_Right), key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_X),
                         key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier), key(Qt::Key_Y)};
        QTest::addRow("%s: clicks", n.data())
                << text << Steps{click(3), click(9), click(4, Step::ShiftClick), click(1), key(Qt::Key_Right)};
        QTest::addRow("%s: typing and the input method", n.data())
                << text
                << Steps{click(4), key(Qt::Key_Q), key(Qt::Key_Space), commit(u"\u00E9t\u00E9"_s),
                         key(Qt::Key_Return), key(Qt::Key_Tab), commit(u"\U0001F600"_s)};
    }
    // Words by Ctrl where both rules agree: letters, punctuation, spaces.
    for (const auto &[name, text] : {std::pair{"ascii", ascii}, {"crlf", crlf}, {"tabs", tabs}}) {
        const QByteArray n(name);
        QTest::addRow("%s: words with ctrl", n.data())
                << text
                << Steps{key(Qt::Key_Right, Qt::ControlModifier), key(Qt::Key_Right, Qt::ControlModifier),
                         key(Qt::Key_Right, Qt::ControlModifier), key(Qt::Key_Left, Qt::ControlModifier),
                         key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier),
                         key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier)};
        QTest::addRow("%s: deleting words", n.data())
                << text
                << Steps{key(Qt::Key_Right, Qt::ControlModifier), key(Qt::Key_Right), key(Qt::Key_Right),
                         key(Qt::Key_Backspace, Qt::ControlModifier), key(Qt::Key_Delete, Qt::ControlModifier),
                         key(Qt::Key_End), key(Qt::Key_Backspace, Qt::ControlModifier),
                         key(Qt::Key_Home), key(Qt::Key_Delete, Qt::ControlModifier)};
    }
    QTest::newRow("ascii: up and down") << ascii << Steps{click(20), key(Qt::Key_Up), key(Qt::Key_Down),
                                                           key(Qt::Key_Down, Qt::ShiftModifier), key(Qt::Key_Up)};
    QTest::newRow("multi clicks: double, triple, on ascii") << ascii
                                                            << Steps{click(5, Step::DoubleClick), click(20, Step::TripleClick),
                                                                     click(33, Step::DoubleClick)};
    QTest::newRow("multi clicks: double click and drag by words") << ascii
                                                                  << Steps{drag(5, 22, Step::DoubleClick), drag(22, 2, Step::DoubleClick)};
    QTest::newRow("multi clicks: triple click and drag by lines") << crlf
                                                                  << Steps{drag(25, 2, Step::TripleClick), drag(3, 25, Step::TripleClick)};
    QTest::newRow("drag: a selection by the mouse over lines") << crlf << Steps{drag(3, 24), drag(30, 5)};
    QTest::newRow("wheel: scrolling keeps the caret") << crlf << Steps{click(4), Step{Step::Wheel}, key(Qt::Key_Right)};
    QTest::newRow("long line: far along and back") << longLine
                                                   << Steps{key(Qt::Key_End), key(Qt::Key_Left, Qt::ControlModifier),
                                                            key(Qt::Key_Backspace, Qt::ControlModifier),
                                                            key(Qt::Key_Home), key(Qt::Key_Right, Qt::ControlModifier),
                                                            key(Qt::Key_Delete, Qt::ControlModifier)};
    QTest::newRow("right to left first: keys") << rtlFirst
                                               << Steps{place(0), key(Qt::Key_End), key(Qt::Key_Home),
                                                        key(Qt::Key_Left), key(Qt::Key_Left), key(Qt::Key_Right),
                                                        key(Qt::Key_Left, Qt::ControlModifier),
                                                        key(Qt::Key_Left, Qt::ShiftModifier),
                                                        key(Qt::Key_Right, Qt::ControlModifier), key(Qt::Key_Delete),
                                                        key(Qt::Key_Down), key(Qt::Key_Right)};
}

void TestTextAreaDifferential::sameAsTheToolkit()
{
    QFETCH(QString, text);
    QFETCH(Steps, steps);
    for (const bool codeView : {false, true}) {
        Pair pair(text, codeView);
        QVERIFY(QTest::qWaitForWindowExposed(&pair.plain));
        QVERIFY(QTest::qWaitForWindowExposed(&pair.area));
        pair.plain.setFocus();
        pair.area.setFocus();
        for (int i = 0; i < steps.size(); ++i) {
            // Each box has the focus while its events come.
            pair.step(steps[i]);
            const QTextCursor c = pair.plain.textCursor();
            const int caret = int(pair.area.shownOffset(pair.area.caretPosition()));
            const int anchor = int(pair.area.shownOffset(pair.area.anchorPosition()));
            const QString where = u"step %1, code view %2: the toolkit has %3, the text area %4"_s.arg(i).arg(codeView)
                                          .arg(describe(pair.plainText(), c.position(), c.anchor()),
                                               describe(pair.areaText(), caret, anchor));
            QVERIFY2(pair.areaText() == pair.plainText(), qPrintable(where));
            QVERIFY2(caret == c.position() && anchor == c.anchor(), qPrintable(where));
        }
    }
}

QTEST_MAIN(TestTextAreaDifferential)
#include "tst_textareadifferential.moc"
