// Compares qf::TextView with a plain QPlainTextEdit (no wrapping) on the
// texts that make a text area slow: a 10 MB and a 50 MB CR LF page of short
// lines, one line of 100 KB, 500 KB and 5 MB, and 20 million empty lines.
// Run under a display (xvfb-run -a bench_textview).
//
// Every case runs in a process of its own, so that each peak memory figure
// (VmHWM) belongs to one widget and one text. "bench_textview view 10mb"
// runs one and prints "name value" lines; without arguments all cases run,
// the plain widget first, and a table is printed. The plain widget skips
// the 20 million lines, which would take it about 9 GB. A "-mono" case
// shows the text in a monospace font.

#include "benchsupport.h"
#include "textview/stringtextsource.h"
#include "textview/textview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace bench;

namespace {

QString pageOfShortLines(qsizetype lines)
{
    // 50 characters of markup-like text per line plus CR LF.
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

QString pageWithOneLongLine(qsizetype length)
{
    const QString unit = QStringLiteral("var v=[1,2,3];function f(a){return a*2;}if(v){f(v)}else{g()};");
    QString line;
    line.reserve(length + unit.size());
    while (line.size() < length)
        line += unit;
    line.truncate(length);
    return QStringLiteral("<html>\r\n<script>") + line + QStringLiteral("</script>\r\n</html>\r\n");
}

// The two widgets behind one face.
struct Subject
{
    bool view = false;
    qf::StringTextSource source;
    qf::TextView *textView = nullptr;
    QPlainTextEdit *plain = nullptr;

    QAbstractScrollArea *widget() const
    {
        return view ? static_cast<QAbstractScrollArea *>(textView) : plain;
    }
    void setText(QString text)
    {
        if (view) {
            source.setText(std::move(text));
            textView->editDirectly(&source);
        } else {
            plain->setPlainText(text);
        }
    }
    void setCaret(qsizetype position)
    {
        if (view) {
            textView->setCaretPosition(position);
        } else {
            QTextCursor c = plain->textCursor();
            c.setPosition(int(position));
            plain->setTextCursor(c);
            plain->ensureCursorVisible();
        }
    }
};

int runOne(bool view, const QString &name, int argc, char **argv)
{
    QApplication app(argc, argv);
    QString text;
    qsizetype caretAt = 0;
    int keystrokes = 200;
    bool scrolling = false;
    if (name == u"10mb") {
        text = pageOfShortLines(200000);
        caretAt = text.size() / 2 + 10;
        scrolling = true;
    } else if (name == u"50mb") {
        text = pageOfShortLines(1000000);
        caretAt = text.size() / 2 + 10;
        keystrokes = 50;
    } else if (name == u"empty20m") {
        text = QString(40000000, u'\n');
        for (qsizetype i = 0; i < text.size(); i += 2)
            text[i] = u'\r';
        caretAt = text.size() / 2;
        keystrokes = 50;
    } else {
        const qsizetype length = name.startsWith(u"line100k") ? 100000 : name.startsWith(u"line500k") ? 500000 : 5000000;
        text = pageWithOneLongLine(length);
        caretAt = 16 + length / 2;
        // QTextDocument lays the whole line out for every key: seconds a key
        // at 5 MB.
        keystrokes = view ? 200 : length > 1000000 ? 3 : length > 200000 ? 10 : 30;
    }
    print("text_mb", double(text.size()) * 2 / 1e6);
    print("baseline_mb", peakMegabytes());

    Subject s;
    s.view = view;
    if (view)
        s.textView = new qf::TextView;
    else
        s.plain = new QPlainTextEdit;
    if (s.plain)
        s.plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    QAbstractScrollArea *w = s.widget();
    if (name.endsWith(u"-mono"))
        w->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    w->resize(1000, 700);
    PaintCounter counter;
    w->viewport()->installEventFilter(&counter);

    QElapsedTimer timer;
    timer.start();
    s.setText(text);
    text = QString(); // the widget has its own copy now
    const double setMs = ms(timer.nsecsElapsed());
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        return 1;
    waitForPaint(counter, 0, 60000);
    print("open_ms", ms(timer.nsecsElapsed()));
    print("set_text_ms", setMs);
    print("open_peak_mb", peakMegabytes());

    w->activateWindow();
    w->setFocus();
    if (!QTest::qWaitForWindowActive(w))
        return 1;
    s.setCaret(caretAt);
    waitForPaint(counter, counter.paints, 60000);
    // The view's own share of a key: one whole repaint of the viewport.
    std::vector<double> repaints;
    for (int i = 0; i < 30; ++i) {
        timer.restart();
        w->viewport()->repaint();
        repaints.push_back(ms(timer.nsecsElapsed()));
    }
    print("repaint_median_ms", percentile(repaints, 0.5));

    std::vector<double> keys;
    for (int i = 0; i < keystrokes; ++i) {
        const int before = counter.paints;
        timer.restart();
        QTest::keyClick(w, char('a' + i % 26));
        waitForPaint(counter, before, 60000);
        keys.push_back(ms(timer.nsecsElapsed()));
    }
    print("key_median_ms", percentile(keys, 0.5));
    print("key_max_ms", percentile(keys, 1.0));

    if (scrolling) {
        s.setCaret(0);
        waitForPaint(counter, counter.paints, 60000);
        std::vector<double> pages;
        for (int i = 0; i < 200; ++i) {
            const int before = counter.paints;
            timer.restart();
            QTest::keyClick(w, Qt::Key_PageDown);
            waitForPaint(counter, before, 60000);
            pages.push_back(ms(timer.nsecsElapsed()));
        }
        print("page_down_median_ms", percentile(pages, 0.5));
        print("page_down_max_ms", percentile(pages, 1.0));
        const int before = counter.paints;
        timer.restart();
        w->verticalScrollBar()->setValue(w->verticalScrollBar()->maximum());
        waitForPaint(counter, before, 60000);
        print("scroll_to_end_ms", ms(timer.nsecsElapsed()));
    }
    print("peak_mb", peakMegabytes());
    if (view)
        print("laid_out_kchars", double(s.textView->layouts().laidOutCharacters()) / 1000);
    delete w;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2)
        return runOne(qstrcmp(argv[1], "view") == 0, QString::fromLatin1(argv[2]), argc, argv);

    QCoreApplication app(argc, argv);
    const QStringList cases = argc > 1 ? QString::fromLatin1(argv[1]).split(u',')
                                       : QStringList{u"10mb"_qs, u"50mb"_qs, u"line100k"_qs, u"line500k"_qs,
                                                     u"line5m"_qs, u"line5m-mono"_qs, u"empty20m"_qs};
    const struct { const char *key; const char *label; } rows[] = {
        {"text_mb", "text in UTF-16 (MB)"},
        {"set_text_ms", "set text (view: index it) (ms)"},
        {"open_ms", "set text + show + paint (ms)"},
        {"open_peak_mb", "peak memory after open (MB)"},
        {"key_median_ms", "key -> repaint, median (ms)"},
        {"key_max_ms", "key -> repaint, slowest (ms)"},
        {"repaint_median_ms", "whole repaint at the caret, median (ms)"},
        {"page_down_median_ms", "Page Down -> repaint, median (ms)"},
        {"page_down_max_ms", "Page Down -> repaint, slowest (ms)"},
        {"scroll_to_end_ms", "scroll bar to the end (ms)"},
        {"peak_mb", "peak memory VmHWM (MB)"},
        {"laid_out_kchars", "characters laid out (thousands)"},
    };
    for (const QString &name : cases) {
        const QMap<QString, double> plain = name == u"empty20m" ? QMap<QString, double>() : runChild({u"plain"_qs, name});
        const QMap<QString, double> view = runChild({u"view"_qs, name});
        std::printf("\n%s\n%-36s %14s %14s\n", qPrintable(name), "figure", "QPlainTextEdit", "TextView");
        for (const auto &row : rows) {
            const QString key = QLatin1String(row.key);
            if (!plain.contains(key) && !view.contains(key))
                continue;
            std::printf("%-36s %14.2f %14.2f\n", row.label, plain.value(key, -1), view.value(key, -1));
        }
        std::fflush(stdout);
    }
    return 0;
}
