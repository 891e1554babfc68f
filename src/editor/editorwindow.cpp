#include "editor/editorwindow.h"

#include "about/helpcommands.h"
#include "document/apptexts.h"
#include "document/document.h"
#include "editing/editcommands.h"
#include "editing/findreplace.h"
#include "editor/layoutrule.h"
#include "pagecheck/pagecheckcommands.h"
#include "textfield/textfield.h"
#include "platform/twips.h"
#include "preview/previewcommands.h"
#include "quillforge_config.h"
#include "snippets/snippetcommands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace qf {

namespace {

using Command = void (EditorWindow::*)();

// One row per menu entry, in menu order. A row with a null caption is a
// separator; kind tells menus and submenus apart.
struct MenuRow
{
    enum Kind { Item, Separator, Menu, SubMenu, EndMenu };
    Kind kind;
    const char *name;
    const char *caption;
    QKeySequence shortcut;
    bool visible;
    Command command;
};

QList<MenuRow> menuTable()
{
    using E = EditorWindow;
    const auto item = [](const char *name, const char *caption, Command command,
                         QKeySequence shortcut = {}, bool visible = true) {
        return MenuRow{MenuRow::Item, name, caption, shortcut, visible, command};
    };
    const auto separator = [](const char *name, bool visible = true) {
        return MenuRow{MenuRow::Separator, name, nullptr, {}, visible, nullptr};
    };
    const auto menu = [](const char *name, const char *caption, bool visible = true) {
        return MenuRow{MenuRow::Menu, name, caption, {}, visible, nullptr};
    };
    const auto submenu = [](const char *name, const char *caption, bool visible = true) {
        return MenuRow{MenuRow::SubMenu, name, caption, {}, visible, nullptr};
    };
    const MenuRow end{MenuRow::EndMenu, nullptr, nullptr, {}, true, nullptr};

    // Items the designed window has without a command of their own.
    const auto inert = [](const char *name, const char *caption, bool visible = true) {
        return MenuRow{MenuRow::Item, name, caption, {}, visible, nullptr};
    };

    return {
        menu("file", "&File"),
        item("filenew", "&New", &E::filenew_Click, QKeySequence(Qt::CTRL | Qt::Key_N)),
        item("fileopen", "&Open...", &E::fileopen_Click, QKeySequence(Qt::CTRL | Qt::Key_O)),
        item("filesave", "&Save", &E::FileSave_Click, QKeySequence(Qt::CTRL | Qt::Key_S)),
        item("filesaveas", "Save &As...", &E::filesaveas_Click),
        separator("separator7"),
        item("filepreview", "&Preview...", &E::filepreview_Click),
        item("filepreviewexplorer", "Preview in Internet &Explorer", &E::filepreviewexplorer_Click),
        separator("separator9"),
        item("fileexit", "E&xit", &E::fileexit_Click, QKeySequence(Qt::CTRL | Qt::Key_E)),
        end,

        menu("edit", "&Edit"),
        item("editcopy", "&Copy", &E::EditCopy_Click, QKeySequence(Qt::CTRL | Qt::Key_C)),
        item("editcut", "Cu&t", &E::EditCut_Click, QKeySequence(Qt::CTRL | Qt::Key_X)),
        item("editpaste", "&Paste", &E::EditPaste_Click, QKeySequence(Qt::CTRL | Qt::Key_V)),
        item("editdelete", "Delete", &E::EditDelete_Click),
        item("editselect", "Select &All", &E::EditSelect_Click, QKeySequence(Qt::CTRL | Qt::Key_A)),
        separator("separator2"),
        item("editfind", "&Find and Replace...", &E::EditFind_Click, QKeySequence(Qt::CTRL | Qt::Key_F)),
        item("editfindnext", "Find &Next", &E::editfindnext_Click, QKeySequence(Qt::Key_F3)),
        item("editreplace", "&Replace", &E::editreplace_Click, QKeySequence(Qt::SHIFT | Qt::Key_F3)),
        item("editreplaceall", "Replace &All", &E::editreplaceall_Click),
        separator("separator3"),
        item("processupper", "&Upper Case", &E::ProcessUpper_Click, QKeySequence(Qt::CTRL | Qt::Key_U)),
        item("processlower", "&Lower Case", &E::ProcessLower_Click, QKeySequence(Qt::CTRL | Qt::Key_L)),
        end,

        menu("view", "&View"),
        item("customfont", "&Font...", &E::CustomFont_Click),
        item("custompage", "&Page Color...", &E::CustomPage_Click),
        item("customtext", "&Text Color...", &E::CustomText_Click),
        item("customtool", "Customise &Toolbar...", &E::customtool_Click),
        separator("separator4", false),
        inert("toggle_java", "Hide JavaScript", false),
        inert("toggle_tags", "Hide Tags", false),
        item("toggle_batchfile", "MS-DOS Batch Commands", &E::toggle_batchfile_Click),
        end,

        menu("mnutags", "&Tags"),
        item("tagsheader", "&Header(<html>...)", &E::tagsheader_Click),
        item("tagscomment", "&Comment", &E::tagscomment_Click),
        item("tagsfont", "Fon&t", &E::tagsfont_Click),
        item("tagsimage", "&Image", &E::tagsimage_Click),
        item("tagstable", "&Table", &E::tagstable_Click),
        item("tagssound", "&Sound", &E::tagssound_Click),
        end,

        menu("javascript", "&JavaScript"),
        item("javastatusbartext", "&Status Bar Text", &E::javastatusbartext_Click),
        item("javapopup", "Pop-Up &Window", &E::javapopup_Click),
        separator("separator6"),
        item("javalinkone", "GoTo " QUILL_JS_SITE1_NAME, &E::javalinkone_Click),
        item("javalinktwo", "GoTo " QUILL_JS_SITE2_NAME, &E::javalinktwo_Click),
        end,

        menu("batchfile", "&Batch", false),
        item("batchecho", "&Echo", &E::batchecho_Click),
        item("batchchoice", "&Choice", &E::batchchoice_Click),
        separator("separator5"),
        item("batchdosprompt", "MS-&DOS Prompt", &E::batchdosprompt_Click),
        end,

        menu("help", "&Help"),
        item("helpcontents", "&Contents...", &E::helpcontents_Click),
        item("helptag", "&Tag Help...", &E::helptag_Click),
        submenu("fasthelp", "Fast Help", false),
        submenu("fasthelpstart", "Getting Started"),
        inert("fasthelpstartbasic", "Basic HTML"),
        inert("fasthelpcommontags", "Common Tags"),
        inert("fasthelpstartmoretags", "More Tags"),
        end,
        inert("fasthelpsitedesign", "Site Design"),
        inert("fasthelpjava", "Using Javascript"),
        inert("fasthelpgetontheinternet", "Getting your site on the internet"),
        end,
        separator("separator"),
        item("helpabout", "&About...", &E::helpabout_Click),
        end,
    };
}

struct ToolbarButton
{
    const char *key;
    const char *tooltip;
    int image; // index into the image list
};

// Separators are rows with a null key.
const ToolbarButton kToolbarButtons[] = {
    {"new", "New Document", 0},
    {"open", "Opens a new document", 1},
    {"save", "Saves the active document", 2},
    {nullptr, nullptr, -1},
    {"copy", "Copies the selection to the clipboard", 3},
    {"cut", "Cuts the selection to the Clipboard", 4},
    {"paste", "Pastes the contents of the Clipboard into the File", 5},
    {"delete", "Deletes the Selection", 6},
    {nullptr, nullptr, -1},
    {"find", "Opens the find and Replace Dialog", 7},
    {nullptr, nullptr, -1},
    {"insertag", "Insert a Tag", 8},
    {"insertjava", "Insert Javascript", 9},
};

// Position and outer size as designed (twips).
const QRect kDesignedGeometry(1500, 3330, 9675, 4695);

const char *const kImageFiles[] = {"new", "open", "save", "copy", "cut", "paste",
                                   "delete", "find", "tag", "script", "preview"};

} // namespace

