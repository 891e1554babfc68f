// The first File > Preview... of a run, side by side with a bare
// QWebEngineView made and shown in a window at the same moment of a program
// that has no engine yet:
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/bench/bench_preview [runs, 5 by default]
// Each case runs in a process of its own (the engine starts once per
// process), cases taking turns. A timer ticking every 5 ms measures how long
// the event loop was held at most between the click and the page's load;
// also the time to the window's first paint and to the page's load.
// "editor" lines also give the editor's start to its first paint, and its
// resident memory (with the engine's processes) a few seconds after start.
#include "document/document.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "platform/webbrowser.h"
#include "preview/previewwindow.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "previewclock.h"

namespace {

class LoadWatcher : public QObject
{
    Q_OBJECT
public:
    LoadWatcher(double &loaded, QObject *parent)
        : QObject(parent)
        , m_loaded(loaded)
    {
    }
public Q_SLOTS:
    void finished()
    {
        if (m_loaded < 0)
            m_loaded = now();
    }
private:
    double &m_loaded;
};

struct FirstPaint : QObject
{
    double at = -1;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && at < 0)
            at = now();
        return false;
    }
};

QByteArray pageText()
{
    return "<html><head><title>Bench</title></head><body><h1>A page</h1>"
           + QByteArray("<p>Some words of the page.</p>").repeated(200) + "</body></html>";
}

int runEditor(const QString &file)
{
    qf::test::FakePlatform fakes;
    qf::WebBrowserFactory browsers;
    qf::Services services{fakes.messages, fakes.messages, fakes.clipboard, fakes.commonDialog, fakes.launcher,
                          browsers};
    qf::EditorWindow editor(services);
    FirstPaint editorPaint;
    editor.field().installEventFilter(&editorPaint);
    for (QWidget *child : editor.findChildren<QWidget *>())
        child->installEventFilter(&editorPaint);
    editor.document().openFile(file);
    editor.show();
    while (editorPaint.at < 0 && now() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    std::printf("startup_to_paint_ms %.1f\n", editorPaint.at);

    // The user looks at the editor a while before choosing Preview.
    const double idleUntil = now() + 3000;
    while (now() < idleUntil)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    std::printf("idle_memory_mb %.1f\n", treeResidentMegabytes());

    auto *beat = new Heartbeat;
    beat->start();
    QCoreApplication::processEvents();
    const double clicked = now();
    FirstPaint previewPaint;
    QTimer::singleShot(0, &editor, [&] { editor.findChild<QAction *>(QStringLiteral("filepreview"))->trigger(); });
    double shown = -1;
    double loaded = -1;
    QPointer<QObject> watched;
    const double until = now() + 30000;
    while (loaded < 0 && now() < until) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        auto *preview = editor.findChild<qf::PreviewWindow *>();
        if (preview && shown < 0 && previewPaint.at < 0 && !preview->property("benchWatched").toBool()) {
            preview->setProperty("benchWatched", true);
            preview->label().installEventFilter(&previewPaint);
        }
        if (!watched && preview) {
            // Found by name: linking the engine here would load it with the program.
            if (auto *view = preview->findChild<QWidget *>(QStringLiteral("webView"))) {
                watched = view;
                auto *done = new LoadWatcher(loaded, view);
                QObject::connect(view, SIGNAL(loadFinished(bool)), done, SLOT(finished()));
            }
        }
    }
    shown = previewPaint.at;
    std::printf("window_painted_ms %.1f\n", shown - clicked);
    std::printf("page_loaded_ms %.1f\n", loaded - clicked);
    std::printf("longest_block_ms %.1f\n", beat->longest);
    std::printf("memory_after_preview_mb %.1f\n", treeResidentMegabytes());
    std::fflush(stdout);
    return 0;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int drive(int runs, const QString &self)
{
    const QString bare = QFileInfo(self).absoluteDir().filePath(QStringLiteral("bench_preview_bare"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.html"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(pageText()) < 0)
        return 1;
    out.close();
    std::map<QString, std::map<QString, std::vector<double>>> figures;
    const QStringList cases{QStringLiteral("editor"), QStringLiteral("bare")};
    for (int run = 0; run < runs; ++run) {
        for (const QString &which : cases) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(which == QLatin1String("bare") ? bare : self, {which, file});
            child.waitForFinished(120000);
            for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() == 2)
                    figures[which][QString::fromLatin1(parts[0])].push_back(parts[1].toDouble());
            }
        }
    }
    std::printf("%-28s %12s %12s\n", "median of runs", "editor", "bare view");
    for (const QString &name : {QStringLiteral("startup_to_paint_ms"), QStringLiteral("idle_memory_mb"),
                                QStringLiteral("window_painted_ms"), QStringLiteral("page_loaded_ms"),
                                QStringLiteral("longest_block_ms"), QStringLiteral("memory_after_preview_mb")}) {
        std::printf("%-28s %12.1f %12.1f\n", qPrintable(name), median(figures[QStringLiteral("editor")][name]),
                    median(figures[QStringLiteral("bare")][name]));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    g_clock.start();
    if (argc > 2) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QApplication app(argc, argv);
        const QString which = QString::fromLocal8Bit(argv[1]);
        return runEditor(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    return drive(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5, QCoreApplication::applicationFilePath());
}

#include "bench_preview.moc"
