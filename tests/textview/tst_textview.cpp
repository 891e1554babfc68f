#include "textview/stringtextsource.h"
#include "textview/textview.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using qf::StringTextSource;
using qf::TextView;
using Keys = QList<int>;

namespace {

QString repeated(const QString &unit, qsizetype length)
{
    QString s;
    s.reserve(length + unit.size());
    while (s.size() < length)
        s += unit;
    return s.left(length);
}

// A view editing its own string, shown at a fixed size.
struct Fixture
{
    StringTextSource source;
    TextView view;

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
        return view.pointOf(position) + QPoint(dx, view.lineHeight() / 2);
    }

    void press(const Keys &keys)
    {
        for (int k : keys) {
            const QKeyCombination combination = QKeyCombination::fromCombined(k);
            QTest::keyClick(&view, combination.key(), combination.keyboardModifiers());
        }
    }
};

int key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
{
    return QKeyCombination(modifiers, k).toCombined();
}

} // namespace

class TestTextView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyboardNavigation_data();
    void keyboardNavigation();
    void editingKeys_data();
    void editingKeys();
    void clickHitsTheCharacter_data();
    void clickHitsTheCharacter();
    void mouseSelection();
    void ownerEditsKeepTheSelection_data();
    void ownerEditsKeepTheSelection();
    void caretStaysInView();
    void longLineLaysOutOnlyWhatIsShown();
    void blinkingLaysNothingOut();
    void screenshot();
};

void TestTextView::keyboardNavigation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("caret");

    const QString lines = u"first line\r\nsecond\r\n\r\nthe fourth line"_s;
    QTest::newRow("nominal: right") << lines << qsizetype(0) << Keys{key(Qt::Key_Right)} << qsizetype(1) << qsizetype(1);
    QTest::newRow("nominal: right over CR LF") << lines << qsizetype(10) << Keys{key(Qt::Key_Right)} << qsizetype(12)
                                               << qsizetype(12);
    QTest::newRow("nominal: left over CR LF") << lines << qsizetype(12) << Keys{key(Qt::Key_Left)} << qsizetype(10)
                                              << qsizetype(10);
    QTest::newRow("nominal: down keeps the column") << lines << qsizetype(3) << Keys{key(Qt::Key_Down)} << qsizetype(15)
                                                    << qsizetype(15);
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
    QTest::newRow("nominal: right collapses a selection to its end")
            << lines << qsizetype(2) << Keys{key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier),
                                             key(Qt::Key_Right)}
            << qsizetype(4) << qsizetype(4);
    QTest::newRow("robustness: right over a surrogate pair") << u"a\U0001F600b"_s << qsizetype(1)
                                                             << Keys{key(Qt::Key_Right)} << qsizetype(3) << qsizetype(3);
    QTest::newRow("robustness: right over a combining mark") << u"ae\u0301b"_s << qsizetype(1)
                                                             << Keys{key(Qt::Key_Right)} << qsizetype(3) << qsizetype(3);
    QTest::newRow("robustness: lone CR and LF are one step each") << u"a\rb\nc"_s << qsizetype(1)
                                                                  << Keys{key(Qt::Key_Right), key(Qt::Key_Right),
                                                                          key(Qt::Key_Right)}
                                                                  << qsizetype(4) << qsizetype(4);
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
    if (anchor < 0)
        anchor = caret;
    QCOMPARE(f.view.caretPosition(), caret);
    QCOMPARE(f.view.anchorPosition(), anchor);
}

