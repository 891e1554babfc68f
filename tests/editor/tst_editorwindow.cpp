/*
 * Tests the main editor window end to end: its starting layout, menus, toolbar, layout rule,
 * shortcuts, exit prompts, file commands, reloading and undo history. Each test function gets a
 * fresh fake platform and a fresh editor built on that platform's services from init(). Tests
 * queue answers on the fake message boxes and file dialogs before triggering a command, then check
 * what was asked and what changed. Some tests build their own editor with real Qt dialogs or boxes
 * so the real modal widgets can be driven through whenModal. Results are compared as lists of
 * strings, so a failure shows every difference at once.
 */
#include "commanddriver.h"
#include "document/document.h"
#include "editor/editorwindow.h"
#include "editor/layoutrule.h"
#include "fakeplatform.h"
#include "outsidechange.h"
#include "platform/qtplatform.h"
#include "platform/twips.h"
#include "quillforge_config.h"
#include "testhelpers.h"
#include "textfield/textfield.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <functional>

#include <sys/stat.h>

using namespace qf;
using qf::test::contentOf;
using qf::test::putFile;
using qf::test::whenModal;

namespace {

// One menu entry as the menu tests compare it: object name, caption, shortcut and whether it is
// shown.
struct Row
{
    QString name;
    QString caption; // "-" for a separator
    QKeySequence shortcut;
    bool visible = true;
};

// Flattens a menu's own actions into Rows in menu order, so a whole menu can be compared against a
// table with one QCOMPARE; submenus appear as their menu action, not expanded.
QList<Row> describe(const QMenu *menu)
{
    QList<Row> rows;
    for (QAction *action : menu->actions()) {
        // Separators get the caption "-" so the tables can mark them without depending on whatever
        // text a separator action carries.
        rows.append({action->objectName(),
                     action->isSeparator() ? QStringLiteral("-") : action->text(),
                     action->shortcut(), action->isVisible()});
    }
    return rows;
}

// Every field counts, so a wrong shortcut or visibility fails the comparison just as a wrong
// caption does.
bool operator==(const Row &a, const Row &b)
{
    return a.name == b.name && a.caption == b.caption && a.shortcut == b.shortcut
        && a.visible == b.visible;
}

// Found by QTest when a QList<Row> comparison fails, so the differing rows are printed as name,
// quoted caption, shortcut and shown or hidden instead of as raw bytes.
char *toString(const Row &row)
{
    return QTest::toString(QStringLiteral("%1 \"%2\" [%3] %4")
                               .arg(row.name, row.caption, row.shortcut.toString(),
                                    row.visible ? QStringLiteral("shown") : QStringLiteral("hidden")));
}

// Shorthand for the Ctrl+key shortcuts in the menu tables.
QKeySequence ctrl(Qt::Key key)
{
    return QKeySequence(Qt::CTRL | key);
}

// The exact text of the save question asked on exit for an untitled page, compared character for
// character, trailing space included.
const QString kExitPrompt = QStringLiteral("The Web Page: New Web_Page has changed, do you want to save changes? ");
const QString kTitle = QStringLiteral("ZORVEX Quillforge 1.3");

// Expected text of the question asked before saving over a file that another program changed after
// it was opened.
QString overwriteQuestion(const QString &path)
{
    return path + QStringLiteral(" has been changed by another program since it was opened. Overwrite it?");
}

// Expected text of the question offered when the editor is activated again after its file changed
// on disk.
QString reloadQuestion(const QString &path)
{
    return path + QStringLiteral(" has been changed by another program. Reload it?");
}

// Runs everything the event loop has queued so far, deferred calls included.
void settle()
{
    // A zero timer fires only after the events already queued ahead of it, so waiting for it
    // drains that queue; QTRY_VERIFY keeps the event loop turning until the flag is set, and the
    // test fails if it never is.
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    QTRY_VERIFY(ran);
}

} // namespace

// Lets QList<Row> be a column type in QTest data tables.
Q_DECLARE_METATYPE(QList<Row>)

class TestEditorWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Builds a fresh fake platform and editor before each test function and each data row.
    void init();
    // Tears down the editor and then the platform after each test.
    void cleanup();

    void startState();
    void menuBarOrder();
    void menus_data();
    void menus();
    void hiddenHelpSubmenu();
    void toolbar();
    void layoutRuleArithmetic_data();
    void layoutRuleArithmetic();
    void layoutRuleOnResize();
    void layoutRuleMinimised();
    void firstShownAsDesigned();
    void toolbarPopsUpMenus();
    void toolbarDispatchIsExact();
    void toolbarDoesWhatMenuDoes_data();
    void toolbarDoesWhatMenuDoes();
    void codeViewChangesOnlyTheLook();
    void everyMenuItemIsBound();
    void batchMenuStaysShown();
    void hiddenItemsCannotRun_data();
    void hiddenItemsCannotRun();
    void shortcutsTypedInTextArea_data();
    void shortcutsTypedInTextArea();
    void closeBoxAsksThePrompt_data();
    void closeBoxAsksThePrompt();
    void ctrlEAsksExitsPrompt();
    void realSaveAsDialogAddsExtension();
    void fileFormSurvivesTheMenus();
    void outsideChangeBeforeSaving_data();
    void outsideChangeBeforeSaving();
    void reloadOnActivation_data();
    void reloadOnActivation();
    void reloadWaitsForModalDialogs();
    void historyAcrossFileCommands_data();
    void historyAcrossFileCommands();
    void errorAfterFileDialogIsOwnedByTheEditor_data();
    void errorAfterFileDialogIsOwnedByTheEditor();

private:
    // Fake message boxes, file dialogs, clipboard, launcher and browsers; the tests queue answers
    // here and read back what was asked.
    std::unique_ptr<test::FakePlatform> m_platform;
    // The window under test, constructed from m_platform's services.
    std::unique_ptr<EditorWindow> m_editor;

    // Without a window manager nothing activates a window by itself.
    void showActive()
    {
        m_editor->show();
        m_editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    }

    // Finds an action anywhere under the editor by object name; it returns null when no such
    // action exists, and the callers use the result without checking.
    QAction *action(const char *name) const
    {
        return m_editor->findChild<QAction *>(QLatin1String(name));
    }

    // File > Open with path chosen in its dialog.
    void openThroughMenu(const QString &path)
    {
        // The fake file dialog hands out the queued path as the user's choice when Open asks for
        // one.
        m_platform->commonDialog.fileAnswers = {path};
        action("fileopen")->trigger();
        QCOMPARE(m_editor->document().DocumentPath, path);
    }

    void typeAtEnd(const QString &text)
    {
        // Putting the selection start at the text's length puts the caret at the end, so the key
        // clicks append instead of replacing a selection.
        m_editor->field().setSelStart(m_editor->field().Text().size());
        QTest::keyClicks(&m_editor->field(), text);
    }

    // The user goes to another window and comes back to the editor.
    void leaveAndComeBack(const std::function<void()> &meanwhile)
    {
        // A plain top-level window that takes activation away from the editor; it is destroyed
        // when the helper returns.
        QWidget elsewhere;
        elsewhere.setWindowTitle(QStringLiteral("another program"));
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        // Lets any deferred handling of the editor losing activation run before the outside change
        // is made.
        settle();
        meanwhile();
        m_editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
        // Lets checks that the editor defers after regaining activation, such as a reload offer,
        // run before the caller inspects the prompts.
        settle();
    }

    // Turns each message shown through the fake boxes into "style|prompt", so tests compare the
    // questions and their box styles in order.
    QStringList prompts() const
    {
        QStringList list;
        for (const auto &message : m_platform->messages.messages) {
            // A message under another title adds an extra entry, so a wrong title fails whatever
            // comparison uses this list.
            if (message.title != kTitle)
                list.append(QStringLiteral("wrong title: ") + message.title);
            list.append(QString::number(message.style) + QLatin1Char('|') + message.prompt);
        }
        return list;
    }
};

// A new platform per test keeps queued answers and recorded messages from leaking between tests.
void TestEditorWindow::init()
{
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
}

// The editor goes first, so it never outlives the platform whose services it was built with.
void TestEditorWindow::cleanup()
{
    m_editor.reset();
    m_platform.reset();
}

