/*
 * Checks, through Qt's accessibility interfaces, what the editor window and the windows it opens
 * expose to assistive technology. Each slot gets a fresh editor on a fake platform from init() and
 * loses it in cleanup(), so no slot sees another's text or windows. The helpers compare each
 * accessible name with the caption a widget or action shows: checkControls() walks a window's
 * widgets and hands any menu bar to checkMenuBar(), and both use spoken() for captions that carry
 * access-key markers. The text-area slots write through the field, read or edit through the
 * accessible text interfaces, and compare with the field's own Text() and the document's
 * DocumentChanged value.
 */
#include "commanddriver.h"
#include "document/document.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "textfield/textfield.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace qf;

namespace {

// What a screen reader says for a caption: access-key markers dropped, a
// doubled one kept as a plain ampersand.
QString spoken(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A marker is passed over by advancing i and copying the character after it, so "&File"
        // gives "File" and "&&" gives a single "&"; a trailing "&" has nothing after it and is
        // copied as it is.
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption.at(i);
    }
    return out;
}

// A placeholder instead of an empty string when there is no interface, so a failed comparison
// shows the cause.
QString nameOf(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}

// Walks the accessible tree from a menu bar down: every item of every menu
// and submenu, hidden ones too, is reached and named by its caption.
void checkMenuBar(QMenuBar *menuBar)
{
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(menuBar);
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::MenuBar);

    // Counts every interface visited, separators included, for comparison with the action count at
    // the end.
    int reached = 0;
    // Breadth first: the top-level items are queued first and each popup's items are appended
    // behind them.
    QList<QAccessibleInterface *> pending;
    for (int i = 0; i < bar->childCount(); ++i)
        pending.append(bar->child(i));
    while (!pending.isEmpty()) {
        QAccessibleInterface *item = pending.takeFirst();
        QVERIFY(item);
        auto *action = qobject_cast<QAction *>(item->object());
        // Each accessible item must stand for a QAction; on failure the message is the item's
        // name.
        QVERIFY2(action, qPrintable(item->text(QAccessible::Name)));
        ++reached;
        if (action->isSeparator()) {
            QCOMPARE(item->role(), QAccessible::Separator);
            continue;
        }
        // Comparing with spoken() means the accessible name must not keep the action text's
        // access-key marker.
        QCOMPARE(item->text(QAccessible::Name), spoken(action->text()));
        // Items of a closed menu read as invisible too; hidden ones always do.
        if (!action->isVisible() || menuBar->actions().contains(action))
            QCOMPARE(item->state().invisible, !action->isVisible());
        // Each item must offer at least one action, so it can be triggered without the mouse.
        QVERIFY2(item->actionInterface(), qPrintable(action->objectName()));
        QVERIFY(!item->actionInterface()->actionNames().isEmpty());
        // The accelerator is compared only when the action has a shortcut, and then with the
        // shortcut in its native text form.
        if (!action->shortcut().isEmpty())
            QCOMPARE(item->text(QAccessible::Accelerator), action->shortcut().toString(QKeySequence::NativeText));
        // A submenu item has exactly one accessible child, the popup menu; the popup's items are
        // queued instead of walked recursively.
        if (QMenu *menu = action->menu()) {
            QCOMPARE(item->childCount(), 1);
            QAccessibleInterface *popup = item->child(0);
            QCOMPARE(popup->object(), menu);
            for (int i = 0; i < popup->childCount(); ++i)
                pending.append(popup->child(i));
        }
    }
    // Counts the same tree from the QAction side, so an item the accessible tree leaves out or
    // shows twice changes one count and not the other.
    int actions = 0;
    // A lambda cannot name itself, so it is handed itself as self to recurse into submenus;
    // separators are counted here as they were above.
    const auto countActions = [&actions](const QList<QAction *> &list, auto &&self) -> void {
        for (QAction *a : list) {
            ++actions;
            if (a->menu())
                self(a->menu()->actions(), self);
        }
    };
    countActions(menuBar->actions(), countActions);
    QCOMPARE(reached, actions);
}

