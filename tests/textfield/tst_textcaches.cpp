#include "textfield/textbuffer.h"
#include "textfield/textfield.h"
#include "textview/codecolouring.h"
#include "textview/gutter.h"
#include "textview/linelayouts.h"
#include "textview/stringtextsource.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextLayout>

using namespace Qt::StringLiterals;
using qf::CodeColouring;
using qf::LineLayouts;
using qf::StringTextSource;
using qf::TextField;
using qf::codeview::DocumentKind;

// Every cache the text area and its view keep, compared after each step of
// random editing with one built afresh from the text as it then is. The
// edits are those that move caches' boundaries: typing runs beside breaks,
// a CR and its LF split and joined again, undo and redo, and pieces short
// enough that edits cross them.
class TestTextCaches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomEditsMatchRebuild_data();
    void randomEditsMatchRebuild();
};

namespace {

// A page with breaks of every kind, a comment and a tag that run over
// lines, so that the state at a line's start depends on the lines above.
QString startText(qsizetype longLine)
{
    // Lines of a few pieces each, so that edits cross their boundaries.
    QString text = u"<p>one\n<!-- two\r\nthree -->\r<b\nclass=\"x\r\ny\">four</b>\r\n\r\n\n\r\r\nfive"_s
            + u"\n<a href=\"page.html\">a link</a> and <!-- a comment --> and <em>more text</em> to the end\r\n"_s
            + u"<p title=\"a quote that runs on\r\nover a break\">and more words after the quote ends\r"_s;
    if (longLine > 0) {
        QString line;
        while (line.size() < longLine)
            line += u"<i a=\"v\">w</i><!-- c -->"_s;
        text += u"\n"_s + line + u"\r\nsix <q>\n"_s;
    }
    return text;
}

QString sourceText(const TextField &field)
{
    return field.source()->text(0, field.source()->length());
}

// The places a cache keys on: next to each break, and inside CR LF.
QList<qsizetype> breakPlaces(const QString &text)
{
    QList<qsizetype> places;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n' || c == QChar(0x2029)) {
            places << i << i + 1;
        }
    }
    if (places.isEmpty())
        places << text.size() << text.size();
    return places;
}

QList<qsizetype> crLfSplits(const QString &text)
{
    QList<qsizetype> at;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'\r' && text[i + 1] == u'\n')
            at << i + 1;
    return at;
}

// A CR and an LF with one character between them: deleting it joins them.
QList<qsizetype> crLfJoins(const QString &text)
{
    QList<qsizetype> at;
    for (qsizetype i = 0; i + 2 < text.size(); ++i)
        if (text[i] == u'\r' && text[i + 2] == u'\n' && text[i + 1] != u'\r' && text[i + 1] != u'\n')
            at << i + 1;
    return at;
}

QString typed(QRandomGenerator &rng)
{
    // Characters that open and close the tokens whose state crosses lines.
    // A combining mark moves a piece's boundary back to its base.
    static const QString chars = u"ab <>!-\"=/\u0301"_s;
    QString s;
    for (int n = 1 + rng.bounded(4); n > 0; --n)
        s += chars[rng.bounded(int(chars.size()))];
    return s;
}

// Breaks spelled out, for the messages.
QString visible(QString s)
{
    return s.replace(u"\r"_s, u"\\r"_s).replace(u"\n"_s, u"\\n"_s);
}

// As a keyboard sends them, the combining mark too.
void typeKeys(QWidget &widget, const QString &keys)
{
    for (QChar c : keys)
        QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString layoutsText(LineLayouts &layouts, qsizetype line)
{
    QString shown;
    for (const LineLayouts::Segment &segment : layouts.segmentsIn(line, -1, 1e12))
        shown += segment.layout ? segment.layout->text() : u"\t"_s;
    return shown;
}

} // namespace

void TestTextCaches::randomEditsMatchRebuild_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<qsizetype>("longLine");
    QTest::addColumn<qsizetype>("pieceLength");
    QTest::addColumn<int>("steps");

    // The shortest pieces LineLayouts takes.
    QTest::newRow("short lines, pieces of 33, seed 1") << 1u << qsizetype(0) << qsizetype(33) << 300;
    QTest::newRow("short lines, pieces of 33, seed 2") << 2u << qsizetype(0) << qsizetype(33) << 300;
    QTest::newRow("short lines, pieces of 40, seed 3") << 3u << qsizetype(0) << qsizetype(40) << 300;
    QTest::newRow("short lines, pieces of 50, seed 4") << 4u << qsizetype(0) << qsizetype(50) << 300;
    // Longer than CodeColouring::LongLine, so its states are kept in steps.
    QTest::newRow("a long line, pieces of 64, seed 5") << 5u << CodeColouring::LongLine + 500 << qsizetype(64) << 60;
}

