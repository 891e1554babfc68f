// The reference for bench_preview: a program without the engine until, on
// a click, it makes a bare QWebEngineView in its window and loads the page.
// Run by bench_preview; prints the same lines.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <map>

#include "previewclock.h"

namespace {

// Records when the filtered widget gets its first paint event; at stays -1 if none comes, so
// window_painted_ms then prints a negative figure.
struct FirstPaint : QObject
{
    double at = -1;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && at < 0)
            at = now();
        // Returning false lets every event go on to the widget unchanged.
        return false;
    }
};

int runBare(const QString &file)
{
    QMainWindow window;
    window.resize(600, 400);
    window.show();
    // The window idles three seconds before the click, as the editor case does, so both measure
    // the click from the same idle state.
    const double idleUntil = now() + 3000;
    while (now() < idleUntil)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

    Heartbeat beat;
    beat.start();
    QCoreApplication::processEvents();
    const double clicked = now();
    double loaded = -1;
    FirstPaint paint;
    QWidget *view = nullptr;
    // The view is made from a zero-delay timer, inside the event loop as a click would be; the
    // filter is installed before load so the first paint is caught.
    QTimer::singleShot(0, &window, [&] {
        auto *web = new QWebEngineView;
        view = web;
        web->installEventFilter(&paint);
        QObject::connect(web, &QWebEngineView::loadFinished, web, [&loaded] { loaded = now(); });
        window.setCentralWidget(web);
        web->load(QUrl::fromLocalFile(file));
    });
    const double until = now() + 30000;
    // Waits at most 30 s; if the page never loads, loaded stays -1 and page_loaded_ms prints
    // negative.
    while (loaded < 0 && now() < until)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    std::printf("window_painted_ms %.1f\n", paint.at - clicked);
    std::printf("page_loaded_ms %.1f\n", loaded - clicked);
    std::printf("longest_block_ms %.1f\n", beat.longest);
    std::printf("memory_after_preview_mb %.1f\n", treeResidentMegabytes());
    std::fflush(stdout);
    Q_UNUSED(view)
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    g_clock.start();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    // bench_preview passes the case name and then the file; argv[1] is not read, and fewer than
    // two arguments exit with 1.
    return argc > 2 ? runBare(QString::fromLocal8Bit(argv[2])) : 1;
}
