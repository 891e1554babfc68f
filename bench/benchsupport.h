#pragma once

// What the benchmark programs share: timing, peak memory and waiting for a
// repaint, printed as "name value" lines that the driving process collects.

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

namespace bench {

// The process's peak resident memory so far, in MB; -1 when unknown.
inline double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Counts the paint events of the widget it filters.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

inline double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

inline void print(const char *name, double value)
{
    std::printf("%s %.4f\n", name, value);
    std::fflush(stdout);
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Processes events until the viewport has painted again, or the time is
// up. Returns the milliseconds on clock when the paint was seen done: what
// the event loop runs after it in the same turn (timers, work sliced
// between events) is still run, but not counted.
inline double waitForPaint(PaintCounter &counter, int before, int timeoutMs, const QElapsedTimer &clock)
{
    QElapsedTimer guard;
    guard.start();
    double paintedAt = -1;
    auto seen = [&] {
        if (paintedAt < 0 && counter.paints != before)
            paintedAt = ms(clock.nsecsElapsed());
    };
    seen(); // painted already, as while waiting for the window to show
    while (counter.paints == before && guard.elapsed() < timeoutMs) {
        QCoreApplication::sendPostedEvents();
        seen();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        seen();
    }
    return paintedAt;
}

inline void waitForPaint(PaintCounter &counter, int before, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    waitForPaint(counter, before, timeoutMs, clock);
}

// One key (a letter or a Qt::Key) sent to w, timed to the paint it brings.
template <typename Key>
double timeKey(QWidget *w, PaintCounter &counter, Key key)
{
    const int before = counter.paints;
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(w, key);
    return waitForPaint(counter, before, 60000, timer);
}

// How both text benchmarks drive a text widget, printing "name value"
// lines: load and show (open_ms, set_text_ms, open_peak_mb), keys typed at
// the caret (key_median_ms, key_max_ms) and, when scrolling, Page Down
// through pages screens and the scroll bar to the end. beforeKeys runs once
// the caret is placed. False when the window never showed or took focus.
struct TextWidgetRun
{
    QAbstractScrollArea *widget = nullptr;
    std::function<void()> load; // puts the text in and lets go of its own copy
    std::function<void(qsizetype)> setCaret;
    qsizetype caretAt = 0;
    int keystrokes = 200;
    bool scrolling = false;
    int pages = 200;
    std::function<void(PaintCounter &)> beforeKeys;
};

inline bool timeTextWidget(const TextWidgetRun &run)
{
    QAbstractScrollArea *w = run.widget;
    w->resize(1000, 700);
    PaintCounter counter;
    w->viewport()->installEventFilter(&counter);

    QElapsedTimer timer;
    timer.start();
    run.load();
    const double setMs = ms(timer.nsecsElapsed());
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return false;
    print("open_ms", waitForPaint(counter, 0, 60000, timer));
    print("set_text_ms", setMs);
    print("open_peak_mb", peakMegabytes());

    w->activateWindow();
    w->setFocus();
    if (!QTest::qWaitForWindowActive(w))
        return false;
    run.setCaret(run.caretAt);
    waitForPaint(counter, counter.paints, 60000);
    // Someone who has just put the caret there types a moment later: what
    // the widget does between events meanwhile is not a key's.
    QTest::qWait(300);
    if (run.beforeKeys)
        run.beforeKeys(counter);

    std::vector<double> keys;
    for (int i = 0; i < run.keystrokes; ++i)
        keys.push_back(timeKey(w, counter, char('a' + i % 26)));
    print("key_median_ms", percentile(keys, 0.5));
    print("key_max_ms", percentile(keys, 1.0));

    if (run.scrolling) {
        run.setCaret(0);
        waitForPaint(counter, counter.paints, 60000);
        std::vector<double> screens;
        for (int i = 0; i < run.pages; ++i)
            screens.push_back(timeKey(w, counter, Qt::Key_PageDown));
        print("page_down_median_ms", percentile(screens, 0.5));
        print("page_down_max_ms", percentile(screens, 1.0));
        print("page_down_mean_ms", std::accumulate(screens.begin(), screens.end(), 0.0) / double(screens.size()));
        const int before = counter.paints;
        timer.restart();
        w->verticalScrollBar()->setValue(w->verticalScrollBar()->maximum());
        print("scroll_to_end_ms", waitForPaint(counter, before, 60000, timer));
    }
    print("peak_mb", peakMegabytes());
    return true;
}

// The caret of a plain text edit, put where the text area's would go.
inline void placeCaret(QPlainTextEdit *edit, qsizetype position)
{
    QTextCursor c = edit->textCursor();
    c.setPosition(int(position));
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
}

// Runs this program again with the arguments and collects the "name value"
// lines it prints, so that each figure belongs to one process.
inline QMap<QString, double> runChild(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    QMap<QString, double> figures;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    if (child.exitCode() != 0)
        std::fprintf(stderr, "%s failed (exit %d)\n", qPrintable(arguments.join(u' ')), child.exitCode());
    return figures;
}

// Lines of 50 characters of markup-like text, each ending in CR LF.
inline QString pageOfShortLines(qsizetype lines)
{
    static const char *const samples[] = {
        "    <li><a href=\"page%1.html\">Chapter %1</a></li>",
        "<p class=\"note\">Line %1 of a hand-written page.</p>",
        "  <td>%1</td><td>cell</td><td>value</td><td>x</td>",
    };
    QString text;
    text.reserve(lines * 52);
    for (qsizetype i = 0; i < lines; ++i) {
        text += QString::fromLatin1(samples[i % 3]).arg(i).leftJustified(50, u' ', true);
        text += u"\r\n";
    }
    return text;
}

// A minified script of length characters on one line, in a small page.
inline QString pageWithOneLongLine(qsizetype length)
{
    const QString unit = QStringLiteral("var v=[1,2,3];function f(a){return a*2;}if(v){f(v)}else{g()};");
    QString line;
    line.reserve(length + unit.size());
    while (line.size() < length)
        line += unit;
    line.truncate(length);
    return QStringLiteral("<html>\r\n<script>") + line + QStringLiteral("</script>\r\n</html>\r\n");
}

// A text case both text benchmarks run: its text, where the caret is put,
// and how many keys are timed. ours: whether the subject lays out only what
// is shown; a QPlainTextEdit lays a whole line out for every key (seconds a
// key at 5 MB), so it gets fewer keys on long lines.
struct TextCase
{
    QString text;
    qsizetype caretAt = 0;
    int keystrokes = 200;
    bool scrolling = false; // Page Down and the scroll bar are timed too
};

// 10mb, 50mb, empty20m, or line100k / line500k / line5m (any other name).
inline TextCase textCase(const QString &name, bool ours)
{
    TextCase c;
    if (name == u"10mb") {
        c.text = pageOfShortLines(200000);
        c.caretAt = c.text.size() / 2 + 10;
        c.scrolling = true;
    } else if (name == u"50mb") {
        c.text = pageOfShortLines(1000000);
        c.caretAt = c.text.size() / 2 + 10;
        c.keystrokes = 50;
    } else if (name == u"empty20m") {
        c.text = QString(40000000, u'\n');
        for (qsizetype i = 0; i < c.text.size(); i += 2)
            c.text[i] = u'\r';
        c.caretAt = c.text.size() / 2;
        c.keystrokes = 50;
    } else {
        const qsizetype length = name.startsWith(u"line100k") ? 100000 : name.startsWith(u"line500k") ? 500000 : 5000000;
        c.text = pageWithOneLongLine(length);
        c.caretAt = 16 + length / 2;
        c.keystrokes = ours ? 200 : length > 1000000 ? 3 : length > 200000 ? 10 : 30;
    }
    return c;
}

} // namespace bench
