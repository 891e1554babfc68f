// Shows the editor's windows with the real platform and saves a picture of
// each, so anyone can look at them without a desktop:
//   scripts/screenshots.sh [build-dir]   (pictures land in screenshots/)
#include "about/aboutwindow.h"
#include "commanddriver.h"
#include "document/document.h"
#include "editing/findreplace.h"
#include "editing/findreplacewindow.h"
#include "editing/toolbarcustomizer.h"
#include "editor/busyindicator.h"
#include "editor/editorwindow.h"
#include "pagecheck/pagecheckcommands.h"
#include "pagecheck/pagecheckwindow.h"
#include "pageprobe.h"
#include "platform/desktoplauncher.h"
#include "platform/qtplatform.h"
#include "platform/services.h"
#include "platform/webbrowser.h"
#include "preview/previewwindow.h"
#include "showpane/presentationwindow.h"
#include "textcommands/gotolinedialog.h"
#include "textcommands/textcommands.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QUrl>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>

namespace {

// The folder every picture is written to. main sets it from the first argument before any picture
// is taken.
QString g_outDir;

// Lets queued show, layout and paint events run: twenty rounds of processing events followed by a
// 10 ms wait, about 200 ms in all. This gives windows and pop-ups shown through the window system
// time to appear before the screen is grabbed.
void settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

// The whole screen, cropped to the given area, so pop-up menus show too.
void saveScreen(const QString &name, QRect area)
{
    settle();
    // Window id 0 grabs the whole desktop rather than one widget. Menus, dialogs and other
    // top-level windows that overlap the area are therefore in the picture too.
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    // The grab is in device pixels; the area in logical ones (QT_SCALE_FACTOR).
    const qreal ratio = shot.devicePixelRatio();
    // Worked example: with a ratio of 2, a logical area at (10,20) sized 300x200 becomes (20,40)
    // sized 600x400 in the grab's pixels.
    const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
    // Clipping to the grab's bounds means an area that runs off the screen, such as a frame partly
    // outside it, yields only the part that exists.
    shot.copy(pixels.intersected(QRect(QPoint(0, 0), shot.size())))
        .save(g_outDir + QLatin1Char('/') + name + QStringLiteral(".png"));
    // Each saved path is printed on its own line on standard output, so a calling script can
    // collect the list of pictures.
    std::printf("%s/%s.png\n", qPrintable(g_outDir), qPrintable(name));
}

// frameGeometry includes the window manager's frame, so the picture takes in the title bar and
// borders as well as the client area.
void saveWindow(const QString &name, QWidget *window)
{
    settle();
    saveScreen(name, window->frameGeometry());
}

// Drops down each visible menu of the menu bar in turn and saves it together with the editor. Each
// picture is named after the menu's objectName, so two menus with the same name would write the
// same file.
void saveMenus(qf::EditorWindow &editor)
{
    for (QAction *menuAction : editor.menuBar()->actions()) {
        QMenu *menu = menuAction->menu();
        // Bar entries that have no submenu, and hidden menus, are skipped.
        if (!menu || !menuAction->isVisible())
            continue;
        // Making the bar's action active pops its menu down, as a click on the bar does.
        editor.menuBar()->setActiveAction(menuAction);
        settle();
        // The area covers the editor and the open menu, plus 8 more pixels to the right and below
        // the union.
        const QRect area = editor.frameGeometry().united(menu->geometry()).adjusted(0, 0, 8, 8);
        saveScreen(QStringLiteral("editor-menu-") + menu->objectName(), area);
        // The menu is hidden and the events are settled before the next one opens, so no picture
        // shows two menus at once.
        menu->hide();
        settle();
    }
}

// Pictures the next modal dialog once it is up, then closes it (Escape).
void shootNextModal(const QString &name)
{
    // Must be called before the call that opens the dialog, because the dialog's exec blocks in
    // its own event loop. The timer keeps firing inside that loop every 20 ms until a modal widget
    // is active.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, name] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // The timer is stopped before saving, because saveWindow runs the event loop through
        // settle and would otherwise re-enter this handler.
        timer->stop();
        timer->deleteLater();
        saveWindow(name, modal);
        // Rejecting closes the dialog, as Escape does, and lets the blocked exec return. A modal
        // widget that is not a QDialog is pictured but left open.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    timer->start();
}

// Runs a menu item as the user does.
void choose(qf::EditorWindow &editor, const char *item)
{
    // chooseMenuItem returns false when no such item exists. That case is only reported on stderr,
    // and the remaining pictures are still taken.
    if (!qf::test::chooseMenuItem(editor, QLatin1String(item)))
        std::fprintf(stderr, "menus: no item %s\n", item);
}

// Each shootNextModal is armed just before the one call that opens a modal dialog. The pairs must
// stay in this order, since every dialog has to be closed before the next timer is armed.
void saveDocumentWindows(qf::EditorWindow &editor)
{
    qf::Document &document = editor.document();
    // Editing first gives New an unsaved change to ask about, which is the prompt pictured here.
    editor.field().setSelText(QStringLiteral("<p>One more line.</p>"));
    shootNextModal(QStringLiteral("document-save-prompt"));
    document.filenew_Click();

    shootNextModal(QStringLiteral("document-saveas-dialog"));
    document.filesaveas_Click();

    shootNextModal(QStringLiteral("document-open-error"));
    // A path under a folder that cannot exist, so opening fails and shows its error dialog.
    document.openFile(QStringLiteral("/no/such/folder/page.html"));

    // The temporary folder and the file in it are removed when this function returns, after the
    // page has been opened and pictured.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("welcome.html"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("<html>\r\n<body>\r\n<h1>Welcome</h1>\r\n</body>\r\n</html>\r\n");
        file.close();
    }
    document.openFile(path);
    saveWindow(QStringLiteral("document-opened"), &editor);

