#include "codeview/highlighter.h"
#include "codeview/tokencolours.h"
#include "textview/codecolouring.h"
#include "textview/stringtextsource.h"
#include "textview/textview.h"
#include "textviewtesting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using qf::CodeColouring;
using qf::StringTextSource;
using qf::TextView;
using qf::codeview::DocumentKind;
using qf::codeview::Span;
using qf::codeview::TokenKind;

Q_DECLARE_METATYPE(DocumentKind)
Q_DECLARE_METATYPE(TokenKind)

using qf::test::repeated;

namespace {

// A view editing its own string, shown at a fixed size, the caret steady.
struct Fixture
{
    StringTextSource source;
    TextView view;

    explicit Fixture(const QString &text, bool codeView = true, DocumentKind kind = DocumentKind::Html)
        : source(text)
    {
        QApplication::setCursorFlashTime(0);
        view.setFont(QFont(u"DejaVu Sans Mono"_s, 11));
        view.editDirectly(&source);
        view.setDocumentKind(kind);
        view.setCodeView(codeView);
        view.resize(500, 300);
        view.show();
        view.activateWindow();
        view.setFocus();
    }

    QImage shot() { return view.viewport()->grab().toImage(); }

    // The pixels of the characters [start, end) of one line, in the shot.
    QRect box(const QImage &image, qsizetype start, qsizetype end)
    {
        const qreal ratio = image.devicePixelRatio();
        const QPointF a = view.pointOfF(start);
        const QPointF b = view.pointOfF(end);
        return QRectF(a.x() * ratio, a.y() * ratio, (b.x() - a.x()) * ratio, view.lineHeight() * ratio)
                .toAlignedRect()
                .intersected(image.rect());
    }

    void type(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(&view, c.toLatin1());
    }
};

int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The pixel least like the page: the core of a glyph, drawn in its colour.
QColor inkiest(const QImage &image, const QRect &box, const QColor &page)
{
    QColor best = page;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (distance(c, page) > distance(best, page))
                best = c;
        }
    }
    return best;
}

QString page()
{
    return u"<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<style>\r\np { color: red; }\r\n</style>\r\n</head>\r\n"
           u"<body>\r\n<p>Some text</p>\r\n<!-- a comment -->\r\n<script>\r\nvar x = \"text\";\r\n</script>\r\n"
           u"</body>\r\n</html>\r\n"_s;
}

} // namespace

class TestCodeViewPaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paintsAsWhenOff_data();
    void paintsAsWhenOff();
    void gutterLivesInsideTheView_data();
    void gutterLivesInsideTheView();
    void gutterNumbersDisplayLines_data();
    void gutterNumbersDisplayLines();
    void gutterClickSelectsTheLine();
    void tokenColours_data();
    void tokenColours();
    void rightToLeftInMarkup_data();
    void rightToLeftInMarkup();
    void editRecoloursBelowAndUndoRestores();
    void typingRepaintsWhatItChanges_data();
    void typingRepaintsWhatItChanges();
    void jumpingFarDownShowsTheExactColours();
    void keptGlyphsFollowChanges_data();
    void keptGlyphsFollowChanges();
    void plainGlyphsPaintAsEachColourAlone_data();
    void plainGlyphsPaintAsEachColourAlone();
    void longLineColoursAsTheWholeLine_data();
    void longLineColoursAsTheWholeLine();
    void typingInAFiveMegabyteLine();
    void positionsSameOnAndOff();
    void screenshot();
};

// Switched off, or with nothing to colour, the text is painted pixel for
// pixel as by a view without the code view.
void TestCodeViewPaint::paintsAsWhenOff_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("how"); // 0 on then off, 1 on
    QTest::addColumn<DocumentKind>("kind");
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selEnd");

    const QString markup = page();
    const QString words = u"Plain words, tabs\there\r\nand é, ﬁ, 中文, emoji 😀\r\nthird line"_s;
    QTest::newRow("switched on and off again") << markup << 0 << DocumentKind::Html << qsizetype(20) << qsizetype(40);
    QTest::newRow("plain text, on") << markup << 1 << DocumentKind::PlainText << qsizetype(20) << qsizetype(40);
    QTest::newRow("page text without tokens, on") << words << 1 << DocumentKind::Html << qsizetype(0) << qsizetype(0);
    QTest::newRow("page text without tokens, selected") << words << 1 << DocumentKind::Html << qsizetype(7) << qsizetype(31);
    // Part of a right-to-left word: the selected letters are lit where
    // they are drawn, the others drawn as they are; Arabic stays joined.
    const QString bidi = u"ab \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD cd\r\n"
                         u"x \u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 y\r\n"
                         u"\u05E9\u05DC\u05D5\u05DD ab \u05D3\u05D4"_s;
    QTest::newRow("right-to-left letters inside a left-to-right line") << bidi << 1 << DocumentKind::Html
                                                                        << qsizetype(4) << qsizetype(6);
    QTest::newRow("from left-to-right letters into right-to-left ones") << bidi << 1 << DocumentKind::Html
                                                                         << qsizetype(1) << qsizetype(5);

    QTest::newRow("arabic letters inside a left-to-right line") << bidi << 1 << DocumentKind::Html << qsizetype(22)
                                                                 << qsizetype(25);
    QTest::newRow("a line that starts right to left") << bidi << 1 << DocumentKind::Html << qsizetype(36)
                                                      << qsizetype(41);
}