// Every label, button, box and list a person reads or operates in the
// window has a name, and a captioned control is named by its caption.
// Counts the controls looked at into checked.
void checkControls(QWidget *window, const QWidget *skip, int &checked)
{
    // findChildren() searches at any depth, so dialogs parented to the window are listed too; the
    // window itself is prepended so it is checked as well.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : widgets) {
        // Widgets whose top-level window is another one, such as a dialog parented here, are left
        // to that window's own call; hidden widgets and skip are not checked.
        if (widget->window() != window || !widget->isVisibleTo(window) || widget == skip)
            continue;
        const QString name = nameOf(widget);
        // Failure messages name the widget as window and widget object names.
        const QString where = window->objectName() + QLatin1Char('/') + widget->objectName();
        if (auto *menuBar = qobject_cast<QMenuBar *>(widget)) {
            checkMenuBar(menuBar);
            // A failing check inside checkMenuBar() only returns from that helper, so the failure
            // is looked for here to stop at once.
            if (QTest::currentTestFailed())
                return;
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            // Icon-only buttons, such as toolbar buttons, have no text, so their tooltip is the
            // expected name.
            const QString caption = button->text().isEmpty() ? button->toolTip() : spoken(button->text());
            QVERIFY2(!caption.isEmpty(), qPrintable(where));
            QCOMPARE(name, caption);
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            // An empty label with no picture shows nothing and is neither checked nor counted.
            if (label->text().isEmpty() && label->pixmap().isNull())
                continue;
            // A rich-text label only needs a name; a plain-text one is compared word for word,
            // keeping its text as is unless it has a buddy.
            QVERIFY2(!name.isEmpty(), qPrintable(where));
            // A label that names a box drops its access-key marker.
            if (!label->text().isEmpty()
                && (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())))
                QCOMPARE(name, label->buddy() ? spoken(label->text()) : label->text());
        } else if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractItemView *>(widget)
                   || qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<qf::TextView *>(widget)) {
            // Text boxes and lists show no caption of their own, so only a non-empty name is
            // required.
            QVERIFY2(!name.isEmpty(), qPrintable(where));
        } else {
            // Any other kind of widget is neither checked nor counted.
            continue;
        }
        ++checked;
    }
}

} // namespace

// What assistive technology sees of the editor through Qt's accessibility
// layer, the layer the AT-SPI bridge publishes.
class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void menuItemsSayTheirCaptions();
    void menuCommandRunsThroughItsAction();
    void toolbarButtonsSayTheirTooltips();
    void textAreaReadsAsShown();
    void textAreaEditsKeepTheDocument_data();
    void textAreaEditsKeepTheDocument();
    void everyControlOfEveryWindowHasItsCaption();

private:
    // The fake platform whose services the editor is built with.
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<EditorWindow> m_editor;

    // The field belongs to the current test's editor, so its interface is queried anew on each
    // call.
    QAccessibleInterface *fieldInterface() const
    {
        return QAccessible::queryAccessibleInterface(&m_editor->field());
    }
};

void TestAccessibility::init()
{
    // A new platform and editor per test, built in this order because the editor takes the
    // platform's services.
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
    m_editor->show();
    // Waits until the window is shown on screen before any slot reads its widgets.
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
}

void TestAccessibility::cleanup()
{
    // Torn down in reverse order: the editor first, then the platform whose services it was given.
    m_editor.reset();
    m_platform.reset();
}

void TestAccessibility::menuItemsSayTheirCaptions()
{
    checkMenuBar(m_editor->menuBar());
}

void TestAccessibility::menuCommandRunsThroughItsAction()
{
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(m_editor->menuBar());
    QAccessibleInterface *tags = nullptr;
    for (int i = 0; i < bar->childCount(); ++i) {
        // The bar's child for a menu is the menu's title item; its only child, child(0), is the
        // popup that holds the commands.
        if (bar->child(i)->text(QAccessible::Name) == QLatin1String("Tags"))
            tags = bar->child(i)->child(0);
    }
    QVERIFY(tags);
    QAccessibleInterface *comment = nullptr;
    for (int i = 0; i < tags->childCount(); ++i) {
        if (tags->child(i)->text(QAccessible::Name) == QLatin1String("Comment"))
            comment = tags->child(i);
    }
    QVERIFY(comment);
    // Pressing through the action interface runs the command as a click on the menu item would.
    comment->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(m_editor->field().Text(), QStringLiteral("<!--Your Comments Here-->"));
    // The insertion registers on the document: DocumentChanged reads -1, as it does after the
    // edits in textAreaEditsKeepTheDocument.
    QCOMPARE(m_editor->document().DocumentChanged, -1);
}

void TestAccessibility::toolbarButtonsSayTheirTooltips()
{
    int buttons = 0;
    // Separators have no button and are not counted.
    for (QAction *action : m_editor->toolbar().actions()) {
        if (action->isSeparator())
            continue;
        ++buttons;
        auto *button = qobject_cast<QToolButton *>(m_editor->toolbar().widgetForAction(action));
        QVERIFY(button);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(iface->text(QAccessible::Name), action->toolTip());
        QCOMPARE(iface->role(), QAccessible::Button);
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // The toolbar must hold exactly ten buttons, so a button added or removed is noticed.
    QCOMPARE(buttons, 10);

    // Pressed through its action, New runs as from the toolbar.
    m_editor->field().setText(QStringLiteral("<p>draft</p>"));
    m_editor->document().DocumentChanged = 0;
    // The New action is found among the toolbar's children by object name, and its button through
    // widgetForAction().
    QWidget *button = m_editor->toolbar().widgetForAction(m_editor->toolbar().findChild<QAction *>(QStringLiteral("new")));
    QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // QTRY_COMPARE keeps processing events until the title matches or the wait runs out, so the
    // command may finish after doAction() returns.
    QTRY_COMPARE(m_editor->windowTitle(), QStringLiteral("Quillforge 1.3 - [New Web_Page]"));
    // After New, the draft text is gone from the field.
    QCOMPARE(m_editor->field().Text(), QString());
}

void TestAccessibility::textAreaReadsAsShown()
{
    // The field holds two CR LF breaks; the interface must show each as a single LF.
    m_editor->field().setText(QStringLiteral("<p>\r\nline two\r\n</p>"));
    QAccessibleInterface *iface = fieldInterface();
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(iface->state().multiLine);
    QVERIFY(iface->state().editable);
    QVERIFY(iface->state().focusable);
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    // With both breaks read as LF, the accessible text is two characters shorter than the field's
    // own.
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("<p>\nline two\n</p>"));
    // Position 5 in the field's characters comes after "<", "p", ">", CR and LF; read with the
    // pair as one break, it is 4.
    m_editor->field().setSelStart(5);
    QCOMPARE(text->cursorPosition(), 4); // the CR LF before it reads as one break
}

