#pragma once

#include "document/editorcontext.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>

#include <memory>

class QMenu;
class QToolBar;

namespace qf {

class Document;
class EditCommands;
class FindReplace;
class HelpCommands;
class PageCheckCommands;
class PreviewCommands;
class SnippetCommands;
class TextField;

// The editor's main window: the text area, the toolbar, the menu bar, and the
// routing of every menu item and toolbar button to its command.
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
    // The toolbar's pictures: eleven 16 x 16 images, one per button and a spare.
    const QList<QIcon> &imageList() const { return m_imageList; }
    // The toolbar buttons by key, in their designed order (separators empty).
    static const QStringList &toolbarLayout();

    // File
    void filenew_Click();
    void fileopen_Click();
    void FileSave_Click();
    void filesaveas_Click();
    void filepreview_Click();
    void filepreviewexplorer_Click();
    void fileexit_Click();
    // Edit
    void EditCopy_Click();
    void EditCut_Click();
    void EditPaste_Click();
    void EditDelete_Click();
    void EditSelect_Click();
    void EditFind_Click();
    void editfindnext_Click();
    void editreplace_Click();
    void editreplaceall_Click();
    void ProcessUpper_Click();
    void ProcessLower_Click();
    // View
    void CustomFont_Click();
    void CustomPage_Click();
    void CustomText_Click();
    void customtool_Click();
    void toggle_batchfile_Click();
    // Tags
    void tagsheader_Click();
    void tagscomment_Click();
    void tagsfont_Click();
    void tagsimage_Click();
    void tagstable_Click();
    void tagssound_Click();
    // JavaScript
    void javastatusbartext_Click();
    void javapopup_Click();
    void javalinkone_Click();
    void javalinktwo_Click();
    // Batch
    void batchecho_Click();
    void batchchoice_Click();
    void batchdosprompt_Click();
    // Help
    void helpcontents_Click();
    void helptag_Click();
    void helpabout_Click();

    // The toolbar's ButtonClick, given the button's key.
    void Toolbar1_ButtonClick(const QString &key);

    // Ends the program at once: every window of the editor goes without
    // running further steps of its own, and ended() is emitted.
    void endProgram();
    bool hasEnded() const { return m_ended; }

Q_SIGNALS:
    void ended();

protected:
    void closeEvent(QCloseEvent *event) override;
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
    void watchActivation();
    void offerReloadWhenFree();
    void applyLayoutRule();

    Services &m_services;
    QList<QIcon> m_imageList;
    TextField *m_field = nullptr;
    QToolBar *m_toolbar = nullptr;
    QMenu *m_tagsMenu = nullptr;
    QMenu *m_javaMenu = nullptr;
    QMenu *m_batchMenu = nullptr;
    std::unique_ptr<Document> m_document;
    std::unique_ptr<EditCommands> m_editing;
    std::unique_ptr<FindReplace> m_findReplace;
    std::unique_ptr<SnippetCommands> m_snippets;
    std::unique_ptr<PreviewCommands> m_preview;
    std::unique_ptr<HelpCommands> m_help;
    std::unique_ptr<PageCheckCommands> m_pageCheck;
    bool m_outerSizeSettled = false;
    bool m_ended = false;
};

} // namespace qf