// Checks the untitled document, the designed geometry in twips converted at the window's own dpi,
// both scroll bars and the toolbar across the top.
void TestEditorWindow::startState()
{
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    QCOMPARE(m_editor->objectName(), QStringLiteral("editor"));
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Quillforge 1.2 - [New Web_Page]"));
    QVERIFY(!m_editor->windowIcon().isNull());
    QCOMPARE(m_editor->document().DocumentName, QStringLiteral("New Web_Page"));
    QCOMPARE(m_editor->document().DocumentPath, QString());
    QCOMPARE(m_editor->document().DocumentChanged, 0);

    // Positions and sizes are given in twips and converted with the dpi the window reports, so the
    // test holds at any screen resolution.
    const double dpi = twips::dpi(m_editor.get());
    QCOMPARE(m_editor->frameGeometry().topLeft(), twips::toPixels(QPoint(1500, 3330), dpi));
    QCOMPARE(m_editor->frameGeometry().size(), twips::toPixels(QSize(9675, 4695), dpi));

    TextField *field = m_editor->findChild<TextField *>(QStringLiteral("field"));
    QVERIFY(field);
    QCOMPARE(field->Text(), QString());
    // The text area starts 360 twips down, below the toolbar row.
    QCOMPARE(field->pos(), twips::toPixels(QPoint(0, 360), dpi));
    QCOMPARE(field->size(), twips::toPixels(QSize(9565, 3695), dpi));
    // Both scroll bars, even with nothing to scroll.
    QVERIFY(field->horizontalScrollBar()->isVisible());
    QVERIFY(field->verticalScrollBar()->isVisible());

    QToolBar *toolbar = m_editor->findChild<QToolBar *>(QStringLiteral("Toolbar1"));
    QVERIFY(toolbar);
    QCOMPARE(toolbar->pos(), QPoint(0, 0));
    // The toolbar spans the full width of the central widget.
    QCOMPARE(toolbar->width(), m_editor->centralWidget()->width());
    QCOMPARE(m_editor->imageList().size(), 11);
}

// Reads the menu bar's top-level actions to check order, captions with mnemonics and visibility
// together.
void TestEditorWindow::menuBarOrder()
{
    QStringList names, captions;
    QList<bool> visible;
    for (QAction *menu : m_editor->menuBar()->actions()) {
        names.append(menu->objectName());
        captions.append(menu->text());
        visible.append(menu->isVisible());
    }
    QCOMPARE(names, (QStringList{"file", "edit", "view", "mnutags", "javascript", "batchfile", "help"}));
    QCOMPARE(captions, (QStringList{"&File", "&Edit", "&View", "&Tags", "&JavaScript", "&Batch", "&Help"}));
    // The Batch menu is the only top-level menu hidden at start.
    QCOMPARE(visible, (QList<bool>{true, true, true, true, true, false, true}));
}

// One row per menu: its object name and every entry in order; a shortcut of {} means none, and the
// fourth field is given only for hidden entries.
void TestEditorWindow::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QList<Row>>("rows");

    // Separators carry numbered names, so a separator moved to another place also fails the
    // comparison.
    QTest::newRow("File") << QStringLiteral("file") << QList<Row>{
        {"filenew", "&New", ctrl(Qt::Key_N)},
        {"fileopen", "&Open...", ctrl(Qt::Key_O)},
        {"filesave", "&Save", ctrl(Qt::Key_S)},
        {"filesaveas", "Save &As...", {}},
        {"separator7", "-", {}},
        {"filepreview", "&Preview...", {}},
        {"filepreviewexplorer", "Preview in Internet &Explorer", {}},
        {"separator9", "-", {}},
        {"fileexit", "E&xit", ctrl(Qt::Key_E)},
    };
    QTest::newRow("Edit") << QStringLiteral("edit") << QList<Row>{
        {"editcopy", "&Copy", ctrl(Qt::Key_C)},
        {"editcut", "Cu&t", ctrl(Qt::Key_X)},
        {"editpaste", "&Paste", ctrl(Qt::Key_V)},
        {"editdelete", "Delete", {}},
        {"editselect", "Select &All", ctrl(Qt::Key_A)},
        {"separator2", "-", {}},
        {"editfind", "&Find and Replace...", ctrl(Qt::Key_F)},
        {"editfindnext", "Find &Next", QKeySequence(Qt::Key_F3)},
        {"editreplace", "&Replace", QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        {"editreplaceall", "Replace &All", {}},
        {"separator3", "-", {}},
        {"processupper", "&Upper Case", ctrl(Qt::Key_U)},
        {"processlower", "&Lower Case", ctrl(Qt::Key_L)},
    };
    // The separator and the two Hide entries in View are hidden, while the Batch toggle below them
    // is shown.
    QTest::newRow("View") << QStringLiteral("view") << QList<Row>{
        {"customfont", "&Font...", {}},
        {"custompage", "&Page Color...", {}},
        {"customtext", "&Text Color...", {}},
        {"customtool", "Customise &Toolbar...", {}},
        {"separator4", "-", {}, false},
        {"toggle_java", "Hide JavaScript", {}, false},
        {"toggle_tags", "Hide Tags", {}, false},
        {"toggle_batchfile", "MS-DOS Batch Commands", {}},
    };
    QTest::newRow("Tags") << QStringLiteral("mnutags") << QList<Row>{
        {"tagsheader", "&Header(<html>...)", {}},
        {"tagscomment", "&Comment", {}},
        {"tagsfont", "Fon&t", {}},
        {"tagsimage", "&Image", {}},
        {"tagstable", "&Table", {}},
        {"tagssound", "&Sound", {}},
    };
    // The link captions are built from configuration macros joined to the literal "GoTo ".
    QTest::newRow("JavaScript") << QStringLiteral("javascript") << QList<Row>{
        {"javastatusbartext", "&Status Bar Text", {}},
        {"javapopup", "Pop-Up &Window", {}},
        {"separator6", "-", {}},
        {"javalinkone", "GoTo " QUILL_JS_SITE1_NAME, {}},
        {"javalinktwo", "GoTo " QUILL_JS_SITE2_NAME, {}},
    };
    QTest::newRow("Batch") << QStringLiteral("batchfile") << QList<Row>{
        {"batchecho", "&Echo", {}},
        {"batchchoice", "&Choice", {}},
        {"separator5", "-", {}},
        {"batchdosprompt", "MS-&DOS Prompt", {}},
    };
    QTest::newRow("Help") << QStringLiteral("help") << QList<Row>{
        {"helpcontents", "&Contents...", {}},
        {"helptag", "&Tag Help...", {}},
        {"fasthelp", "Fast Help", {}, false},
        {"separator", "-", {}},
        {"helpabout", "&About...", {}},
    };
}

// Looks the menu up by object name under the menu bar and compares its whole list of entries with
// the table.
void TestEditorWindow::menus()
{
    QFETCH(QString, menu);
    QFETCH(QList<Row>, rows);
    const QMenu *found = m_editor->menuBar()->findChild<QMenu *>(menu);
    QVERIFY(found);
    QCOMPARE(describe(found), rows);
}

// The hidden Fast Help entry is a submenu with a nested submenu of its own; both are checked entry
// by entry.
void TestEditorWindow::hiddenHelpSubmenu()
{
    const QMenu *fastHelp = m_editor->findChild<QMenu *>(QStringLiteral("fasthelp"));
    QVERIFY(fastHelp);
    QCOMPARE(describe(fastHelp), (QList<Row>{
                                     {"fasthelpstart", "Getting Started", {}},
                                     {"fasthelpsitedesign", "Site Design", {}},
                                     {"fasthelpjava", "Using Javascript", {}},
                                     {"fasthelpgetontheinternet", "Getting your site on the internet", {}},
                                 }));
    const QMenu *start = m_editor->findChild<QMenu *>(QStringLiteral("fasthelpstart"));
    QVERIFY(start);
    QCOMPARE(describe(start), (QList<Row>{
                                  {"fasthelpstartbasic", "Basic HTML", {}},
                                  {"fasthelpcommontags", "Common Tags", {}},
                                  {"fasthelpstartmoretags", "More Tags", {}},
                              }));
}

