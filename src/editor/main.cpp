#include "editor/editorwindow.h"
#include "platform/desktoplauncher.h"
#include "platform/qtplatform.h"
#include "platform/services.h"
#include "platform/webbrowser.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillforge"));
    // The editor decides itself when it ends (its close step may refuse).
    QApplication::setQuitOnLastWindowClosed(false);

    qf::QtMessageBoxes messages;
    qf::QtClipboard clipboard;
    qf::QtCommonDialog commonDialog;
    qf::DesktopLauncher launcher;
    qf::WebBrowserFactory browsers;
    qf::Services services{messages, messages, clipboard, commonDialog, launcher, browsers};

    qf::EditorWindow editor(services);
    QObject::connect(&editor, &qf::EditorWindow::ended, &app, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    editor.show();
    return app.exec();
}