void TestCodeViewPaint::paintsAsWhenOff()
{
    QFETCH(QString, text);
    QFETCH(int, how);
    QFETCH(DocumentKind, kind);
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selEnd);

    Fixture off(text, false);
    Fixture on(text, true, kind);
    if (how == 0)
        on.view.setCodeView(false);
    for (Fixture *f : {&off, &on}) {
        QVERIFY(QTest::qWaitForWindowExposed(&f->view));
        f->view.setSelection(selStart, selEnd);
        f->view.clearFocus(); // no caret in either
    }
    const QImage a = off.shot();
    const QImage b = on.shot();
    if (how == 0) {
        QCOMPARE(b, a);
        QCOMPARE(on.view.grab().toImage(), off.view.grab().toImage());
        return;
    }
    QCOMPARE(b.height(), a.height());
    QVERIFY(b.width() < a.width());
    if (selStart == selEnd) {
        QCOMPARE(b, a.copy(b.rect()));
        return;
    }
    // A glyph across the selection's edge is split there when off, and
    // drawn whole in one colour when on: only those pixels may differ.
    const qreal ratio = a.devicePixelRatio();
    QList<int> edges;
    for (qsizetype p : {selStart, selEnd, on.source.lineEnd(on.source.lineAt(selStart)), on.source.lineStart(on.source.lineAt(selEnd))})
        edges.append(int(on.view.pointOfF(p).x() * ratio));
    // Where right-to-left letters put the selection's edges.
    for (qsizetype p = selStart; p < selEnd; ++p) {
        const qsizetype line = on.source.lineAt(p);
        const auto [left, right] = on.view.layouts().characterExtent(line, p - on.source.lineStart(line), 1);
        const qreal shift = on.view.pointOfF(on.source.lineStart(line)).x();
        edges.append(int((shift + left) * ratio));
        edges.append(int((shift + right) * ratio));
    }
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y))
                continue;
            const bool atEdge = std::any_of(edges.begin(), edges.end(), [x, ratio](int e) { return std::abs(x - e) <= ratio; });
            QVERIFY2(atEdge, qPrintable(u"pixel %1,%2 differs"_s.arg(x).arg(y)));
        }
    }
}

// The gutter takes its width from inside the view: the view keeps its
// size, the viewport gives up the gutter's width, and the width grows
// with the digits of the line count and with the zoom.
void TestCodeViewPaint::gutterLivesInsideTheView_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("more");

    QTest::newRow("9 to 10 lines") << 9 << 10;
    QTest::newRow("99 to 100 lines") << 99 << 100;
    QTest::newRow("9999 to 10000 lines") << 9999 << 10000;
}

void TestCodeViewPaint::gutterLivesInsideTheView()
{
    QFETCH(int, lines);
    QFETCH(int, more);

    Fixture f(repeated(u"line\n"_s, 5 * lines - 1), false);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QCOMPARE(f.source.lineCount(), qsizetype(lines));
    const QRect geometry = f.view.geometry();
    const QRect viewport = f.view.viewport()->geometry();
    QCOMPARE(f.view.gutterWidth(), 0);

    f.view.setCodeView(true);
    const int width = f.view.gutterWidth();
    QVERIFY(width > 0);
    QCOMPARE(f.view.geometry(), geometry);
    QCOMPARE(f.view.viewport()->geometry(), viewport.adjusted(width, 0, 0, 0));
    auto *gutter = f.view.findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(gutter);
    const auto children = f.view.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    bool found = false;
    for (QWidget *w : children) {
        if (w->geometry() == QRect(viewport.left(), viewport.top(), width, viewport.height()))
            found = w->isVisible();
    }
    QVERIFY2(found, "a visible gutter beside the viewport, inside the view");

    // One more line: one more digit, also when the owner adds it away
    // from the caret.
    f.view.setCaretPosition(0);
    f.source.replace(f.source.length(), 0, u"\n"_s);
    f.view.textReplaced(f.source.length() - 1, 0, 1);
    QCOMPARE(f.source.lineCount(), qsizetype(more));
    const int wider = f.view.gutterWidth();
    QVERIFY2(wider > width, qPrintable(u"%1 -> %2"_s.arg(width).arg(wider)));
    QCOMPARE(f.view.viewport()->geometry(), viewport.adjusted(wider, 0, 0, 0));
    f.view.setCaretPosition(f.source.length());
    QTest::keyClick(&f.view, Qt::Key_Backspace);
    QCOMPARE(f.source.lineCount(), qsizetype(lines));
    QCOMPARE(f.view.gutterWidth(), width);

    // The zoom grows the numbers with the text.
    f.view.setZoomSteps(6);
    QVERIFY(f.view.gutterWidth() > width);
    f.view.setZoomSteps(0);
    QCOMPARE(f.view.gutterWidth(), width);

    f.view.setCodeView(false);
    QCOMPARE(f.view.gutterWidth(), 0);
    QCOMPARE(f.view.viewport()->geometry(), viewport);
    QCOMPARE(f.view.geometry(), geometry);
}

