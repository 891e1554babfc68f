/*
 * Tests the editor's status line: the caret's line and column, the selection count, the Modified
 * mark, the encoding, line break and document kind, how refreshes are batched, where the line sits
 * on the toolbar, and what a screen reader gets. init makes a fresh fake platform and EditorWindow
 * for each test function, and cleanup destroys the editor before the platform it was built on.
 * Most checks read the line through shownPieces, which first settles the event loop so that any
 * deferred refresh has run. locatorAgreesWithFullCount instead drives CaretLocator directly
 * against a StringTextSource. It compares each answer with codeview::caretPlace counted from the
 * start of the text.
 */
#include "codeview/statustext.h"
#include "commanddriver.h"
#include "document/document.h"
#include "editing/findreplace.h"
#include "editing/findreplacewindow.h"
#include "editing/toolbarcustomizer.h"
#include "editor/caretlocator.h"
#include "editor/commandline.h"
#include "editor/editorwindow.h"
#include "editor/statusline.h"
#include "fakeplatform.h"
#include "platform/twips.h"
#include "testhelpers.h"
#include "textfield/textfield.h"
#include "textview/stringtextsource.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QLineEdit>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qf;
using qf::test::chooseMenuItem;
using qf::test::putFile;

namespace {

// Runs everything the event loop has queued so far, deferred calls included.
void settle()
{
    // A zero-delay timer fires only after everything queued before it. QTRY_VERIFY spins the event
    // loop until it has fired, failing the test after its timeout.
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    QTRY_VERIFY(ran);
}

QString randomText(QRandomGenerator &random, int length)
{
    // Breaks of every kind, tabs and a surrogate pair, so that moves and
    // edits land between CR and LF and inside pairs.
    static const QStringList pieces{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\t"),
                                    QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"),
                                    QString(QChar(0x2029)), QString::fromUtf8("\xF0\x9F\x98\x80")};
    // Appends whole pieces until the length is reached. A two-unit piece can overshoot by one: at
    // 399 units, an appended CR LF gives 401. Length 0 gives an empty string.
    QString text;
    while (text.size() < length)
        text += pieces.at(random.bounded(int(pieces.size())));
    return text;
}

} // namespace

class TestStatusLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void locatorAgreesWithFullCount_data();
    void locatorAgreesWithFullCount();
    void caretPlaceInOpenedFile_data();
    void caretPlaceInOpenedFile();
    void caretFollowsKeys();
    void editsElsewhereRecountTheLine();
    void modifiedUntilSaved();
    void encodingAndBreaksOfOpenedFiles_data();
    void encodingAndBreaksOfOpenedFiles();
    void nothingGoesBeforeTheMark_data();
    void nothingGoesBeforeTheMark();
    void kindFollowsFileCommands();
    void kindOfFileFromCommandLine();
    void updatesAreCoalesced();
    void placeGeometry_data();
    void placeGeometry();
    void followsCustomisedToolbar();
    void readableByScreenReaders();