// Each button is recorded by its "Key" property, with "|" for separators, and every real button
// must be enabled, shown, icon-only and carry an icon that renders at 16 by 16.
void TestEditorWindow::toolbar()
{
    const QToolBar &toolbar = m_editor->toolbar();
    QStringList keys, tooltips;
    for (QAction *action : toolbar.actions()) {
        // The "Key" property, not the object name, is what identifies a button here.
        keys.append(action->isSeparator() ? QStringLiteral("|") : action->property("Key").toString());
        tooltips.append(action->toolTip());
        if (!action->isSeparator()) {
            QVERIFY(action->isEnabled());
            QVERIFY(action->isVisible());
            QVERIFY(!action->icon().isNull());
            QVERIFY(!action->icon().pixmap(16, 16).isNull());
            auto *button = qobject_cast<QToolButton *>(toolbar.widgetForAction(action));
            QVERIFY(button);
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
    }
    QCOMPARE(keys, (QStringList{"new", "open", "save", "|", "copy", "cut", "paste", "delete", "|",
                                "find", "|", "insertag", "insertjava"}));
    // Separators have empty tooltips; dropping them leaves one tooltip per button in order.
    tooltips.removeAll(QString());
    QCOMPARE(tooltips, (QStringList{"New Document", "Opens a new document", "Saves the active document",
                                    "Copies the selection to the clipboard",
                                    "Cuts the selection to the Clipboard",
                                    "Pastes the contents of the Clipboard into the File",
                                    "Deletes the Selection", "Opens the find and Replace Dialog",
                                    "Insert a Tag", "Insert Javascript"}));
    QCOMPARE(toolbar.iconSize(), QSize(16, 16));
}

// Window sizes in twips against the text area size the layout rule should give; an invalid QSize
// means the rule returns nothing and the text area keeps its size.
void TestEditorWindow::layoutRuleArithmetic_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QSize>("field"); // invalid: keeps its size

    // The text area is the window less 110 twips across and 1000 down: 9675 - 110 = 9565 and 4695
    // - 1000 = 3695.
    QTest::newRow("nominal: design size") << 9675.0 << 4695.0 << QSize(9565, 3695);
    // Below 2300 twips high the rule returns no size at all, not even a new width.
    QTest::newRow("edge: 2299 high keeps") << 9675.0 << 2299.0 << QSize();
    QTest::newRow("edge: 2300 high sizes") << 9675.0 << 2300.0 << QSize(9565, 1300);
    // The same cut-off applies to the width at 1410 twips: 1409 keeps and 1410 gives 1410 - 110 =
    // 1300.
    QTest::newRow("edge: 1409 wide keeps") << 1409.0 << 4695.0 << QSize();
    QTest::newRow("edge: 1410 wide sizes") << 1410.0 << 4695.0 << QSize(1300, 3695);
    // Halves round to even before the cut-offs are applied: 1410.5 becomes 1410 and gives 1300,
    // and 2300.5 becomes 2300 and gives 1300.
    QTest::newRow("edge: half rounds to even down") << 1410.5 << 2300.5 << QSize(1300, 1300);
    // Here 1411.5 and 2301.5 round up to 1412 and 2302, giving 1302 each way.
    QTest::newRow("edge: half rounds to even up") << 1411.5 << 2301.5 << QSize(1302, 1302);
    QTest::newRow("edge: just under a half") << 1409.49 << 4695.0 << QSize();
    // Sizes past 16 bits are handled without overflow: 40000 - 110 = 39890 and 70000 - 1000 =
    // 69000.
    QTest::newRow("robustness: beyond 16 bits") << 40000.0 << 70000.0 << QSize(39890, 69000);
    QTest::newRow("robustness: zero") << 0.0 << 0.0 << QSize();
}

// Drives fieldSizeForWindow directly, with no window involved.
void TestEditorWindow::layoutRuleArithmetic()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QSize, field);
    const auto size = fieldSizeForWindow(width, height);
    // The rule having a value must match the expected size being valid; only then are the sizes
    // themselves compared.
    QCOMPARE(size.has_value(), field.isValid());
    if (size)
        QCOMPARE(*size, field);
}

// The same rule applied by a shown window while its outer frame is resized in pixels.
void TestEditorWindow::layoutRuleOnResize()
{
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    const double dpi = twips::dpi(m_editor.get());
    const TextField &field = m_editor->field();
    const auto px = [dpi](double t) { return twips::toPixels(t, dpi); };
    // The frame margins are subtracted from the target so that the frame, which the rule measures,
    // ends up exactly w by h; QTRY waits for the window system to apply the size.
    const auto resizeOuter = [&](int w, int h) {
        const QSize frameExtra = m_editor->frameGeometry().size() - m_editor->geometry().size();
        m_editor->resize(QSize(w, h) - frameExtra);
        QTRY_COMPARE(m_editor->frameGeometry().size(), QSize(w, h));
    };

    // At 8100 by 4200 twips the text area should be 7990 by 3200.
    resizeOuter(px(8100), px(4200));
    QCOMPARE(field.size(), QSize(px(8100 - 110), px(4200 - 1000)));

    // Too short: both sizes stay, although the width changed.
    const QSize before = field.size();
    // Flooring keeps the pixel height below 2300 twips; at 96 dpi, 15 twips to the pixel, 2299
    // twips floors to 153 px, which is 2295 twips.
    const int shortHeight = int(std::floor(2299 * dpi / 1440.0)); // under 2300 twips
    resizeOuter(px(7000), shortHeight);
    QCOMPARE(field.size(), before);

    // Just tall enough again.
    const int tallEnough = int(std::ceil(2300 * dpi / 1440.0));
    resizeOuter(px(7000), tallEnough);
    // Converts pixels back to twips, rounding halves to even as the rule does, so the expected
    // size follows whatever whole pixel count the window really got.
    const auto twipsOf = [dpi](int pixels) { return std::nearbyint(pixels * 1440.0 / dpi); };
    QCOMPARE(field.size(), QSize(px(twipsOf(px(7000)) - 110), px(twipsOf(tallEnough) - 1000)));

    // Too narrow keeps both.
    const QSize wide = field.size();
    // At 96 dpi 1409 twips floors to 93 px, which is 1395 twips, under the 1410 cut-off.
    resizeOuter(int(std::floor(1409 * dpi / 1440.0)), px(5000));
    QCOMPARE(field.size(), wide);
    // Position and toolbar width stay as designed through all the resizes.
    QCOMPARE(field.pos(), twips::toPixels(QPoint(0, 360), dpi));
    QCOMPARE(m_editor->toolbar().width(), m_editor->centralWidget()->width());
}

// Minimising shrinks the window far below the cut-offs, so the text area must keep its size;
// restoring gives the designed size back.
void TestEditorWindow::layoutRuleMinimised()
{
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    const QSize designed = m_editor->field().size();
    // processEvents lets any resize events from minimising reach the window before the size is
    // read.
    m_editor->showMinimized();
    QCoreApplication::processEvents();
    QCOMPARE(m_editor->field().size(), designed);
    m_editor->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    const double dpi = twips::dpi(m_editor.get());
    QCOMPARE(m_editor->field().size(), twips::toPixels(QSize(9565, 3695), dpi));
}

namespace {

// What the screen first shows of a window: its size and the text area's
// size at its first exposure.
class FirstExposure : public QObject
{
public:
    // Records the window and text area sizes at the editor's first exposure.
    FirstExposure(EditorWindow &editor)
        : m_editor(editor)
    {
        // winId() creates the native window now, so windowHandle() is not null and the filter is
        // in place before show() sends any Expose.
        editor.winId();
        editor.windowHandle()->installEventFilter(this);
    }
    // Both sizes stay empty until the first exposure, and window being empty is what limits
    // recording to that first one.
    QSize window;
    QSize field;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Exposure events also come when the window is hidden; isExposed() makes sure only a
        // visible picture is recorded.
        if (event->type() == QEvent::Expose && window.isEmpty() && m_editor.windowHandle()->isExposed()) {
            window = m_editor.size();
            field = m_editor.field().size();
        }
        // Returning false lets the window handle every event as usual.
        return false;
    }

private:
    EditorWindow &m_editor;
};

} // namespace

// The designed outer size from the first picture on, with no correction
// after it, and the text area sized for it from the start.
void TestEditorWindow::firstShownAsDesigned()
{
    // Installed before show() so the very first exposure is seen.
    FirstExposure first(*m_editor);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    const double dpi = twips::dpi(m_editor.get());
    // The window system may place the window after it is shown, so the frame is waited for rather
    // than read once.
    QTRY_COMPARE(m_editor->frameGeometry(), twips::toPixels(QRect(1500, 3330, 9675, 4695), dpi));
    // The size at first exposure equals the final size: no resize came after the first picture.
    QCOMPARE(first.window, m_editor->size());
    QCOMPARE(first.field, twips::toPixels(QSize(9565, 3695), dpi));
    QCOMPARE(m_editor->field().size(), first.field);
}