void TestAccessibility::textAreaEditsKeepTheDocument_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("operation"); // insert, delete or replace
    QTest::addColumn<int>("start");         // in the text as a screen reader reads it
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");

    // Each row gives the field text, the operation, positions as the reader counts them, the text
    // to put in, and the field text expected afterwards.
    QTest::newRow("nominal: insert into an empty page")
        << QString() << "insert" << 0 << 0 << "<p>" << "<p>";
    // "a\r\nb" reads as "a\nb"; reader position 2 is just before "b", which is position 3 in the
    // field, so X lands after the whole CR LF.
    QTest::newRow("edge: insert after a CR LF break")
        << "a\r\nb" << "insert" << 2 << 2 << "X" << "a\r\nXb";
    // Reader range 1 to 2 is the single break the reader sees, and both CR and LF are removed.
    QTest::newRow("edge: delete a CR LF break whole")
        << "a\r\nb" << "delete" << 1 << 2 << QString() << "ab";
    // "old" is reader characters 3 to 6 and lies before any break, so reader and field positions
    // agree.
    QTest::newRow("nominal: replace a word")
        << "<b>old</b>\r\n" << "replace" << 3 << 6 << "new" << "<b>new</b>\r\n";
    // The field has no CR, so the inserted LF stays a lone LF and is not turned into CR LF.
    QTest::newRow("edge: LF document keeps its breaks")
        << "one\ntwo" << "insert" << 7 << 7 << "\nthree" << "one\ntwo\nthree";
}

// Assistive technology edits the text shown; the document's own characters,
// CR LF breaks included, follow exactly and the change counts as one.
void TestAccessibility::textAreaEditsKeepTheDocument()
{
    QFETCH(QString, before);
    QFETCH(QString, operation);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, text);
    QFETCH(QString, after);

    TextField &field = m_editor->field();
    field.setText(before);
    // Cleared before the edit, so a -1 afterwards can only come from the edit itself.
    m_editor->document().DocumentChanged = 0;
    QAccessibleEditableTextInterface *edit = fieldInterface()->editableTextInterface();
    QVERIFY(edit);
    // Any operation other than insert or delete is treated as replace; end is not used for an
    // insert.
    if (operation == QLatin1String("insert"))
        edit->insertText(start, text);
    else if (operation == QLatin1String("delete"))
        edit->deleteText(start, end);
    else
        edit->replaceText(start, end, text);

    QCOMPARE(field.Text(), after);
    // consistencyError() must report nothing after the edit.
    QCOMPARE(field.consistencyError(), QString());
    // A single edit through the interface leaves DocumentChanged at -1.
    QCOMPARE(m_editor->document().DocumentChanged, -1);
}

// The editor and every window it opens, the modal Customise Toolbar dialog
// included.
void TestAccessibility::everyControlOfEveryWindowHasItsCaption()
{
    // The page is written with a CR LF break into a temporary folder that is removed when the test
    // ends.
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<p>Hello</p>\r\n");
    file.close();
    QVERIFY(m_editor->document().openFile(page));

    // Each command must succeed and opens one more window to check.
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("tagstable")));
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("editfind")));
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("helpabout")));
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("filepreview")));

    QStringList windows;
    int checked = 0;
    // Only visible top-level windows are checked; the text field is skipped because the slots
    // above check it separately.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        windows.append(window->objectName());
        checkControls(window, &m_editor->field(), checked);
        // Stops at the first window that fails, since a failure inside checkControls() only
        // returns from it.
        if (QTest::currentTestFailed())
            return;
    }
    windows.sort();
    // Sorted, so the comparison does not depend on the order topLevelWidgets() returns.
    QCOMPARE(windows, (QStringList{"About", "Form2", "Preview", "editor", "tableprop"}));

    int dialogControls = 0;
    // The timer is set before the command that opens the modal dialog; it fires from the event
    // loop while the dialog is up, checks the dialog and rejects it so that the command can
    // return.
    QTimer::singleShot(0, this, [&dialogControls] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            QFAIL("Customise Toolbar did not open");
        checkControls(dialog, nullptr, dialogControls);
        if (auto *d = qobject_cast<QDialog *>(dialog))
            d->reject();
    });
    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("customtool")));
    QVERIFY(dialogControls > 0);
    // Across all the windows, more than 20 controls must have been looked at, so an empty or
    // skipped walk cannot pass.
    QVERIFY(checked > 20);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