private:
    // Destroyed explicitly in cleanup, editor first. The temporary folder is shared by all test
    // functions, and files in it are rewritten by name.
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<EditorWindow> m_editor;
    QTemporaryDir m_dir;

    TextField &field() const { return m_editor->field(); }
    StatusLine &status() const { return m_editor->statusLine(); }

    QStringList shownPieces() const
    {
        // Settles first, so the pieces read are those of the latest refresh, not a stale one.
        settle();
        QStringList texts;
        for (const auto &piece : status().pieces())
            texts.append(piece.text);
        return texts;
    }
    QString caretPiece() const
    {
        // The caret's place is the first piece; with nothing shown this gives an empty string.
        const QStringList pieces = shownPieces();
        return pieces.isEmpty() ? QString() : pieces.first();
    }
    // What the pure rule gives for the text area's text and a caret.
    QString expectedCaret(qsizetype caret) const
    {
        const auto place = codeview::caretPlace(field().Text(), caret);
        return QStringLiteral("Ln %1, Col %2").arg(place.line).arg(place.column);
    }
    QString file(const QString &name, const QByteArray &bytes) const
    {
        // qFatal stops the whole run, not just this test, when the file cannot be written.
        const QString path = m_dir.filePath(name);
        if (!putFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    bool openThroughMenu(const QString &path)
    {
        // Replaces any queued dialog answers with this one path, then opens through the menu as a
        // user would.
        m_platform->commonDialog.fileAnswers = {path};
        return chooseMenuItem(*m_editor, QStringLiteral("fileopen"));
    }
    void showActive()
    {
        // Key clicks need the window active, so typing reaches the text area.
        m_editor->show();
        m_editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    }
};

void TestStatusLine::init()
{
    // Checked before each test function, since every file helper writes into this folder.
    QVERIFY(m_dir.isValid());
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
}

void TestStatusLine::cleanup()
{
    // The editor goes before the platform whose services it was built with.
    m_editor.reset();
    m_platform.reset();
}

void TestStatusLine::locatorAgreesWithFullCount_data()
{
    QTest::addColumn<quint32>("seed");
    // withMark puts U+FEFF first, which the text area must treat as ordinary text here.
    QTest::addColumn<bool>("withMark");
    // Fixed seeds make each row's sequence of moves and edits the same on every run.
    QTest::newRow("moves and edits, mixed breaks") << 1u << false;
    QTest::newRow("moves and edits, another text") << 7u << false;
    QTest::newRow("text starting with a byte-order mark") << 3u << true;
}

// Every move and edit, in any order, gives what counting from the text's
// start gives.
void TestStatusLine::locatorAgreesWithFullCount()
{
    QFETCH(quint32, seed);
    QFETCH(bool, withMark);
    QRandomGenerator random(seed);
    QString text = randomText(random, 400);
    if (withMark)
        text.prepend(QChar(QChar::ByteOrderMark));
    StringTextSource source(text);
    // The locator has no copy of the text: it learns of edits only through textChangedFrom and
    // reads the source when asked for a place.
    CaretLocator locator;
    qsizetype caret = 0;
    for (int step = 0; step < 4000; ++step) {
        switch (random.bounded(6)) {
        case 0: { // an edit, told where it starts: as often as not at the caret
            const qsizetype at = random.bounded(2) ? caret : random.bounded(int(text.size() + 1));
            // Capped so an edit near the end removes no more than is there.
            const qsizetype removed = std::min<qsizetype>(random.bounded(4), text.size() - at);
            const QString inserted = randomText(random, random.bounded(3));
            text.replace(at, removed, inserted);
            source.replace(at, removed, inserted);
            // One edit in three is reported as starting at 0, earlier than where it happened, and
            // must still give the right answers.
            locator.textChangedFrom(random.bounded(3) == 0 ? 0 : at);
            break;
        }
        case 1: // a jump
            caret = random.bounded(int(text.size() + 1));
            break;
        default: // a short move either way
            // bounded(-12, 13) gives -12 to 12; the clamp keeps the caret within 0 and the text's
            // size.
            caret = std::clamp<qsizetype>(caret + random.bounded(-12, 13), 0, text.size());
            break;
        }
        // An edit may have shortened the text below the caret.
        caret = std::min(caret, text.size());
        const auto found = locator.placeOf(source, caret);
        const auto full = codeview::caretPlace(text, caret);
        // The first disagreement fails with the step and both places, and the seed makes that step
        // reproducible.
        if (found != full) {
            QFAIL(qPrintable(QStringLiteral("step %1, caret %2: Ln %3, Col %4 instead of Ln %5, Col %6")
                                 .arg(step).arg(caret).arg(found.line).arg(found.column)
                                 .arg(full.line).arg(full.column)));
        }
    }
}

void TestStatusLine::caretPlaceInOpenedFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A position in the text area's text, counted in UTF-16 code units.
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR LF: end of the first line") << QByteArray("ab\r\ncd") << qsizetype(2) << "Ln 1, Col 3";
    QTest::newRow("CR LF: start of the second line") << QByteArray("ab\r\ncd") << qsizetype(4) << "Ln 2, Col 1";
    QTest::newRow("LF: inside the third line") << QByteArray("a\nbc\nde") << qsizetype(6) << "Ln 3, Col 2";
    QTest::newRow("CR: after a lone CR") << QByteArray("ab\rcd") << qsizetype(3) << "Ln 2, Col 1";
    // A lone LF in a CR LF page still ends a line: caret 5 follows it, so Ln 3, Col 1.
    QTest::newRow("lone LF in a CR LF page") << QByteArray("a\r\nb\nc") << qsizetype(5) << "Ln 3, Col 1";
    QTest::newRow("a tab is one column") << QByteArray("\t\tx") << qsizetype(3) << "Ln 1, Col 4";
    // The four bytes are one character made of a surrogate pair. Caret 3 follows "a" and that
    // pair, giving Col 3, not Col 4.
    QTest::newRow("a character outside the BMP is one") << QByteArray("a\xF0\x9F\x98\x80" "b") << qsizetype(3)
                                                         << "Ln 1, Col 3";
    // The mark is the file's, not the text's: the caret's first place is after it.
    QTest::newRow("the byte-order mark is no column") << QByteArray("\xEF\xBB\xBF" "ab") << qsizetype(1)
                                                      << "Ln 1, Col 2";
    QTest::newRow("end of a file whose final break saving appends") << QByteArray("ab\r\ncd\r\n")
                                                                     << qsizetype(6) << "Ln 2, Col 3";
}