// Every display line has its number, whatever break ends it; the caret's
// number is drawn in the text colour, the others in a quieter one. The
// gutter scrolls with the text.
void TestCodeViewPaint::gutterNumbersDisplayLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<int>("caretLine");

    const QString mixed = u"crlf\r\nlf\nlone cr\rparagraph\u2029last"_s;
    QTest::newRow("caret on the first line") << mixed << qsizetype(1) << 0;
    QTest::newRow("caret after CR LF") << mixed << qsizetype(7) << 1;
    QTest::newRow("caret after a lone CR") << mixed << qsizetype(17) << 3;
    QTest::newRow("caret after U+2029") << mixed << qsizetype(28) << 4;
    QTest::newRow("empty lines") << u"\r\n\r\n\n\r\r"_s << qsizetype(6) << 4;
}

void TestCodeViewPaint::gutterNumbersDisplayLines()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, caret);
    QFETCH(int, caretLine);

    Fixture f(text, true, DocumentKind::PlainText);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.setCaretPosition(caret);
    QWidget *gutter = nullptr;
    for (QWidget *w : f.view.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->width() == f.view.gutterWidth() && w->x() < f.view.viewport()->x())
            gutter = w;
    }
    QVERIFY(gutter);
    const QImage image = gutter->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor back = image.pixelColor(1, 1);
    const int lines = int(f.source.lineCount());
    const int rows = (f.view.viewport()->height() - f.view.pointOf(0).y()) / f.view.lineHeight();
    auto ink = [&](int row) {
        const QRect box = QRectF(0, (f.view.pointOf(0).y() + row * f.view.lineHeight()) * ratio,
                                 (gutter->width() - 2) * ratio, f.view.lineHeight() * ratio)
                                  .toAlignedRect();
        return inkiest(image, box, back);
    };
    for (int row = 0; row < rows; ++row) {
        const QColor c = ink(row);
        if (row >= lines)
            QVERIFY2(c == back, qPrintable(u"a number on row %1 of %2 lines"_s.arg(row).arg(lines)));
        else if (row == caretLine)
            QVERIFY2(distance(c, f.view.foreColor()) < 60, qPrintable(c.name()));
        else
            QVERIFY2(c != back && distance(c, f.view.foreColor()) >= 60, qPrintable(u"row %1: %2"_s.arg(row).arg(c.name())));
        // Readable on the gutter.
        if (row < lines)
            QVERIFY(qf::codeview::contrastRatio(c, back) >= qf::codeview::MinimumContrast - 0.3);
    }
}

void TestCodeViewPaint::gutterClickSelectsTheLine()
{
    Fixture f(u"one\r\ntwo\r\nthree"_s, true, DocumentKind::PlainText);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    const QPoint row2 = QPoint(f.view.viewport()->x() - f.view.gutterWidth() / 2,
                               f.view.viewport()->y() + f.view.pointOf(5).y() + f.view.lineHeight() / 2);
    QWidget *gutter = f.view.childAt(row2);
    QVERIFY(gutter && gutter != f.view.viewport());
    QTest::mouseClick(gutter, Qt::LeftButton, {}, gutter->mapFrom(&f.view, row2));
    QCOMPARE(f.view.selectionStart(), qsizetype(5));
    QCOMPARE(f.view.selectionLength(), qsizetype(5));
    QCOMPARE(f.source.string(), u"one\r\ntwo\r\nthree"_s);
}

// A token is painted in its palette colour for the page colour: on a light
// and a dark page, in markup, in a script and in a style sheet.
void TestCodeViewPaint::tokenColours_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("pageColour");
    QTest::addColumn<QString>("token");
    QTest::addColumn<TokenKind>("kind");

    const QList<std::pair<const char *, std::pair<QColor, QColor>>> pages = {
        {"white page", {Qt::black, Qt::white}},
        {"dark page", {QColor(0xd4d4d4), QColor(0x1e1e1e)}},
        {"navy page", {Qt::white, QColor(0x000080)}},
    };
    for (const auto &[name, colours] : pages) {
        const QByteArray n(name);
        QTest::newRow(n + ", comment") << colours.first << colours.second << u"<!-- a comment -->"_s << TokenKind::Comment;
        QTest::newRow(n + ", element") << colours.first << colours.second << u"head"_s << TokenKind::ElementName;
        QTest::newRow(n + ", script string") << colours.first << colours.second << u"\"text\""_s << TokenKind::String;
        QTest::newRow(n + ", style property") << colours.first << colours.second << u"color"_s << TokenKind::Property;
        QTest::newRow(n + ", doctype") << colours.first << colours.second << u"<!DOCTYPE html>"_s << TokenKind::Doctype;
    }
}

void TestCodeViewPaint::tokenColours()
{
    QFETCH(QColor, text);
    QFETCH(QColor, pageColour);
    QFETCH(QString, token);
    QFETCH(TokenKind, kind);

    Fixture f(page());
    f.view.setForeColor(text);
    f.view.setBackColor(pageColour);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.setCaretPosition(f.source.string().indexOf(u"Some") + 2);
    const qsizetype at = f.source.string().indexOf(token);
    QVERIFY(at >= 0);
    const QImage image = f.shot();
    const QColor expected = qf::codeview::tokenPalette(pageColour)[size_t(kind)];
    const QColor painted = inkiest(image, f.box(image, at, at + token.size()), pageColour);
    QVERIFY2(distance(painted, expected) < 40,
             qPrintable(u"%1 painted, %2 expected"_s.arg(painted.name(), expected.name())));

    // The plain text around keeps the text colour.
    const qsizetype plain = f.source.string().indexOf(u"Some text");
    const QColor textInk = inkiest(image, f.box(image, plain, plain + 9), pageColour);
    QVERIFY2(distance(textInk, text) < 40, qPrintable(textInk.name()));
}

