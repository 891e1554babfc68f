// Check Page on large and hostile pages, beside the tidy program on the same
// text in the same run:
//   scripts/install-bench-peers.sh   (installs tidy)
//   xvfb-run -a build/bench/bench_pagecheck [--findings FOLDER] [case...]
// For each page: the editor's Check Page from the menu command to the listed
// result, the longest the window's event loop went without turning (it must
// answer input within 50 ms), how the check ended, and `tidy -q` on the same
// file with its output thrown away (stopped after 60 s). --findings writes
// each page's findings there as the checker gives them, to compare the
// findings of two builds byte for byte.
#include "document/recoveryjournal.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "pagecheck/checkrun.h"
#include "pagecheck/pagecheckcommands.h"
#include "pagecheck/pagecheckwindow.h"
#include "textfield/textfield.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QString kHead = QStringLiteral("<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n");
const QString kTail = QStringLiteral("</body></html>\n");

// Sections of an ordinary page (headings, text, a table, a list, links, a
// script and a style), one in every `faultyEvery` with three mistakes.
QString realPage(qsizetype size, int faultyEvery)
{
    QString text = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Catalogue</title>\n"
                                  "<style>body { font-family: sans-serif; } .price { color: #a00; }</style></head><body>\n");
    for (int n = 0; text.size() < size; ++n) {
        const QString i = QString::number(n);
        text += QStringLiteral("<div class=\"item\" id=\"item") + i + QStringLiteral("\">\n<h2>Item ") + i
              + QStringLiteral("</h2>\n<p>Some words about the item, <em>with</em> a <a href=\"#item") + i
              + QStringLiteral("\">link to itself</a> and <strong>more</strong> text to make a paragraph of "
                               "ordinary length, as pages have them.</p>\n"
                               "<table><tr><th>Size</th><th>Price</th></tr><tr><td>small</td><td class=\"price\">10</td></tr>"
                               "<tr><td>large</td><td class=\"price\">20</td></tr></table>\n"
                               "<ul><li>one</li><li>two</li><li>three</li></ul>\n"
                               "<img src=\"data:image/png;base64,AA\" alt=\"picture\">\n"
                               "<script>document.getElementById('item") + i + QStringLiteral("').title = 'x';</script>\n");
        if (n % faultyEvery == 0)
            text += QStringLiteral("<p>stray</span> end tag</p>\n<img src=\"data:image/png;base64,AA\">"
                                   "<div align=\"middle\">bad value</div>\n");
        text += QStringLiteral("</div>\n");
    }
    return text + kTail;
}

QString manyFindings(qsizetype size)
{
    QString text = kHead;
    while (text.size() < size)
        text += QStringLiteral("<img src=\"a.png\">\n");
    return text + kTail;
}

struct Case
{
    const char *name;
    std::function<QString()> make;
};

const std::vector<Case> kCases = {
    {"real-8mb", [] { return realPage(8 << 20, 40); }},
    {"findings-0.26mb", [] { return manyFindings(260000); }},
    {"findings-0.52mb", [] { return manyFindings(520000); }},
    {"findings-1.04mb", [] { return manyFindings(1040000); }},
    {"unclosed-33k", [] { return kHead + QStringLiteral("<b>").repeated(33000) + u'x'; }},
    {"attributes-200k",
     [] {
         QString tag = QStringLiteral("<p");
         for (int i = 0; i < 200000; ++i)
             tag += QStringLiteral(" a%1=1").arg(i);
         return kHead + tag + QStringLiteral(">x</p>") + kTail;
     }},
    {"broken-9mb",
     [] {
         QString text = kHead;
         while (text.size() < 9 << 20)
             text += QStringLiteral("<td><font color=red><p>cell <i>text</b></td></tr>\n");
         return text;
     }},
    {"deep-100k",
     [] {
         return QStringLiteral("<html><body>") + QStringLiteral("<div>").repeated(100000) + QStringLiteral("x")
              + QStringLiteral("</div>").repeated(100000);
     }},
};