void TestStatusLine::caretPlaceInOpenedFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, caret);
    QFETCH(QString, shown);
    QVERIFY(openThroughMenu(file(QStringLiteral("page.htm"), bytes)));
    // Opening puts the caret at the start.
    QCOMPARE(caretPiece(), QStringLiteral("Ln 1, Col 1"));
    field().setSelStart(caret);
    QCOMPARE(caretPiece(), shown);
    // Every table row also agrees with the rule used by the locator test.
    QCOMPARE(shown, expectedCaret(caret));
}

void TestStatusLine::caretFollowsKeys()
{
    showActive();
    QTest::keyClicks(&field(), QStringLiteral("ab\tc"));
    // Four characters typed, the tab counted as one column, so the caret is at Col 5.
    QCOMPARE(caretPiece(), QStringLiteral("Ln 1, Col 5"));
    QTest::keyClick(&field(), Qt::Key_Return);
    QTest::keyClicks(&field(), QStringLiteral("d"));
    QCOMPARE(caretPiece(), QStringLiteral("Ln 2, Col 2"));
    QTest::keyClick(&field(), Qt::Key_Up);
    QCOMPARE(caretPiece(), QStringLiteral("Ln 1, Col 2"));
    QTest::keyClick(&field(), Qt::Key_End);
    QCOMPARE(caretPiece(), QStringLiteral("Ln 1, Col 5"));

    // Selecting leftwards: the caret is the end that moves.
    QTest::keyClick(&field(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&field(), Qt::Key_Left, Qt::ShiftModifier);
    // Two steps left from Col 5 give Col 3 with two characters selected.
    QCOMPARE(shownPieces().mid(0, 2), (QStringList{QStringLiteral("Ln 1, Col 3"), QStringLiteral("2 selected")}));
    // Downwards across the break: CR LF counts two, as SelLength does.
    QTest::keyClick(&field(), Qt::Key_Home);
    QTest::keyClick(&field(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(shownPieces().mid(0, 2), (QStringList{QStringLiteral("Ln 2, Col 1"), QStringLiteral("6 selected")}));
    QCOMPARE(field().SelLength(), 6);

    QTest::keyClick(&field(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&field(), Qt::Key_Backspace);
    QTest::keyClick(&field(), Qt::Key_Backspace);
    QCOMPARE(caretPiece(), QStringLiteral("Ln 1, Col 5"));
    QCOMPARE(field().Text(), QStringLiteral("ab\tc"));
    // With no selection left, the selection piece is gone.
    QVERIFY(!shownPieces().contains(QStringLiteral("2 selected")));
}

// The caret ends far down after Replace All put lines in above it, on the
// line it was on: the line number must follow all the same.
void TestStatusLine::editsElsewhereRecountTheLine()
{
    QByteArray bytes;
    for (int line = 1; line <= 60; ++line)
        bytes += (line % 10 == 5 ? "q line " : "line ") + QByteArray::number(line) + "\r\n";
    QVERIFY(openThroughMenu(file(QStringLiteral("lines.htm"), bytes)));
    showActive();
    field().setSelStart(field().Text().indexOf(QStringLiteral("q line 55")) + 1);
    QTest::keyClicks(&field(), QStringLiteral("x"));
    QCOMPARE(caretPiece(), QStringLiteral("Ln 55, Col 3"));

    QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("editfind")));
    FindReplaceWindow *form = nullptr;
    QTRY_VERIFY((form = m_editor->findChild<FindReplaceWindow *>()) != nullptr);
    // Text1 is what is searched for and Text2 its replacement, so each q gains two CR LF after it.
    form->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("q"));
    form->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(QStringLiteral("q\r\n\r\n"));
    // Lets the form take in the new field texts before Replace All runs.
    settle();
    QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("editreplaceall")));
    // Six q, two lines each; the caret after the last of them.
    QCOMPARE(caretPiece(), QStringLiteral("Ln 67, Col 1"));
    // The status line agrees with a count from the text's start at the caret's new position.
    QCOMPARE(caretPiece(), expectedCaret(field().SelStart()));
    // Moving on from there counts from the right place.
    QTest::keyClick(&field(), Qt::Key_Down);
    QCOMPARE(caretPiece(), QStringLiteral("Ln 68, Col 1"));
}

