// A second reference for bench_startup: the least a Qt text editor window
// holds (a menu bar and a QPlainTextEdit), built the same way. Showing text
// makes Qt set up its fonts before the window maps, which the bare
// QMainWindow reference never does.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&New"));
    window.setCentralWidget(new QPlainTextEdit);
    window.resize(645, 313);
    window.show();
    return app.exec();
}
