// Compares qf::TextField with a plain QPlainTextEdit on a 10 MB, 200,000-line
// CR LF document. Run under a display (xvfb-run -a bench_textfield).
//
// Without arguments it runs itself per widget kind, so that each peak memory
// figure belongs to one widget only, alternating the kinds for a number of
// rounds (first argument, default 3) and printing the median of each figure
// side by side. "bench_textfield field" or "bench_textfield plain" runs one
// kind once and prints "name value" lines.
//
// "bench_textfield cases [10mb,50mb,...]" measures the texts that make a text
// area slow, each in a process of its own and the plain widget first: open
// (loadText + show + first paint) of a 10 MB and a 50 MB CR LF page, key ->
// repaint there and on one line of 100 KB, 500 KB and 5 MB, Page Down per
// screen and dragging the scroll bar to the end through the 10 MB page, peak
// memory, and 20 million empty lines (the plain widget skips those: about
// 9 GB). "bench_textfield case field 10mb" runs one.

#include "benchsupport.h"
#include "textfield/textfield.h"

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

constexpr int Lines = 200000;
constexpr int Keystrokes = 1000;

QString makeDocument()
{
    // 50 characters of markup-like text per line plus CR LF: about 10.4 MB.
    static const char *const samples[] = {
        "    <li><a href=\"page%1.html\">Chapter %1</a></li>",
        "<p class=\"note\">Line %1 of a hand-written page.</p>",
        "  <td>%1</td><td>cell</td><td>value</td><td>x</td>",
    };
    QString text;
    text.reserve(qsizetype(Lines) * 52);
    for (int i = 0; i < Lines; ++i) {
        QString line = QString::fromLatin1(samples[i % 3]).arg(i);
        line = line.leftJustified(50, u' ', true);
        text += line;
        text += u"\r\n";
    }
    return text;
}

int runOne(bool field, int argc, char **argv)
{
    QApplication app(argc, argv);
    QString text = makeDocument();
    const qsizetype length = text.size();
    print("baseline_mb", peakMegabytes());

    qf::TextField *tf = field ? new qf::TextField : nullptr;
    QPlainTextEdit *plain = field ? nullptr : new QPlainTextEdit;
    QAbstractScrollArea *edit = field ? static_cast<QAbstractScrollArea *>(tf) : plain;
    if (plain)
        plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->resize(1000, 700);
    PaintCounter counter;
    edit->viewport()->installEventFilter(&counter);

    QElapsedTimer timer;
    timer.start();
    if (field)
        tf->setText(text);
    else
        plain->setPlainText(text);
    const double setMs = ms(timer.nsecsElapsed());
    edit->show();
    if (!QTest::qWaitForWindowExposed(edit))
        return 1;
    print("show_ms", waitForPaint(counter, 0, 2000, timer));
    print("set_text_ms", setMs);
    // The widget has its own copy now; drop ours as an editor's loader would.
    text = QString();

    edit->activateWindow();
    edit->setFocus();
    if (!QTest::qWaitForWindowActive(edit))
        return 1;
    if (field) {
        tf->setSelStart(length / 2);
        tf->ensureCursorVisible();
    } else {
        QTextCursor c = plain->textCursor();
        c.setPosition(plain->document()->findBlockByNumber(Lines / 2).position() + 10);
        plain->setTextCursor(c);
        plain->ensureCursorVisible();
    }
    waitForPaint(counter, counter.paints, 2000);

    std::vector<double> keys;
    std::vector<double> keysOnly;
    keys.reserve(Keystrokes);
    for (int i = 0; i < Keystrokes; ++i) {
        const int before = counter.paints;
        timer.restart();
        QTest::keyClick(edit, char('a' + i % 26));
        keysOnly.push_back(ms(timer.nsecsElapsed()));
        keys.push_back(waitForPaint(counter, before, 2000, timer));
    }
    print("key_median_ms", percentile(keys, 0.5));
    print("key_p90_ms", percentile(keys, 0.90));
    print("key_p95_ms", percentile(keys, 0.95));
    print("key_max_ms", percentile(keys, 1.0));
    print("key_handling_median_ms", percentile(keysOnly, 0.5));

    qsizetype sink = 0;
    timer.restart();
    sink += field ? tf->Text().size() : plain->toPlainText().size();
    print("read_first_ms", ms(timer.nsecsElapsed()));
    const int repeats = field ? 10000 : 5;
    timer.restart();
    for (int i = 0; i < repeats; ++i)
        sink += field ? tf->Text().size() : plain->toPlainText().size();
    print("read_repeated_ms", ms(timer.nsecsElapsed()) / repeats);

    print("peak_mb", peakMegabytes());
    if (field) {
        // Extra figures for the text area's own operations.
        // Typing while something reads the text after every key, as a
        // contentChanged() handler might: each read brings the text up to date.
        std::vector<double> readKeys;
        for (int i = 0; i < Keystrokes / 5; ++i) {
            const int before = counter.paints;
            timer.restart();
            QTest::keyClick(edit, char('a' + i % 26));
            sink += tf->Text().size();
            readKeys.push_back(ms(timer.nsecsElapsed()));
            waitForPaint(counter, before, 2000);
        }
        print("key_read_median_ms", percentile(readKeys, 0.5));

        // The first write far from earlier edits moves memory untouched since
        // loading, which is slow on some machines; the second shows the rest.
        tf->setSelStart(tf->Text().size() / 3);
        timer.restart();
        tf->setSelText(QStringLiteral("<b>\r\n</b>"));
        print("set_sel_text_ms", ms(timer.nsecsElapsed()));
        timer.restart();
        tf->setSelText(QStringLiteral("<b>\r\n</b>"));
        print("set_sel_text_again_ms", ms(timer.nsecsElapsed()));

        timer.restart();
        tf->undo();
        print("undo_small_ms", ms(timer.nsecsElapsed()));
        tf->undo();

        QList<qf::TextField::Replacement> ranges;
        const QString &current = tf->Text();
        for (qsizetype i = 0, found = 0; found < 100000; ++i) {
            i = current.indexOf(u'<', i);
            if (i < 0)
                break;
            ranges.append({i, 1, QStringLiteral("&lt;")});
            ++found;
        }
        timer.restart();
        tf->applyReplacements(ranges);
        print("replace_100k_ms", ms(timer.nsecsElapsed()));
        timer.restart();
        tf->undo();
        print("undo_100k_ms", ms(timer.nsecsElapsed()));
        timer.restart();
        tf->redo();
        print("redo_100k_ms", ms(timer.nsecsElapsed()));
        tf->undo();
        print("peak_after_extras_mb", peakMegabytes());
    }

    print("sink", double(sink % 7));
    delete edit;
    return 0;
}

