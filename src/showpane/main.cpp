#include "platform/qtplatform.h"
#include "platform/webbrowser.h"
#include "quillforge_config.h"
#include "showpane/presentationwindow.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "Usage: %s [--help]\n"
                      "Asks for a web page and shows it in a borderless window.\n"
                      "Double-click the page to close it.\n";

} // namespace

int main(int argc, char *argv[])
{
    // Answered before anything needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            const char *slash = std::strrchr(argv[0], '/');
            std::printf(kUsage, slash ? slash + 1 : argv[0]);
            return 0;
        }
    }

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