// The Tags and JavaScript buttons pop up the same QMenu objects that the menu bar holds, at the
// mouse.
void TestEditorWindow::toolbarPopsUpMenus()
{
    showActive();
    auto *tags = m_editor->findChild<QMenu *>(QStringLiteral("mnutags"));
    auto *java = m_editor->findChild<QMenu *>(QStringLiteral("javascript"));

    QAction *insertTag = m_editor->toolbar().findChild<QAction *>(QStringLiteral("insertag"));
    QVERIFY(insertTag);
    QWidget *button = m_editor->toolbar().widgetForAction(insertTag);
    // Moving the mouse onto the button first puts the cursor where the popup is expected to open.
    QTest::mouseMove(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(tags->isVisible());
    // The popup either covers the cursor or has its top-left at it, the two usual ways a menu
    // opens at the mouse.
    QVERIFY(tags->geometry().contains(QCursor::pos()) || tags->pos() == QCursor::pos());

    // Choosing Table there runs the same command as the menu bar's item.
    QSignalSpy table(action("tagstable"), &QAction::triggered);
    // Clicks the Table entry at the centre of its geometry inside the popped-up menu.
    QTest::mouseClick(tags, Qt::LeftButton, {}, tags->actionGeometry(action("tagstable")).center());
    QTRY_COMPARE(table.count(), 1);
    QTRY_VERIFY(!tags->isVisible());

    // clickToolButton returns false when no button has that key, which fails the test at once.
    QVERIFY(test::clickToolButton(m_editor->toolbar(), QStringLiteral("insertjava")));
    QTRY_VERIFY(java->isVisible());
    QTest::keyClick(java, Qt::Key_Escape);
    QTRY_VERIFY(!java->isVisible());
}

// Only the Tags button pops up the Tags menu.
void TestEditorWindow::toolbarDispatchIsExact()
{
    // Clicks every button except Tags and the file buttons, then checks that only the JavaScript
    // menu opened.
    showActive();
    auto *tags = m_editor->findChild<QMenu *>(QStringLiteral("mnutags"));
    auto *java = m_editor->findChild<QMenu *>(QStringLiteral("javascript"));
    // One character selected so Copy, Cut and Delete have something to act on.
    m_editor->field().setText(QStringLiteral("abc"));
    m_editor->field().setSelLength(1);
    for (const char *key : {"copy", "cut", "paste", "delete", "insertjava"})
        QVERIFY2(test::clickToolButton(m_editor->toolbar(), QLatin1String(key)), key);
    QTRY_VERIFY(java->isVisible());
    // Gives any popup the other clicks might have caused a chance to show before Tags is checked.
    QCoreApplication::processEvents();
    QVERIFY(!tags->isVisible());
    // Closing the menu keeps the popup from outliving the test.
    java->close();
}

namespace {

// What a command leaves behind that the user can see: the text, the
// selection, the clipboard, the file, the captions, the questions asked,
// the dialogs and windows shown. The run's folder reads "@".
QStringList outcome(const EditorWindow &editor, const test::FakePlatform &platform, const QString &dir)
{
    // Temporary folder paths differ between runs, so they are replaced by "@" to make two runs
    // comparable.
    const auto local = [&dir](QString text) { return text.replace(dir, QStringLiteral("@")); };
    // Counts of leftover queued answers show how many questions and file dialogs the command
    // really used.
    QStringList seen{
        QStringLiteral("text: ") + editor.field().Text(),
        QStringLiteral("selection: %1+%2").arg(editor.field().SelStart()).arg(editor.field().SelLength()),
        QStringLiteral("clipboard: ") + platform.clipboard.value,
        QStringLiteral("changed: %1").arg(editor.document().DocumentChanged),
        QStringLiteral("caption: ") + local(editor.windowTitle()),
        QStringLiteral("page.html: ") + QString::fromUtf8(contentOf(dir + QStringLiteral("/page.html"))),
        QStringLiteral("file dialogs: %1").arg(platform.commonDialog.fileRequests.size()),
        QStringLiteral("answers left: %1 %2")
            .arg(platform.messages.answers.size())
            .arg(platform.commonDialog.fileAnswers.size()),
    };
    // Each question asked, in order, with its box style number.
    for (const auto &message : platform.messages.messages)
        seen.append(QStringLiteral("asked: %1|%2").arg(message.style).arg(local(message.prompt)));
    QStringList shown;
    // Visible top-level widgets besides the editor, popped-up menus included, identified by object
    // name.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != &editor && window->isVisible())
            shown.append(window->objectName());
    }
    // Sorted so the order of QApplication's widget list does not affect the comparison.
    shown.sort();
    seen.append(QStringLiteral("shown: ") + shown.join(QLatin1Char(',')));
    return seen;
}

// One run in a window of its own: a changed page.html with "world"
// selected, "old" on the clipboard, a No and other.html queued for the
// questions; then the command, through the menu item or the button.
QStringList runFromFreshWindow(const std::function<bool(EditorWindow &)> &command)
{
    // Everything is local so each run starts from the same state and leaves nothing behind for the
    // next.
    QTemporaryDir dir;
    test::FakePlatform platform;
    EditorWindow editor(platform.services);
    editor.show();
    editor.activateWindow();
    // A failed setup returns a single marker line, which then differs from the other runs in the
    // comparison.
    if (!QTest::qWaitForWindowActive(&editor) || !dir.isValid())
        return {QStringLiteral("no window")};
    putFile(dir.filePath(QStringLiteral("page.html")), "Hello world");
    putFile(dir.filePath(QStringLiteral("other.html")), "Other page");
    platform.commonDialog.fileAnswers = {dir.filePath(QStringLiteral("page.html"))};
    if (!test::chooseMenuItem(editor, QStringLiteral("File > Open...")))
        return {QStringLiteral("no File > Open...")};
    // "Hello world" is 11 characters, so this puts the caret at the end and the next call appends
    // "!", marking the document changed.
    editor.field().setSelStart(11);
    editor.field().setSelText(QStringLiteral("!"));
    editor.field().setSelStart(6);
    // Start 6 and length 5 select "world".
    editor.field().setSelLength(5);
    platform.clipboard.value = QStringLiteral("old");
    // Queued for whatever the command asks: one No for a question and other.html for a file
    // dialog.
    platform.messages.answers = {MsgAnswer::No};
    platform.commonDialog.fileAnswers = {dir.filePath(QStringLiteral("other.html"))};

    // The command reports whether it found its menu item or button.
    if (!command(editor))
        return {QStringLiteral("no such menu item or button")};
    // Lets deferred work the command started finish before the snapshot.
    settle();
    const QStringList seen = outcome(editor, platform, dir.path());
    // A menu popped up by the command is closed after the snapshot, so it is recorded as shown but
    // does not linger.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    return seen;
}

} // namespace

// Each toolbar key paired with the menu bar path it should match; for Tags and JavaScript the path
// names a menu, which the button should pop up.
void TestEditorWindow::toolbarDoesWhatMenuDoes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menuItem"); // a menu: the button pops it up

    QTest::newRow("toolbar new does what File > New does") << "new" << "File > New";
    QTest::newRow("toolbar open does what File > Open does") << "open" << "File > Open...";
    QTest::newRow("toolbar save does what File > Save does") << "save" << "File > Save";
    QTest::newRow("toolbar copy does what Edit > Copy does") << "copy" << "Edit > Copy";
    QTest::newRow("toolbar cut does what Edit > Cut does") << "cut" << "Edit > Cut";
    QTest::newRow("toolbar paste does what Edit > Paste does") << "paste" << "Edit > Paste";
    QTest::newRow("toolbar delete does what Edit > Delete does") << "delete" << "Edit > Delete";
    QTest::newRow("toolbar find does what Edit > Find and Replace does")
        << "find" << "Edit > Find and Replace...";
    QTest::newRow("toolbar insertag opens the Tags menu") << "insertag" << "Tags";
    QTest::newRow("toolbar insertjava opens the JavaScript menu") << "insertjava" << "JavaScript";
}

void TestEditorWindow::toolbarDoesWhatMenuDoes()
{
    QFETCH(QString, button);
    QFETCH(QString, menuItem);

    // A run with no command at all, as a baseline.
    const QStringList before = runFromFreshWindow([](EditorWindow &) { return true; });
    // The menu path is resolved to its action; a menu action is opened the way a click on its
    // title opens it, and any other action is triggered.
    const QStringList byMenu = runFromFreshWindow([&menuItem](EditorWindow &editor) {
        QAction *item = test::menuItem(editor, menuItem);
        if (!item)
            return false;
        // What a click on the menu bar's title does.
        if (QMenu *menu = item->menu()) {
            // setActiveAction opens the menu as a click on its title would; qWaitFor reports
            // whether it became visible.
            editor.menuBar()->setActiveAction(item);
            return QTest::qWaitFor([menu] { return menu->isVisible(); });
        }
        item->trigger();
        return true;
    });
    // The same fresh start, with the toolbar button clicked instead.
    const QStringList byButton = runFromFreshWindow([&button](EditorWindow &editor) {
        return test::clickToolButton(editor.toolbar(), button);
    });
    // Text, selection, clipboard, file, caption, questions and shown windows must all match.
    QCOMPARE(byButton, byMenu);
    // A command that did nothing would match a button that does nothing.
    QVERIFY(byMenu != before);
}