int runCase(bool field, const QString &name, int argc, char **argv)
{
    QApplication app(argc, argv);
    auto [text, caretAt, keystrokes, scrolling] = textCase(name, field);
    print("text_mb", double(text.size()) * 2 / 1e6);
    print("baseline_mb", peakMegabytes());

    qf::TextField *tf = field ? new qf::TextField : nullptr;
    QPlainTextEdit *plain = field ? nullptr : new QPlainTextEdit;
    QAbstractScrollArea *w = field ? static_cast<QAbstractScrollArea *>(tf) : plain;
    if (plain)
        plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextWidgetRun run;
    run.widget = w;
    run.load = [&] {
        if (tf)
            tf->loadText(text);
        else
            plain->setPlainText(text);
        text = QString(); // the widget has its own copy now
    };
    run.setCaret = [&](qsizetype position) {
        if (tf)
            tf->setSelStart(position);
        else
            placeCaret(plain, position);
    };
    run.caretAt = caretAt;
    run.keystrokes = keystrokes;
    run.scrolling = scrolling;
    const bool shown = timeTextWidget(run);
    delete w;
    return shown ? 0 : 1;
}

int runCases(const QStringList &cases)
{
    const struct { const char *key; const char *label; } rows[] = {
        {"text_mb", "text in UTF-16 (MB)"},
        {"set_text_ms", "load text (ms)"},
        {"open_ms", "load text + show + paint (ms)"},
        {"open_peak_mb", "peak memory after open (MB)"},
        {"key_median_ms", "key -> repaint, median (ms)"},
        {"key_max_ms", "key -> repaint, slowest (ms)"},
        {"page_down_median_ms", "Page Down -> repaint, median (ms)"},
        {"page_down_max_ms", "Page Down -> repaint, slowest (ms)"},
        {"scroll_to_end_ms", "scroll bar to the end (ms)"},
        {"peak_mb", "peak memory VmHWM (MB)"},
    };
    for (const QString &name : cases) {
        const QMap<QString, double> plain = name == u"empty20m" ? QMap<QString, double>()
                                                                : runChild({u"case"_qs, u"plain"_qs, name});
        const QMap<QString, double> field = runChild({u"case"_qs, u"field"_qs, name});
        std::printf("\n%s\n%-36s %14s %14s\n", qPrintable(name), "figure", "QPlainTextEdit", "TextField");
        for (const auto &row : rows) {
            const QString key = QLatin1String(row.key);
            if (!plain.contains(key) && !field.contains(key))
                continue;
            std::printf("%-36s %14.2f %14.2f\n", row.label, plain.value(key, -1), field.value(key, -1));
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && (qstrcmp(argv[1], "field") == 0 || qstrcmp(argv[1], "plain") == 0))
        return runOne(qstrcmp(argv[1], "field") == 0, argc, argv);
    if (argc > 3 && qstrcmp(argv[1], "case") == 0)
        return runCase(qstrcmp(argv[2], "field") == 0, QString::fromLatin1(argv[3]), argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "cases") == 0) {
        QCoreApplication app(argc, argv);
        return runCases(argc > 2 ? QString::fromLatin1(argv[2]).split(u',')
                                 : QStringList{u"10mb"_qs, u"50mb"_qs, u"line100k"_qs, u"line500k"_qs,
                                               u"line5m"_qs, u"empty20m"_qs});
    }

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QMap<QString, std::vector<double>> plainRuns;
    QMap<QString, std::vector<double>> fieldRuns;
    for (int round = 0; round < rounds; ++round) {
        for (const auto &[kind, runs] : {std::pair{QStringLiteral("plain"), &plainRuns},
                                         std::pair{QStringLiteral("field"), &fieldRuns}}) {
            const QMap<QString, double> figures = runChild({kind});
            for (auto it = figures.cbegin(); it != figures.cend(); ++it)
                (*runs)[it.key()].push_back(it.value());
        }
    }
    auto medians = [](const QMap<QString, std::vector<double>> &runs) {
        QMap<QString, double> out;
        for (auto it = runs.cbegin(); it != runs.cend(); ++it)
            out.insert(it.key(), percentile(it.value(), 0.5));
        return out;
    };
    const QMap<QString, double> plain = medians(plainRuns);
    const QMap<QString, double> field = medians(fieldRuns);

    std::printf("\n%d lines, CR LF, %d keystrokes in the middle; median of %d runs each\n\n",
                Lines, Keystrokes, rounds);
    std::printf("%-34s %14s %14s %8s\n", "figure", "QPlainTextEdit", "TextField", "ratio");
    const struct { const char *key; const char *label; } rows[] = {
        {"set_text_ms", "set text (ms)"},
        {"show_ms", "set text + show + paint (ms)"},
        {"key_median_ms", "keystroke + paint, median (ms)"},
        {"key_p90_ms", "keystroke + paint, 90th pct (ms)"},
        {"key_p95_ms", "keystroke + paint, 95th pct (ms)"},
        {"key_max_ms", "keystroke + paint, slowest (ms)"},
        {"key_handling_median_ms", "keystroke alone, median (ms)"},
        {"read_first_ms", "read text after typing (ms)"},
        {"read_repeated_ms", "read text, repeated (ms)"},
        {"baseline_mb", "memory before widget (MB)"},
        {"peak_mb", "peak memory VmHWM (MB)"},
    };
    for (const auto &row : rows) {
        const double p = plain.value(QLatin1String(row.key), -1);
        const double f = field.value(QLatin1String(row.key), -1);
        std::printf("%-34s %14.4f %14.4f %8.3f\n", row.label, p, f, p > 0 ? f / p : 0.0);
    }
    const double pb = plain.value(QStringLiteral("baseline_mb"));
    const double fb = field.value(QStringLiteral("baseline_mb"));
    const double pw = plain.value(QStringLiteral("peak_mb")) - pb;
    const double fw = field.value(QStringLiteral("peak_mb")) - fb;
    std::printf("%-34s %14.4f %14.4f %8.3f\n", "peak above baseline (MB)", pw, fw, pw > 0 ? fw / pw : 0.0);

    std::printf("\nTextField only\n");
    const struct { const char *key; const char *label; } extra[] = {
        {"key_read_median_ms", "keystroke + Text(), median (ms)"},
        {"set_sel_text_ms", "setSelText, 2 lines, new region (ms)"},
        {"set_sel_text_again_ms", "setSelText, 2 lines, again (ms)"},
        {"undo_small_ms", "undo of it (ms)"},
        {"replace_100k_ms", "applyReplacements 100k (ms)"},
        {"undo_100k_ms", "undo of it (ms)"},
        {"redo_100k_ms", "redo of it (ms)"},
        {"peak_after_extras_mb", "peak memory after these (MB)"},
    };
    for (const auto &row : extra)
        std::printf("%-34s %14.4f\n", row.label, field.value(QLatin1String(row.key), -1));
    return 0;
}
