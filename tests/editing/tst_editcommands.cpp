/*
 * Drives the editor's Edit and View menu commands through the menu bar against a fake platform,
 * and checks the text, selection, clipboard, colours, font and document-changed flag afterwards.
 * init builds a fresh FakePlatform and an EditorWindow on its services before each test, and
 * cleanup destroys them. Each test seeds state with setText or the fake dialog's answer queues,
 * then runs a command by its menu path. Data-driven tests pair a _data table with a test of the
 * same name, and QFETCH reads the columns in the order they were added.
 */
#include "commanddriver.h"
#include "document/document.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "textfield/textfield.h"

#include <QFontDatabase>
#include <QSignalSpy>
#include <QTest>

using namespace qf;

class TestEditCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void clipboardAndSelection_data();
    void clipboardAndSelection();
    void copyThenPasteRoundTrip();
    void changeCase_data();
    void changeCase();
    void changeCaseIsOneUndoStep();
    void colours();
    void coloursAfterAFileDialog();
    void font();
    void fontWithoutFaceName();

private:
    // Owns the fake clipboard, common dialog and message sink. The editor is built from its
    // services, so it must outlive the editor.
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<EditorWindow> m_editor;

    TextField &field() const { return m_editor->field(); }

    // Seeds the field and clears DocumentChanged afterwards, so a test sees only the command's
    // effect on the flag and not the setup's.
    void setText(const QString &text, qsizetype selStart, qsizetype selLength)
    {
        field().setText(text);
        field().setSelStart(selStart);
        field().setSelLength(selLength);
        m_editor->document().DocumentChanged = 0;
    }

    // Through the menu bar, as the user does it.
    void run(const QString &command)
    {
        // Maps the short command names the tests use to menu paths. An unknown name fails the
        // check below instead of silently doing nothing.
        static const QHash<QString, QString> menuItems = {
            {"copy", "Edit > Copy"},
            {"cut", "Edit > Cut"},
            {"paste", "Edit > Paste"},
            {"delete", "Edit > Delete"},
            {"select all", "Edit > Select All"},
            {"upper", "Edit > Upper Case"},
            {"lower", "Edit > Lower Case"},
            {"font", "View > Font..."},
            {"page color", "View > Page Color..."},
            {"text color", "View > Text Color..."},
        };
        QVERIFY2(menuItems.contains(command), qPrintable(command));
        QVERIFY2(test::chooseMenuItem(*m_editor, menuItems.value(command)), qPrintable(command));
    }
};

void TestEditCommands::init()
{
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
    // The window is shown and must be exposed before menu items are chosen.
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
}

void TestEditCommands::cleanup()
{
    // The editor is destroyed first because it was constructed from the platform's services.
    m_editor.reset();
    m_platform.reset();
}