// The same keys and commands, with the code view on and off: the text, the
// selection, the change notifications, the caption, the document state and
// what a screen reader reads stay the same after every step.
void TestEditorWindow::codeViewChangesOnlyTheLook()
{
    // The same scripted session run twice, with the code view off and on, recording a line after
    // each step.
    auto run = [](bool codeView) {
        test::FakePlatform platform;
        EditorWindow editor(platform.services);
        editor.show();
        editor.activateWindow();
        if (!QTest::qWaitForWindowActive(&editor))
            return QStringList{QStringLiteral("no window")};
        TextField &field = editor.field();
        // The only difference between the two runs.
        field.setCodeView(codeView);
        int notified = 0;
        // Counts contentChanged signals, so a code view that emitted extra or fewer change
        // notifications would show up.
        QObject::connect(&field, &TextField::contentChanged, [&notified] { ++notified; });
        QStringList seen;
        auto note = [&](const QString &step) {
            // Reads the text and caret through the accessible text interface, as a screen reader
            // would, or records "nothing" when there is none.
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(&field);
            QAccessibleTextInterface *text = reader ? reader->textInterface() : nullptr;
            seen << QStringLiteral("%1: %2 [%3,%4] %5 changes, \"%6\" %7, reads %8, caret %9")
                        .arg(step, field.Text())
                        .arg(field.SelStart())
                        .arg(field.SelLength())
                        .arg(notified)
                        .arg(editor.windowTitle())
                        .arg(editor.document().DocumentChanged)
                        .arg(text ? text->text(0, text->characterCount()) : QStringLiteral("nothing"))
                        .arg(text ? text->cursorPosition() : -1);
        };
        note(QStringLiteral("start"));
        QTest::keyClicks(&field, QStringLiteral("<p class=a>Hi"));
        QTest::keyClick(&field, Qt::Key_Return);
        QTest::keyClicks(&field, QStringLiteral("<!-- note"));
        note(QStringLiteral("typed"));
        // Backspace removes the last typed character; Up goes to the first line; Shift+End selects
        // to its end; Ctrl+Shift+Left takes a word back off the selection.
        QTest::keyClick(&field, Qt::Key_Backspace);
        QTest::keyClick(&field, Qt::Key_Up);
        QTest::keyClick(&field, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(&field, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        note(QStringLiteral("selected by keys"));
        // The label takes the "no ... item" form when the item cannot be chosen, which the check
        // below looks for.
        note(test::chooseMenuItem(editor, QStringLiteral("processupper")) ? QStringLiteral("upper case")
                                                                      : QStringLiteral("no processupper item"));
        QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
        note(test::chooseMenuItem(editor, QStringLiteral("javapopup")) ? QStringLiteral("snippet")
                                                                      : QStringLiteral("no javapopup item"));
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        note(QStringLiteral("undone"));
        QTest::keyClick(&field, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(&field, QStringLiteral("<script>'</script>"));
        note(QStringLiteral("script typed"));
        return seen;
    };
    // Each run uses its own platform and window, so the first cannot affect the second.
    const QStringList off = run(false);
    const QStringList on = run(true);
    // Every recorded line must be identical between the two runs.
    QCOMPARE(on, off);
    // Seven notes: start, typed, selected by keys, upper case, snippet, undone and script typed.
    QCOMPARE(off.size(), 7);
    // A missing item turns a label into "no ... item", which a note then follows with ": ", so "
    // item: " appears only when a menu item could not be chosen.
    QVERIFY2(!off.join(u'\n').contains(QStringLiteral(" item: ")), qPrintable(off.join(u'\n')));
    // The session must actually have changed something from the start.
    QVERIFY(off.first() != off.last());
}

// A menu row added without its binding line would do nothing when chosen;
// only the rows designed to do nothing are unbound.
void TestEditorWindow::everyMenuItemIsBound()
{
    // A menu connects to its own items; a bound item has one connection more.
    struct Receivers : QAction
    {
        // receivers() is protected in QObject, so a subclass exposes it for counting the
        // connections to triggered.
        static int of(const QAction *action)
        {
            return static_cast<const Receivers *>(action)->receivers(SIGNAL(triggered(bool)));
        }
    };
    // A fresh menu's own item shows how many connections a QMenu makes by itself; any item with no
    // more than that is bound to nothing.
    QMenu probe;
    const int menuOwn = Receivers::of(probe.addAction(QStringLiteral("probe")));

    // Every menu under the editor, nested ones included.
    const QList<QMenu *> menus = m_editor->findChildren<QMenu *>();
    QSet<const QAction *> submenus;
    // Actions that open submenus are skipped: they are not commands.
    for (const QMenu *menu : menus)
        submenus.insert(menu->menuAction());
    QStringList unbound;
    int items = 0;
    for (const QMenu *menu : menus) {
        for (const QAction *action : menu->actions()) {
            if (action->isSeparator() || submenus.contains(action))
                continue;
            ++items;
            // No more connections than a plain menu gives means no command is attached.
            if (Receivers::of(action) <= menuOwn)
                unbound << action->objectName();
        }
    }
    // Guards against the search finding too few menus, which would let the check pass vacuously.
    QVERIFY(items > 30);
    unbound.sort();
    // The items expected to do nothing when chosen, sorted like the list they are compared with.
    const QStringList inert{
        QStringLiteral("fasthelpcommontags"), QStringLiteral("fasthelpgetontheinternet"),
        QStringLiteral("fasthelpjava"), QStringLiteral("fasthelpsitedesign"),
        QStringLiteral("fasthelpstartbasic"), QStringLiteral("fasthelpstartmoretags"),
        QStringLiteral("toggle_java"), QStringLiteral("toggle_tags"),
    };
    QCOMPARE(unbound, inert);
}

// The View toggle shows the Batch menu, and choosing it again leaves the menu shown and its
// caption unchanged.
void TestEditorWindow::batchMenuStaysShown()
{
    QAction *batch = m_editor->findChild<QMenu *>(QStringLiteral("batchfile"))->menuAction();
    QVERIFY(!batch->isVisible());
    // Triggered through its action, as choosing it from View would.
    action("toggle_batchfile")->trigger();
    QVERIFY(batch->isVisible());
    action("toggle_batchfile")->trigger();
    QVERIFY(batch->isVisible());
    QCOMPARE(action("toggle_batchfile")->text(), QStringLiteral("MS-DOS Batch Commands"));
}

namespace {

// Runs a menu item the way a screen reader does: through the accessible
// interface of the menu that holds it.
bool pressThroughAccessibility(QAction *item)
{
    // Goes through every object showing the action and uses the first menu whose accessible
    // children include it.
    for (QObject *holder : item->associatedObjects()) {
        auto *menu = qobject_cast<QMenu *>(holder);
        // Objects other than menus, such as toolbar buttons, are passed over.
        QAccessibleInterface *accessibleMenu = menu ? QAccessible::queryAccessibleInterface(menu) : nullptr;
        for (int i = 0; accessibleMenu && i < accessibleMenu->childCount(); ++i) {
            QAccessibleInterface *child = accessibleMenu->child(i);
            if (child->object() != item)
                continue;
            QAccessibleActionInterface *actions = child->actionInterface();
            // Returns false when the entry offers no actions, and true once a press was sent,
            // whether or not anything ran.
            if (!actions)
                return false;
            actions->doAction(QAccessibleActionInterface::pressAction());
            return true;
        }
    }
    return false;
}

} // namespace

// Hidden items, paired with the command that shows them, where there is one.
void TestEditorWindow::hiddenItemsCannotRun_data()
{
    QTest::addColumn<QString>("item");
    // An empty command marks an item that nothing in the window shows.
    QTest::addColumn<QString>("showCommand"); // empty: nothing shows it

    const QString toggleBatch = QStringLiteral("toggle_batchfile");
    QTest::newRow("Batch > Echo") << QStringLiteral("batchecho") << toggleBatch;
    QTest::newRow("Batch > Choice") << QStringLiteral("batchchoice") << toggleBatch;
    QTest::newRow("Batch > MS-DOS Prompt") << QStringLiteral("batchdosprompt") << toggleBatch;
    QTest::newRow("View > Hide JavaScript") << QStringLiteral("toggle_java") << QString();
    QTest::newRow("View > Hide Tags") << QStringLiteral("toggle_tags") << QString();
    QTest::newRow("Help > Fast Help > Site Design") << QStringLiteral("fasthelpsitedesign") << QString();
    QTest::newRow("Help > Fast Help > Getting Started > Basic HTML")
        << QStringLiteral("fasthelpstartbasic") << QString();
}

// Hidden items are listed by the accessibility interface, but none of them
// runs until it is shown.
void TestEditorWindow::hiddenItemsCannotRun()
{
    QFETCH(QString, item);
    QFETCH(QString, showCommand);
    showActive();
    // The item is looked up by object name among all the editor's actions.
    QAction *hidden = action(qPrintable(item));
    QVERIFY(hidden);
    QSignalSpy triggered(hidden, &QAction::triggered);

    // The press must reach the item through accessibility, yet no triggered signal may follow.
    QVERIFY(pressThroughAccessibility(hidden));
    // A direct trigger of the hidden action must not run it either.
    hidden->trigger();
    QCOMPARE(triggered.count(), 0);
    QCOMPARE(m_editor->field().Text(), QString());
    // Neither text was inserted nor any program launched.
    QVERIFY(m_platform->launcher.commandLines.isEmpty());

    // Items nothing can show end the test here.
    if (showCommand.isEmpty())
        return;
    // Once the Batch menu is shown, the same accessible press must run the item exactly once.
    action(qPrintable(showCommand))->trigger();
    QVERIFY(pressThroughAccessibility(hidden));
    QCOMPARE(triggered.count(), 1);
}

// Shortcut keys typed while the text area has focus, with the menu item each one should run; keys
// and modifiers are ints so they fit a data column.
void TestEditorWindow::shortcutsTypedInTextArea_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Copy, Cut, Paste and Select All are keys a text widget could keep for itself; here they must
    // still reach the menu items.
    QTest::newRow("Ctrl+C") << QStringLiteral("editcopy") << int(Qt::Key_C) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+X") << QStringLiteral("editcut") << int(Qt::Key_X) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+V") << QStringLiteral("editpaste") << int(Qt::Key_V) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+A") << QStringLiteral("editselect") << int(Qt::Key_A) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+U") << QStringLiteral("processupper") << int(Qt::Key_U) << int(Qt::ControlModifier);
    QTest::newRow("F3") << QStringLiteral("editfindnext") << int(Qt::Key_F3) << int(Qt::NoModifier);
    QTest::newRow("Shift+F3") << QStringLiteral("editreplace") << int(Qt::Key_F3) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+N") << QStringLiteral("filenew") << int(Qt::Key_N) << int(Qt::ControlModifier);
}