    shootNextModal(QStringLiteral("document-open-dialog"));
    document.fileopen_Click();
}

// A sample page of the kind the programs show.
QString writeSamplePage(const QTemporaryDir &dir)
{
    // The file is written inside the caller's temporary folder, so it lasts as long as that folder
    // does. The path is returned even when the file could not be written.
    const QString path = dir.filePath(QStringLiteral("intro.html"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("<html><head><title>Spring Open Day</title></head>\r\n"
                   "<body bgcolor=#FFFFF0 text=#000000 link=#0000FF>\r\n"
                   "<h1 style=\"color:#800080\">Spring Open Day</h1>\r\n"
                   "<p>Welcome! The tour starts at the front desk every half hour.</p>\r\n"
                   "<ul><li><a href=\"#\">The workshop</a></li><li><a href=\"#\">The garden</a></li></ul>\r\n"
                   "</body></html>\r\n");
    }
    return path;
}

// An InputBoxes whose every inputBox call returns the stored answer, whatever the prompt, title or
// default. A window that asks for a page therefore gets one without a dialog.
class AnsweringPrompt : public qf::InputBoxes
{
public:
    QString answer;
    QString inputBox(const QString &, const QString &, const QString &) override { return answer; }
};

void savePreviewAndAbout(qf::EditorWindow &editor, const QString &page)
{
    // Opens the sample page in the editor before Preview is chosen from the menu.
    editor.document().openFile(page);
    choose(editor, "filepreview");
    if (auto *preview = editor.findChild<qf::PreviewWindow *>(QStringLiteral("Preview"))) {
        qf::test::PageProbe probe(&preview->browser());
        // Waits for one load in the preview's browser. A failed wait is only reported, and the
        // picture is still taken.
        if (!probe.waitForLoads(1))
            std::fprintf(stderr, "preview: the page did not load\n");
        saveWindow(QStringLiteral("preview"), preview);
        // Hidden so that it stays out of the pictures taken after it.
        preview->hide();
    }
    choose(editor, "helpabout");
    if (auto *about = editor.findChild<qf::AboutWindow *>(QStringLiteral("About"))) {
        saveWindow(QStringLiteral("about"), about);
        about->close();
    }
}

void saveShowpane(qf::BrowserFactory &browsers, const QString &page)
{
    // Every question the presentation window asks through this prompt is answered with the sample
    // page's path.
    AnsweringPrompt prompt;
    prompt.answer = page;
    qf::PresentationWindow frm_bg(prompt, browsers);
    frm_bg.runLoadSteps();
    frm_bg.show();
    qf::test::PageProbe probe(&frm_bg.browser());
    // If the load or the exposure times out, only a message goes to stderr and the window is still
    // pictured.
    if (!probe.waitForLoads(1) || !QTest::qWaitForWindowExposed(&frm_bg))
        std::fprintf(stderr, "showpane: the page did not load\n");
    saveWindow(QStringLiteral("showpane"), &frm_bg);
}

// The new-table dialog empty, filled in and refusing a bad entry, and what
// the snippets leave in a new document.
void saveSnippetWindows(qf::EditorWindow &editor)
{
    // The text is emptied so the snippets inserted below make up the whole document in the last
    // picture.
    editor.field().setText(QString());
    choose(editor, "tagstable");
    // Looked up by object name among the editor's children after the menu item has run.
    auto *tableprop = editor.findChild<QWidget *>(QStringLiteral("tableprop"));
    saveWindow(QStringLiteral("tableprop"), tableprop);

    auto *columns = tableprop->findChild<QLineEdit *>(QStringLiteral("TEXTNumcols"));
    auto *rows = tableprop->findChild<QLineEdit *>(QStringLiteral("TEXTNumrows"));
    auto *ok = tableprop->findChild<QPushButton *>(QStringLiteral("maketable"));
    columns->setText(QStringLiteral("3"));
    // "two" is not a number, so pressing OK brings up a refusal as a modal dialog. The timer armed
    // just before it pictures that dialog and closes it.
    rows->setText(QStringLiteral("two"));
    shootNextModal(QStringLiteral("tableprop-bad-entry"));
    ok->click();

    rows->setText(QStringLiteral("2"));
    tableprop->findChild<QCheckBox *>(QStringLiteral("CHECKrows"))->setChecked(true);
    tableprop->findChild<QCheckBox *>(QStringLiteral("CHECKcols"))->setChecked(true);
    saveWindow(QStringLiteral("tableprop-filled"), tableprop);

    // The header item is run first. OK is then pressed again on the table dialog, which is still
    // open and now holds 3 columns and 2 rows, and the popup item is run last. All three leave
    // their text in the document pictured.
    choose(editor, "tagsheader");
    ok->click();
    choose(editor, "javapopup");
    saveWindow(QStringLiteral("editor-snippets"), &editor);
}

// The status line with a selection, and the progress bar of long work in
// its place.
void saveStatusStrip(qf::EditorWindow &editor)
{
    // The selection starts at the first "<body" in the current text and covers its five
    // characters, so the status line has a selection to show.
    editor.field().setSelStart(editor.field().Text().indexOf(QStringLiteral("<body")));
    editor.field().setSelLength(5);
    saveWindow(QStringLiteral("editor-status-line"), &editor);
    // A fake clock: the indicator reads the time through this lambda, so the run sets how much
    // time has passed instead of waiting for it.
    qint64 now = 0;
    editor.busyIndicator().setClock([&now] { return now; });
    {
        // The work handle exists only inside these braces, so it is gone before the indicator's
        // clock is handed back.
        const auto work = editor.busyIndicator().begin();
        // The fake time moves on by 600 before 40 of 100 is reported, so the picture shows the
        // indicator after that much time.
        now += 600;
        work->advance(40, 100);
        saveWindow(QStringLiteral("editor-progress"), &editor);
    }
    // A null clock is set before the function returns. The lambda captures now by reference, and
    // now dies with this function.
    editor.busyIndicator().setClock(nullptr);
}

// A style block, a script and a minified line far wider than the window,
// scrolled sideways to the caret, with a selection before it and an input
// method composing at it.
void saveCodeView(qf::EditorWindow &editor)
{
    qf::TextField &field = editor.field();
    const QString before = field.Text();
    QString script;
    for (int i = 0; script.size() < 6000; ++i)
        script += QStringLiteral("function f%1(a){return a*%1+\"s%1\";}/*c%1*/").arg(i);
    field.setText(QStringLiteral("<!DOCTYPE html>\r\n<style>\r\n  body { color: #333; margin: 0 }\r\n"
                                 "  @media print { p { display: none } }\r\n</style>\r\n<script>") + script
                  + QStringLiteral("</script>\r\n<p class=note>Caf&eacute; &amp; more</p>\r\n"));
    // The definition of f90 lies a few thousand characters into the long line. Making the caret
    // visible there scrolls the view sideways.
    const qsizetype caret = field.Text().indexOf(QStringLiteral("function f90("));
    // The 12 characters just before f90 are selected, so the picture shows a selection next to
    // where the composition is drawn.
    field.setSelStart(caret - 12);
    field.setSelLength(12);
    field.ensureCursorVisible();
    // An input-method event with only a preedit string and no commit. The word shows as being
    // composed at the caret without entering the text.
    QInputMethodEvent compose(QStringLiteral("ma\u00f1ana"), {});
    QCoreApplication::sendEvent(&field, &compose);
    saveWindow(QStringLiteral("editor-code-view"), &editor);
    // An empty input-method event ends the composition, so nothing is left behind before the old
    // text is put back.
    QInputMethodEvent cancel;
    QCoreApplication::sendEvent(&field, &cancel);
    // The earlier text is restored, so the following steps see the document as it was.
    field.setText(before);
}

// Misspelt words of a page underlined, and the context menu on one of them.
void saveSpelling(qf::EditorWindow &editor)
{
    qf::TextField &field = editor.field();
    const QString before = field.Text();
    field.setText(QStringLiteral("<html lang=\"en\"><head><title>My frist page</title></head>\r\n"
                                 "<body>\r\n<p class=\"intro\">Hand-writen pages, one tag at a tiem.</p>\r\n"
                                 "<img src=\"me.png\" alt=\"A foto of me\">\r\n</body></html>\r\n"));
    saveWindow(QStringLiteral("editor-spelling"), &editor);
    QWidget *viewport = field.viewport();
    // The point lies two characters into the misspelt "writen" and half a line below the top of
    // that line. The right click therefore lands on the word itself.
    const QPoint at = field.pointOf(field.Text().indexOf(QStringLiteral("writen")) + 2) + QPoint(0, field.lineHeight() / 2);
    // Sent synchronously to the viewport, with the matching global position, as a right click
    // there would arrive.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &menuEvent);
    settle();
    // No picture is taken when no menu became the active pop-up.
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        saveScreen(QStringLiteral("editor-spelling-menu"), editor.frameGeometry().united(menu->geometry()));
        menu->close();
    }
    field.setText(before);
}