void TestStatusLine::modifiedUntilSaved()
{
    showActive();
    QVERIFY(!shownPieces().contains(QStringLiteral("Modified")));
    QTest::keyClicks(&field(), QStringLiteral("<p>"));
    QVERIFY(shownPieces().contains(QStringLiteral("Modified")));
    // The page has no name yet, so the first Save asks for one through the file dialog.
    m_platform->commonDialog.fileAnswers = {m_dir.filePath(QStringLiteral("saved.htm"))};
    QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("filesave")));
    QCOMPARE(m_editor->document().DocumentChanged, 0);
    QVERIFY(!shownPieces().contains(QStringLiteral("Modified")));
    QTest::keyClicks(&field(), QStringLiteral("x"));
    QVERIFY(shownPieces().contains(QStringLiteral("Modified")));
    // The page now has a name, so this Save asks nothing, and the mark goes again.
    QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("filesave")));
    QVERIFY(!shownPieces().contains(QStringLiteral("Modified")));
}

void TestStatusLine::encodingAndBreaksOfOpenedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    // The line-break name shown on the status line.
    QTest::addColumn<QString>("lineBreak");
    QTest::addColumn<QByteArray>("saved"); // what Save As writes of it
    QTest::newRow("UTF-8, CR LF") << QByteArray("caf\xC3\xA9\r\nb\r\n") << "UTF-8" << "CR LF"
                                  << QByteArray("caf\xC3\xA9\r\nb\r\n");
    QTest::newRow("UTF-8 with BOM, LF") << QByteArray("\xEF\xBB\xBF" "a\nb\n") << "UTF-8 with BOM" << "LF"
                                        << QByteArray("\xEF\xBB\xBF" "a\nb\n");
    QTest::newRow("Windows-1252, CR") << QByteArray("caf\xE9\rb\r") << "Windows-1252" << "CR"
                                      << QByteArray("caf\xE9\rb\r");
    // A single line ending in LF is shown as LF and saved with LF.
    QTest::newRow("one line ending in LF: saving writes LF") << QByteArray("ab\n") << "UTF-8" << "LF"
                                                             << QByteArray("ab\n");
    QTest::newRow("one line ending in CR") << QByteArray("ab\r") << "UTF-8" << "CR" << QByteArray("ab\r");
    // With no break in the file, CR LF is shown and is what saving appends; an empty file writes
    // just that break.
    QTest::newRow("no break at all: saving appends CR LF") << QByteArray("ab") << "UTF-8" << "CR LF"
                                                           << QByteArray("ab\r\n");
    QTest::newRow("empty file") << QByteArray() << "UTF-8" << "CR LF" << QByteArray("\r\n");
}

