#pragma once

#include "document/editorcontext.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>

#include <memory>
#include <utility>

class QMenu;
class QToolBar;

namespace qf {

class BusyIndicator;
class Document;
class EditCommands;
class FindReplace;
class HelpCommands;
class PageCheckCommands;
class PreviewCommands;
class SnippetCommands;
class StatusLine;
class TextCommands;
class TextField;

// The editor's main window: the text area, the toolbar, the menu bar, and the
// binding of every menu item and toolbar button to the object that does it.
class EditorWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit EditorWindow(Services &services, QWidget *parent = nullptr);
    ~EditorWindow() override;

    TextField &field() const { return *m_field; }
    QToolBar &toolbar() const { return *m_toolbar; }
    Document &document() const { return *m_document; }
    FindReplace &findReplace() const { return *m_findReplace; }
    StatusLine &statusLine() const { return *m_statusLine; }
    BusyIndicator &busyIndicator() const { return *m_busy; }
    PageCheckCommands &pageCheck() const { return *m_pageCheck; }
    TextCommands &textCommands() const { return *m_textCommands; }
    // The toolbar's pictures: eleven 16 x 16 images, one per button and a spare.
    const QList<QIcon> &imageList() const { return m_imageList; }
    // The toolbar buttons by key, in their designed order (separators empty).
    static const QStringList &toolbarLayout();
    // Every key the window answers, as (keys, what they do): the menu
    // items' shortcuts in menu order, then the text area's own keys.
    static QList<std::pair<QString, QString>> keyboardShortcuts();

    // Ends the program at once: every window of the editor goes without
    // running further steps of its own, and ended() is emitted.
    void endProgram();
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    void ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createImageList();
    void createTextArea();
    void createToolbar();
    void createMenus();
    void createStatusLine();
    void bindCommands();
    template <typename Owner>
    void bind(const char *menuItem, const char *button, Owner *owner, void (Owner::*handler)());
    void showBatchMenu();
    void popUpTagsMenu();
    void popUpJavaMenu();
    void watchActivation();
    void offerReloadWhenFree();
    void applyLayoutRule();
    void placeStatus();

    Services &m_services;
    QList<QIcon> m_imageList;
    TextField *m_field = nullptr;
    QToolBar *m_toolbar = nullptr;
    QMenu *m_tagsMenu = nullptr;
    QMenu *m_javaMenu = nullptr;
    QMenu *m_batchMenu = nullptr;
    StatusLine *m_statusLine = nullptr;
    std::unique_ptr<BusyIndicator> m_busy;
    std::unique_ptr<Document> m_document;
    std::unique_ptr<EditCommands> m_editing;
    std::unique_ptr<FindReplace> m_findReplace;
    std::unique_ptr<SnippetCommands> m_snippets;
    std::unique_ptr<PreviewCommands> m_preview;
    std::unique_ptr<HelpCommands> m_help;
    std::unique_ptr<PageCheckCommands> m_pageCheck;
    std::unique_ptr<TextCommands> m_textCommands;
    bool m_statusPlacing = false;
    bool m_outerSizeSettled = false;
    bool m_ended = false;
};

} // namespace qf