double tidySeconds(const QString &file, QString &how)
{
    QProcess tidy;
    tidy.setStandardOutputFile(QProcess::nullDevice());
    tidy.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    tidy.start(QStringLiteral("tidy"), {QStringLiteral("-q"), file});
    if (!tidy.waitForStarted()) {
        how = QStringLiteral("not installed");
        return -1;
    }
    if (!tidy.waitForFinished(60000)) {
        tidy.kill();
        tidy.waitForFinished();
        how = QStringLiteral("stopped at 60 s");
        return clock.elapsed() / 1000.0;
    }
    how = tidy.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed") : QStringLiteral("ended");
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList wanted = app.arguments().mid(1);
    QString findingsFolder;
    if (const qsizetype at = wanted.indexOf(QStringLiteral("--findings")); at >= 0 && at + 1 < wanted.size()) {
        findingsFolder = wanted.at(at + 1);
        wanted.remove(at, 2);
    }
    QTemporaryDir dir;
    qf::test::FakePlatform platform;
    std::printf("%-18s %8s %10s %10s %8s  %-34s %s\n", "case", "MB", "editor s", "max gap ms", "tidy s", "editor's end",
                "tidy's end");
    for (const Case &c : kCases) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(c.name)))
            continue;
        const QString text = c.make();
        const QString file = dir.filePath(QLatin1String(c.name) + QStringLiteral(".html"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
            return 1;
        out.close();
        if (!findingsFolder.isEmpty()) {
            QFile findings(QDir(findingsFolder).filePath(QLatin1String(c.name) + QStringLiteral(".findings")));
            const QByteArray bytes = qf::pagecheck::encodeResult(
                qf::pagecheck::check(text, qf::PageCheckCommands::snippetTexts(), file));
            if (!findings.open(QIODevice::WriteOnly) || findings.write(bytes) != bytes.size())
                return 1;
            QFile::remove(QDir(findingsFolder).filePath(QFileInfo(file).fileName()));
            QFile::copy(file, QDir(findingsFolder).filePath(QFileInfo(file).fileName()));
        }

        qf::EditorWindow editor(platform.services);
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            return 1;
        editor.field().setText(text);
        // The window settles first (its first paint, the colours of what
        // shows, the recovery journal's copy of the new text), so that the
        // pauses below are the check's.
        QTest::qWait(int(qf::RecoveryJournal::PauseMsecs) + 1500);

        // The event loop's longest pause while the check runs.
        QElapsedTimer sinceTurn;
        qint64 maxGap = 0;
        QTimer turns;
        turns.setInterval(2);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            maxGap = std::max(maxGap, sinceTurn.elapsed());
            sinceTurn.restart();
        });
        QElapsedTimer clock;
        clock.start();
        sinceTurn.start();
        turns.start();
        editor.pageCheck().action().trigger();
        maxGap = std::max(maxGap, sinceTurn.elapsed());
        // An event loop of its own: waiting through QTest sleeps between
        // turns, which would count as pauses of the window.
        if (editor.pageCheck().run().isRunning()) {
            QEventLoop loop;
            QObject::connect(&editor.pageCheck().run(), &qf::CheckRun::finished, &loop, &QEventLoop::quit,
                             Qt::QueuedConnection);
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (editor.pageCheck().run().isRunning())
            std::printf("%s: the check did not end in 120 s\n", c.name);
        const double editorSeconds = clock.elapsed() / 1000.0;
        turns.stop();
        QString ending = editor.pageCheck().window()->summary().text().left(34);
        QTreeWidget &list = editor.pageCheck().window()->list();
        if (list.topLevelItemCount() > 0 && list.topLevelItem(0)->childCount() > 0
            && list.topLevelItem(0)->child(0)->text(0).isEmpty())
            ending = list.topLevelItem(0)->child(0)->text(3).left(34);

        QString tidyEnd;
        const double tidy = tidySeconds(file, tidyEnd);
        std::printf("%-18s %8.2f %10.2f %10lld %8.2f  %-34s %s\n", c.name, text.toUtf8().size() / 1048576.0,
                    editorSeconds, maxGap, tidy, qPrintable(ending), qPrintable(tidyEnd));
        std::fflush(stdout);
        editor.pageCheck().window()->close();
    }
    return 0;
}