// Right-to-left letters between tags: every letter drawn, the selected
// ones (and only they) on the selection's colour where they are drawn, the
// tags in their colours.
void TestCodeViewPaint::rightToLeftInMarkup_data()
{
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selEnd");
    QTest::newRow("nominal: letters inside the run") << qsizetype(14) << qsizetype(20);
    QTest::newRow("nominal: from the tag into the run") << qsizetype(10) << qsizetype(15);
    QTest::newRow("nominal: nothing selected") << qsizetype(0) << qsizetype(0);
}

void TestCodeViewPaint::rightToLeftInMarkup()
{
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selEnd);
    const QString text = u"<p class=\"x\">\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD</p>\r\n"_s;
    Fixture f(text);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.setSelection(selStart, selEnd);
    f.view.clearFocus();
    const QImage image = f.shot();
    const QColor page = f.view.backColor();
    const QColor selection = f.view.palette().color(QPalette::Highlight);
    const qreal ratio = image.devicePixelRatio();
    for (qsizetype p = 13; p < 22; ++p) {
        if (p == 17)
            continue; // the space
        const auto [left, right] = f.view.layouts().characterExtent(0, p, 1);
        const qreal x0 = f.view.pointOfF(0).x();
        const QRect box = QRectF((x0 + left) * ratio, f.view.pointOfF(0).y() * ratio, (right - left) * ratio,
                                 f.view.lineHeight() * ratio)
                                  .toAlignedRect()
                                  .adjusted(1, 0, -1, 0);
        const bool selected = p >= selStart && p < selEnd;
        const QColor ground = selected ? selection : page;
        QVERIFY2(image.pixelColor(box.center().x(), box.top() + 1) == ground, qPrintable(u"letter %1"_s.arg(p)));
        QVERIFY2(distance(inkiest(image, box, ground), ground) > 100, qPrintable(u"letter %1 not drawn"_s.arg(p)));
    }
    const auto palette = qf::codeview::tokenPalette(page);
    const QColor element = inkiest(image, f.box(image, 1, 2), page);
    QVERIFY2(distance(element, palette[size_t(TokenKind::ElementName)]) < 40, qPrintable(element.name()));
}

// Opening a comment at the top colours the lines below it as comment;
// removing it again paints the view exactly as before. Only the lines up
// to the last one shown are highlighted.
void TestCodeViewPaint::editRecoloursBelowAndUndoRestores()
{
    QString text = page();
    for (int i = 0; i < 3000; ++i)
        text += u"<p class=\"x\">Paragraph %1 &amp; more</p>\r\n"_s.arg(i);
    Fixture f(text);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    f.view.setCaretPosition(0);
    const QImage before = f.shot();
    CodeColouring *colouring = f.view.codeColouring();
    QVERIFY(colouring);
    const qint64 highlighted = colouring->charactersHighlighted();
    QVERIFY2(highlighted < 4000, qPrintable(QString::number(highlighted)));

    f.type(u"<!--"_s);
    QCOMPARE(f.source.string().left(4), u"<!--"_s);
    const QImage opened = f.shot();
    QVERIFY(opened != before);
    const qsizetype body = f.source.string().indexOf(u"<body>");
    const QColor comment = qf::codeview::tokenPalette(f.view.backColor())[size_t(TokenKind::Comment)];
    QVERIFY(distance(inkiest(opened, f.box(opened, body, body + 6), f.view.backColor()), comment) < 40);
    QVERIFY2(colouring->charactersHighlighted() - highlighted < 8000,
             qPrintable(QString::number(colouring->charactersHighlighted() - highlighted)));

    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&f.view, Qt::Key_Backspace);
    QCOMPARE(f.source.string(), text);
    QCOMPARE(f.shot(), before);
}

// A key repaints only what it changed: what reaches the screen after the
// keys is what a fresh view of the same text shows, text, colours, caret
// and line numbers alike.
void TestCodeViewPaint::typingRepaintsWhatItChanges_data()
{
    QTest::addColumn<bool>("codeView");
    QTest::addColumn<QString>("at"); // the caret goes before this
    QTest::addColumn<QString>("keys"); // "\b" is Backspace, "\r" Enter
    QTest::addColumn<bool>("longLine"); // the paragraph made longer than the colouring reads ahead

    for (const bool on : {true, false}) {
        const QByteArray v = on ? "code view, " : "plain view, ";
        QTest::newRow(v + "a word in a paragraph") << on << u"text</p>"_s << u"more "_s << false;
        QTest::newRow(v + "a comment opened above the lines shown") << on << u"<html>"_s << u"<!--"_s << false;
        QTest::newRow(v + "a comment opened and removed") << on << u"<html>"_s << u"<!--\b\b\b\b"_s << false;
        QTest::newRow(v + "a style block ended early") << on << u"p {"_s << u"</style>"_s << false;
        QTest::newRow(v + "a line broken and joined") << on << u"Some"_s << u"ab\r\bx\rz"_s << false;
        QTest::newRow(v + "a comment opened in a long line") << on << u"Some"_s << u"<!--"_s << true;
        QTest::newRow(v + "a comment opened and closed in a long line") << on << u"Some"_s << u"<!--x-->"_s << true;
        QTest::newRow(v + "the last line emptied") << on << u"</html>"_s << u"\b\b\b\b\b\b\b\b\b"_s << false;
    }
}