void TestTextView::editingKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("result");
    QTest::addColumn<qsizetype>("caret");

    QTest::newRow("nominal: typing") << u"ab"_s << qsizetype(1) << qsizetype(1) << Keys{key(Qt::Key_X), key(Qt::Key_Y)}
                                     << u"axyb"_s << qsizetype(3);
    QTest::newRow("nominal: typing replaces the selection") << u"abcd"_s << qsizetype(1) << qsizetype(3)
                                                            << Keys{key(Qt::Key_X)} << u"axd"_s << qsizetype(2);
    QTest::newRow("nominal: enter writes CR LF") << u"ab"_s << qsizetype(1) << qsizetype(1)
                                                 << Keys{key(Qt::Key_Return)} << u"a\r\nb"_s << qsizetype(3);
    QTest::newRow("nominal: backspace removes a whole CR LF") << u"a\r\nb"_s << qsizetype(3) << qsizetype(3)
                                                              << Keys{key(Qt::Key_Backspace)} << u"ab"_s << qsizetype(1);
    QTest::newRow("nominal: delete removes a whole CR LF") << u"a\r\nb"_s << qsizetype(1) << qsizetype(1)
                                                           << Keys{key(Qt::Key_Delete)} << u"ab"_s << qsizetype(1);
    QTest::newRow("nominal: tab is typed") << u"ab"_s << qsizetype(1) << qsizetype(1) << Keys{key(Qt::Key_Tab)}
                                           << u"a\tb"_s << qsizetype(2);
    QTest::newRow("robustness: backspace removes a surrogate pair whole") << u"a\U0001F600"_s << qsizetype(3)
                                                                          << qsizetype(3) << Keys{key(Qt::Key_Backspace)}
                                                                          << u"a"_s << qsizetype(1);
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
    f.view.setSelection(anchor, start);
    QSignalSpy edits(&f.view, &TextView::editRequested);
    f.press(keys);
    QCOMPARE(f.source.string(), result);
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
        QTest::addRow("nominal: %s, a line in the middle", f.data()) << family << u"one\r\ntwo words\r\nthree"_s
                                                                     << qsizetype(9);
        QTest::addRow("nominal: %s, after a tab", f.data()) << family << u"\t\tx=1"_s << qsizetype(2);
        QTest::addRow("nominal: %s, far along a long line", f.data())
                << family << repeated(u"<b>bold</b> "_s, 200000) << qsizetype(150003);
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
    f.view.setCaretPosition(position);
    f.view.setCaretPosition(0);
    f.view.setCaretPosition(position); // scrolled there, sideways too
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.pointAt(position));
    QCOMPARE(f.view.caretPosition(), position);
    // A click right of the line's end puts the caret before its break.
    const qsizetype line = f.source.lineAt(position);
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {},
                      QPoint(f.view.viewport()->width() - 2, f.pointAt(position).y()));
    QVERIFY(f.view.caretPosition() <= f.source.lineEnd(line));
    QVERIFY(f.view.caretPosition() > position);
}

void TestTextView::mouseSelection()
{
    Fixture f(u"alpha beta gamma\r\ndelta epsilon"_s, QFont(u"DejaVu Sans"_s, 11));
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QWidget *vp = f.view.viewport();

    QTest::mouseClick(vp, Qt::LeftButton, {}, f.pointAt(6));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, f.pointAt(24));
    QCOMPARE(f.view.anchorPosition(), qsizetype(6));
    QCOMPARE(f.view.caretPosition(), qsizetype(24));

    QTest::mousePress(vp, Qt::LeftButton, {}, f.pointAt(2));
    QTest::mouseMove(vp, f.pointAt(8));
    QTest::mouseMove(vp, f.pointAt(20));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, f.pointAt(20));
    QCOMPARE(f.view.anchorPosition(), qsizetype(2));
    QCOMPARE(f.view.caretPosition(), qsizetype(20));

    QTest::mouseDClick(vp, Qt::LeftButton, {}, f.pointAt(8));
    QCOMPARE(f.view.selectionStart(), qsizetype(6));
    QCOMPARE(f.view.selectionLength(), qsizetype(4));
    QCOMPARE(f.view.caretPosition(), qsizetype(10));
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
    QTest::newRow("nominal: edit after leaves it") << qsizetype(9) << qsizetype(1) << u"\n"_s << qsizetype(6)
                                                   << qsizetype(8);
    QTest::newRow("nominal: lines inserted before") << qsizetype(2) << qsizetype(0) << u"\r\n\r\n"_s << qsizetype(10)
                                                    << qsizetype(12);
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

