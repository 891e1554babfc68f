// Times opening and saving a 10 MB page, beside a plain Qt read and a
// QSaveFile write of the same file as the reference, and a save after one
// edit beside cp and sync of the same file, with the longest time the event
// loop did not run during that save (the window's busy indicator repaints
// while the work reports progress). Run by hand:
//   build/bench/bench_documentfile [megabytes]
#include "document/document.h"
#include "document/documentfile.h"
#include "editor/busyindicator.h"
#include "platform/services.h"
#include "textfield/textfield.h"

#include "fakeplatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

QByteArray page(qsizetype size, bool latin)
{
    QByteArray bytes;
    bytes.reserve(size + 100);
    for (int line = 0; bytes.size() < size; ++line) {
        bytes += "<p class=\"row\">Line " + QByteArray::number(line)
               + (latin ? " caf\xe9 cr\xe8me" : " caf\xc3\xa9 cr\xc3\xa8me") + " of a large page</p>\r\n";
    }
    return bytes;
}

// The longest stretch between two turns of the event loop while work runs,
// seen by a timer that asks for a turn every millisecond.
double longestBlock(const std::function<void()> &work)
{
    QElapsedTimer clock;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    qint64 last = 0;
    qint64 longest = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start();
    clock.start();
    work();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return longest / 1e6;
}

void row(const char *what, double ours, double reference)
{
    std::printf("  %-34s %9.1f ms   reference %9.1f ms\n", what, ours, reference);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    constexpr int runs = 5;

    for (const bool latin : {false, true}) {
        const QByteArray bytes = page(qsizetype(megabytes) << 20, latin);
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
        }
        std::printf("%d MB, %s:\n", megabytes, latin ? "Windows-1252" : "UTF-8");

        QString text;
        const double read = bestOf(runs, [&] {
            text = qf::DocumentFile::decode(qf::DocumentFile::read(path).bytes).text;
        });
        const double readReference = bestOf(runs, [&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            text = QString::fromUtf8(file.readAll());
        });
        row("read and decode", read, readReference);

        text = qf::DocumentFile::decode(bytes).text;
        const auto encoding = latin ? qf::FileEncoding::Windows1252 : qf::FileEncoding::Utf8;
        const double write = bestOf(runs, [&] {
            qf::DocumentFile::write(path, qf::DocumentFile::encode(text, u"\r\n", encoding).bytes);
        });
        const double writeReference = bestOf(runs, [&] {
            QSaveFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(text.toUtf8());
            file.commit();
        });
        row("encode and write (synced)", write, writeReference);

        // The commands, with the text area in between.
        qf::test::FakePlatform platform;
        QWidget window;
        auto *field = new qf::TextField(&window);
        qf::BusyIndicator busy(window, [](bool) {});
        qf::Document document(qf::EditorContext{window, *field, platform.services, &busy}, [] {});
        document.load();
        // Two files that differ, so that no open finds the same text there.
        const QString other = dir.filePath(QStringLiteral("other.html"));
        {
            QFile file(other);
            if (!file.open(QIODevice::WriteOnly) || file.write("<!-- other -->" + bytes) != bytes.size() + 14)
                return 1;
        }
        int opened = 0;
        const double open = bestOf(runs, [&] { document.openFile(opened++ % 2 ? path : other); });
        document.openFile(path);
        const QString texts[2] = {qf::DocumentFile::decode(bytes).text,
                                  qf::DocumentFile::decode("<!-- other -->" + bytes).text};
        int put = 0;
        const double setText = bestOf(runs, [&] { field->setText(texts[put++ % 2]); });
        const double save = bestOf(runs, [&] { document.FileSave_Click(); });
        std::printf("  %-34s %9.1f ms   (the text area's setText alone: %.1f ms)\n", "Open command (openFile)",
                    open, setText);
        std::printf("  %-34s %9.1f ms\n", "Save command (FileSave_Click)", save);

        // Save after one edit, taking turns with cp and sync of the same
        // file, the least any save that reaches the disk can cost.
        const QString copy = dir.filePath(QStringLiteral("copy.html"));
        const auto copyAndSync = [&](bool wholeDisk) {
            QProcess::execute(QStringLiteral("cp"), {path, copy});
            QProcess::execute(QStringLiteral("sync"), wholeDisk ? QStringList() : QStringList{copy});
        };
        double editSave = 1e300, cpSync = 1e300, cpSyncFile = 1e300, block = 0;
        for (int run = 0; run < runs; ++run) {
            field->setSelStart(run);
            field->setSelText(QStringLiteral("x"));
            double saved = 0;
            const double blocked = longestBlock([&] { saved = bestOf(1, [&] { document.FileSave_Click(); }); });
            if (saved < editSave) {
                editSave = saved;
                block = blocked;
            }
            QFile::remove(copy);
            cpSync = std::min(cpSync, bestOf(1, [&] { copyAndSync(true); }));
            QFile::remove(copy);
            cpSyncFile = std::min(cpSyncFile, bestOf(1, [&] { copyAndSync(false); }));
        }
        std::printf("  %-34s %9.1f ms   cp + sync %9.1f ms (%.2fx), cp + sync FILE %9.1f ms (%.2fx)\n",
                    "Save after one edit", editSave, cpSync, editSave / cpSync, cpSyncFile, editSave / cpSyncFile);
        std::printf("  %-34s %9.1f ms\n", "  event loop held at most", block);
    }
    return 0;
}
