/*
 * Drives the toolbar customising dialog against a real EditorWindow built on a fake platform, and
 * checks the toolbar's actions after each step. init creates the platform, shows the editor and
 * opens a new dialog on the editor's toolbar for every test; cleanup tears them down in reverse
 * order. Tests select rows in the dialog's "currentList" and "availableList" and press its
 * buttons, all found by object name. They then read the toolbar back as action keys and compare it
 * with kDesigned.
 */
#include "editing/findreplacewindow.h"
#include "editing/findreplace.h"
#include "editing/toolbarcustomizer.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace qf;

class TestToolbarCustomizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startsWithTheToolbar();
    void removeAndAddBack();
    void separators();
    void moveUpAndDown();
    void resetRestoresTheDesign();
    void movedButtonStillRunsItsCommand();
    void openedFromTheViewMenu();

private:
    // Declared in build order: the editor is built on the platform's services, and the dialog is a
    // child of the editor.
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<EditorWindow> m_editor;
    std::unique_ptr<ToolbarCustomizer> m_dialog;

    QToolBar &toolbar() const { return m_editor->toolbar(); }
    QListWidget *list(const char *name) const { return m_dialog->findChild<QListWidget *>(name); }
    QPushButton *button(const char *name) const { return m_dialog->findChild<QPushButton *>(name); }

    // The toolbar as keys, "|" for a separator.
    QStringList toolbarKeys() const
    {
        QStringList keys;
        for (QAction *action : toolbar().actions())
            keys.append(action->isSeparator() ? QStringLiteral("|") : action->property("Key").toString());
        return keys;
    }

    static QStringList texts(const QListWidget *list)
    {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows.append(list->item(i)->text());
        return rows;
    }

    void click(const char *name)
    {
        // A missing or disabled button fails the test with its object name, rather than letting
        // the click do nothing unnoticed.
        QPushButton *target = button(name);
        QVERIFY2(target && target->isEnabled(), name);
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // A widget's double-click in QTest is the second click only.
    static void doubleClick(QListWidget *list, int row)
    {
        // Scrolling first keeps the item's rectangle inside the viewport, where the clicks are
        // delivered.
        list->scrollToItem(list->item(row));
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    void openDialog()
    {
        m_dialog = std::make_unique<ToolbarCustomizer>(toolbar(), EditorWindow::toolbarLayout(),
                                                       m_editor.get());
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

    // Counts only separator actions that are direct children of the toolbar, so separators added
    // through the dialog show up here and removed ones must disappear.
    int separatorsOwnedByToolbar() const
    {
        int count = 0;
        for (QAction *action : toolbar().findChildren<QAction *>(Qt::FindDirectChildrenOnly))
            count += action->isSeparator() ? 1 : 0;
        return count;
    }
};

// An index in this list equals the row in currentList: 5 is cut, 9 find, 11 insertag and 12
// insertjava, the rows the tests select.
static const QStringList kDesigned = {"new", "open", "save", "|", "copy", "cut", "paste", "delete",
                                      "|", "find", "|", "insertag", "insertjava"};

void TestToolbarCustomizer::init()
{
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    openDialog();
}

void TestToolbarCustomizer::cleanup()
{
    // The dialog goes first because it is a child of the editor; deleting the editor first would
    // destroy the dialog under the unique_ptr as well.
    m_dialog.reset();
    m_editor.reset();
    m_platform.reset();
}

void TestToolbarCustomizer::startsWithTheToolbar()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Customise Toolbar"));
    // Only Separator is available because every designed action is already on the toolbar, and the
    // buttons that need a selection are disabled since no row is current yet.
    QCOMPARE(texts(list("availableList")), QStringList{"Separator"});
    QCOMPARE(texts(list("currentList")),
             (QStringList{"New Document", "Opens a new document", "Saves the active document", "Separator",
                          "Copies the selection to the clipboard", "Cuts the selection to the Clipboard",
                          "Pastes the contents of the Clipboard into the File", "Deletes the Selection",
                          "Separator", "Opens the find and Replace Dialog", "Separator", "Insert a Tag",
                          "Insert Javascript"}));
    QVERIFY(!list("currentList")->item(0)->icon().isNull());
    QVERIFY(!button("removeButton")->isEnabled());
    QVERIFY(!button("moveUpButton")->isEnabled());
    QVERIFY(!button("moveDownButton")->isEnabled());
}

void TestToolbarCustomizer::removeAndAddBack()
{
    QListWidget *current = list("currentList");
    QListWidget *available = list("availableList");
    current->setCurrentRow(5); // cut
    click("removeButton");
    QStringList expected = kDesigned;
    expected.removeAt(5);
    QCOMPARE(toolbarKeys(), expected);
    QCOMPARE(texts(available), (QStringList{"Separator", "Cuts the selection to the Clipboard"}));
    // The row below moves up into the selection.
    QCOMPARE(current->currentItem()->text(), QStringLiteral("Pastes the contents of the Clipboard into the File"));
    // The removed action is no longer associated with the toolbar at all, rather than merely
    // hidden.
    QVERIFY(!toolbar().findChild<QAction *>(QStringLiteral("cut"))->associatedObjects().contains(&toolbar()));

    // Add puts it after the selected entry.
    current->setCurrentRow(0);
    // With row 0 selected on the right, the added action lands at index 1, becomes the current row
    // and leaves availableList.
    available->setCurrentRow(1);
    click("addButton");
    QCOMPARE(toolbarKeys(), (QStringList{"new", "cut", "open", "save", "|", "copy", "paste", "delete",
                                         "|", "find", "|", "insertag", "insertjava"}));
    QCOMPARE(current->currentRow(), 1);
    QCOMPARE(texts(available), QStringList{"Separator"});

    // With nothing selected on the right, it goes to the end; double-clicks
    // remove and add as the buttons do.
    doubleClick(current, 12);
    // Row 12 was insertjava, so removing it leaves insertag last; clearing the selection below
    // makes the re-add append it.
    QCOMPARE(toolbarKeys().last(), QStringLiteral("insertag"));
    current->setCurrentRow(-1);
    doubleClick(available, 1);
    QCOMPARE(toolbarKeys().last(), QStringLiteral("insertjava"));

    // The real toolbar shows a working button for it again.
    auto *java = toolbar().findChild<QAction *>(QStringLiteral("insertjava"));
    auto *widget = qobject_cast<QToolButton *>(toolbar().widgetForAction(java));
    QVERIFY(widget);
    QCOMPARE(widget->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

void TestToolbarCustomizer::separators()
{
    QListWidget *current = list("currentList");
    QListWidget *available = list("availableList");
    const int before = separatorsOwnedByToolbar();

    current->setCurrentRow(0);
    available->setCurrentRow(0);
    // Adding Separator twice after row 0 puts two new separators after "new", and the entry stays
    // offered.
    click("addButton");
    click("addButton");
    QCOMPARE(toolbarKeys().mid(0, 4), (QStringList{"new", "|", "|", "open"}));
    QCOMPARE(texts(available), QStringList{"Separator"}); // always offered

    // A removed separator is gone, not kept for later.
    current->setCurrentRow(5); // the designed one after "save"
    click("removeButton");
    QCOMPARE(toolbarKeys().mid(0, 7), (QStringList{"new", "|", "|", "open", "save", "copy", "cut"}));
    // Two separators were added and one was removed, so the toolbar owns one more than at the
    // start.
    QCOMPARE(separatorsOwnedByToolbar(), before + 1);
}

void TestToolbarCustomizer::moveUpAndDown()
{
    QListWidget *current = list("currentList");
    current->setCurrentRow(1);
    click("moveUpButton");
    QCOMPARE(toolbarKeys().mid(0, 3), (QStringList{"open", "new", "save"}));
    // open now sits in the top row, which disables moving it further up.
    QCOMPARE(current->currentRow(), 0);
    QVERIFY(!button("moveUpButton")->isEnabled());

    // Row 3 is still the separator after save once open and new have swapped; moving it down puts
    // copy before it.
    current->setCurrentRow(3); // separator
    click("moveDownButton");
    QCOMPARE(toolbarKeys().mid(2, 3), (QStringList{"save", "copy", "|"}));

    current->setCurrentRow(11);
    click("moveDownButton");
    QCOMPARE(toolbarKeys().mid(11), (QStringList{"insertjava", "insertag"}));
    QCOMPARE(current->currentRow(), 12);
    QVERIFY(!button("moveDownButton")->isEnabled());
    QVERIFY(button("moveUpButton")->isEnabled());
}

void TestToolbarCustomizer::resetRestoresTheDesign()
{
    const int separators = separatorsOwnedByToolbar();
    QListWidget *current = list("currentList");
    // Removes new, open, save and the first separator, then adds a separator and moves a row, so
    // the content and order differ from the design before the reset.
    for (int i = 0; i < 4; ++i) {
        current->setCurrentRow(0);
        click("removeButton");
    }
    list("availableList")->setCurrentRow(0);
    current->setCurrentRow(2);
    click("addButton");
    current->setCurrentRow(4);
    click("moveUpButton");
    QVERIFY(toolbarKeys() != kDesigned);

    click("resetButton");
    QCOMPARE(toolbarKeys(), kDesigned);
    QCOMPARE(texts(list("availableList")), QStringList{"Separator"});
    QCOMPARE(list("currentList")->count(), kDesigned.size());
    // Reset must leave the same number of separator children as before the edits, and give every
    // action a widget on the toolbar.
    QCOMPARE(separatorsOwnedByToolbar(), separators);
    for (QAction *action : toolbar().actions())
        QVERIFY(toolbar().widgetForAction(action));
}

void TestToolbarCustomizer::movedButtonStillRunsItsCommand()
{
    QListWidget *current = list("currentList");
    current->setCurrentRow(9); // find
    for (int i = 0; i < 9; ++i)
        click("moveUpButton");
    QCOMPARE(toolbarKeys().first(), QStringLiteral("find"));
    click("closeButton");
    QVERIFY(!m_dialog->isVisible());

    // The find form exists only once the command has run, so its absence before the click and
    // presence after show the moved button still triggers it.
    QVERIFY(!m_editor->findReplace().form());
    QWidget *findButton = toolbar().widgetForAction(toolbar().actions().first());
    QTest::mouseClick(findButton, Qt::LeftButton);
    QVERIFY(m_editor->findReplace().form());
    QVERIFY(m_editor->findReplace().form()->isVisible());
}

void TestToolbarCustomizer::openedFromTheViewMenu()
{
    // Dropping the dialog opened by init leaves the modal one opened from the menu as the only
    // customizer.
    m_dialog.reset();
    bool seen = false;
    // The dialog is modal: work it from inside its own event loop.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<ToolbarCustomizer *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // Set only after the dialog is found, because a failed QVERIFY just returns from this
        // lambda; the check after trigger() then reports the failure.
        seen = true;
        QCOMPARE(dialog->parentWidget(), m_editor.get());
        auto *current = dialog->findChild<QListWidget *>(QStringLiteral("currentList"));
        current->setCurrentRow(0);
        dialog->findChild<QPushButton *>(QStringLiteral("removeButton"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    });
    // Returns only once the close button has ended the modal dialog.
    m_editor->findChild<QAction *>(QStringLiteral("customtool"))->trigger();
    QVERIFY(seen);
    QCOMPARE(toolbarKeys(), kDesigned.mid(1));

    // Nothing is kept: a new editor has the designed toolbar.
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
    QCOMPARE(toolbarKeys(), kDesigned);
}

QTEST_MAIN(TestToolbarCustomizer)
#include "tst_toolbarcustomizer.moc"