void TestTextCaches::randomEditsMatchRebuild()
{
    QFETCH(quint32, seed);
    QFETCH(qsizetype, longLine);
    QFETCH(qsizetype, pieceLength);
    QFETCH(int, steps);

    QRandomGenerator rng(seed);
    TextField field;
    field.resize(400, 200);
    field.loadText(startText(longLine));
    field.setCodeView(true);
    field.setDocumentKind(DocumentKind::Html);
    field.layouts().setPieceLength(pieceLength);
    CodeColouring *colouring = field.codeColouring();
    QVERIFY(colouring);
    const qf::Gutter *gutter = field.findChild<qf::Gutter *>();
    QVERIFY(gutter);

    QString lastStep = u"loaded"_s;
    for (int step = 0; step < steps; ++step) {
        // Compare first, so that every cache is full when the next edit comes.
        const QString where = u"seed %1 step %2 after %3: "_s.arg(seed).arg(step).arg(lastStep);
        QVERIFY2(field.consistencyError().isEmpty(), qPrintable(where + field.consistencyError()));
        const QString text = sourceText(field);

        qf::TextBuffer fresh;
        fresh.replace({{0, 0, text.size()}}, text);
        QVERIFY2(field.lineBreak() == fresh.lineBreak(), qPrintable(where + u"line break"_s));
        QCOMPARE(field.source()->lineCount(), fresh.lineCount());

        while (colouring->hasPending())
            colouring->finishPending(CodeColouring::PaintBudget);
        StringTextSource freshSource(text);
        CodeColouring freshColouring(&freshSource);
        freshColouring.setKind(DocumentKind::Html);
        LineLayouts freshLayouts(&freshSource);
        freshLayouts.setFont(field.layouts().font());
        freshLayouts.setPieceLength(pieceLength);
        for (qsizetype line = 0; line < fresh.lineCount(); ++line) {
            const qsizetype length = fresh.lineLength(line);
            QVERIFY2(field.source()->lineStart(line) == fresh.lineStart(line) && field.source()->lineLength(line) == length,
                     qPrintable(where + u"line %1 indexed"_s.arg(line)));
            QVERIFY2(colouring->spansIn(line, 0, length) == freshColouring.spansIn(line, 0, length),
                     qPrintable(where + u"colours of line %1"_s.arg(line)));
            QVERIFY2(layoutsText(field.layouts(), line) == layoutsText(freshLayouts, line),
                     qPrintable(where + u"layouts of line %1"_s.arg(line)));
            // Every piece is laid out now, so no width is an estimate.
            QVERIFY2(qAbs(field.layouts().width(line) - freshLayouts.width(line)) < 0.5,
                     qPrintable(where + u"width of line %1: %2, afresh %3"_s.arg(line)
                                                .arg(field.layouts().width(line)).arg(freshLayouts.width(line))));
        }
        QVERIFY2(colouring->consistencyError().isEmpty(), qPrintable(where + colouring->consistencyError()));
        QVERIFY2(field.layouts().consistencyError().isEmpty(), qPrintable(where + field.layouts().consistencyError()));
        QVERIFY2(gutter->consistencyError().isEmpty(), qPrintable(where + gutter->consistencyError()));

        const QList<qsizetype> places = breakPlaces(text);
        // The first break decides what Enter writes: it gets its own share.
        const int near = rng.bounded(6);
        const qsizetype place = near == 0 ? places[rng.bounded(2)]
                : near < 4                ? places[rng.bounded(int(places.size()))]
                                          : rng.bounded(int(text.size() + 1));
        switch (rng.bounded(9)) {
        case 0:
        case 1: {
            // A run of keys, continued across checks now and then.
            field.setSelStart(place);
            const QString keys = typed(rng);
            typeKeys(field, keys);
            lastStep = u"typing \"%1\" at %2"_s.arg(keys).arg(place);
            break;
        }
        case 2: {
            typeKeys(field, typed(rng));
            lastStep = u"typing on"_s;
            break;
        }
        case 3:
            field.setSelStart(place);
            QTest::keyClick(&field, Qt::Key_Return);
            lastStep = u"Enter at %1"_s.arg(place);
            break;
        case 4:
            field.setSelStart(place);
            QTest::keyClick(&field, rng.bounded(2) ? Qt::Key_Backspace : Qt::Key_Delete);
            lastStep = u"Backspace or Delete at %1"_s.arg(place);
            break;
        case 5: {
            const QList<qsizetype> at = crLfSplits(text);
            if (at.isEmpty())
                break;
            static const QString between[] = {u"x"_s, u"\n"_s, u"\r"_s, u"<!--"_s, u"-->"_s, u"\""_s};
            const qsizetype split = at[rng.bounded(int(at.size()))];
            const QString inserted = between[rng.bounded(6)];
            QVERIFY(field.applyReplacements({{split, 0, inserted}}));
            lastStep = u"CR LF at %1 split by \"%2\""_s.arg(split).arg(visible(inserted));
            break;
        }
        case 6: {
            const QList<qsizetype> at = crLfJoins(text);
            if (at.isEmpty())
                break;
            const qsizetype join = at[rng.bounded(int(at.size()))];
            field.setSelStart(join);
            field.setSelLength(1);
            QTest::keyClick(&field, Qt::Key_Backspace);
            lastStep = u"CR and LF at %1 joined"_s.arg(join);
            break;
        }
        case 7:
            for (int n = 1 + rng.bounded(3); n > 0; --n)
                QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
            lastStep = u"undo"_s;
            break;
        default:
            for (int n = 1 + rng.bounded(2); n > 0; --n)
                QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            lastStep = u"redo"_s;
            break;
        }
    }
}

QTEST_MAIN(TestTextCaches)
#include "tst_textcaches.moc"
