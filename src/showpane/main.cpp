#include "platform/qtplatform.h"
#include "platform/webbrowser.h"
#include "quillforge_config.h"
#include "showpane/presentationwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("showpane"));
    // Matches the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILL_APP_ID ".showpane"));
    // Only the double-click on the pane ends the program; the prompt closing
    // before the pane is shown must not.
    QApplication::setQuitOnLastWindowClosed(false);

    qf::QtMessageBoxes boxes;
    qf::WebBrowserFactory browsers;
    qf::PresentationWindow frm_bg(boxes, browsers);
    QObject::connect(&frm_bg, &qf::PresentationWindow::ended, &app, [] { QCoreApplication::exit(0); });

    frm_bg.Form_Load();
    frm_bg.show();
    // Nothing else gives the unmanaged pane the keyboard.
    frm_bg.activateWindow();
    return app.exec();
}