EditorWindow::EditorWindow(Services &services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("editor"));
    setWindowTitle(texts::StartCaption);
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillforge.svg")));

    createImageList();
    createTextArea();
    createToolbar();

    EditorContext context{*this, *m_field, m_services};
    m_document = std::make_unique<Document>(context, [this] { endProgram(); });
    m_editing = std::make_unique<EditCommands>(context);
    m_findReplace = std::make_unique<FindReplace>(context);
    m_snippets = std::make_unique<SnippetCommands>(context);
    m_preview = std::make_unique<PreviewCommands>(context, *m_document);
    m_help = std::make_unique<HelpCommands>(context);
    m_pageCheck = std::make_unique<PageCheckCommands>(context);
    setAcceptDrops(true);

    createMenus();
    watchActivation();

    // The load step, then the design position and size; the first resize
    // comes when the window is shown.
    m_document->load();
    twips::setOuterGeometry(this, kDesignedGeometry);
}

EditorWindow::~EditorWindow() = default;

const QStringList &EditorWindow::toolbarLayout()
{
    static const QStringList layout = [] {
        QStringList keys;
        for (const auto &button : kToolbarButtons)
            keys.append(button.key ? QString::fromLatin1(button.key) : QString());
        return keys;
    }();
    return layout;
}

void EditorWindow::createImageList()
{
    for (const char *file : kImageFiles)
        m_imageList.append(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file))));
}