void TestEditCommands::clipboardAndSelection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selLength");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedClipboard");
    QTest::addColumn<qsizetype>("expectedSelStart");
    QTest::addColumn<qsizetype>("expectedSelLength");

    // Makes each number a qsizetype so the streamed value matches the column type. A bare int
    // literal would not match what QFETCH(qsizetype, ...) expects.
    const auto n = [](qsizetype v) { return v; };
    QTest::newRow("nominal: copy") << "Hello world" << n(6) << n(5) << "old" << "copy" << "Hello world"
                                   << "world" << n(6) << n(5);
    QTest::newRow("edge: copy with nothing selected empties the clipboard")
        << "abc" << n(1) << n(0) << "old" << "copy" << "abc" << "" << n(1) << n(0);
    QTest::newRow("nominal: cut") << "Hello world" << n(5) << n(6) << "old" << "cut" << "Hello"
                                  << " world" << n(5) << n(0);
    QTest::newRow("edge: cut with nothing selected changes no text")
        << "abc" << n(1) << n(0) << "old" << "cut" << "abc" << "" << n(1) << n(0);
    // The selection from 1 with length 4 covers "b\r\nc", so CR and LF count as two units and "ad"
    // remains.
    QTest::newRow("edge: cut across a line break")
        << "ab\r\ncd" << n(1) << n(4) << "" << "cut" << "ad" << "b\r\nc" << n(1) << n(0);
    QTest::newRow("nominal: paste at the caret") << "ac" << n(1) << n(0) << "b" << "paste" << "abc"
                                                 << "b" << n(2) << n(0);
    QTest::newRow("nominal: paste over a selection")
        << "a123d" << n(1) << n(3) << "bc" << "paste" << "abcd" << "bc" << n(3) << n(0);
    QTest::newRow("edge: paste an empty clipboard deletes the selection")
        << "abc" << n(1) << n(1) << "" << "paste" << "ac" << "" << n(1) << n(0);
    QTest::newRow("edge: paste an empty clipboard with nothing selected")
        << "abc" << n(1) << n(0) << "" << "paste" << "abc" << "" << n(1) << n(0);
    // The caret lands after the pasted text: 1 plus the four units of "x\r\ny" gives 5.
    QTest::newRow("edge: paste lines") << "ab" << n(1) << n(0) << "x\r\ny" << "paste" << "ax\r\nyb"
                                       << "x\r\ny" << n(5) << n(0);
    QTest::newRow("nominal: delete") << "abc" << n(0) << n(2) << "old" << "delete" << "c" << "old"
                                     << n(0) << n(0);
    QTest::newRow("edge: delete with nothing selected")
        << "abc" << n(3) << n(0) << "old" << "delete" << "abc" << "old" << n(3) << n(0);
    QTest::newRow("nominal: select all counts CR LF as two")
        << "ab\r\ncd" << n(1) << n(0) << "" << "select all" << "ab\r\ncd" << "" << n(0) << n(6);
    QTest::newRow("edge: select all in an empty document")
        << "" << n(0) << n(0) << "" << "select all" << "" << "" << n(0) << n(0);
}

void TestEditCommands::clipboardAndSelection()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selLength);
    QFETCH(QString, clipboard);
    QFETCH(QString, command);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedClipboard);
    QFETCH(qsizetype, expectedSelStart);
    QFETCH(qsizetype, expectedSelLength);

    setText(text, selStart, selLength);
    // The clipboard is set after setText so that its value is the one the command sees.
    m_platform->clipboard.value = clipboard;
    QSignalSpy changed(&field(), &TextField::contentChanged);
    run(command);
    QCOMPARE(field().Text(), expectedText);
    QCOMPARE(m_platform->clipboard.value, expectedClipboard);
    QCOMPARE(field().SelStart(), expectedSelStart);
    QCOMPARE(field().SelLength(), expectedSelLength);
    // Only a real change of the text marks the document changed.
    QCOMPARE(changed.isEmpty(), text == expectedText);
    // DocumentChanged is 0 when the text is unchanged and -1 when any command altered it, since
    // setText reset it to 0.
    QCOMPARE(m_editor->document().DocumentChanged, text == expectedText ? 0 : -1);
}

void TestEditCommands::copyThenPasteRoundTrip()
{
    // The piece mixes markup, non-ASCII letters, a multi-unit character and a line break, so the
    // round trip checks that clipboard text is not altered on the way.
    const QString piece = QString::fromUtf8("<p>Grüße \xF0\x9F\x98\x80</p>\r\n");
    // The selection starts after "x" and spans the piece's length in UTF-16 units.
    setText(QStringLiteral("x") + piece + QStringLiteral("y"), 1, piece.size());
    run("copy");
    // This moves the caret to the end of the text, so the following paste appends.
    field().setSelStart(field().Text().size());
    run("paste");
    QCOMPARE(field().Text(), QStringLiteral("x") + piece + QStringLiteral("y") + piece);
    // With nothing selected, Copy leaves an empty text that pastes as a delete.
    field().setSelStart(0);
    run("copy");
    // Selecting the leading "x" and pasting the empty clipboard removes it, leaving piece, "y" and
    // piece.
    field().setSelLength(1);
    run("paste");
    QCOMPARE(field().Text(), piece + QStringLiteral("y") + piece);
}

