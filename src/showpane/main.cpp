#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget pane;
    pane.setObjectName(QStringLiteral("frm_bg"));
    pane.show();
    return app.exec();
}