// The text area's context menu, the Check Page window, and a drop of two files.
void saveLoopWindows(qf::EditorWindow &editor)
{
    // Saved beside one picture, so that its local links are checked.
    QTemporaryDir pageDir;
    // An empty file is enough here: it only has to exist for the page's local image link to find
    // it.
    QFile picture(pageDir.filePath(QStringLiteral("me.png")));
    if (picture.open(QIODevice::WriteOnly))
        picture.close();
    // The page holds crosswise-nested b and i tags, two img elements, one naming me.png and one
    // Me.png in another case, a link to about.html, which isn't created, a fragment link, an
    // outside link, and a comment that closes with --!>.
    QFile pageFile(pageDir.filePath(QStringLiteral("index.html")));
    if (pageFile.open(QIODevice::WriteOnly))
        pageFile.write(
            "<html><head><title>Your Title Here</title></head>\r\n"
            "<body bgcolor=#FFFFFF text=#000000 link=#0000FF vlink=#FF00FF>\r\n"
            "<font face=\"Arial\" color=#000000 size=3>\r\n"
            "<div><p>My <b><i>first</b></i> page <img src=\"me.png\"> <img src=\"Me.png\" alt=\"me\">\r\n"
            "<p><a href=\"about.html\">About</a> <a href=\"#contact\">Contact</a>"
            " <a href=\"https://example.org/\">elsewhere</a>\r\n"
            "</body></html>\r\n"
            "<!--Copyright Info--!>\r\n");
    pageFile.close();
    editor.document().openFile(pageFile.fileName());
    QWidget *viewport = editor.field().viewport();
    // A fixed point in the viewport. It is used both for the right click and, further down, as the
    // drop position.
    const QPoint at(60, 40);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &menuEvent);
    settle();
    QAction *check = nullptr;
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        saveScreen(QStringLiteral("editor-context-menu"), editor.frameGeometry().united(menu->geometry()));
        // The Check Page entry is found by its object name and kept, so it can be triggered after
        // the menu has closed.
        for (QAction *action : menu->actions()) {
            if (action->objectName() == QLatin1String("checkpage"))
                check = action;
        }
        menu->close();
    }
    if (check)
        check->trigger();
    // Waits up to 30 seconds for the check to finish. The result is discarded, so a timeout still
    // leads to the picture below.
    static_cast<void>(QTest::qWaitFor([&editor] { return !editor.pageCheck().run().isRunning(); }, 30000));
    if (auto *window = editor.findChild<qf::PageCheckWindow *>(QStringLiteral("pageCheck"))) {
        // Beside the editor, as it is placed.
        settle();
        // One picture covering the editor and the check window, as they stand beside each other.
        saveScreen(QStringLiteral("check-page"), editor.frameGeometry().united(window->frameGeometry()));
        window->close();
    }

    QTemporaryDir dir;
    QStringList names{QStringLiteral("dropped.html"), QStringLiteral("second.html")};
    QList<QUrl> urls;
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write("<html>\r\n<body>\r\n<h1>Dropped here</h1>\r\n</body>\r\n</html>\r\n");
        urls.append(QUrl::fromLocalFile(dir.filePath(name)));
    }
    QMimeData data;
    data.setUrls(urls);
    // Setting this to 0 right before the drop means the document counts as unchanged when the
    // files arrive.
    editor.document().DocumentChanged = 0;
    // The drag-enter event is sent first, because a widget takes a drop only after it has accepted
    // the enter.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // Armed after the drop has been sent, since the drop brings up its modal dialog later, from
    // the event loop. The handler pictures that dialog beside the editor.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, &editor] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        timer->deleteLater();
        saveScreen(QStringLiteral("drop-two-files"), editor.frameGeometry().united(modal->frameGeometry()));
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->accept();
    });
    timer->start();
    // The drop opens from the event loop, as it does in the program.
    for (int i = 0; i < 200 && editor.document().DocumentPath.isEmpty(); ++i)
        QTest::qWait(10);
    // The loop above waits at most about 2 seconds, 200 rounds of 10 ms, for DocumentPath to
    // become non-empty.
    settle();
}

} // namespace

