/*
 * Small helpers for tests. whenModal answers the next modal dialog from the event loop, using a
 * self-deleting timer that polls for it. contentOf reads a whole file and returns a marker text
 * when it cannot. putFile writes a whole file and reports with false when it cannot.
 */
#include "testhelpers.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace qf::test {

void whenModal(std::function<void(QWidget *)> action)
{
    // The timer has no parent and deletes itself once it has found a modal widget. It keeps firing
    // every 10 ms, even inside a dialog's own exec loop, until one appears.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate drops any older content. The result is false both when the file won't open and when
    // fewer bytes were written than were given.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace qf::test