void TestTextView::caretStaysInView()
{
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += u"line %1\r\n"_s.arg(i);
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
        Fixture f(repeated(u"var a=\"x\";\tf(a);"_s, 5 << 20), QFont(family, 11));
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        const qint64 bound = 8 * qf::LineLayouts::DefaultPieceLength;
        f.view.grab();
        QVERIFY(f.view.layouts().laidOutCharacters() < bound);
        f.view.setCaretPosition(3 << 20);
        f.view.grab();
        f.press({key(Qt::Key_X), key(Qt::Key_End), key(Qt::Key_Y)});
        f.view.grab();
        QVERIFY2(f.view.layouts().laidOutCharacters() < 3 * bound,
                 qPrintable(QString::number(f.view.layouts().laidOutCharacters())));
        QCOMPARE(f.source.length(), qsizetype(5 << 20) + 2);
        QCOMPARE(f.view.caretPosition(), f.source.length());
    }
}

namespace {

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
    Fixture f(repeated(u"<a href=\"x\">y</a> "_s, 5 << 20), QFont(u"DejaVu Sans"_s, 11));
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    QTRY_VERIFY(f.view.hasFocus());
    f.view.setCaretPosition(3 << 20);
    f.view.grab();
    PaintCounter counter;
    f.view.viewport()->installEventFilter(&counter);
    const qint64 laidOut = f.view.layouts().laidOutCharacters();
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 3, 5000);
    QCOMPARE(f.view.layouts().laidOutCharacters(), laidOut);
}

void TestTextView::screenshot()
{
    QString text = u"<html>\r\n<body>\r\n\t<p class=\"note\">A selection\u00A0across\r\nlines,</p>\r\n"_s;
    text += u"tab\there, NUL "_s + QChar(0) + u", line separator \u2028 kept, marker \uFDD0.\r\n"_s;
    text += u"<script>"_s + repeated(u"var v=[1,2,3];function f(a){return a*2;} "_s, 100000) + u"</script>\r\n"_s;
    text += u"</body>\r\n</html>"_s;
    Fixture f(text, QFont(u"DejaVu Sans Mono"_s, 11));
    f.view.resize(640, 240);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    QTRY_VERIFY(f.view.hasFocus());
    f.view.setSelection(30, 64);
    const qsizetype longLine = f.source.lineStart(5);
    f.view.setCaretPosition(longLine + 50000);
    f.view.setSelection(longLine + 49990, longLine + 50000);
    const QImage shot = f.view.grab().toImage();
    const QString dir = qEnvironmentVariable("QUILL_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(QDir(dir).filePath(u"textview.png"_s)));
    // The caret's column is painted in the text colour.
    const QPoint caret = f.view.viewport()->mapTo(&f.view, f.view.pointOf(f.view.caretPosition()));
    const qreal ratio = shot.devicePixelRatio();
    QCOMPARE(shot.pixelColor((caret + QPoint(0, f.view.lineHeight() / 2)) * ratio), f.view.foreColor());

    f.view.setSelection(30, 64);
    f.view.setForeColor(Qt::darkBlue);
    f.view.setBackColor(QColor(255, 255, 224));
    const QImage top = f.view.grab().toImage();
    if (!dir.isEmpty())
        QVERIFY(top.save(QDir(dir).filePath(u"textview-top.png"_s)));
    QCOMPARE(top.pixelColor(f.view.viewport()->mapTo(&f.view, QPoint(f.view.viewport()->width() - 3, 2)) * ratio),
             QColor(255, 255, 224));
}

QTEST_MAIN(TestTextView)
#include "tst_textview.moc"