// The context menu on a link inside an open paragraph, and Go to Line as
// proposed and after a line that is not there.
void saveTextCommands(qf::EditorWindow &editor)
{
    QTemporaryDir pageDir;
    QFile pageFile(pageDir.filePath(QStringLiteral("index.html")));
    // The page leaves a paragraph open, holds a link with an escaped space and a fragment, then
    // has a br and a link element.
    if (pageFile.open(QIODevice::WriteOnly))
        pageFile.write("<html><head><title>Links</title></head>\r\n"
                       "<body>\r\n"
                       "<p>See <a href=\"about%20us.html#team\">about us</a> and <br>\r\n"
                       "<link rel=stylesheet href=\"style.css\">\r\n");
    pageFile.close();
    editor.document().openFile(pageFile.fileName());
    qf::TextField &field = editor.field();
    const QString text = field.Text();
    // The caret sits just after "<br>", inside the paragraph that is still open.
    field.setCaretPosition(text.indexOf(QStringLiteral("<br>")) + 4);
    QWidget *viewport = field.viewport();
    // The click point is three characters into "about%20", inside the href value, nudged 2 pixels
    // right and half a line down. The menu therefore opens over the link.
    const QPoint at = field.pointOf(text.indexOf(QStringLiteral("about%20")) + 3) + QPoint(2, field.lineHeight() / 2);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &menuEvent);
    settle();
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        saveScreen(QStringLiteral("editor-context-menu-links"), editor.frameGeometry().united(menu->geometry()));
        menu->close();
    }
    // goToLine returns while its dialog is showing, and goToLineDialog hands that dialog back. A
    // null result means none is open.
    editor.textCommands().goToLine();
    if (qf::GoToLineDialog *dialog = editor.textCommands().goToLineDialog()) {
        QTest::qWaitForWindowExposed(dialog);
        saveScreen(QStringLiteral("go-to-line"), editor.frameGeometry().united(dialog->frameGeometry()));
        // "40:3" names a line this short page doesn't have. Accepting is refused and the dialog
        // stays up with its message, which the next picture shows.
        dialog->entry().setText(QStringLiteral("40:3"));
        dialog->accept();
        saveWindow(QStringLiteral("go-to-line-refused"), dialog);
        dialog->reject();
    }
    settle();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The first argument is the picture folder, "screenshots" by default, relative to the current
    // directory. mkpath creates it along with any missing parent folders.
    g_outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(g_outDir);

    qf::QtMessageBoxes messages;
    qf::QtClipboard clipboard;
    qf::QtCommonDialog commonDialog;
    qf::DesktopLauncher launcher;
    qf::WebBrowserFactory browsers;
    // The single messages object fills the first two slots of Services.
    qf::Services services{messages, messages, clipboard, commonDialog, launcher, browsers};

    qf::EditorWindow editor(services);
    editor.show();
    // Exits with code 1 before any picture when the editor is never exposed, for example when
    // there is no display.
    if (!QTest::qWaitForWindowExposed(&editor))
        return 1;
    // "spelling" after the folder: that picture alone.
    if (argc > 2 && qstrcmp(argv[2], "spelling") == 0) {
        // With "spelling" as the second argument, only the spelling pictures are taken and the run
        // ends.
        saveSpelling(editor);
        return 0;
    }
    editor.field().setText(QStringLiteral(
        "<html><head><title>Your Title Here</title></head>\r\n"
        "<body bgcolor=#FFFFFF text=#000000 link=#0000FF vlink=#FF00FF>\r\n"
        "\r\n<p>Hand-written pages, one tag at a time.</p>\r\n\r\n"
        "</body></html>\r\n"));
    saveWindow(QStringLiteral("editor"), &editor);
    saveMenus(editor);

    // The tool bar's Tags pop-up.
    QAction *insertTag = editor.toolbar().findChild<QAction *>(QStringLiteral("insertag"));
    QWidget *button = editor.toolbar().widgetForAction(insertTag);
    // The real pointer is moved to the centre of the Tags button before the button is clicked.
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    if (!qf::test::clickToolButton(editor.toolbar(), QStringLiteral("insertag")))
        std::fprintf(stderr, "toolbar: no Tags button\n");
    auto *tags = editor.findChild<QMenu *>(QStringLiteral("mnutags"));
    settle();
    // The area is widened 8 pixels past the union on the right and at the bottom, as saveMenus
    // does.
    saveScreen(QStringLiteral("editor-toolbar-tags"),
               editor.frameGeometry().united(tags->geometry()).adjusted(0, 0, 8, 8));
    tags->hide();

    // Find and Replace beside the editor, after a search.
    choose(editor, "editfind");
    qf::FindReplaceWindow *find = editor.findReplace().form();
    // The starting page holds one "<p>", so the search run below has a match to show in the second
    // picture.
    find->findChild<QLineEdit *>(QStringLiteral("Text1"))->setText(QStringLiteral("<p>"));
    find->findChild<QLineEdit *>(QStringLiteral("Text2"))->setText(QStringLiteral("<p class=note>"));
    settle();
    saveWindow(QStringLiteral("findreplace"), find);
    editor.findReplace().findbutton_Click();
    settle();
    saveScreen(QStringLiteral("findreplace-match"), editor.frameGeometry().united(find->frameGeometry()));
    find->hide();

    // The toolbar's customisation dialog, with one button taken off.
    {
        // The customiser lives only in this block. reset is called before it is destroyed, after
        // the picture has been taken.
        qf::ToolbarCustomizer customise(editor.toolbar(), qf::EditorWindow::toolbarLayout(), &editor);
        customise.show();
        auto *current = customise.findChild<QListWidget *>(QStringLiteral("currentList"));
        // Row 5 is the sixth entry of the current list; it is the button taken off for the
        // picture.
        current->setCurrentRow(5);
        customise.removeSelected();
        saveScreen(QStringLiteral("customise-toolbar"),
                   editor.frameGeometry().united(customise.frameGeometry()));
        customise.reset();
    }

    editor.resize(900, 600);
    saveWindow(QStringLiteral("editor-resized"), &editor);

    // These steps share the one editor window and run in this order. Each starts from the state
    // the step before it left, unless it opens a page of its own.
    saveDocumentWindows(editor);
    saveSnippetWindows(editor);
    saveStatusStrip(editor);
    saveCodeView(editor);
    saveSpelling(editor);
    saveLoopWindows(editor);
    saveTextCommands(editor);

    // pages must outlive both calls below, because both of them read the sample page written into
    // it.
    QTemporaryDir pages;
    const QString samplePage = writeSamplePage(pages);
    savePreviewAndAbout(editor, samplePage);
    // The editor is hidden so that the presentation window is pictured on its own.
    editor.hide();
    saveShowpane(browsers, samplePage);
    return 0;
}
