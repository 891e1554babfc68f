/*
 * Tests the editor's About window and Help menu against a fake platform that records message boxes
 * and launched command lines instead of showing or running them. init gives each test a fresh
 * FakePlatform and an EditorWindow built from its services. cleanup destroys the editor before the
 * platform. The About window is found as the editor's child named "About", and its buttons by
 * object name. Layout checks convert designed rectangles from twips to pixels at the window's own
 * DPI.
 */
#include "about/aboutwindow.h"
#include "about/helpcommands.h"
#include "commanddriver.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "platform/twips.h"
#include "quillforge_config.h"
#include "textfield/textfield.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace qf;

namespace {

// The caption expected on every message box raised from the editor.
const QString kAppTitle = QStringLiteral("ZORVEX Quillforge 1.3");
// The exact command line the launcher should record, built from the configured website address.
const QString kWebsiteCommand = QStringLiteral("iexplore " QUILL_WEBSITE_URL);

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void helpMessages_data();
    void helpMessages();
    void aboutWindowAsDesigned();
    void aboutTwiceIsOneWindowInFront();
    void okHidesThenDestroys();
    void closeBoxDestroys();
    void websiteButton();
    void websiteButtonFailure();
    void editorStaysUsable();
    void frameKeepsButtonsInside_data();
    void frameKeepsButtonsInside();

private:
    // Null when no About window exists, which the tests use to check that none was opened or that
    // one has been destroyed.
    AboutWindow *about() const { return m_editor->findChild<AboutWindow *>(QStringLiteral("About")); }
    QPushButton *button(const char *name) const
    {
        return about() ? about()->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    }
    void showEditor()
    {
        m_editor->show();
        m_editor->activateWindow();
        // A failed QVERIFY in a void helper only returns from the helper, so the calling test goes
        // on running.
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    }

    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<EditorWindow> m_editor;
};

void TestAbout::init()
{
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
}

void TestAbout::cleanup()
{
    // The editor goes first because it was built from the platform's services.
    m_editor.reset();
    m_platform.reset();
}

void TestAbout::helpMessages_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("message");
    // Each Help item should raise exactly one OkOnly message with this text, launch nothing and
    // open no About window. The second row's text has no space before the #.
    QTest::newRow("nominal: Contents") << QStringLiteral("helpcontents")
                                       << QStringLiteral("Error #600: Help file not found");
    QTest::newRow("nominal: Tag Help, no space before #") << QStringLiteral("helptag")
                                                          << QStringLiteral("Error#601: Help file not found");
}

void TestAbout::helpMessages()
{
    QFETCH(QString, item);
    QFETCH(QString, message);
    QAction *action = m_editor->findChild<QAction *>(item);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(m_platform->messages.messages,
             (QList<test::FakeMessageBoxes::Message>{{message, MsgStyle::OkOnly, kAppTitle}}));
    QVERIFY(m_platform->launcher.commandLines.isEmpty());
    QVERIFY(!about());
}

void TestAbout::aboutWindowAsDesigned()
{
    showEditor();
    m_editor->findChild<QAction *>(QStringLiteral("helpabout"))->trigger();
    AboutWindow *window = about();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const double dpi = twips::dpi(window);

    QCOMPARE(window->windowTitle(), QStringLiteral("About Quillforge 1.2"));
    QCOMPARE(window->windowIcon().cacheKey(), m_editor->windowIcon().cacheKey());
    QVERIFY(window->isWindow());
    QCOMPARE(window->frameGeometry(), twips::toPixels(QRect(1335, 2610, 6690, 3570), dpi));

    auto *picture = window->findChild<QLabel *>(QStringLiteral("Picture1"));
    QVERIFY(picture);
    QCOMPARE(picture->geometry(), twips::toPixels(QRect(1200, 240, 495, 495), dpi));
    QVERIFY(!picture->pixmap().isNull());

    auto *heading = window->findChild<QLabel *>(QStringLiteral("Label3"));
    QVERIFY(heading);
    QCOMPARE(heading->text(), QStringLiteral("About Quillforge 1.2"));
    QCOMPARE(heading->geometry(), twips::toPixels(QRect(0, 360, 6735, 495), dpi));
    QVERIFY(heading->alignment() & Qt::AlignHCenter);
    QVERIFY(heading->font().bold());
    QCOMPARE(heading->font().pointSizeF(), 13.5);
    QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(128, 0, 128));

    auto *notice = window->findChild<QLabel *>(QStringLiteral("Label1"));
    QVERIFY(notice);
    QCOMPARE(notice->geometry(), twips::toPixels(QRect(240, 1200, 6375, 1695), dpi));
    QVERIFY(notice->wordWrap());
    QVERIFY(notice->text().contains(QStringLiteral(QUILL_WEBSITE_URL)));
    QCOMPARE(notice->font(), window->font());
    // All of the notice fits its label.
    QVERIFY(notice->heightForWidth(notice->width()) <= notice->height());

    const QList<std::pair<const char *, QString>> buttons = {
        {"Command2", QStringLiteral("Go to the Quillforge Website")}, {"Command1", QStringLiteral("OK")}};
    const QList<QRect> designed = {QRect(360, 3120, 3135, 375), QRect(4680, 3120, 1455, 375)};
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton *b = button(buttons[i].first);
        QVERIFY(b);
        QCOMPARE(b->text(), buttons[i].second);
        QCOMPARE(b->geometry(), twips::toPixels(designed[i], dpi));
        // Neither button is default or auto-default, which the Enter and Escape presses below rely
        // on.
        QVERIFY(!b->isDefault());
        QVERIFY(!b->autoDefault());
        QVERIFY(window->rect().contains(b->geometry()));
    }
    // Neither button answers Enter or Escape.
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Return);
    // Both keys leave the window open and launch nothing.
    QVERIFY(window->isVisible());
    QVERIFY(m_platform->launcher.commandLines.isEmpty());
}