void TestCodeViewPaint::typingRepaintsWhatItChanges()
{
    QFETCH(bool, codeView);
    QFETCH(QString, at);
    QFETCH(QString, keys);
    QFETCH(bool, longLine);

    QString text = page();
    if (longLine)
        text.replace(u"Some text"_s, u"Some text"_s + repeated(u" word"_s, CodeColouring::LongLine + 100));
    const qsizetype caret = text.indexOf(at);
    QVERIFY(caret >= 0);
    // What the keys do to the text, and where they leave the caret.
    QString expectedText = text;
    qsizetype expectedCaret = caret;
    for (QChar c : keys) {
        if (c == u'\b') {
            const qsizetype from = expectedText.mid(expectedCaret - 2, 2) == u"\r\n" ? expectedCaret - 2 : expectedCaret - 1;
            expectedText.remove(from, expectedCaret - from);
            expectedCaret = from;
        } else {
            const QString typed = c == u'\r' ? u"\r\n"_s : QString(c);
            expectedText.insert(expectedCaret, typed);
            expectedCaret += typed.size();
        }
    }
    QImage expected;
    {
        Fixture fresh(expectedText, codeView);
        QVERIFY(QTest::qWaitForWindowActive(&fresh.view));
        fresh.view.setCaretPosition(expectedCaret);
        expected = fresh.view.grab().toImage();
    }

    Fixture f(text, codeView);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    f.view.setCaretPosition(caret);
    auto onScreen = [&f] { return f.view.screen()->grabWindow(f.view.winId()).toImage(); };
    // All of it painted once before the keys.
    QTRY_VERIFY_WITH_TIMEOUT(onScreen().size() == expected.size(), 5000);
    f.view.repaint();
    for (QChar c : keys) {
        if (c == u'\b')
            QTest::keyClick(&f.view, Qt::Key_Backspace);
        else if (c == u'\r')
            QTest::keyClick(&f.view, Qt::Key_Return);
        else
            QTest::keyClick(&f.view, c.toLatin1());
        QCoreApplication::processEvents();
    }
    QCOMPARE(f.source.string(), expectedText);
    QCOMPARE(f.view.caretPosition(), expectedCaret);
    QTRY_COMPARE_WITH_TIMEOUT(onScreen().convertToFormat(expected.format()), expected, 5000);
}

// Jumping far down highlights only a stretch above what is shown, from a
// guess; the exact states follow between events, and what the screen shows
// ends as if everything above had been highlighted.
void TestCodeViewPaint::jumpingFarDownShowsTheExactColours()
{
    QString text = u"<html>\r\n<!-- opened far above\r\n"_s;
    for (int i = 0; i < 6000; ++i)
        text += u"<p class=\"x\">Paragraph %1</p>\r\n"_s.arg(i);
    text += u"-->\r\n<p class=\"y\">after</p>\r\n"_s;
    Fixture f(text);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    f.view.setCaretPosition(0);
    f.view.repaint();
    CodeColouring *colouring = f.view.codeColouring();
    const qint64 before = colouring->charactersHighlighted();

    const qsizetype line = 5000;
    f.view.verticalScrollBar()->setValue(int(line));
    f.view.viewport()->repaint();
    QVERIFY2(colouring->charactersHighlighted() - before < 40000,
             qPrintable(QString::number(colouring->charactersHighlighted() - before)));
    QVERIFY(colouring->hasPending());

    // Inside the comment: painted in the comment's colour once known, on
    // the screen too.
    const qsizetype at = f.source.lineStart(line + 2) + 3;
    const QColor comment = qf::codeview::tokenPalette(f.view.backColor())[size_t(TokenKind::Comment)];
    auto shownColour = [&] {
        const QImage image = f.view.screen()->grabWindow(f.view.viewport()->winId()).toImage();
        const QRect box = f.box(image, at, at + 5);
        return inkiest(image, box, f.view.backColor());
    };
    // The exact states follow a slice between events, short enough for a
    // key pressed meanwhile not to wait.
    qint64 mostAtOnce = 0;
    QElapsedTimer timer;
    timer.start();
    while (colouring->hasPending() && timer.elapsed() < 10000) {
        const qint64 was = colouring->charactersHighlighted();
        QCoreApplication::processEvents();
        mostAtOnce = std::max(mostAtOnce, colouring->charactersHighlighted() - was);
    }
    QVERIFY(!colouring->hasPending());
    QVERIFY2(mostAtOnce > 0 && mostAtOnce < CodeColouring::IdleSlice + 16 * 1024, qPrintable(QString::number(mostAtOnce)));
    QTRY_VERIFY_WITH_TIMEOUT(distance(shownColour(), comment) < 40, 5000);

    qf::codeview::HighlightState state = qf::codeview::HighlightState::startOf(DocumentKind::Html);
    for (qsizetype k = 0; k < line + 2; ++k)
        state = qf::codeview::highlightLine(f.source.text(f.source.lineStart(k), f.source.lineLength(k)), state).state;
    QCOMPARE(colouring->spansIn(line + 2, 0, 100),
             qf::codeview::highlightLine(f.source.text(f.source.lineStart(line + 2), f.source.lineLength(line + 2)), state).spans);
}

