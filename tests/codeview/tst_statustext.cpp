/*
 * Tests the helpers behind a status line: caretPlace turns a text position into a 1-based line and
 * column, caretPlaceInLine does the same from a known line start and must agree with it,
 * encodingName and lineBreakName give display names, and statusPieces builds the pieces that
 * fittingPieces trims to a width. The caret rows show which characters count as line breaks (CR
 * LF, lone CR, LF, U+2029) and which count as columns. The piece rows fix the order and wording
 * the status line shows. The fitting rows fix which pieces are dropped first when space runs
 * short.
 */
#include "codeview/statustext.h"

#include <QTest>

using namespace qf::codeview;

class TestStatusText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void caret_data();
    void caret();
    void caretInLineAgrees();
    void encodingNames_data();
    void encodingNames();
    void lineBreakNames();
    void pieces_data();
    void pieces();
    void fitting_data();
    void fitting();
};

void TestStatusText::caret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("line");
    QTest::addColumn<qsizetype>("column");

    // CR at index 2, LF at index 3; the second line starts at index 4.
    const QString crlf = QStringLiteral("ab\r\ncd");
    QTest::newRow("empty text") << QString() << qsizetype(0) << qsizetype(1) << qsizetype(1);
    QTest::newRow("end of one line") << QStringLiteral("abc") << qsizetype(3) << qsizetype(1) << qsizetype(4);
    QTest::newRow("CR LF: before the CR") << crlf << qsizetype(2) << qsizetype(1) << qsizetype(3);
    QTest::newRow("CR LF: between CR and LF") << crlf << qsizetype(3) << qsizetype(1) << qsizetype(3);
    QTest::newRow("CR LF: after the LF") << crlf << qsizetype(4) << qsizetype(2) << qsizetype(1);
    QTest::newRow("CR LF: end of the second line") << crlf << qsizetype(6) << qsizetype(2) << qsizetype(3);
    QTest::newRow("CR LF: at the end of the text") << QStringLiteral("a\r\n") << qsizetype(3) << qsizetype(2)
                                                  << qsizetype(1);
    QTest::newRow("LF: before") << QStringLiteral("ab\ncd") << qsizetype(2) << qsizetype(1) << qsizetype(3);
    QTest::newRow("LF: after") << QStringLiteral("ab\ncd") << qsizetype(3) << qsizetype(2) << qsizetype(1);
    QTest::newRow("lone CR: before") << QStringLiteral("ab\rcd") << qsizetype(2) << qsizetype(1) << qsizetype(3);
    QTest::newRow("lone CR: after") << QStringLiteral("ab\rcd") << qsizetype(3) << qsizetype(2) << qsizetype(1);
    QTest::newRow("lone CR then CR LF") << QStringLiteral("a\r\r\nb") << qsizetype(4) << qsizetype(3) << qsizetype(1);
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << qsizetype(3) << qsizetype(3) << qsizetype(1);
    QTest::newRow("every break kind") << QStringLiteral("\n\r\n\rx") << qsizetype(5) << qsizetype(4) << qsizetype(2);
    QTest::newRow("U+2029 breaks as the text area shows it")
        << QStringLiteral("a\u2029b") << qsizetype(2) << qsizetype(2) << qsizetype(1);
    // A tab counts as one column, not as a jump to a tab stop: "a\t\tb" at 4 is column 5.
    QTest::newRow("tab: after one") << QStringLiteral("\tx") << qsizetype(1) << qsizetype(1) << qsizetype(2);
    QTest::newRow("tab: after two and a letter") << QStringLiteral("a\t\tb") << qsizetype(4) << qsizetype(1)
                                                 << qsizetype(5);
    QTest::newRow("tab: on a later line") << QStringLiteral("x\r\n\t\ty") << qsizetype(5) << qsizetype(2)
                                          << qsizetype(3);
    // The emoji takes two UTF-16 units but counts as one column, so after it and x (position 3)
    // the column is 3.
    QTest::newRow("outside the BMP: one character") << QStringLiteral("\U0001F600x") << qsizetype(3) << qsizetype(1)
                                                    << qsizetype(3);
    // A position inside the surrogate pair gives the column after the whole character.
    QTest::newRow("outside the BMP: inside the pair") << QStringLiteral("\U0001F600x") << qsizetype(1) << qsizetype(1)
                                                      << qsizetype(2);
    // A U+FEFF at the very start takes no column, so position 1 is still column 1 and position 3,
    // after "ab", is column 3.
    QTest::newRow("byte-order mark: no column") << QStringLiteral("\uFEFFab") << qsizetype(1) << qsizetype(1)
                                                << qsizetype(1);
    QTest::newRow("byte-order mark: after it") << QStringLiteral("\uFEFFab") << qsizetype(3) << qsizetype(1)
                                               << qsizetype(3);
    QTest::newRow("U+FEFF later is a character") << QStringLiteral("a\n\uFEFFb") << qsizetype(3) << qsizetype(2)
                                                 << qsizetype(2);
    QTest::newRow("position past the end") << QStringLiteral("abc") << qsizetype(10) << qsizetype(1) << qsizetype(4);
    QTest::newRow("negative position") << QStringLiteral("abc") << qsizetype(-5) << qsizetype(1) << qsizetype(1);
}

