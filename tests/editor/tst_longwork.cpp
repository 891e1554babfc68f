#include "commanddriver.h"
#include "document/document.h"
#include "editing/findreplacewindow.h"
#include "editor/busyindicator.h"
#include "editor/editorwindow.h"
#include "editor/statusline.h"
#include "fakeplatform.h"
#include "platform/memorybudget.h"
#include "testhelpers.h"
#include "textfield/textfield.h"
#include "xdisplaydriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qf;
using qf::test::chooseMenuItem;

namespace {

void settle()
{
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    QTRY_VERIFY(ran);
}

// What the window showed each time long work looked at the clock.
struct Moment
{
    qint64 at = 0;
    bool busyCursor = false;
    bool bar = false;
    bool statusLine = false;
};

} // namespace

class TestLongWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void commandsShowBusyAndProgress_data();
    void commandsShowBusyAndProgress();
    void barOnlyPastHalfASecond();
    void busyEndsBeforeAFailureIsTold_data();
    void busyEndsBeforeAFailureIsTold();
    void noInputRunsMeanwhile();
    void closingWaitsForTheWork();

private:
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<EditorWindow> m_editor;
    QTemporaryDir m_dir;
    qint64 m_now = 1000;
    qint64 m_step = 0;
    QList<Moment> m_moments;
    std::function<void()> m_meanwhile;

    TextField &field() const { return m_editor->field(); }
    BusyIndicator &busy() const { return m_editor->busyIndicator(); }

    void showActive()
    {
        m_editor->show();
        m_editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    }
    // Each look at the clock moves it on by step and notes what is shown.
    void useClock(qint64 step)
    {
        m_step = step;
        busy().setClock([this] {
            m_now += m_step;
            m_moments.append({m_now, QApplication::overrideCursor() != nullptr
                                         && QApplication::overrideCursor()->shape() == Qt::WaitCursor,
                              busy().bar().isVisible(), m_editor->statusLine().isVisible()});
            if (m_meanwhile)
                m_meanwhile();
            return m_now;
        });
    }
    void setBoxes(const QString &find, const QString &replace)
    {
        QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("editfind")));
        FindReplaceWindow *form = m_editor->findChild<FindReplaceWindow *>();
        QVERIFY(form);
        form->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(find);
        form->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(replace);
    }
    void expectIdle()
    {
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(!busy().isBusy());
        QVERIFY(busy().bar().isHidden());
        QVERIFY(m_editor->statusLine().isVisible());
    }
};

void TestLongWork::init()
{
    QVERIFY(m_dir.isValid());
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
    m_moments.clear();
    m_meanwhile = nullptr;
}

void TestLongWork::cleanup()
{
    memory::setAvailableBytesForTesting(-1);
    m_editor.reset();
    m_platform.reset();
}

void TestLongWork::commandsShowBusyAndProgress_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Upper Case") << "processupper";
    QTest::newRow("Lower Case") << "processlower";
    QTest::newRow("Replace All") << "editreplaceall";
    QTest::newRow("Open") << "fileopen";
    QTest::newRow("Save") << "filesave";
}

// Each long command: the busy cursor from its start, the bar in the strip
// once half a second has gone (the status line giving way), and everything
// as before when it is done.
void TestLongWork::commandsShowBusyAndProgress()
{
    QFETCH(QString, command);
    showActive();
    settle();
    // Opening reads in pieces of 4 MB: three of them.
    // Saving writes in chunks of 1 MB: a dozen of them.
    const bool bytesInPieces = command == QLatin1String("fileopen") || command == QLatin1String("filesave");
    const int lines = bytesInPieces ? 1200000 : 200000;
    QString text;
    for (int line = 0; line < lines; ++line)
        text += QStringLiteral("abc def\r\n");
    const QString path = m_dir.filePath(QStringLiteral("big.htm"));
    if (command == QLatin1String("fileopen")) {
        QVERIFY(test::putFile(path, text.toUtf8()));
        m_platform->commonDialog.fileAnswers = {path};
    } else if (command == QLatin1String("filesave")) {
        field().setText(text.chopped(2));
        m_platform->commonDialog.fileAnswers = {path};
    } else {
        field().setText(text);
        field().setSelStart(0);
        field().setSelLength(text.size());
    }
    if (command == QLatin1String("editreplaceall"))
        setBoxes(QStringLiteral("def"), QStringLiteral("xyz"));
    expectIdle();
    useClock(300);
    QSignalSpy finished(&busy(), &BusyIndicator::finished);

    QVERIFY(chooseMenuItem(*m_editor, command));

    QCOMPARE(finished.size(), 1);
    QVERIFY(m_moments.size() >= 3);
    for (const Moment &moment : std::as_const(m_moments)) {
        QVERIFY(moment.busyCursor);
        // The bar and the status line take turns in the strip.
        QVERIFY(!(moment.bar && moment.statusLine));
    }
    QVERIFY(!m_moments.at(1).bar); // the first look after the start: too early
    QVERIFY(m_moments.last().bar);
    expectIdle();
    const QString changed = command == QLatin1String("processupper") ? text.toUpper()
        : command == QLatin1String("processlower")                   ? text.toLower()
        : command == QLatin1String("editreplaceall")                 ? QString(text).replace(QStringLiteral("def"), QStringLiteral("xyz"))
                                                                     : text.chopped(2);
    QCOMPARE(field().Text(), changed);
    if (command == QLatin1String("filesave"))
        QVERIFY(test::contentOf(path) == text.toUtf8());
}