void EditorWindow::createTextArea()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    m_field = new TextField(client);
    m_field->setObjectName(QStringLiteral("field"));
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const double d = twips::dpi(this);
    m_field->move(twips::toPixels(QPoint(0, 360), d));
    m_field->resize(twips::toPixels(QSize(9735, 4335), d));
    m_field->setFocus();
}

void EditorWindow::createToolbar()
{
    m_toolbar = new QToolBar(centralWidget());
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setFocusPolicy(Qt::NoFocus);

    for (const auto &button : kToolbarButtons) {
        if (!button.key) {
            m_toolbar->addSeparator();
            continue;
        }
        const QString key = QString::fromLatin1(button.key);
        auto *action = new QAction(m_imageList.at(button.image), QString(), m_toolbar);
        action->setObjectName(key);
        action->setProperty("Key", key);
        action->setToolTip(QString::fromLatin1(button.tooltip));
        // Screen readers need a name; the tooltip is what the button says.
        action->setText(QString::fromLatin1(button.tooltip));
        connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
        m_toolbar->addAction(action);
    }
    // Docked to the top: spans the window's width, over the text area's top edge.
    m_toolbar->setGeometry(0, 0, centralWidget()->width(), twips::toPixels(420, twips::dpi(this)));
    m_toolbar->raise();
}

void EditorWindow::createMenus()
{
    QList<QKeySequence> shortcuts;
    QList<QMenu *> stack;
    // Whether the open menu is hidden itself or lies in a hidden one.
    QList<bool> hiddenStack{false};
    for (const MenuRow &row : menuTable()) {
        // A hidden entry is disabled as well: accessibility tools list and
        // run hidden actions, and only a disabled one refuses to run.
        const bool reachable = row.visible && !hiddenStack.last();
        switch (row.kind) {
        case MenuRow::Menu:
        case MenuRow::SubMenu: {
            QMenu *menu = stack.isEmpty() ? menuBar()->addMenu(QString::fromUtf8(row.caption))
                                          : stack.last()->addMenu(QString::fromUtf8(row.caption));
            menu->setObjectName(QString::fromLatin1(row.name));
            menu->menuAction()->setObjectName(QString::fromLatin1(row.name));
            menu->menuAction()->setVisible(row.visible);
            menu->menuAction()->setEnabled(reachable);
            stack.append(menu);
            hiddenStack.append(!reachable);
            break;
        }
        case MenuRow::EndMenu:
            stack.removeLast();
            hiddenStack.removeLast();
            break;
        case MenuRow::Separator: {
            QAction *separator = stack.last()->addSeparator();
            separator->setObjectName(QString::fromLatin1(row.name));
            separator->setVisible(row.visible);
            break;
        }
        case MenuRow::Item: {
            QAction *action = stack.last()->addAction(QString::fromUtf8(row.caption));
            action->setObjectName(QString::fromLatin1(row.name));
            action->setVisible(row.visible);
            action->setEnabled(reachable);
            if (!row.shortcut.isEmpty()) {
                action->setShortcut(row.shortcut);
                shortcuts.append(row.shortcut);
            }
            if (row.command) {
                const Command command = row.command;
                connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
            }
            break;
        }
        }
    }
    m_tagsMenu = menuBar()->findChild<QMenu *>(QStringLiteral("mnutags"));
    m_javaMenu = menuBar()->findChild<QMenu *>(QStringLiteral("javascript"));
    m_batchMenu = menuBar()->findChild<QMenu *>(QStringLiteral("batchfile"));
    m_field->setWindowShortcuts(shortcuts);
}