void TestStatusText::caret()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, line);
    QFETCH(qsizetype, column);

    const CaretPlace place = caretPlace(text, position);
    QCOMPARE(place.line, line);
    QCOMPARE(place.column, column);
}

// From the caret's line start, as a view that knows its lines asks.
void TestStatusText::caretInLineAgrees()
{
    const QString text = QStringLiteral("\uFEFF<p>\r\n\ta\U0001F600b\n\rx\r\r\n\u2029end");
    // lineStart is set to the first position whose line differs from the one before; after CR LF
    // that is the position after the LF, because the position between them still belongs to the
    // earlier line.
    qsizetype lineStart = 0;
    qsizetype line = 1;
    for (qsizetype position = 0; position <= text.size(); ++position) {
        const CaretPlace whole = caretPlace(text, position);
        if (whole.line != line) {
            line = whole.line;
            lineStart = position;
        }
        // The comparison needs CaretPlace to support == and to be printable by QCOMPARE.
        QCOMPARE(caretPlaceInLine(text, line, lineStart, position), whole);
    }
    QCOMPARE(line, 7);
}

void TestStatusText::encodingNames_data()
{
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");

    // Only the UTF-8 name tells whether the text starts with U+FEFF; the UTF-16 and UTF-32 rows
    // use marked text and still expect the plain name.
    const QString marked = QStringLiteral("\uFEFF<p>");
    QTest::newRow("UTF-8") << TextEncoding::Utf8 << QStringLiteral("<p>") << QStringLiteral("UTF-8");
    QTest::newRow("UTF-8 empty") << TextEncoding::Utf8 << QString() << QStringLiteral("UTF-8");
    QTest::newRow("UTF-8 with BOM") << TextEncoding::Utf8 << marked << QStringLiteral("UTF-8 with BOM");
    QTest::newRow("U+FEFF later is no BOM") << TextEncoding::Utf8 << QStringLiteral("a\uFEFF") << QStringLiteral("UTF-8");
    QTest::newRow("Windows-1252") << TextEncoding::Windows1252 << QStringLiteral("<p>") << QStringLiteral("Windows-1252");
    QTest::newRow("UTF-16 LE") << TextEncoding::Utf16LE << marked << QStringLiteral("UTF-16 LE");
    QTest::newRow("UTF-16 BE") << TextEncoding::Utf16BE << marked << QStringLiteral("UTF-16 BE");
    QTest::newRow("UTF-32 LE") << TextEncoding::Utf32LE << marked << QStringLiteral("UTF-32 LE");
    QTest::newRow("UTF-32 BE") << TextEncoding::Utf32BE << marked << QStringLiteral("UTF-32 BE");
}

void TestStatusText::encodingNames()
{
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(encodingName(encoding, text), name);
}

void TestStatusText::lineBreakNames()
{
    QCOMPARE(lineBreakName(u"\r\n"), QStringLiteral("CR LF"));
    QCOMPARE(lineBreakName(u"\n"), QStringLiteral("LF"));
    QCOMPARE(lineBreakName(u"\r"), QStringLiteral("CR"));
}

