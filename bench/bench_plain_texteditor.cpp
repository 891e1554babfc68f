// A reference for the benchmarks: the least a Qt text editor window holds (a
// menu bar and a QPlainTextEdit, no wrapping), built the same way. Showing
// text makes Qt set up its fonts before the window maps, which the bare
// QMainWindow reference never does. Given a file, it opens it (as UTF-8)
// and shows its name in the title, as an editor opened from the command line
// does; bench_editor times that.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&New"));
    auto *edit = new QPlainTextEdit;
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    window.setCentralWidget(edit);
    window.resize(645, 313);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        QFile file(arguments.at(1));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        edit->setPlainText(QString::fromUtf8(file.readAll()));
        window.setWindowTitle(QFileInfo(file.fileName()).fileName());
    }
    window.show();
    return app.exec();
}