// Coming back to the editor is when a change another program made to the file
// is noticed. Checked from the event loop, so that a command that is still
// running is never interrupted by the offer.
void EditorWindow::watchActivation()
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        if (focused && focused == windowHandle())
            QTimer::singleShot(0, this, &EditorWindow::offerReloadWhenFree);
    });
}

// Never over a dialog of ours: the offer waits until the dialog is gone.
void EditorWindow::offerReloadWhenFree()
{
    if (m_ended || !isActiveWindow() || QApplication::activePopupWidget())
        return;
    if (QWidget *modal = QApplication::activeModalWidget()) {
        connect(modal, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &EditorWindow::offerReloadWhenFree); },
                Qt::SingleShotConnection);
        return;
    }
    m_document->offerReload();
}

void EditorWindow::Toolbar1_ButtonClick(const QString &key)
{
    static const QList<std::pair<QString, Command>> dispatch = {
        {QStringLiteral("new"), &EditorWindow::filenew_Click},
        {QStringLiteral("open"), &EditorWindow::fileopen_Click},
        {QStringLiteral("save"), &EditorWindow::FileSave_Click},
        {QStringLiteral("copy"), &EditorWindow::EditCopy_Click},
        {QStringLiteral("cut"), &EditorWindow::EditCut_Click},
        {QStringLiteral("paste"), &EditorWindow::EditPaste_Click},
        {QStringLiteral("delete"), &EditorWindow::EditDelete_Click},
        {QStringLiteral("find"), &EditorWindow::EditFind_Click},
    };
    for (const auto &[candidate, command] : dispatch) {
        if (key == candidate) {
            (this->*command)();
            return;
        }
    }
    if (key == QLatin1String("insertag"))
        m_tagsMenu->popup(QCursor::pos());
    else if (key == QLatin1String("insertjava"))
        m_javaMenu->popup(QCursor::pos());
}

void EditorWindow::applyLayoutRule()
{
    const double d = twips::dpi(this);
    if (centralWidget() && m_toolbar)
        m_toolbar->resize(centralWidget()->width(), m_toolbar->height());
    const QSizeF outer = twips::outerSize(this);
    if (const auto size = fieldSizeForWindow(outer.width(), outer.height()))
        m_field->resize(twips::toPixels(*size, d));
}

void EditorWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    applyLayoutRule();
}

void EditorWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    twips::settleOuterGeometry(this, kDesignedGeometry, m_outerSizeSettled);
    applyLayoutRule();
}

void EditorWindow::closeEvent(QCloseEvent *event)
{
    if (m_ended) {
        event->accept();
        return;
    }
    if (m_document->queryUnload()) {
        event->ignore();
        return;
    }
    event->accept();
    endProgram();
}

void EditorWindow::endProgram()
{
    if (m_ended)
        return;
    m_ended = true;
    m_document->endRecovery();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == this || window->parentWidget() == this)
            window->hide();
    }
    Q_EMIT ended();
}

