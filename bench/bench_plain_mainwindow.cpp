// The reference for bench_startup: a plain QMainWindow program, built with
// the same settings as the programs it is compared with.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(645, 313);
    window.show();
    return app.exec();
}
