#include "editing/findreplacewindow.h"

#include "editing/edittexts.h"
#include "platform/twips.h"

#include <QAction>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>

namespace qf {

namespace {

// Placed at its designed left and top, with the size the load step gives it
// (taller and wider than designed, to leave room for the menu bar).
const QRect kWindowTwips(5160, 4995, 7000, 2500);

template <typename Widget>
Widget *place(Widget *widget, const char *name, QRect twipsRect)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(twips::toPixels(twipsRect, twips::dpi(widget)));
    return widget;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, QRect twipsRect)
{
    auto *result = place(new QPushButton(caption, parent), name, twipsRect);
    // Enter and Esc run no command here.
    result->setAutoDefault(false);
    result->setDefault(false);
    return result;
}

} // namespace

FindReplaceWindow::FindReplaceWindow(QWidget *editor)
    : QMainWindow(editor, Qt::Tool)
{
    // The name the rest of the system and the tests find it by.
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(texts::FindCaption);
    // The window is laid out for an 8-point dialog font; larger captions
    // would not fit their designed places.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8);
    setFont(dialogFont);
    createControls();
    createMenu();
    twips::setOuterGeometry(this, kWindowTwips);
}

void FindReplaceWindow::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    auto *frame1 = place(new QGroupBox(client), "Frame1", {360, 120, 3735, 735});
    auto *label1 = place(new QLabel(texts::FindLabel, frame1), "Label1", {120, 240, 735, 375});
    m_findBox = place(new QLineEdit(frame1), "Text1", {840, 240, 2775, 375});
    label1->setBuddy(m_findBox);

    auto *frame2 = place(new QGroupBox(client), "Frame2", {360, 1080, 3735, 735});
    auto *label2 = place(new QLabel(texts::ReplaceLabel, frame2), "Label2", {120, 240, 735, 255});
    m_replaceBox = place(new QLineEdit(frame2), "Text2", {840, 240, 2775, 375});
    label2->setBuddy(m_replaceBox);

    auto *find = button(client, "findbutton", texts::FindButton, {4320, 120, 1080, 510});
    auto *findNext = button(client, "findnextbutton", texts::FindNextButton, {5520, 120, 1080, 510});
    m_replaceButton = button(client, "replacebutton", texts::ReplaceButton, {4320, 720, 1080, 510});
    m_replaceAllButton =
        button(client, "replaceallbutton", texts::ReplaceAllButton, {5520, 720, 1080, 510});
    m_cancelButton = button(client, "Command5", texts::CancelButton, {4320, 1440, 2280, 390});

    connect(find, &QPushButton::clicked, this, &FindReplaceWindow::findRequested);
    connect(findNext, &QPushButton::clicked, this, &FindReplaceWindow::findNextRequested);
    connect(m_replaceButton, &QPushButton::clicked, this, &FindReplaceWindow::replaceRequested);
    connect(m_replaceAllButton, &QPushButton::clicked, this, &FindReplaceWindow::replaceAllRequested);
    connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::hide);

    setTabOrder(find, findNext);
    setTabOrder(findNext, m_replaceButton);
    setTabOrder(m_replaceButton, m_replaceAllButton);
    setTabOrder(m_replaceAllButton, m_cancelButton);
    setTabOrder(m_cancelButton, m_findBox);
    setTabOrder(m_findBox, m_replaceBox);
    find->setFocus();
}

void FindReplaceWindow::createMenu()
{
    QMenu *menu = m_menu = menuBar()->addMenu(texts::FindMenu);
    menu->setObjectName(QStringLiteral("window"));
    menu->menuAction()->setObjectName(QStringLiteral("window"));

    const auto item = [menu](const char *name, const QString &caption, QKeySequence shortcut) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        return action;
    };
    connect(item("find", texts::FindItem, {}), &QAction::triggered, this, &FindReplaceWindow::findRequested);
    connect(item("findnext", texts::FindNextItem, QKeySequence(Qt::Key_F3)), &QAction::triggered,
            this, &FindReplaceWindow::findNextRequested);
    connect(item("replace", texts::ReplaceItem, QKeySequence(Qt::SHIFT | Qt::Key_F3)),
            &QAction::triggered, this, &FindReplaceWindow::replaceRequested);
    connect(item("replaceall", texts::ReplaceAllItem, {}), &QAction::triggered, this,
            &FindReplaceWindow::replaceAllRequested);
    connect(item("close", texts::CloseItem, QKeySequence(Qt::CTRL | Qt::Key_F4)),
            &QAction::triggered, this, &QWidget::hide);
}

QString FindReplaceWindow::findText() const
{
    return m_findBox->text();
}

QString FindReplaceWindow::replaceText() const
{
    return m_replaceBox->text();
}

void FindReplaceWindow::setReplaceButtonsEnabled(bool enabled)
{
    m_replaceButton->setEnabled(enabled);
    m_replaceAllButton->setEnabled(enabled);
}

void FindReplaceWindow::showCloseCaption()
{
    m_cancelButton->setText(texts::CloseButton);
}

QAction *FindReplaceWindow::menuItemFor(const QKeyEvent *event) const
{
    const QKeySequence typed(event->keyCombination());
    for (QAction *item : m_menu->actions()) {
        if (item->isEnabled() && !item->shortcut().isEmpty() && item->shortcut() == typed)
            return item;
    }
    return nullptr;
}

// Qt keeps the editor's window shortcuts working while this tool window of it
// is active: its menu keys would act on the document behind, and F3 and
// Shift+F3 would match twice and run neither. The window takes every such key
// before any shortcut is looked up; its own menu's keys then run its items,
// the rest do nothing. A text box takes its own editing keys before that.
bool FindReplaceWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (menuItemFor(key) || isEditorShortcut(key)) {
            event->accept();
            return true;
        }
    }
    return QMainWindow::event(event);
}

bool FindReplaceWindow::isEditorShortcut(const QKeyEvent *event) const
{
    QWidget *editor = parentWidget();
    if (!editor)
        return false;
    const QKeySequence typed(event->keyCombination());
    const auto actions = editor->window()->findChildren<QAction *>();
    return std::any_of(actions.cbegin(), actions.cend(), [&typed](const QAction *action) {
        return action->shortcuts().contains(typed);
    });
}

void FindReplaceWindow::keyPressEvent(QKeyEvent *event)
{
    if (QAction *item = menuItemFor(event)) {
        event->accept();
        item->trigger();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void FindReplaceWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    twips::settleOuterGeometry(this, kWindowTwips, m_outerSizeSettled);
}

} // namespace qf