// The key goes straight to the focused text area, and the menu item's triggered signal must fire
// exactly once.
void TestEditorWindow::shortcutsTypedInTextArea()
{
    QFETCH(QString, item);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    showActive();
    // Focus is set and waited for, so the key really starts in the text area.
    m_editor->field().setFocus();
    QTRY_VERIFY(m_editor->field().hasFocus());

    // The spy is attached before the key is sent, so a trigger caused by the key is counted.
    QSignalSpy triggered(action(qPrintable(item)), &QAction::triggered);
    // Casts the stored ints back to the key and modifier types.
    QTest::keyClick(&m_editor->field(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(triggered.count(), 1);
}

// The answer given to the exit prompt when the close box is used.
void TestEditorWindow::closeBoxAsksThePrompt_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("nominal: Cancel keeps the window") << MsgAnswer::Cancel;
    QTest::newRow("nominal: No ends the program") << MsgAnswer::No;
}

void TestEditorWindow::closeBoxAsksThePrompt()
{
    // Types into the page so there are unsaved changes.
    QFETCH(int, answer);
    showActive();
    m_editor->field().setSelText(QStringLiteral("<p>typed</p>"));
    const QString caption = m_editor->windowTitle();
    QSignalSpy ended(m_editor.get(), &EditorWindow::ended);

    // Exactly one answer is queued, so a second question would find none left.
    m_platform->messages.answers = {answer};
    // What the window manager's close box does.
    const bool closed = m_editor->windowHandle()->close();

    // Exactly one question, with the exit text and the yes/no/cancel information style.
    QCOMPARE(m_platform->messages.messages.size(), 1);
    QCOMPARE(m_platform->messages.messages.first().prompt, kExitPrompt);
    QCOMPARE(m_platform->messages.messages.first().style, MsgStyle::YesNoCancelInformation);
    // Cancel refuses the close and leaves text, caption and the changed state just as typing left
    // them.
    if (answer == MsgAnswer::Cancel) {
        QVERIFY(!closed);
        QVERIFY(m_editor->isVisible());
        QCOMPARE(m_editor->field().Text(), QStringLiteral("<p>typed</p>"));
        QCOMPARE(m_editor->windowTitle(), caption);
        QCOMPARE(m_editor->document().DocumentChanged, -1);
        QCOMPARE(ended.count(), 0);
    } else {
        // No ends the editor: ended fires once, the window hides and hasEnded reports it.
        QCOMPARE(ended.count(), 1);
        QVERIFY(!m_editor->isVisible());
        QVERIFY(m_editor->hasEnded());
    }
}

// Ctrl+E typed in the text area runs Exit, which asks even when nothing has changed.
void TestEditorWindow::ctrlEAsksExitsPrompt()
{
    showActive();
    m_editor->field().setFocus();
    QTRY_VERIFY(m_editor->field().hasFocus());
    QSignalSpy ended(m_editor.get(), &EditorWindow::ended);

    // Unchanged, and asked all the same.
    m_platform->messages.answers = {MsgAnswer::Cancel};
    // Ctrl+E is sent to the focused text area, not to the window.
    QTest::keyClick(&m_editor->field(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(m_platform->messages.messages.size(), 1);
    QCOMPARE(m_platform->messages.messages.first().prompt, kExitPrompt);
    QVERIFY(m_editor->isVisible());
    QCOMPARE(ended.count(), 0);

    // After Cancel, a second Ctrl+E answered with No ends the editor.
    m_platform->messages.answers = {MsgAnswer::No};
    QTest::keyClick(&m_editor->field(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(m_platform->messages.messages.size(), 2);
    QCOMPARE(ended.count(), 1);
    QVERIFY(!m_editor->isVisible());
}

// Saves through the real Qt file dialog with only a base name typed, and expects the ".HTML"
// extension added.
void TestEditorWindow::realSaveAsDialogAddsExtension()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The working folder is switched to the temporary one so the bare name typed in the dialog
    // lands there; it is restored afterwards.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    QtCommonDialog qtDialog;
    test::FakePlatform fake;
    // Only the file dialog is real; message boxes, clipboard, launcher and browsers are the fakes,
    // so any message is still recorded.
    Services services{fake.messages, fake.messages, fake.clipboard, qtDialog, fake.launcher, fake.browsers};
    EditorWindow editor(services);
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    editor.field().setSelText(QStringLiteral("<p>saved</p>"));

    // Set in the modal callback; the line edit below exists only in Qt's own dialog, not in a
    // native one.
    bool qtOwnDialog = false;
    // Runs once the save dialog is up as a modal widget: it types "page" into the file name field
    // and presses Return.
    whenModal([&qtOwnDialog](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(fileDialog);
        qtOwnDialog = fileDialog->testOption(QFileDialog::DontUseNativeDialog);
        auto *edit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(QStringLiteral("page"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // chooseMenuItem also accepts an object name; exec of the dialog blocks here until the
    // callback has accepted it.
    QVERIFY(test::chooseMenuItem(editor, QStringLiteral("filesaveas")));
    QDir::setCurrent(previous);

    // Had a native dialog been used, the callback could not have driven it.
    QVERIFY(qtOwnDialog);
    // The extension is added in upper case.
    const QString path = dir.filePath(QStringLiteral("page.HTML"));
    QCOMPARE(editor.document().DocumentPath, path);
    QCOMPARE(editor.windowTitle(), QStringLiteral("Quillforge 1.3 - [") + path + QLatin1Char(']'));
    QCOMPARE(editor.document().DocumentChanged, 0);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file holds the typed text followed by a CRLF line end, and no message was shown.
    QCOMPARE(saved.readAll(), QByteArray("<p>saved</p>\r\n"));
    QVERIFY(fake.messages.messages.isEmpty());
}

// Open and Save through the File menu give a lone-CR file back as it was
// apart from what was typed, and an 8-bit page gains no UTF-8 unasked.
void TestEditorWindow::fileFormSurvivesTheMenus()
{
    // Two pages: one with lone CR line ends, and one whose bytes are 8-bit rather than UTF-8.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString crPage = dir.filePath(QStringLiteral("cr.html"));
    const QString latinPage = dir.filePath(QStringLiteral("latin.html"));
    // putFile writes the bytes as given, with no conversion of line ends.
    QVERIFY(test::putFile(crPage, "one\rtwo\r"));
    QVERIFY(test::putFile(latinPage, "caf\xe9\r\n"));
    showActive();
    TextField &field = m_editor->field();

    m_platform->commonDialog.fileAnswers = {crPage};
    action("fileopen")->trigger();
    // The trailing line end is dropped on loading, while the CR between the lines stays as it is.
    QCOMPARE(field.Text(), QStringLiteral("one\rtwo"));
    field.setFocus();
    QTRY_VERIFY(field.hasFocus());
    field.setSelStart(field.Text().size());
    QTest::keyClick(&field, Qt::Key_Return);
    QTest::keyClick(&field, Qt::Key_3);
    // Ctrl+S saves to the opened path; the new line is written with a lone CR and a final CR is
    // added.
    QTest::keyClick(&field, Qt::Key_S, Qt::ControlModifier);
    // The file comes back in the same form with only "3" and its line end added.
    QCOMPARE(test::contentOf(crPage), QByteArray("one\rtwo\r3\r"));

    m_platform->commonDialog.fileAnswers = {latinPage};
    action("fileopen")->trigger();
    field.setSelStart(field.Text().size());
    // A character outside the 8-bit set the page is stored in.
    field.setSelText(QStringLiteral(u"\u2603"));
    m_platform->messages.answers = {MsgAnswer::No};
    // The encoding question is answered No, so the save does not go ahead.
    action("filesave")->trigger();
    // The file is left byte for byte as it was.
    QCOMPARE(test::contentOf(latinPage), QByteArray("caf\xe9\r\n"));
    // The document stays marked as changed, and the single question asked was the encoding one.
    QCOMPARE(m_editor->document().DocumentChanged, -1);
    QCOMPARE(m_platform->messages.messages.size(), 1);
    QCOMPARE(m_platform->messages.messages.first().prompt,
             QStringLiteral("The text holds characters that Windows-1252 cannot store. Save it as UTF-8?"));
    QVERIFY(m_platform->messages.answers.empty());
}

// Another program changed the opened file before File > Save, or before Exit
// answered Yes: the user is asked, No leaves the other version and the typed
// text alone, Yes writes the file that was opened (never through a link).
void TestEditorWindow::outsideChangeBeforeSaving_data()
{
    // Which outside change to make, which command to run, and the answer to the overwrite
    // question.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer"); // to the overwrite question; 0: not asked

    // Every change kind from test::kOutsideChanges is tried with both No and Yes, for both Save
    // and Exit.
    for (const char *command : {"filesave", "fileexit"}) {
        for (const QString &change : test::kOutsideChanges) {
            QTest::addRow("mended: %s, %s, No", qPrintable(change), command)
                << change << QString::fromLatin1(command) << MsgAnswer::No;
            QTest::addRow("nominal: %s, %s, Yes", qPrintable(change), command)
                << change << QString::fromLatin1(command) << MsgAnswer::Yes;
        }
        // An unchanged file must bring no overwrite question at all.
        QTest::addRow("nominal: unchanged, %s", command) << QStringLiteral("unchanged")
                                                          << QString::fromLatin1(command) << 0;
    }
}

// The page is opened and typed into, another program changes it, then Save or Exit is run.
void TestEditorWindow::outsideChangeBeforeSaving()
{
    QFETCH(QString, change);
    QFETCH(QString, command);
    QFETCH(int, answer);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QString other = dir.filePath(QStringLiteral("other.html"));
    QVERIFY(putFile(path, "<p>old</p>\r\n"));
    QVERIFY(putFile(other, "nobody opened this\r\n"));
    showActive();
    openThroughMenu(path);
    typeAtEnd(QStringLiteral("<p>mine</p>"));
    const QString caption = m_editor->windowTitle();
    // Returns the bytes now at the path, or "<change failed>"; other.html is passed for the change
    // kinds that need a second file.
    const QByteArray theirs = test::changeOutside(change, path, other);
    QVERIFY(theirs != "<change failed>");
    QSignalSpy ended(m_editor.get(), &EditorWindow::ended);

    QStringList expected;
    // Exit first asks its save question, answered Yes so that the save, and the overwrite check,
    // follow.
    if (command == QLatin1String("fileexit")) {
        m_platform->messages.answers.push_back(MsgAnswer::Yes);
        expected.append(QStringLiteral("67|The Web Page: ") + path
                        + QStringLiteral(" has changed, do you want to save changes? "));
    }
    // An answer of 0 queues nothing and expects no overwrite question.
    if (answer) {
        m_platform->messages.answers.push_back(answer);
        expected.append(QStringLiteral("308|") + overwriteQuestion(path));
    }
    // Runs the command through its action, as the menu would.
    action(qPrintable(command))->trigger();

    // The questions asked must match exactly, in order, with every queued answer used.
    QCOMPARE(prompts(), expected);
    QVERIFY(m_platform->messages.answers.empty());
    // The other file is never written, even when a symbolic link to it replaced the page.
    QCOMPARE(contentOf(other), QByteArray("nobody opened this\r\n"));
    const Document &document = m_editor->document();
    QCOMPARE(document.DocumentPath, path);
    // The typed text survives whatever the answer: the loaded text without its line end, then the
    // typed part.
    QCOMPARE(m_editor->field().Text(), QStringLiteral("<p>old</p><p>mine</p>"));
    // No leaves the other program's version on disk, a swapped-in link still a link, the document
    // still changed and the window open.
    if (answer == MsgAnswer::No) {
        QCOMPARE(contentOf(path), theirs);
        QCOMPARE(QFileInfo(path).isSymLink(), change == QLatin1String("symbolic link swapped in"));
        QCOMPARE(document.DocumentChanged, -1);
        QCOMPARE(m_editor->windowTitle(), caption);
        QCOMPARE(ended.count(), 0);
        QVERIFY(m_editor->isVisible());
        return;
    }
    // Yes writes the typed page as a regular file at the opened path, clears the changed state and
    // ends the editor for Exit.
    QCOMPARE(contentOf(path), QByteArray("<p>old</p><p>mine</p>\r\n"));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(document.DocumentChanged, 0);
    QCOMPARE(ended.count(), command == QLatin1String("fileexit") ? 1 : 0);
    if (command == QLatin1String("filesave")) {
        // What the editor wrote is its own: the next Save asks nothing.
        typeAtEnd(QStringLiteral("!"));
        // The editor's own write is now the known version, so this save asks no question.
        action("filesave")->trigger();
        QCOMPARE(prompts(), expected);
        QCOMPARE(contentOf(path), QByteArray("<p>old</p><p>mine</p>!\r\n"));
    }
}

// Coming back to the editor after another program changed its file.
void TestEditorWindow::reloadOnActivation_data()
{
    // The outside change, whether the user typed first, and the answer to the reload offer.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<int>("answer"); // 0: not offered

    QTest::newRow("nominal: no unsaved changes, file changed, Yes reloads")
        << QStringLiteral("appended") << false << MsgAnswer::Yes;
    QTest::newRow("nominal: no unsaved changes, file replaced, No keeps the text")
        << QStringLiteral("replaced by rename") << false << MsgAnswer::No;
    QTest::newRow("nominal: unsaved changes are never offered to be thrown away")
        << QStringLiteral("appended") << true << 0;
    QTest::newRow("nominal: file unchanged, nothing offered") << QStringLiteral("unchanged") << false << 0;
    QTest::newRow("edge: file deleted, nothing to reload") << QStringLiteral("deleted") << false << 0;
}

// The page is opened, maybe typed into, then the editor is left while the file changes and
// activated again.
void TestEditorWindow::reloadOnActivation()
{
    QFETCH(QString, change);
    QFETCH(bool, typed);
    QFETCH(int, answer);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(putFile(path, "<p>old</p>\r\n"));
    showActive();
    openThroughMenu(path);
    if (typed)
        typeAtEnd(QStringLiteral("<p>mine</p>"));
    const QString before = m_editor->field().Text();

    QByteArray theirs;
    // An answer is queued only when the offer is expected, so an unexpected offer finds no answer
    // queued.
    if (answer)
        m_platform->messages.answers.push_back(answer);
    // The change happens while another window is active.
    leaveAndComeBack([&] { theirs = test::changeOutside(change, path, QString()); });
    QVERIFY(theirs != "<change failed>");

    // One reload offer in the style expected when an answer was given, otherwise no question at
    // all.
    QCOMPARE(prompts(), answer ? QStringList{QStringLiteral("36|") + reloadQuestion(path)} : QStringList{});
    QVERIFY(m_platform->messages.answers.empty());
    if (answer == MsgAnswer::Yes) {
        // The reloaded text is the file read as 8-bit text, less its trailing CRLF.
        QCOMPARE(m_editor->field().Text(), QString::fromLatin1(theirs).chopped(2));
        QCOMPARE(m_editor->document().DocumentChanged, 0);
        // The reloaded file is the document's own: saving asks nothing.
        typeAtEnd(QStringLiteral("<p>mine</p>"));
        action("filesave")->trigger();
        // Still one prompt: saving over the reloaded file asks no overwrite question.
        QCOMPARE(prompts().size(), 1);
        // The file is the reloaded text, then what was typed, then a CRLF.
        QCOMPARE(contentOf(path), theirs.chopped(2) + "<p>mine</p>\r\n");
        return;
    }
    // With no reload, the text and the file on disk stay as they were.
    QCOMPARE(m_editor->field().Text(), before);
    QCOMPARE(contentOf(path), theirs);
    if (answer != MsgAnswer::No)
        return;

    // Asked once per change: coming back again asks nothing, a new change asks again.
    leaveAndComeBack([] {});
    // Coming back with no new change brings no second offer.
    QCOMPARE(prompts().size(), 1);
    m_platform->messages.answers.push_back(MsgAnswer::No);
    // A new change, with No queued again, brings exactly one more offer, and the text still stays.
    leaveAndComeBack([&] { theirs = test::changeOutside(QStringLiteral("appended"), path, QString()); });
    QCOMPARE(prompts().size(), 2);
    QCOMPARE(m_editor->field().Text(), before);
}

// A modal dialog of the editor is up while the file changes: the offer waits
// until the dialog is gone and the editor is active again.
void TestEditorWindow::reloadWaitsForModalDialogs()
{
    // The file is changed while the editor shows a modal dialog of its own.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(putFile(path, "<p>old</p>\r\n"));
    showActive();
    openThroughMenu(path);

    m_platform->messages.answers = {MsgAnswer::Yes};
    QVERIFY(test::changeOutside(QStringLiteral("appended"), path, QString()) != "<change failed>");
    // Stays -1 if the modal callback never ran.
    int promptsWhileUp = -1;
    {
        // Showing the dialog moves the focus about; any check it brings about
        // comes while the dialog is up.
        QDialog dialog(m_editor.get());
        // Runs while the dialog is up: waits for it to be active, lets queued work run, then
        // counts the messages.
        whenModal([&](QWidget *modal) {
            // The guard closes the dialog even if a check in this callback returns early, so
            // exec() cannot block the test.
            const auto closeAtLast = qScopeGuard([modal] { modal->close(); });
            QVERIFY(QTest::qWaitForWindowActive(modal));
            settle();
            // Counts every message the fake boxes showed, regardless of title.
            promptsWhileUp = int(m_platform->messages.messages.size());
        });
        dialog.exec();
    }
    // No offer came while the dialog was up.
    QCOMPARE(promptsWhileUp, 0);
    // What the window manager does when the dialog is gone.
    m_editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    // The offer comes once the editor is active again, possibly deferred, hence the QTRY.
    QTRY_COMPARE(prompts(), QStringList{QStringLiteral("36|") + reloadQuestion(path)});
    // Yes was queued, so the text is reloaded with the appended part.
    QCOMPARE(m_editor->field().Text(), QStringLiteral("<p>old</p>\r\nmore"));
}

// A script of commands, the text before and after one Ctrl+Z, whether undo is still offered
// afterwards, and the expected changed state.
void TestEditorWindow::historyAcrossFileCommands_data()
{
    // Commands are "type:" followed by text, or one of return, backspace, open, new, save,
    // selectall and upper.
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("textBeforeUndo");
    QTest::addColumn<QString>("textAfterUndo");
    QTest::addColumn<bool>("undoLeft");
    QTest::addColumn<int>("changed");

    // The text of the file the "open" command loads, less its trailing CRLF.
    const QString page = QStringLiteral("<p>an hour of work</p>");
    QTest::newRow("mended: Open then Undo keeps the file")
        << QStringList{"type:abc", "open"} << page << page << false << 0;
    QTest::newRow("mended: New then Undo keeps the empty document")
        << QStringList{"type:abc", "new"} << QString() << QString() << false << 0;
    QTest::newRow("mended: Open, then Undo of typing stops at the file")
        << QStringList{"open", "type:x"} << page + "x" << page << false << -1;
    // Save of an untitled page goes through the save dialog; Undo then removes the last step,
    // leaving "abc" with more undo left and the document changed.
    QTest::newRow("nominal: Save keeps the history")
        << QStringList{"type:abc", "return", "type:de", "save"} << "abc\r\nde" << "abc" << true << -1;
    QTest::newRow("mended: Return, Backspace, Upper Case leave no step")
        << QStringList{"open", "return", "backspace", "upper"} << page << page << false << -1;
    QTest::newRow("mended: after Return, Backspace, Upper Case one Undo undoes the typing")
        << QStringList{"open", "type:x", "return", "backspace", "upper"} << page + "x" << page << false << -1;
    QTest::newRow("nominal: Upper Case of a selection is one step")
        << QStringList{"open", "selectall", "upper"} << page.toUpper() << page << false << -1;
}

// Commands through their menu items and keys, then one Ctrl+Z in the text
// area: loading starts a fresh history, saving keeps it, and every step
// changes something.
void TestEditorWindow::historyAcrossFileCommands()
{
    // Writes the page, then plays the commands through the focused text area and the menu actions.
    QFETCH(QStringList, commands);
    QFETCH(QString, textBeforeUndo);
    QFETCH(QString, textAfterUndo);
    QFETCH(bool, undoLeft);
    QFETCH(int, changed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("p.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<p>an hour of work</p>\r\n");
    file.close();

    showActive();
    TextField &field = m_editor->field();
    field.setFocus();
    QTRY_VERIFY(field.hasFocus());
    Document &document = m_editor->document();
    // The editor is expected to ask about saving before Open or New only when the document is
    // changed (-1); a No is queued in just that case, so the queue should end empty.
    auto answerSavePrompt = [&] {
        if (document.DocumentChanged == -1)
            m_platform->messages.answers.push_back(MsgAnswer::No);
    };
    // std::as_const avoids a detaching copy of the shared list during the loop.
    for (const QString &command : std::as_const(commands)) {
        if (command.startsWith(QLatin1String("type:"))) {
            // The text after the five characters of "type:" is typed.
            QTest::keyClicks(&field, command.mid(5));
        } else if (command == QLatin1String("return")) {
            QTest::keyClick(&field, Qt::Key_Return);
        } else if (command == QLatin1String("backspace")) {
            QTest::keyClick(&field, Qt::Key_Backspace);
        } else if (command == QLatin1String("open")) {
            answerSavePrompt();
            m_platform->commonDialog.fileAnswers.push_back(page);
            action("fileopen")->trigger();
            // The caret goes to the end so later typing appends after the loaded text.
            field.setSelStart(field.Text().size());
        } else if (command == QLatin1String("new")) {
            answerSavePrompt();
            action("filenew")->trigger();
        } else if (command == QLatin1String("save")) {
            // Queued for the save dialog an untitled page needs; left unused if Save asks for no
            // file.
            m_platform->commonDialog.fileAnswers.push_back(dir.filePath(QStringLiteral("saved.html")));
            action("filesave")->trigger();
        } else if (command == QLatin1String("selectall")) {
            action("editselect")->trigger();
        } else if (command == QLatin1String("upper")) {
            action("processupper")->trigger();
        } else {
            // An unknown word in the script fails the row instead of being ignored.
            QFAIL(qPrintable(QStringLiteral("unknown command ") + command));
        }
    }
    // Undo must be available exactly when Ctrl+Z would change the text.
    QCOMPARE(field.Text(), textBeforeUndo);
    // Undo is offered exactly when it would change something.
    QCOMPARE(field.isUndoAvailable(), textBeforeUndo != textAfterUndo);
    // One Ctrl+Z, typed in the text area.
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field.Text(), textAfterUndo);
    QCOMPARE(field.isUndoAvailable(), undoLeft);
    QCOMPARE(document.DocumentChanged, changed);
    // Every queued answer and file choice was used, so no question was skipped or added.
    QVERIFY(m_platform->messages.answers.empty());
    QVERIFY(m_platform->commonDialog.fileAnswers.empty());
}

// The menu item to run, the name typed in its real file dialog, and the start of the error message
// expected.
void TestEditorWindow::errorAfterFileDialogIsOwnedByTheEditor_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("typed"); // in a fresh folder holding a FIFO "pipe.html"
    QTest::addColumn<QString>("message");

    QTest::newRow("Error #200 after Open") << QStringLiteral("fileopen") << QStringLiteral("pipe.html")
                                           << QStringLiteral("Error #200 - Error opening file ");
    // The ".HTML" extension is added before the save fails, so it shows in the message.
    QTest::newRow("Error #203 after Save As")
        << QStringLiteral("filesaveas") << QStringLiteral("/proc/no-such-page")
        << QStringLiteral("Error #203 - Error Saving file: /proc/no-such-page.HTML");
}

// No window is active just after a file dialog closes; the box is the
// editor's all the same: over it, with its icon.
void TestEditorWindow::errorAfterFileDialogIsOwnedByTheEditor()
{
    // A named pipe stands in for the page, and real Qt dialogs and message boxes are used, so the
    // error box is a real QMessageBox whose parent can be checked.
    QFETCH(QString, item);
    QFETCH(QString, typed);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // mkfifo creates the named pipe "pipe.html" in the temporary folder; 0 means it was created.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.html"))).constData(), 0600) == 0);
    // The working folder is switched while the dialog runs and restored after the command returns.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    QtCommonDialog qtDialog;
    QtMessageBoxes qtBoxes;
    test::FakePlatform fake;
    // Message boxes and the file dialog are the real Qt ones; the rest are fakes.
    Services services{qtBoxes, qtBoxes, fake.clipboard, qtDialog, fake.launcher, fake.browsers};
    EditorWindow editor(services);
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));

    QString shown;
    QWidget *owner = nullptr;
    bool hasIcon = false;
    // The outer callback drives the file dialog; the inner one, set while the dialog is still up,
    // waits for the error box that follows.
    whenModal([&](QWidget *modal) {
        auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // By its full path: the dialog opens where the last one was left.
        edit->setText(QDir(dir.path()).absoluteFilePath(typed));
        QTest::keyClick(edit, Qt::Key_Return);
        // As under a window manager, which hands the focus back to the
        // editor only a moment after the dialog has gone.
        QApplication::setActiveWindow(nullptr);
        // Records the box's text, parent and icon, then accepts it so the command can return.
        whenModal([&](QWidget *box) {
            auto *messageBox = qobject_cast<QMessageBox *>(box);
            QVERIFY(messageBox);
            shown = messageBox->text();
            // The parent widget is the window the box belongs to.
            owner = messageBox->parentWidget();
            hasIcon = !messageBox->windowIcon().isNull();
            messageBox->accept();
        });
    });
    // The item is looked up under the editor by object name and triggered directly.
    editor.findChild<QAction *>(item)->trigger();
    QDir::setCurrent(previous);

    // Only the start is compared, since the message continues past the expected prefix; the full
    // text is printed if it differs.
    QVERIFY2(shown.startsWith(message), qPrintable(shown));
    QCOMPARE(owner, &editor);
    QVERIFY(hasIcon);
}

// Creates the QApplication and runs every test slot; the moc include is needed because the test
// class is declared in this file.
QTEST_MAIN(TestEditorWindow)
#include "tst_editorwindow.moc"