// The glyphs kept per colour with a painted line are not what the next
// paint shows once the line's colours change: it paints as a fresh view.
void TestCodeViewPaint::keptGlyphsFollowChanges_data()
{
    QTest::addColumn<int>("change");

    QTest::newRow("a dark page colour") << 0;
    QTest::newRow("a selection across tokens") << 1;
    QTest::newRow("a token typed into the line") << 2;
    QTest::newRow("a string opened above") << 3;
}

void TestCodeViewPaint::keptGlyphsFollowChanges()
{
    QFETCH(int, change);

    const QString text = page();
    const qsizetype line = text.indexOf(u"var x");
    auto apply = [&](Fixture &f) {
        switch (change) {
        case 0:
            f.view.setForeColor(QColor(0xd4d4d4));
            f.view.setBackColor(QColor(0x1e1e1e));
            break;
        case 1:
            f.view.setSelection(line + 2, line + 11);
            break;
        case 2:
        case 3: {
            const qsizetype at = change == 2 ? line + 5 : text.indexOf(u"<script>") + 8;
            const QString typed = change == 2 ? u" /* note */"_s : u"`"_s;
            f.source.replace(at, 0, typed);
            f.view.textReplaced(at, 0, typed.size());
            break;
        }
        }
        f.view.clearFocus();
    };
    Fixture f(text);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.clearFocus();
    const QImage before = f.shot(); // the line's glyphs kept
    apply(f);
    const QImage after = f.shot();
    QVERIFY(after != before);

    // Changed before its first paint.
    Fixture fresh(text);
    apply(fresh);
    QVERIFY(QTest::qWaitForWindowExposed(&fresh.view));
    fresh.view.clearFocus(); // activated meanwhile: no caret in either
    QCOMPARE(after, fresh.shot());
}

// Plain ASCII takes the glyphs of all its colours from one call; that
// paints exactly what asking for each colour's glyphs paints.
void TestCodeViewPaint::plainGlyphsPaintAsEachColourAlone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selEnd");
    QTest::addColumn<int>("scrollX");

    const QString script = u"<script>"_s + repeated(u"var v=[1,'a'];function f(a){return a*2;}/* c */"_s, 300000);
    QTest::newRow("page, monospace") << page() << u"DejaVu Sans Mono"_s << qsizetype(0) << qsizetype(0) << 0;
    QTest::newRow("page, proportional") << page() << u"DejaVu Sans"_s << qsizetype(0) << qsizetype(0) << 0;
    QTest::newRow("selection across tokens") << page() << u"DejaVu Sans"_s << qsizetype(60) << qsizetype(130) << 0;
    QTest::newRow("kerning and ligatures")
            << u"<p class=\"office\">AVA Wa To fi ffl</p>\r\n<script>var fi = 'office' + ffl;</script>"_s
            << u"DejaVu Serif"_s << qsizetype(0) << qsizetype(0) << 0;
    QTest::newRow("other characters between") << u"<p title=\"\u00e9t\u00e9\">\u4e2d\u6587 and <b>x</b> \U0001F600 <i>y</i></p>"_s
                                              << u"DejaVu Sans"_s << qsizetype(0) << qsizetype(0) << 0;
    // Monospace, so that where a piece lies does not depend on which of
    // those before it were laid out.
    QTest::newRow("a long line scrolled sideways") << script << u"DejaVu Sans Mono"_s << qsizetype(2230)
                                                   << qsizetype(2250) << 20000;
}

void TestCodeViewPaint::plainGlyphsPaintAsEachColourAlone()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selEnd);
    QFETCH(int, scrollX);

    Fixture split(text);
    Fixture each(text);
    each.view.codeColouring()->setPlainGlyphSplit(false);
    for (Fixture *f : {&split, &each}) {
        f->view.setFont(QFont(family, 11));
        QVERIFY(QTest::qWaitForWindowExposed(&f->view));
        f->view.setSelection(selStart, selEnd);
        f->view.horizontalScrollBar()->setValue(scrollX);
        f->view.clearFocus();
    }
    QCOMPARE(split.view.horizontalScrollBar()->value(), scrollX);
    QCOMPARE(each.view.horizontalScrollBar()->value(), scrollX);
    const QImage image = split.shot();
    QCOMPARE(image, each.shot());
    // Something in colour was drawn.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    QVERIFY(colours.size() > 8);
}