void TestStatusText::pieces_data()
{
    QTest::addColumn<qsizetype>("selection");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<DocumentKind>("kind");
    QTest::addColumn<QString>("shown");

    // Caret, selection, Modified, encoding, line break and kind are shown in that order, and the
    // selection and Modified pieces appear only when the selection is non-zero or the text is
    // modified.
    QTest::newRow("new document") << qsizetype(0) << false << QStringLiteral("UTF-8") << QStringLiteral("CR LF")
                                  << DocumentKind::Html << QStringLiteral("Ln 3, Col 7 | UTF-8 | CR LF | HTML");
    QTest::newRow("after typing") << qsizetype(0) << true << QStringLiteral("UTF-8") << QStringLiteral("CR LF")
                                  << DocumentKind::Html
                                  << QStringLiteral("Ln 3, Col 7 | Modified | UTF-8 | CR LF | HTML");
    QTest::newRow("with a selection")
        << qsizetype(12) << true << QStringLiteral("UTF-8") << QStringLiteral("CR LF") << DocumentKind::Html
        << QStringLiteral("Ln 3, Col 7 | 12 selected | Modified | UTF-8 | CR LF | HTML");
    QTest::newRow("opened batch file") << qsizetype(0) << false << QStringLiteral("Windows-1252")
                                       << QStringLiteral("CR LF") << DocumentKind::Batch
                                       << QStringLiteral("Ln 3, Col 7 | Windows-1252 | CR LF | Batch");
    // One selected character is written "1 selected", with no change for the singular.
    QTest::newRow("opened LF text file") << qsizetype(1) << false << QStringLiteral("UTF-8 with BOM")
                                         << QStringLiteral("LF") << DocumentKind::PlainText
                                         << QStringLiteral("Ln 3, Col 7 | 1 selected | UTF-8 with BOM | LF | Plain text");
    QTest::newRow("opened CR page") << qsizetype(0) << false << QStringLiteral("UTF-16 LE") << QStringLiteral("CR")
                                    << DocumentKind::Html << QStringLiteral("Ln 3, Col 7 | UTF-16 LE | CR | HTML");
}

void TestStatusText::pieces()
{
    QFETCH(qsizetype, selection);
    QFETCH(bool, modified);
    QFETCH(QString, encoding);
    QFETCH(QString, lineBreak);
    QFETCH(DocumentKind, kind);
    QFETCH(QString, shown);

    StatusInput input;
    input.caret = {3, 7};
    input.selectionLength = selection;
    input.modified = modified;
    input.encoding = encoding;
    input.lineBreak = lineBreak;
    input.kind = kind;
    QStringList texts;
    for (const StatusPiece &piece : statusPieces(input))
        texts << piece.text;
    QCOMPARE(texts.join(u" | "), shown);
}

void TestStatusText::fitting_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("shown");

    // 10 per character, 20 between pieces: "Ln 3, Col 7" 110, "12 selected" 110,
    // "Modified" 80, "UTF-8" 50, "CR LF" 50, "HTML" 40.
    QTest::newRow("everything") << 10000 << QStringLiteral("Ln 3, Col 7 | 12 selected | Modified | UTF-8 | CR LF | HTML");
    // 440 for the six texts plus five gaps of 20 is 540, so the full line fits with nothing to
    // spare.
    QTest::newRow("exactly everything") << 540 << QStringLiteral("Ln 3, Col 7 | 12 selected | Modified | UTF-8 | CR LF | HTML");
    // One less than 540: without the kind the rest take 400 plus four gaps, 480, which fits.
    QTest::newRow("all but the kind") << 539 << QStringLiteral("Ln 3, Col 7 | 12 selected | Modified | UTF-8 | CR LF");
    // The caret and Modified take 110+20+80 = 210; adding the selection would make 340, too wide,
    // so the selection goes while Modified stays, though Modified is shown after it.
    QTest::newRow("Modified before the selection") << 300 << QStringLiteral("Ln 3, Col 7 | Modified");
    // At 330 the selection still does not fit (340), and UTF-8, which would only make 280, is left
    // out too: nothing after the first piece that does not fit is tried.
    QTest::newRow("no smaller piece past one that does not fit")
        << 330 << QStringLiteral("Ln 3, Col 7 | Modified");
    // The caret's 110 fits exactly; Modified would make 210.
    QTest::newRow("the caret's place alone") << 110 << QStringLiteral("Ln 3, Col 7");
    QTest::newRow("nothing fits") << 109 << QString();
    QTest::newRow("no room at all") << 0 << QString();
}

void TestStatusText::fitting()
{
    QFETCH(int, width);
    QFETCH(QString, shown);

    StatusInput input;
    input.caret = {3, 7};
    input.selectionLength = 12;
    input.modified = true;
    input.encoding = QStringLiteral("UTF-8");
    input.lineBreak = QStringLiteral("CR LF");
    input.kind = DocumentKind::Html;
    // Every character measures 10, which gives the widths worked out above.
    const auto measure = [](const QString &text) { return int(text.size()) * 10; };
    QStringList texts;
    // 20 is the gap between pieces used in the sums above.
    for (const StatusPiece &piece : fittingPieces(statusPieces(input), width, 20, measure))
        texts << piece.text;
    QCOMPARE(texts.join(u" | "), shown);
}

QTEST_GUILESS_MAIN(TestStatusText)
#include "tst_statustext.moc"