// Routing. Each command lives with its subsystem.
void EditorWindow::filenew_Click() { m_document->filenew_Click(); }
void EditorWindow::fileopen_Click() { m_document->fileopen_Click(); }
void EditorWindow::FileSave_Click() { m_document->FileSave_Click(); }
void EditorWindow::filesaveas_Click() { m_document->filesaveas_Click(); }
void EditorWindow::filepreview_Click() { m_preview->filepreview_Click(); }
void EditorWindow::filepreviewexplorer_Click() { m_preview->filepreviewexplorer_Click(); }
void EditorWindow::fileexit_Click() { m_document->fileexit_Click(); }

void EditorWindow::EditCopy_Click() { m_editing->EditCopy_Click(); }
void EditorWindow::EditCut_Click() { m_editing->EditCut_Click(); }
void EditorWindow::EditPaste_Click() { m_editing->EditPaste_Click(); }
void EditorWindow::EditDelete_Click() { m_editing->EditDelete_Click(); }
void EditorWindow::EditSelect_Click() { m_editing->EditSelect_Click(); }
void EditorWindow::EditFind_Click() { m_findReplace->EditFind_Click(); }
void EditorWindow::editfindnext_Click() { m_findReplace->FindNextButton_Click(); }
void EditorWindow::editreplace_Click() { m_findReplace->ReplaceButton_Click(); }
void EditorWindow::editreplaceall_Click() { m_findReplace->ReplaceAllButton_Click(); }
void EditorWindow::ProcessUpper_Click() { m_editing->ProcessUpper_Click(); }
void EditorWindow::ProcessLower_Click() { m_editing->ProcessLower_Click(); }

void EditorWindow::CustomFont_Click() { m_editing->CustomFont_Click(); }
void EditorWindow::CustomPage_Click() { m_editing->CustomPage_Click(); }
void EditorWindow::CustomText_Click() { m_editing->CustomText_Click(); }
void EditorWindow::customtool_Click() { m_editing->customtool_Click(*m_toolbar, toolbarLayout()); }

void EditorWindow::toggle_batchfile_Click()
{
    m_batchMenu->menuAction()->setVisible(true);
    m_batchMenu->menuAction()->setEnabled(true);
    for (QAction *item : m_batchMenu->actions())
        item->setEnabled(true);
}

void EditorWindow::tagsheader_Click() { m_snippets->tagsheader_Click(); }
void EditorWindow::tagscomment_Click() { m_snippets->tagscomment_Click(); }
void EditorWindow::tagsfont_Click() { m_snippets->tagsfont_Click(); }
void EditorWindow::tagsimage_Click() { m_snippets->tagsimage_Click(); }
void EditorWindow::tagstable_Click() { m_snippets->tagstable_Click(); }
void EditorWindow::tagssound_Click() { m_snippets->tagssound_Click(); }
void EditorWindow::javastatusbartext_Click() { m_snippets->javastatusbartext_Click(); }
void EditorWindow::javapopup_Click() { m_snippets->javapopup_Click(); }
void EditorWindow::javalinkone_Click() { m_snippets->javalinkone_Click(); }
void EditorWindow::javalinktwo_Click() { m_snippets->javalinktwo_Click(); }
void EditorWindow::batchecho_Click() { m_snippets->batchecho_Click(); }
void EditorWindow::batchchoice_Click() { m_snippets->batchchoice_Click(); }
void EditorWindow::batchdosprompt_Click() { m_snippets->batchdosprompt_Click(); }

void EditorWindow::helpcontents_Click() { m_help->helpcontents_Click(); }
void EditorWindow::helptag_Click() { m_help->helptag_Click(); }
void EditorWindow::helpabout_Click() { m_help->helpabout_Click(); }

// Files dropped beside the text area (toolbar, menu bar) open as on it.
void EditorWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!TextField::localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void EditorWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (!TextField::localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void EditorWindow::dropEvent(QDropEvent *event)
{
    const QStringList files = TextField::localFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    QMetaObject::invokeMethod(m_document.get(), [this, files] { m_document->openDropped(files); },
                              Qt::QueuedConnection);
}

} // namespace qf