void TestAbout::aboutTwiceIsOneWindowInFront()
{
    showEditor();
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("helpabout")));
    QPointer<AboutWindow> first = about();
    QVERIFY(first);
    QVERIFY(QTest::qWaitForWindowActive(first));

    // The editor is made active again so that the second choice must bring the existing window
    // back to the front.
    m_editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    first->move(first->pos() + QPoint(40, 30)); // moved by the user
    const QRect moved = first->frameGeometry();

    // Choosing About again reuses the one window and keeps the position the user gave it, rather
    // than opening a second one or moving it.
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("helpabout")));
    QCOMPARE(about(), first.data());
    QCOMPARE(m_editor->findChildren<AboutWindow *>().size(), 1);
    QVERIFY(QTest::qWaitForWindowActive(first));
    QCOMPARE(first->frameGeometry(), moved);
}

void TestAbout::okHidesThenDestroys()
{
    showEditor();
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("helpabout")));
    QPointer<AboutWindow> first = about();
    QVERIFY(first);
    first->move(first->pos() + QPoint(50, 50));

    QTest::mouseClick(button("Command1"), Qt::LeftButton);
    QVERIFY(!first.isNull());
    QVERIFY(!first->isVisible());
    // OK hides the window at once but destroys it later. QTRY_VERIFY runs the event loop until the
    // QPointer goes null.
    QTRY_VERIFY(first.isNull());

    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("helpabout")));
    AboutWindow *second = about();
    QVERIFY(second);
    QVERIFY(second->isVisible());
    // A window opened after the old one was destroyed starts at the designed position, not where
    // the old one was moved to.
    QCOMPARE(second->frameGeometry(), twips::toPixels(QRect(1335, 2610, 6690, 3570), twips::dpi(second)));
}

void TestAbout::closeBoxDestroys()
{
    showEditor();
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("helpabout")));
    QPointer<AboutWindow> first = about();
    QVERIFY(first);
    // Closing through the close box also destroys the window and raises no message.
    first->close();
    QTRY_VERIFY(first.isNull());
    QVERIFY(m_platform->messages.messages.isEmpty());
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("helpabout")));
    QVERIFY(about());
    QVERIFY(about()->isVisible());
}

void TestAbout::websiteButton()
{
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("helpabout")));
    // Each click launches the website command once, and the window stays open.
    QTest::mouseClick(button("Command2"), Qt::LeftButton);
    QTest::mouseClick(button("Command2"), Qt::LeftButton);
    QCOMPARE(m_platform->launcher.commandLines, (QStringList{kWebsiteCommand, kWebsiteCommand}));
    QVERIFY(about()->isVisible());
    QVERIFY(m_platform->messages.messages.isEmpty());
}

void TestAbout::websiteButtonFailure()
{
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("helpabout")));
    // The launcher's failure text is shown to the user word for word, in one OkOnly box with the
    // app caption.
    m_platform->launcher.failure = QStringLiteral("Cannot start the web browser: nothing found.");
    QTest::mouseClick(button("Command2"), Qt::LeftButton);
    QCOMPARE(m_platform->messages.messages,
             (QList<test::FakeMessageBoxes::Message>{
                 {QStringLiteral("Cannot start the web browser: nothing found."), MsgStyle::OkOnly, kAppTitle}}));
    QVERIFY(about()->isVisible());
}

void TestAbout::editorStaysUsable()
{
    showEditor();
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("helpabout")));
    QVERIFY(QTest::qWaitForWindowActive(about()));
    m_editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    // While About is visible, typing still reaches the editor's text field.
    QTest::keyClicks(&m_editor->field(), QStringLiteral("<p>"));
    QCOMPARE(m_editor->field().Text(), QStringLiteral("<p>"));
    QVERIFY(about()->isVisible());
}

void TestAbout::frameKeepsButtonsInside_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("outer");
    // The outer height is the designed 3570 plus the frame height: 0 keeps 3570, 450 gives 4020
    // and 15 gives 3585.
    QTest::newRow("nominal: no frame keeps the design") << 0 << 3570;
    QTest::newRow("nominal: caption bar and borders") << 450 << 4020;
    QTest::newRow("edge: thin frame") << 15 << 3585;
}

void TestAbout::frameKeepsButtonsInside()
{
    QFETCH(int, frame);
    QFETCH(int, outer);
    QCOMPARE(AboutWindow::outerHeightForFrame(frame), outer);
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