void TestStatusLine::encodingAndBreaksOfOpenedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, lineBreak);
    QFETCH(QByteArray, saved);
    QVERIFY(openThroughMenu(file(QStringLiteral("page.txt"), bytes)));
    QStringList pieces = shownPieces();
    // The last three pieces are the encoding, the line break and the kind, which is plain text for
    // a .txt file.
    QCOMPARE(pieces.mid(pieces.size() - 3),
             (QStringList{encoding, lineBreak, QStringLiteral("Plain text")}));

    // What the status line says is what a save writes.
    const QString copy = m_dir.filePath(QStringLiteral("copy.txt"));
    m_platform->commonDialog.fileAnswers = {copy};
    QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("filesaveas")));
    // Save As writes exactly the bytes the table gives for the encoding and break shown.
    QCOMPARE(test::contentOf(copy), saved);
    pieces = shownPieces();
    // After Save As to another .txt name, the same three pieces are shown.
    QCOMPARE(pieces.mid(pieces.size() - 3),
             (QStringList{encoding, lineBreak, QStringLiteral("Plain text")}));
}

// A file's byte-order mark is its encoding's, not a character the caret can
// pass: Ctrl+Home, typing, pasting and replacing all text land after it, and
// Save writes one mark, then the text. A U+FEFF after the mark is text.
void TestStatusLine::nothingGoesBeforeTheMark_data()
{
    QTest::addColumn<QByteArray>("mark");
    // The codec that encodes the text after the mark.
    QTest::addColumn<QString>("codec"); // for the text after the mark
    QTest::addColumn<QString>("encoding");
    QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF") << "UTF-8" << "UTF-8 with BOM";
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") << "UTF-16LE" << "UTF-16 LE";
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") << "UTF-16BE" << "UTF-16 BE";
    QTest::newRow("UTF-32 LE") << QByteArray("\xFF\xFE\0\0", 4) << "UTF-32LE" << "UTF-32 LE";
    QTest::newRow("UTF-32 BE") << QByteArray("\0\0\xFE\xFF", 4) << "UTF-32BE" << "UTF-32 BE";
}