// A long line is coloured in pieces from the states kept along it: after
// edits anywhere in it, what is shown and the state after it are as if the
// whole line had been highlighted.
void TestCodeViewPaint::longLineColoursAsTheWholeLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qsizetype>("at"); // in the long line

    QTest::newRow("a letter") << u"x"_s << qsizetype(50000);
    QTest::newRow("a quote opening a string") << u"\""_s << qsizetype(50000);
    QTest::newRow("a block comment opened") << u"/*"_s << qsizetype(30000);
    QTest::newRow("the script ended") << u"</script><!--"_s << qsizetype(70000);
    QTest::newRow("at the line's start") << u"'"_s << qsizetype(0);
    QTest::newRow("a line break") << u"\r"_s << qsizetype(40000);
    QTest::newRow("a pasted block") << repeated(u"x=f('s',/r/g);"_s, 1000) << qsizetype(20000);
    // Showing the middle keeps a state a few hundred characters before it.
    QTest::newRow("a comment opened just before what was shown") << u"/*"_s << qsizetype(59800);
    QTest::newRow("a quote typed inside what was shown") << u"'"_s << qsizetype(60010);
}

void TestCodeViewPaint::longLineColoursAsTheWholeLine()
{
    QFETCH(QString, typed);
    QFETCH(qsizetype, at);

    // Tokens in no repeating order, so that a state kept at the wrong place
    // shows: it would start in the middle of a string or comment.
    static const char16_t *const tokens[] = {u"var ", u"x", u"=", u"'a string'", u"\"b\"", u"42", u";", u"(", u")",
                                             u"f", u"+", u" ", u"return ", u"/* c */", u"`t`", u",", u"{", u"}", u"/r/g"};
    QString script;
    quint32 seed = 7;
    while (script.size() < 100000) {
        seed = seed * 1103515245u + 12345u;
        script += QString::fromUtf16(tokens[(seed >> 16) % std::size(tokens)]);
    }
    Fixture f(u"<html>\r\n<script>"_s + script + u"</script>\r\n<p class=\"x\">after</p>\r\n"_s);
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    const qsizetype lineStart = f.source.lineStart(1);
    CodeColouring *colouring = f.view.codeColouring();
    auto check = [&](qsizetype line, qsizetype from, qsizetype to) {
        // From scratch, the whole text.
        qf::codeview::HighlightState state = qf::codeview::HighlightState::startOf(DocumentKind::Html);
        for (qsizetype k = 0; k < line; ++k)
            state = qf::codeview::highlightLine(f.source.text(f.source.lineStart(k), f.source.lineLength(k)), state).state;
        QList<Span> expected;
        for (const Span &s :
             qf::codeview::highlightLine(f.source.text(f.source.lineStart(line), f.source.lineLength(line)), state).spans) {
            if (s.start + s.length > from && s.start < to)
                expected.append(s);
        }
        QList<Span> got;
        for (const Span &s : colouring->spansIn(line, from, to)) {
            if (s.start + s.length > from && s.start < to)
                got.append(s);
        }
        // The first and last may be cut differently by a piece boundary.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].kind, expected[i].kind);
            QCOMPARE(std::max(got[i].start, from), std::max(expected[i].start, from));
            QCOMPARE(std::min(got[i].start + got[i].length, to), std::min(expected[i].start + expected[i].length, to));
        }
    };
    // Shown near the middle, then the line after it.
    f.view.setCaretPosition(lineStart + 60000);
    f.view.grab();
    f.view.setCaretPosition(lineStart + 100);
    f.view.grab();
    check(1, 59000, 61000);
    check(2, 0, 20);

    f.view.setCaretPosition(lineStart + 8 + at);
    if (typed.size() > 16) {
        // As the owner pastes.
        const qsizetype caret = f.view.caretPosition();
        f.source.replace(caret, 0, typed);
        f.view.textReplaced(caret, 0, typed.size());
    } else {
        f.type(typed);
    }
    f.view.grab();
    const qsizetype line = f.source.lineAt(f.view.caretPosition());
    const qsizetype column = f.view.caretPosition() - f.source.lineStart(line);
    check(line, std::max<qsizetype>(0, column - 300), column + 300);
    check(f.source.lineCount() - 2, 0, 20);
    // Further along the edited line, past where its effect may settle:
    // each resumes from another state kept along the line.
    for (qsizetype from = column + 7919; from + 1000 < f.source.lineLength(line); from += 7919)
        check(line, from, from + 1000);
}