void TestEditCommands::changeCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selLength");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expectedText");

    const auto n = [](qsizetype v) { return v; };
    // The selection runs from 2 for 34 units, up to the space before "y". Tag names and attribute
    // values are uppercased along with the words, so the command does not treat markup specially.
    QTest::newRow("nominal: markup and words, upper")
        << R"(x <a href="Page.html">Next page</a> y)" << n(2) << n(34) << "upper"
        << R"(x <A HREF="PAGE.HTML">NEXT PAGE</A> y)";
    QTest::newRow("nominal: lower")
        << "say HELLO There" << n(4) << n(11) << "lower" << "say hello there";
    // The expected text keeps ß and the ligature unchanged, so the nine-unit selection still ends
    // at the text's end.
    QTest::newRow("edge: sharp s and ligature keep the length")
        << QStringLiteral("große \uFB01le") << n(0) << n(9) << "upper" << QStringLiteral("GROßE \uFB01LE");
    QTest::newRow("edge: non-ASCII letters")
        << QStringLiteral("ÉCOLE Ω") << n(0) << n(7) << "lower" << QStringLiteral("école ω");
    // The length of 3 counts UTF-16 units, so it covers the ASCII letter and both units of the
    // pair.
    QTest::newRow("edge: surrogate pair letters")
        << QString::fromUtf8("a\xF0\x90\x90\xA8") << n(0) << n(3) << "upper"
        << QString::fromUtf8("A\xF0\x90\x90\x80");
    QTest::newRow("edge: lines")
        << "one\r\ntwo\r\n" << n(0) << n(10) << "upper" << "ONE\r\nTWO\r\n";
    QTest::newRow("edge: nothing selected") << "abc" << n(1) << n(0) << "upper" << "abc";
    QTest::newRow("edge: already in that case") << "ABC" << n(0) << n(3) << "upper" << "ABC";
    // 40000 is above 32767, the largest signed 16-bit value.
    QTest::newRow("robustness: beyond 16-bit lengths")
        << QString(40000, QLatin1Char('a')) << n(0) << n(40000) << "upper" << QString(40000, QLatin1Char('A'));
}

void TestEditCommands::changeCase()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selLength);
    QFETCH(QString, command);
    QFETCH(QString, expectedText);

    setText(text, selStart, selLength);
    run(command);
    QCOMPARE(field().Text(), expectedText);
    // Changing case keeps the selection exactly where it was.
    QCOMPARE(field().SelStart(), selStart);
    QCOMPARE(field().SelLength(), selLength);
    // Only rows that change the text check the flag. Unchanged rows leave it unchecked.
    if (text != expectedText)
        QCOMPARE(m_editor->document().DocumentChanged, -1);
}

void TestEditCommands::changeCaseIsOneUndoStep()
{
    // The selection of 20 units from 3 ends on the "l" of "italic", so "ITAL" is uppercased and
    // "ic</i>" stays as it was.
    setText(QStringLiteral("<b>bold</b> and <i>italic</i>"), 3, 20);
    run("upper");
    QCOMPARE(field().Text(), QStringLiteral("<b>BOLD</B> AND <I>ITALic</i>"));
    // A single undo restores the whole original text, so the case change was recorded as one step.
    field().undo();
    QCOMPARE(field().Text(), QStringLiteral("<b>bold</b> and <i>italic</i>"));
}

void TestEditCommands::colours()
{
    // Each run of a colour command takes the next queued answer, and std::nullopt stands for
    // Cancel.
    auto &dialog = m_platform->commonDialog;
    const QColor foreAtStart = field().ForeColor();
    const QColor backAtStart = field().BackColor();

    // Mended: cancelling before any colour was confirmed keeps the page as it
    // is, rather than turning it black.
    dialog.colorAnswers.push_back(std::nullopt);
    run("page color");
    QCOMPARE(field().BackColor(), backAtStart);

    dialog.colorAnswers.push_back(QColor(Qt::red));
    run("text color");
    QCOMPARE(field().ForeColor(), QColor(Qt::red));
    QCOMPARE(field().BackColor(), backAtStart);
    // The dialog keeps the confirmed colour to show next time.
    QCOMPARE(dialog.Color, QColor(Qt::red));

    // Mended: a cancelled Page Color after a red Text Color stays as it was.
    dialog.colorAnswers.push_back(std::nullopt);
    run("page color");
    QCOMPARE(field().BackColor(), backAtStart);
    QCOMPARE(dialog.Color, QColor(Qt::red));

    dialog.colorAnswers.push_back(QColor(0, 0, 128));
    run("page color");
    QCOMPARE(field().BackColor(), QColor(0, 0, 128));
    QCOMPARE(field().ForeColor(), QColor(Qt::red));

    dialog.colorAnswers.push_back(std::nullopt);
    run("text color");
    QCOMPARE(field().ForeColor(), QColor(Qt::red));
    // There were five colour commands in total, each of which opened the dialog once.
    QCOMPARE(dialog.colorRequests, 5);
    // This confirms that red was a real change from the starting foreground.
    QVERIFY(foreAtStart != QColor(Qt::red));
    // Colour changes never mark the document changed.
    QCOMPARE(m_editor->document().DocumentChanged, 0);
}