void TestStatusLine::nothingGoesBeforeTheMark()
{
    QFETCH(QByteArray, mark);
    QFETCH(QString, codec);
    QFETCH(QString, encoding);
    const auto bytesOf = [&codec](const QString &text) {
        // Without the WriteBom flag the encoder writes no mark of its own, so the only mark is the
        // one given.
        QStringEncoder encoder(qPrintable(codec), QStringConverter::Flag::Stateless);
        return QByteArray(encoder.encode(text));
    };
    // The file is the mark, then "ab", CR LF, "c", a U+FEFF and CR LF, all in the row's codec.
    const QString path = file(QStringLiteral("page.txt"), mark + bytesOf(QStringLiteral(u"ab\r\nc\uFEFF\r\n")));
    showActive();
    QVERIFY(openThroughMenu(path));
    field().setFocus();
    QTRY_VERIFY(field().hasFocus());

    // Ctrl+End, then Ctrl+Home, puts the caret at the text's first place, which is after the mark.
    QTest::keyClick(&field(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&field(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(caretPiece(), QStringLiteral("Ln 1, Col 1"));
    QTest::keyClicks(&field(), QStringLiteral("X"));
    QCOMPARE(caretPiece(), QStringLiteral("Ln 1, Col 2"));
    // Ctrl+S saves to the same path: one mark, then the typed X in front of the rest.
    QTest::keyClick(&field(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(test::contentOf(path), mark + bytesOf(QStringLiteral(u"Xab\r\nc\uFEFF\r\n")));
    // The encoding piece is still the row's encoding after the save.
    QCOMPARE(shownPieces().at(shownPieces().size() - 3), encoding);

    m_platform->clipboard.value = QStringLiteral("P");
    QTest::keyClick(&field(), Qt::Key_Home, Qt::ControlModifier);
    // Pasting at the start also lands after the mark.
    QTest::keyClick(&field(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&field(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(test::contentOf(path), mark + bytesOf(QStringLiteral(u"PXab\r\nc\uFEFF\r\n")));

    // All of the text replaced by a paste that starts with U+FEFF: the mark
    // stays first and alone, the character follows it.
    m_platform->clipboard.value = QStringLiteral(u"\uFEFFy");
    // Ctrl+A selects all of the text, and the paste replaces it.
    QTest::keyClick(&field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&field(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&field(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(test::contentOf(path), mark + bytesOf(QStringLiteral(u"\uFEFFy\r\n")));
    // None of these saves asked anything.
    QCOMPARE(m_platform->messages.messages.size(), 0);

    // Opened again, the typed U+FEFF is the text's first character.
    QVERIFY(openThroughMenu(path));
    // Reopening reads the one mark as the file's and keeps the pasted U+FEFF as text.
    QCOMPARE(field().Text(), QStringLiteral(u"\uFEFFy"));
    QCOMPARE(shownPieces().at(shownPieces().size() - 3), encoding);
}

void TestStatusLine::kindFollowsFileCommands()
{
    // Counts kind changes: Batch, HTML for New, plain text, HTML for the .shtml name. That makes
    // four; the cancelled Save As adds none.
    QSignalSpy kinds(&m_editor->document(), &Document::kindChanged);
    // A new, unnamed page is HTML.
    QCOMPARE(shownPieces().last(), QStringLiteral("HTML"));
    // The upper-case extension still gives Batch.
    QVERIFY(openThroughMenu(file(QStringLiteral("run.BAT"), "@echo off\r\n")));
    QCOMPARE(shownPieces().last(), QStringLiteral("Batch"));
    QCOMPARE(m_editor->document().kind(), codeview::DocumentKind::Batch);
    QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("filenew")));
    QCOMPARE(shownPieces().last(), QStringLiteral("HTML"));
    QVERIFY(openThroughMenu(file(QStringLiteral("notes.txt"), "x")));
    QCOMPARE(shownPieces().last(), QStringLiteral("Plain text"));
    m_platform->commonDialog.fileAnswers = {m_dir.filePath(QStringLiteral("notes.shtml"))};
    QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("filesaveas")));
    QCOMPARE(shownPieces().last(), QStringLiteral("HTML"));
    // A Save As the user cancels keeps the kind.
    m_platform->commonDialog.fileAnswers = {std::nullopt};
    QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("filesaveas")));
    QCOMPARE(shownPieces().last(), QStringLiteral("HTML"));
    QCOMPARE(kinds.size(), 4);
}

void TestStatusLine::kindOfFileFromCommandLine()
{
    const QString path = file(QStringLiteral("start.cmd"), "echo hi\r\n");
    // Parses a program name and a path, with the temporary folder as the working directory.
    const CommandLine line = CommandLine::parse({QStringLiteral("main"), path}, m_dir.path());
    line.showEditor(*m_editor);
    // QTRY because the file may open only once the event loop has run.
    QTRY_COMPARE(m_editor->document().DocumentPath, path);
    QCOMPARE(shownPieces().last(), QStringLiteral("Batch"));
}

// Many changes in one pass of the event loop give one refresh, and the
// status line changes nothing the text area reports.
void TestStatusLine::updatesAreCoalesced()
{
    showActive();
    // Refreshes caused by showing the window run before the spies are made.
    settle();
    QSignalSpy refreshed(&status(), &StatusLine::refreshed);
    QSignalSpy content(&field(), &TextField::contentChanged);
    QTest::keyClicks(&field(), QStringLiteral("abcdefghij"));
    QTest::keyClick(&field(), Qt::Key_Left, Qt::ShiftModifier);
    // No refresh runs before the event loop does, however many changes came in.
    QCOMPARE(refreshed.size(), 0);
    settle();
    // Ten keystrokes and a selection change give a single refresh.
    QCOMPARE(refreshed.size(), 1);
    // The status line caused no text changes of its own: one per typed character.
    QCOMPARE(content.size(), 10);
    QCOMPARE(field().Text(), QStringLiteral("abcdefghij"));
    // Shift+Left selects the last character, leaving the caret at 9, which is Col 10.
    QCOMPARE(field().SelStart(), 9);
    QCOMPARE(field().SelLength(), 1);
    QCOMPARE(shownPieces().mid(0, 2), (QStringList{QStringLiteral("Ln 1, Col 10"), QStringLiteral("1 selected")}));
    settle();
    // Nothing was left queued: settling again adds no refresh.
    QCOMPARE(refreshed.size(), 1);
}

void TestStatusLine::placeGeometry_data()
{
    QTest::addColumn<QSize>("size");       // the window's inside, in pixels; invalid: as designed
    QTest::addColumn<int>("besideButtons"); // else: this much wider than the toolbar's buttons need
    QTest::newRow("as designed") << QSize() << -1;
    QTest::newRow("wide") << QSize(790, 400) << -1;
    // These three rows set the width to the toolbar's size hint plus 150, plus 40, and plus
    // nothing.
    QTest::newRow("narrow: only the first pieces fit") << QSize(0, 400) << 150;
    QTest::newRow("too narrow for the caret's place") << QSize(0, 400) << 40;
    QTest::newRow("no room beside the buttons") << QSize(0, 400) << 0;
    QTest::newRow("short: the text area keeps its size") << QSize(700, 120) << -1;
    QTest::newRow("tall") << QSize(700, 540) << -1;
}

// Where the user sees it on any desktop: right of the toolbar's buttons,
// inside the window, over nothing and under nothing.
void TestStatusLine::placeGeometry()
{
    QFETCH(QSize, size);
    QFETCH(int, besideButtons);
    QTest::keyClicks(&field(), QStringLiteral("x")); // Modified, for one more piece
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    // The window's dpi, used to turn the designed twips into pixels.
    const double dpi = twips::dpi(m_editor.get());
    if (besideButtons >= 0)
        size.setWidth(m_editor->toolbar().sizeHint().width() + besideButtons);
    if (size.isValid()) {
        m_editor->move(0, 0); // all of it on the screen, at 200 % too
        m_editor->resize(size);
        QTRY_COMPARE(m_editor->size(), size);
    } else {
        // Without a size, the window keeps its designed frame, given in twips and converted at its
        // dpi.
        QTRY_COMPARE(m_editor->frameGeometry(), twips::toPixels(QRect(1500, 3330, 9675, 4695), dpi));
        QCOMPARE(field().size(), twips::toPixels(QSize(9565, 3695), dpi)); // the designed layout stays
    }
    settle();
    const QToolBar &toolbar = m_editor->toolbar();
    const QRect line = status().geometry();
    const QString shown = status().text();
    const QStringList all = shownPieces();
    const QFontMetrics metrics = status().fontMetrics();
    // When the first piece does not fit beside the toolbar's buttons, the line must show nothing
    // or be hidden, and nothing further is checked.
    if (size.isValid() && size.width() < toolbar.sizeHint().width() + metrics.horizontalAdvance(all.first())) {
        QVERIFY(shown.isEmpty() || status().isHidden());
        return;
    }

    QVERIFY(status().isVisible());
    QVERIFY(!shown.isEmpty());
    // Inside the window's client area, on the toolbar clear of its buttons,
    // above the text area.
    const QRect client = m_editor->centralWidget()->rect();
    // Inside the central widget, inside the window, and wholly on the screen.
    QVERIFY(client.contains(line));
    QVERIFY(QRect(QPoint(0, 0), m_editor->size()).contains(QRect(status().mapTo(m_editor.get(), QPoint(0, 0)), line.size())));
    QVERIFY(m_editor->screen()->geometry().contains(QRect(status().mapToGlobal(QPoint(0, 0)), line.size())));
    // On the toolbar and above the top of the text area.
    QVERIFY(toolbar.geometry().contains(line));
    QVERIFY(line.bottom() < field().y());
    // No visible button overlaps the line; a failure names the button's action.
    for (QAction *action : toolbar.actions()) {
        const QWidget *button = toolbar.widgetForAction(action);
        QVERIFY(button);
        if (button->isVisible())
            QVERIFY2(!QRect(button->mapTo(m_editor->centralWidget(), QPoint(0, 0)), button->size()).intersects(line),
                     qPrintable(action->objectName()));
    }
    // Nothing covers the text: what is under each end of it is the label
    // (once the window manager has placed the window).
    const QRect text = QStyle::alignedRect(Qt::LeftToRight, status().alignment(),
                                           QSize(metrics.horizontalAdvance(shown), metrics.height()),
                                           status().contentsRect());
    // One pixel in from each corner of the drawn text, and at its centre. QTRY because the window
    // manager may place the window late.
    for (const QPoint &point : {text.topLeft() + QPoint(1, 1), text.center(), text.bottomRight() - QPoint(1, 1)})
        QTRY_COMPARE(QApplication::widgetAt(status().mapToGlobal(point)), static_cast<QWidget *>(&status()));

    // What is shown fits, is the most wanted first, and is all when there is room.
    QVERIFY(metrics.horizontalAdvance(shown) <= status().contentsRect().width());
    // The caret piece comes first; it is Col 2 after the one typed x.
    QVERIFY(shown.startsWith(QStringLiteral("Ln 1, Col 2")));
    // The pieces are joined with four spaces, as in the screen-reader text.
    const QString everything = all.join(QStringLiteral("    "));
    // Whenever there is room for everything, everything is shown.
    if (!size.isValid() || status().contentsRect().width() >= metrics.horizontalAdvance(everything))
        QCOMPARE(shown, everything);
    // 150 pixels beside the buttons is not enough for all of the pieces.
    if (besideButtons == 150)
        QVERIFY(shown != everything);
}

// Customise Toolbar takes buttons off and puts them back: the status line
// keeps right of what is there, and the toolbar holds only its buttons.
void TestStatusLine::followsCustomisedToolbar()
{
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    settle();
    QToolBar &toolbar = m_editor->toolbar();
    // The buttons by key, separators empty.
    const auto keys = [&toolbar] {
        // Each action's "Key" property; separators have none and give an empty string.
        QStringList list;
        for (const QAction *action : toolbar.actions())
            list.append(action->property("Key").toString());
        return list;
    };
    // The toolbar starts in the designed layout.
    QCOMPARE(keys(), EditorWindow::toolbarLayout());
    const int designedLeft = status().x();

    ToolbarCustomizer customise(toolbar, EditorWindow::toolbarLayout(), m_editor.get());
    auto *current = customise.findChild<QListWidget *>(QStringLiteral("currentList"));
    auto *remove = customise.findChild<QPushButton *>(QStringLiteral("removeButton"));
    // Removing row 0 four times takes the first four buttons off.
    for (int i = 0; i < 4; ++i) {
        current->setCurrentRow(0);
        remove->click();
    }
    settle();
    QCOMPARE(keys(), EditorWindow::toolbarLayout().mid(4));
    QVERIFY(status().isVisible());
    // With fewer buttons, the line starts further left, and no button overlaps it.
    QVERIFY(status().x() < designedLeft);
    for (QAction *action : toolbar.actions()) {
        const QWidget *button = toolbar.widgetForAction(action);
        QVERIFY(!QRect(button->mapTo(m_editor->centralWidget(), QPoint(0, 0)), button->size()).intersects(status().geometry()));
    }

    // Reset puts back the designed layout: the line returns to its designed left edge, and the
    // list holds every button again.
    customise.findChild<QPushButton *>(QStringLiteral("resetButton"))->click();
    settle();
    QCOMPARE(keys(), EditorWindow::toolbarLayout());
    QCOMPARE(status().x(), designedLeft);
    QCOMPARE(current->count(), int(EditorWindow::toolbarLayout().size()));
}

void TestStatusLine::readableByScreenReaders()
{
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    QTest::keyClicks(&field(), QStringLiteral("ab"));
    settle();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&status());
    QVERIFY(accessible);
    // Read as static text, with the joined pieces as its name and "Status line" as its
    // description.
    QCOMPARE(accessible->role(), QAccessible::StaticText);
    QCOMPARE(accessible->text(QAccessible::Name),
             QStringLiteral("Ln 1, Col 3    Modified    UTF-8    CR LF    HTML"));
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Status line"));
}

QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