// Typing in a 5 MB minified script highlights a few thousand characters a
// key, not the line.
void TestCodeViewPaint::typingInAFiveMegabyteLine()
{
    const QString script = repeated(u"var v=[1,2,3];function f(a){return a*2;}if(v){f(v)}else{g()};"_s, 5 << 20);
    Fixture f(u"<html>\r\n<script>"_s + script + u"</script>\r\n</html>\r\n"_s);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    f.view.setCaretPosition(f.source.lineStart(1) + (3 << 20));
    f.view.grab();
    CodeColouring *colouring = f.view.codeColouring();
    QElapsedTimer timer;
    timer.start();
    qint64 most = 0;
    for (int i = 0; i < 40; ++i) {
        const qint64 before = colouring->charactersHighlighted();
        QTest::keyClick(&f.view, char('a' + i % 26));
        f.view.viewport()->repaint();
        most = std::max(most, colouring->charactersHighlighted() - before);
    }
    QVERIFY2(most < 64 * 1024, qPrintable(QString::number(most)));
    QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));

    // A quote opens a string to the line's end: a key still highlights a
    // bounded stretch, and the rest follows between events. The line below
    // then starts where the whole text says.
    const qint64 before = colouring->charactersHighlighted();
    const qsizetype caret = f.view.caretPosition();
    f.source.replace(caret, 0, u"\""_s);
    f.view.textReplaced(caret, 0, 1);
    f.view.viewport()->repaint();
    const qint64 spent = colouring->charactersHighlighted() - before;
    QVERIFY2(spent < 3 * CodeColouring::PaintBudget, qPrintable(QString::number(spent)));
    // The line below in view, from its start.
    f.view.horizontalScrollBar()->setValue(0);
    f.view.viewport()->repaint();
    QVERIFY(colouring->hasPending());
    QTRY_VERIFY_WITH_TIMEOUT(!colouring->hasPending(), 20000);
    qf::codeview::HighlightState state = qf::codeview::HighlightState::startOf(DocumentKind::Html);
    for (qsizetype k = 0; k < 2; ++k)
        state = qf::codeview::highlightLine(f.source.text(f.source.lineStart(k), f.source.lineLength(k)), state).state;
    const QList<Span> expected =
            qf::codeview::highlightLine(f.source.text(f.source.lineStart(2), f.source.lineLength(2)), state).spans;
    QCOMPARE(colouring->spansIn(2, 0, 100), expected);
}

// The code view is display only: the caret, the selection and every
// position are where they are without it.
void TestCodeViewPaint::positionsSameOnAndOff()
{
    const QString text = page() + u"\ttab\tand é and 中文 in <b>bold</b>\r\n"_s + repeated(u"<i>x</i> "_s, 3000);
    Fixture off(text, false);
    Fixture on(text, true);
    QVERIFY(QTest::qWaitForWindowExposed(&off.view));
    QVERIFY(QTest::qWaitForWindowExposed(&on.view));
    for (qsizetype p = 0; p < off.source.length(); p += p < 400 ? 3 : 997) {
        QCOMPARE(on.view.pointOf(p), off.view.pointOf(p));
        QCOMPARE(on.view.pointOfF(p), off.view.pointOfF(p));
        const QPoint point = off.view.pointOf(p) + QPoint(2, 3);
        QCOMPARE(on.view.positionAt(point), off.view.positionAt(point));
    }
    const QList<QKeyCombination> keys = {Qt::Key_Down, Qt::Key_End, Qt::ShiftModifier | Qt::Key_Down,
                                         Qt::ControlModifier | Qt::Key_Right, Qt::Key_PageDown,
                                         Qt::ShiftModifier | Qt::Key_Home, Qt::Key_Up, Qt::ControlModifier | Qt::Key_End};
    for (const QKeyCombination k : keys) {
        QTest::keyClick(&off.view, k.key(), k.keyboardModifiers());
        QTest::keyClick(&on.view, k.key(), k.keyboardModifiers());
        QCOMPARE(on.view.caretPosition(), off.view.caretPosition());
        QCOMPARE(on.view.anchorPosition(), off.view.anchorPosition());
        QCOMPARE(on.view.firstVisibleLine(), off.view.firstVisibleLine());
    }
}

// A page at default colours and on a dark page colour, for looking at.
void TestCodeViewPaint::screenshot()
{
    const QString text =
            u"<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>A page &amp; its parts</title>\r\n"
            u"<style>\r\n  body { font-family: serif; margin: 0 auto; }\r\n  @media print { .note { color: #333 !important; } }\r\n"
            u"</style>\r\n</head>\r\n<body>\r\n<!-- The table below was generated --!>\r\n"
            u"<table border=1 cellpadding=\"2\" width=\"50%\">\r\n  <tr><td>One</td><td>Two</td></tr>\r\n</table>\r\n"
            u"<script>\r\n  // Greets once the page is loaded\r\n  function greet(name) {\r\n"
            u"    if (name.length > 0) return `Hello, ${name}!`;\r\n    return 'nobody' + 42;\r\n  }\r\n</script>\r\n"
            u"</body>\r\n</html>"_s;
    Fixture f(text);
    f.view.resize(640, 480);
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    f.view.setSelection(text.indexOf(u"function"), text.indexOf(u"(name)"));
    const QString dir = qEnvironmentVariable("QUILL_SCREENSHOT_DIR");
    const QImage light = f.view.grab().toImage();
    if (!dir.isEmpty())
        QVERIFY(light.save(QDir(dir).filePath(u"codeview.png"_s)));
    f.view.setForeColor(QColor(0xd4d4d4));
    f.view.setBackColor(QColor(0x1e1e1e));
    f.view.setCaretPosition(text.indexOf(u"<table"));
    const QImage dark = f.view.grab().toImage();
    if (!dir.isEmpty())
        QVERIFY(dark.save(QDir(dir).filePath(u"codeview-dark.png"_s)));
    f.view.setForeColor(Qt::white);
    f.view.setBackColor(QColor(0x000080));
    const QImage navy = f.view.grab().toImage();
    if (!dir.isEmpty())
        QVERIFY(navy.save(QDir(dir).filePath(u"codeview-navy.png"_s)));
    QVERIFY(dark != light);
}

QTEST_MAIN(TestCodeViewPaint)
#include "tst_codeviewpaint.moc"