void TestEditCommands::coloursAfterAFileDialog()
{
    auto &dialog = m_platform->commonDialog;
    // What Open leaves behind: the file dialog's flags.
    dialog.Flags = 0x1000;
    const QColor back = field().BackColor();
    dialog.colorAnswers.push_back(std::nullopt);
    run("page color");
    QCOMPARE(field().BackColor(), back);
    dialog.fontAnswers.push_back(std::nullopt);
    run("font");
    QCOMPARE(dialog.fontRequests.size(), 1);
    // The font dialog is still requested with 3 in the request's second field, whatever Flags
    // held.
    QCOMPARE(dialog.fontRequests.last().second, 3);
    // No error message was shown for either command.
    QVERIFY(m_platform->messages.messages.isEmpty());
}

void TestEditCommands::font()
{
    auto &dialog = m_platform->commonDialog;
    QFont start = field().font();
    // Underline is set beforehand because FontChoice carries only family, size, bold and italic,
    // so the font command should leave underline as it found it.
    start.setUnderline(true);
    field().setFont(start);
    // The first installed family is used, with a fixed fallback when the font database lists none.
    const QString family = QFontDatabase::families().value(0, QStringLiteral("DejaVu Sans"));

    const FontChoice chosen{family, 14.5, true, false};
    dialog.fontAnswers.push_back(chosen);
    run("font");
    QCOMPARE(dialog.fontRequests.size(), 1);
    // The first request opens on an empty FontChoice. Later requests open on the last confirmed
    // choice.
    QCOMPARE(dialog.fontRequests.at(0).first, FontChoice{});
    QCOMPARE(dialog.fontRequests.at(0).second, 3);
    QFont applied = field().font();
    QCOMPARE(applied.family(), family);
    QCOMPARE(applied.pointSizeF(), 14.5);
    QVERIFY(applied.bold());
    QVERIFY(!applied.italic());
    QVERIFY(applied.underline()); // left alone

    // Mended: Cancel changes nothing; the dialog opened on the last font.
    field().setFont(QFont(family, 9));
    dialog.Flags = 0;
    dialog.fontAnswers.push_back(std::nullopt);
    run("font");
    QCOMPARE(dialog.fontRequests.at(1).first, chosen);
    QCOMPARE(dialog.fontRequests.at(1).second, 3);
    QCOMPARE(field().font().pointSizeF(), 9.0);
    QVERIFY(!field().font().bold());

    dialog.fontAnswers.push_back(FontChoice{family, 11, false, true});
    run("font");
    QCOMPARE(field().font().pointSizeF(), 11.0);
    // Bold is false here because the new choice turns it off, not because 9 pt was kept.
    QVERIFY(!field().font().bold());
    QVERIFY(field().font().italic());
    // Font changes, like colour changes, leave DocumentChanged at 0.
    QCOMPARE(m_editor->document().DocumentChanged, 0);
}

void TestEditCommands::fontWithoutFaceName()
{
    const QString family = field().font().family();
    // An empty family in the answer keeps the current family while the size and italic still
    // apply.
    m_platform->commonDialog.fontAnswers.push_back(FontChoice{QString(), 12, false, true});
    run("font");
    QCOMPARE(field().font().family(), family);
    QCOMPARE(field().font().pointSizeF(), 12.0);
    QVERIFY(field().font().italic());
}

QTEST_MAIN(TestEditCommands)
#include "tst_editcommands.moc"
