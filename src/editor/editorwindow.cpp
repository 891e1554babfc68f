#include "editor/editorwindow.h"

#include "about/helpcommands.h"
#include "document/apptexts.h"
#include "document/document.h"
#include "editing/editcommands.h"
#include "editing/findreplace.h"
#include "editor/busyindicator.h"
#include "editor/layoutrule.h"
#include "editor/statusline.h"
#include "pagecheck/pagecheckcommands.h"
#include "platform/twips.h"
#include "preview/previewcommands.h"
#include "quillforge_config.h"
#include "snippets/snippetcommands.h"
#include "textcommands/textcommands.h"
#include "textfield/enchantspeller.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace qf {

namespace {

// One row per menu entry, in menu order. A row with a null caption is a
// separator; kind tells menus and submenus apart. What an item does is bound
// in EditorWindow::bindCommands.
struct MenuRow
{
    enum Kind { Item, Separator, Menu, SubMenu, EndMenu };
    Kind kind;
    const char *name;
    const char *caption;
    QKeySequence shortcut;
    bool visible;
};

QList<MenuRow> menuTable()
{
    const auto item = [](const char *name, const char *caption, QKeySequence shortcut = {},
                         bool visible = true) {
        return MenuRow{MenuRow::Item, name, caption, shortcut, visible};
    };
    const auto separator = [](const char *name, bool visible = true) {
        return MenuRow{MenuRow::Separator, name, nullptr, {}, visible};
    };
    const auto menu = [](const char *name, const char *caption, bool visible = true) {
        return MenuRow{MenuRow::Menu, name, caption, {}, visible};
    };
    const auto submenu = [](const char *name, const char *caption, bool visible = true) {
        return MenuRow{MenuRow::SubMenu, name, caption, {}, visible};
    };
    const MenuRow end{MenuRow::EndMenu, nullptr, nullptr, {}, true};

    // Items the designed window has without a command of their own.
    const auto inert = [](const char *name, const char *caption, bool visible = true) {
        return MenuRow{MenuRow::Item, name, caption, {}, visible};
    };

    return {
        menu("file", "&File"),
        item("filenew", "&New", QKeySequence(Qt::CTRL | Qt::Key_N)),
        item("fileopen", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O)),
        item("filesave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S)),
        item("filesaveas", "Save &As..."),
        separator("separator7"),
        item("filepreview", "&Preview..."),
        item("filepreviewexplorer", "Preview in Internet &Explorer"),
        separator("separator9"),
        item("fileexit", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_E)),
        end,

        menu("edit", "&Edit"),
        item("editcopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)),
        item("editcut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)),
        item("editpaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)),
        item("editdelete", "Delete"),
        item("editselect", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A)),
        separator("separator2"),
        item("editfind", "&Find and Replace...", QKeySequence(Qt::CTRL | Qt::Key_F)),
        item("editfindnext", "Find &Next", QKeySequence(Qt::Key_F3)),
        item("editreplace", "&Replace", QKeySequence(Qt::SHIFT | Qt::Key_F3)),
        item("editreplaceall", "Replace &All"),
        separator("separator3"),
        item("processupper", "&Upper Case", QKeySequence(Qt::CTRL | Qt::Key_U)),
        item("processlower", "&Lower Case", QKeySequence(Qt::CTRL | Qt::Key_L)),
        end,

        menu("view", "&View"),
        item("customfont", "&Font..."),
        item("custompage", "&Page Color..."),
        item("customtext", "&Text Color..."),
        item("customtool", "Customise &Toolbar..."),
        separator("separator4", false),
        inert("toggle_java", "Hide JavaScript", false),
        inert("toggle_tags", "Hide Tags", false),
        item("toggle_batchfile", "MS-DOS Batch Commands"),
        end,

        menu("mnutags", "&Tags"),
        item("tagsheader", "&Header(<html>...)"),
        item("tagscomment", "&Comment"),
        item("tagsfont", "Fon&t"),
        item("tagsimage", "&Image"),
        item("tagstable", "&Table"),
        item("tagssound", "&Sound"),
        end,

        menu("javascript", "&JavaScript"),
        item("javastatusbartext", "&Status Bar Text"),
        item("javapopup", "Pop-Up &Window"),
        separator("separator6"),
        item("javalinkone", "GoTo " QUILL_JS_SITE1_NAME),
        item("javalinktwo", "GoTo " QUILL_JS_SITE2_NAME),
        end,

        menu("batchfile", "&Batch", false),
        item("batchecho", "&Echo"),
        item("batchchoice", "&Choice"),
        separator("separator5"),
        item("batchdosprompt", "MS-&DOS Prompt"),
        end,

        menu("help", "&Help"),
        item("helpcontents", "&Contents..."),
        item("helptag", "&Tag Help..."),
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
        item("helpabout", "&About..."),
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

// Keys the text area answers itself, beside the menus' shortcuts.
const std::pair<const char *, const char *> kTextAreaKeys[] = {
    {"Ctrl+Z", "Undo"},
    {"Ctrl+Y, Ctrl+Shift+Z", "Redo"},
    {"Ctrl++, Ctrl+=, Ctrl+wheel up", "Larger text, for this run"},
    {"Ctrl+-, Ctrl+wheel down", "Smaller text, for this run"},
    {"Ctrl+0", "Text at the font's own size"},
    {"Ctrl+G", "Go to Line (also in the text area's context menu)"},
    {"Ctrl+Shift+Space", "Close the innermost element left open before the caret"},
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
    m_busy = std::make_unique<BusyIndicator>(*centralWidget(), [this](bool away) {
        if (m_statusLine)
            m_statusLine->giveWay(away);
    });

    EditorContext context{*this, *m_field, m_services, m_busy.get()};
    m_document = std::make_unique<Document>(context, [this] { endProgram(); });
    createStatusLine();
    m_field->setProgressSink(&m_busy->reportingSink());
    m_field->setDocumentKind(m_document->kind());
    m_field->setCodeView(true);
    m_field->setSpeller(std::make_shared<EnchantSpeller>());
    connect(m_document.get(), &Document::kindChanged, m_field, &TextField::setDocumentKind);
    m_editing = std::make_unique<EditCommands>(context, *m_toolbar, toolbarLayout());
    m_findReplace = std::make_unique<FindReplace>(context);
    m_snippets = std::make_unique<SnippetCommands>(context);
    m_preview = std::make_unique<PreviewCommands>(context, *m_document);
    m_help = std::make_unique<HelpCommands>(context);
    m_pageCheck = std::make_unique<PageCheckCommands>(context, *m_document);
    m_textCommands = std::make_unique<TextCommands>(context, *m_document);
    setAcceptDrops(true);

    createMenus();
    bindCommands();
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

QList<std::pair<QString, QString>> EditorWindow::keyboardShortcuts()
{
    QList<std::pair<QString, QString>> keys;
    const auto plain = [](const char *caption) { return QString::fromUtf8(caption).remove(QLatin1Char('&')); };
    QStringList menus;
    for (const MenuRow &row : menuTable()) {
        if (row.kind == MenuRow::Menu || row.kind == MenuRow::SubMenu)
            menus.append(plain(row.caption));
        else if (row.kind == MenuRow::EndMenu)
            menus.removeLast();
        else if (row.kind == MenuRow::Item && !row.shortcut.isEmpty())
            keys.append({row.shortcut.toString(QKeySequence::PortableText),
                         menus.join(QStringLiteral(" > ")) + QStringLiteral(" > ") + plain(row.caption)});
    }
    for (const auto &[key, what] : kTextAreaKeys)
        keys.append({QString::fromUtf8(key), QString::fromUtf8(what)});
    return keys;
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
        m_toolbar->addAction(action);
    }
    // Docked to the top: spans the window's width, over the text area's top edge.
    m_toolbar->setGeometry(0, 0, centralWidget()->width(), twips::toPixels(420, twips::dpi(this)));
    m_toolbar->raise();
    // Customise Toolbar changes how much of it the buttons take.
    m_toolbar->installEventFilter(this);
}

// In the toolbar's free right-hand end: a window manager's title bar takes
// the strip the layout rule leaves under the text area, so only without
// one would a status line there be seen.
void EditorWindow::createStatusLine()
{
    m_statusLine = new StatusLine(*m_field, *m_document, centralWidget());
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
    // Long work repaints the window meanwhile; no question comes up in it.
    if (m_busy->isBusy()) {
        connect(m_busy.get(), &BusyIndicator::finished, this,
                [this] { QTimer::singleShot(0, this, &EditorWindow::offerReloadWhenFree); },
                Qt::SingleShotConnection);
        return;
    }
    if (QWidget *modal = QApplication::activeModalWidget()) {
        connect(modal, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &EditorWindow::offerReloadWhenFree); },
                Qt::SingleShotConnection);
        return;
    }
    m_document->offerReload();
}

void EditorWindow::applyLayoutRule()
{
    const double d = twips::dpi(this);
    if (centralWidget() && m_toolbar)
        m_toolbar->resize(centralWidget()->width(), m_toolbar->height());
    const QSizeF outer = twips::outerSize(this);
    if (const auto size = fieldSizeForWindow(outer.width(), outer.height()))
        m_field->resize(twips::toPixels(*size, d));
    placeStatus();
}

// Right of the last button, over the toolbar, which stays as designed: its
// buttons and Customise Toolbar know nothing of the status line.
void EditorWindow::placeStatus()
{
    m_statusPlacing = false;
    if (!m_toolbar || !m_statusLine)
        return;
    const QRect bar = m_toolbar->geometry();
    // A gap as wide as a separator's keeps it apart from the last button.
    const int gap = m_toolbar->style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, m_toolbar);
    const int used = std::min(m_toolbar->sizeHint().width() + gap, bar.width());
    // Above the text area's top edge, which the toolbar covers.
    const int height = std::clamp(m_field->y() - bar.top(), 0, bar.height());
    const QRect area(bar.left() + used, bar.top(), bar.width() - used, height);
    m_statusLine->place(area);
    m_busy->place(area);
}

bool EditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Buttons added, removed or shown: the free end changes once the
    // toolbar has taken them in (a layout request alone is not posted
    // while an earlier one is pending).
    const QEvent::Type type = event->type();
    const bool buttonsChange = type == QEvent::LayoutRequest || type == QEvent::ActionAdded
                            || type == QEvent::ActionRemoved || type == QEvent::ActionChanged;
    if (watched == m_toolbar && buttonsChange && !m_statusPlacing) {
        m_statusPlacing = true;
        QMetaObject::invokeMethod(this, &EditorWindow::placeStatus, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

// Zoom keys that reach the window come from wherever the focus is in it
// (or from nowhere): the text area's zoom all the same.
void EditorWindow::keyPressEvent(QKeyEvent *event)
{
    if (m_field->zoomKey(event))
        return;
    QMainWindow::keyPressEvent(event);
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
    // The window manager's close comes through while long work repaints:
    // no prompt may open in the middle of a command, so it is refused.
    if (m_busy->isBusy()) {
        event->ignore();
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

template <typename Owner>
void EditorWindow::bind(const char *menuItem, const char *button, Owner *owner, void (Owner::*handler)())
{
    // A name that matches nothing is a slip in the list above; every test
    // that builds the window stops on it.
    const auto find = [](QObject *holder, const char *name) {
        auto *action = holder->findChild<QAction *>(QLatin1String(name));
        if (!action)
            qFatal("No action named %s to bind", name);
        return action;
    };
    if (menuItem)
        connect(find(menuBar(), menuItem), &QAction::triggered, owner, handler);
    if (button)
        connect(find(m_toolbar, button), &QAction::triggered, owner, handler);
}

// Every command, bound straight to the object that does it: the menu item by
// its name and, where the toolbar has one, the button by its key. Adding a
// command is its menu row, one line here and the handler.
void EditorWindow::bindCommands()
{
    Document *document = m_document.get();
    bind("filenew", "new", document, &Document::filenew_Click);
    bind("fileopen", "open", document, &Document::fileopen_Click);
    bind("filesave", "save", document, &Document::FileSave_Click);
    bind("filesaveas", nullptr, document, &Document::filesaveas_Click);
    bind("fileexit", nullptr, document, &Document::fileexit_Click);

    PreviewCommands *preview = m_preview.get();
    bind("filepreview", nullptr, preview, &PreviewCommands::filepreview_Click);
    bind("filepreviewexplorer", nullptr, preview, &PreviewCommands::filepreviewexplorer_Click);

    EditCommands *editing = m_editing.get();
    bind("editcopy", "copy", editing, &EditCommands::EditCopy_Click);
    bind("editcut", "cut", editing, &EditCommands::EditCut_Click);
    bind("editpaste", "paste", editing, &EditCommands::EditPaste_Click);
    bind("editdelete", "delete", editing, &EditCommands::EditDelete_Click);
    bind("editselect", nullptr, editing, &EditCommands::EditSelect_Click);
    bind("processupper", nullptr, editing, &EditCommands::ProcessUpper_Click);
    bind("processlower", nullptr, editing, &EditCommands::ProcessLower_Click);
    bind("customfont", nullptr, editing, &EditCommands::CustomFont_Click);
    bind("custompage", nullptr, editing, &EditCommands::CustomPage_Click);
    bind("customtext", nullptr, editing, &EditCommands::CustomText_Click);
    bind("customtool", nullptr, editing, &EditCommands::customtool_Click);

    FindReplace *find = m_findReplace.get();
    bind("editfind", "find", find, &FindReplace::EditFind_Click);
    bind("editfindnext", nullptr, find, &FindReplace::FindNextButton_Click);
    bind("editreplace", nullptr, find, &FindReplace::ReplaceButton_Click);
    bind("editreplaceall", nullptr, find, &FindReplace::ReplaceAllButton_Click);

    bind("toggle_batchfile", nullptr, this, &EditorWindow::showBatchMenu);
    bind(nullptr, "insertag", this, &EditorWindow::popUpTagsMenu);
    bind(nullptr, "insertjava", this, &EditorWindow::popUpJavaMenu);

    SnippetCommands *snippets = m_snippets.get();
    bind("tagsheader", nullptr, snippets, &SnippetCommands::tagsheader_Click);
    bind("tagscomment", nullptr, snippets, &SnippetCommands::tagscomment_Click);
    bind("tagsfont", nullptr, snippets, &SnippetCommands::tagsfont_Click);
    bind("tagsimage", nullptr, snippets, &SnippetCommands::tagsimage_Click);
    bind("tagstable", nullptr, snippets, &SnippetCommands::tagstable_Click);
    bind("tagssound", nullptr, snippets, &SnippetCommands::tagssound_Click);
    bind("javastatusbartext", nullptr, snippets, &SnippetCommands::javastatusbartext_Click);
    bind("javapopup", nullptr, snippets, &SnippetCommands::javapopup_Click);
    bind("javalinkone", nullptr, snippets, &SnippetCommands::javalinkone_Click);
    bind("javalinktwo", nullptr, snippets, &SnippetCommands::javalinktwo_Click);
    bind("batchecho", nullptr, snippets, &SnippetCommands::batchecho_Click);
    bind("batchchoice", nullptr, snippets, &SnippetCommands::batchchoice_Click);
    bind("batchdosprompt", nullptr, snippets, &SnippetCommands::batchdosprompt_Click);

    HelpCommands *help = m_help.get();
    bind("helpcontents", nullptr, help, &HelpCommands::helpcontents_Click);
    bind("helptag", nullptr, help, &HelpCommands::helptag_Click);
    bind("helpabout", nullptr, help, &HelpCommands::helpabout_Click);
}

void EditorWindow::showBatchMenu()
{
    m_batchMenu->menuAction()->setVisible(true);
    m_batchMenu->menuAction()->setEnabled(true);
    for (QAction *item : m_batchMenu->actions())
        item->setEnabled(true);
}

void EditorWindow::popUpTagsMenu()
{
    m_tagsMenu->popup(QCursor::pos());
}

void EditorWindow::popUpJavaMenu()
{
    m_javaMenu->popup(QCursor::pos());
}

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