void TestLongWork::barOnlyPastHalfASecond()
{
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    settle();
    busy().setClock([this] { return m_now; });
    {
        const auto work = busy().begin();
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        m_now += 100;
        work->advance(10, 100);
        QVERIFY(busy().bar().isHidden());
        m_now += 349;
        work->advance(20, 100);
        QVERIFY(busy().bar().isHidden());
        QVERIFY(m_editor->statusLine().isVisible());
        m_now += 51;
        work->advance(30, 100);
        QVERIFY(busy().bar().isVisible());
        QVERIFY(m_editor->statusLine().isHidden());
        QCOMPARE(busy().bar().value(), 300);
        QVERIFY(!busy().bar().geometry().intersects(field().geometry()));
        // Where the status line was, on the toolbar right of its buttons,
        // and nothing over it.
        const QRect bar = busy().bar().geometry();
        QVERIFY(m_editor->toolbar().geometry().contains(bar));
        QVERIFY(bar.left() >= m_editor->toolbar().sizeHint().width());
        QVERIFY(m_editor->screen()->geometry().contains(QRect(busy().bar().mapToGlobal(QPoint(0, 0)), bar.size())));
        QCOMPARE(QApplication::widgetAt(busy().bar().mapToGlobal(busy().bar().rect().center())),
                 static_cast<QWidget *>(&busy().bar()));
        {
            // Work inside work: one busy time, one bar.
            const auto inner = busy().begin();
            m_now += 60;
            inner->advance(1, 2);
            QCOMPARE(busy().bar().value(), 500);
        }
        QVERIFY(busy().isBusy());
        QVERIFY(busy().bar().isVisible());
        // Within RepaintMsecs of the last repaint nothing is done.
        m_now += 10;
        work->advance(90, 100);
        QCOMPARE(busy().bar().value(), 500);
    }
    expectIdle();

    // Work that ends within half a second never shows the bar.
    {
        const auto work = busy().begin();
        m_now += 450;
        work->advance(1, 1);
    }
    QVERIFY(busy().bar().isHidden());
    expectIdle();

    // The text area's own work only reports: its start and its end make
    // the busy time.
    ProgressSink &reporting = busy().reportingSink();
    reporting.advance(0, 10);
    QVERIFY(busy().isBusy());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    m_now += 600;
    reporting.advance(5, 10);
    QVERIFY(busy().bar().isVisible());
    reporting.advance(10, 10);
    expectIdle();
}

void TestLongWork::busyEndsBeforeAFailureIsTold_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Open of a folder") << "fileopen";
    QTest::newRow("Replace All whose result would not fit") << "editreplaceall";
}

// However the command ends, the cursor comes back, and before its message.
void TestLongWork::busyEndsBeforeAFailureIsTold()
{
    QFETCH(QString, command);
    showActive();
    if (command == QLatin1String("fileopen")) {
        m_platform->commonDialog.fileAnswers = {m_dir.path()};
    } else {
        field().setText(QString(200000, u'a'));
        setBoxes(QStringLiteral("a"), QString(5000, u'b'));
    }
    useClock(300);
    QSignalSpy finished(&busy(), &BusyIndicator::finished);
    qsizetype messagesAtEnd = -1;
    connect(&busy(), &BusyIndicator::finished, this,
            [&] { messagesAtEnd = m_platform->messages.messages.size(); });
    QVERIFY(chooseMenuItem(*m_editor, command));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(messagesAtEnd, 0);
    QCOMPARE(m_platform->messages.messages.size(), 1);
    expectIdle();

    // A command the user cancels shows nothing.
    m_editor->document().DocumentChanged = 0;
    finished.clear();
    m_platform->commonDialog.fileAnswers = {std::nullopt};
    QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("fileopen")));
    QCOMPARE(finished.size(), 0);
    expectIdle();
}

// A key the user types while the work repaints waits in the queue until the
// command is done: nothing changes the text under it.
void TestLongWork::noInputRunsMeanwhile()
{
    test::XDisplayDriver display;
    QVERIFY(display.isValid());
    showActive();
    QTRY_COMPARE(display.focusWindow(), quint32(m_editor->winId()));
    QString text;
    for (int line = 0; line < 100000; ++line)
        text += QStringLiteral("abc def\r\n");
    field().setText(text);
    field().setSelStart(0);
    field().setSelLength(text.size());
    settle();
    bool typed = false;
    QStringList changedMeanwhile;
    m_meanwhile = [&] {
        if (!typed) {
            typed = true;
            display.type(QStringLiteral("z"));
            return;
        }
        if (field().Text() != text)
            changedMeanwhile.append(QString::number(m_now));
    };
    useClock(60);
    QVERIFY(chooseMenuItem(*m_editor, QStringLiteral("processupper")));
    QVERIFY(typed);
    QVERIFY(m_moments.size() > 5);
    QCOMPARE(changedMeanwhile, QStringList());
    QCOMPARE(field().Text(), text.toUpper());
    // Afterwards the key arrives, over the converted selection.
    QTRY_COMPARE(field().Text(), QStringLiteral("z"));
}

// The window manager's close during the work is refused, not asked about in
// the middle of it.
void TestLongWork::closingWaitsForTheWork()
{
    showActive();
    QTest::keyClicks(&field(), QStringLiteral("x"));
    busy().setClock([this] { return m_now += 100; });
    {
        const auto work = busy().begin();
        QVERIFY(!m_editor->close());
        QVERIFY(m_editor->isVisible());
        QCOMPARE(m_platform->messages.messages.size(), 0);
    }
    expectIdle();
}

QTEST_MAIN(TestLongWork)
#include "tst_longwork.moc"
