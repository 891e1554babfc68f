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
//
// "bench_textview code [runs]" compares the editor's text area (the view over the
// text with its typing runs and undo) with its code view off and on (line
// numbers and colours) in the same run: a 10 MB page of markup with style
// sheets, scripts, tables and comments, paged down through its first 1,000
// screens, and a 500 KB one-line minified script; 5 runs each by default.
// Each run also times keys with the code view switched off and on by turns
// in one process ("code-turns"), which leaves out what differs between
// processes (where memory lands, which core runs it).
//
// "bench_textview spelling [runs]" times keys in the text area with the code
// view on and spelling off and on by turns in one process, through Enchant
// and the desktop's en_US dictionary: the 10 MB page, and a 500 KB line of
// a page's prose (paragraphs with a few misspelt words); 5 runs by default.

#include "benchsupport.h"
#include "textfield/enchantspeller.h"
#include "textfield/textfield.h"
#include "textview/codecolouring.h"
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
#include <memory>
#include <numeric>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace bench;

namespace {

// About 10 million characters of a hand-written page: every kind of token,
// and blocks of style sheet, script and comment over several lines.
QString pageOfMarkup(qsizetype characters)
{
    const QString chunk = QStringLiteral(
            "<!-- Section %1: generated table and notes -->\r\n"
            "<h2 id=\"s%1\" class=\"title\">Section %1 &amp; more</h2>\r\n"
            "<table border=1 cellpadding=\"2\" width=\"100%\">\r\n"
            "  <tr><td>One</td><td align=right>%1</td><td>&lt;three&gt;</td></tr>\r\n"
            "</table>\r\n"
            "<style>\r\n"
            "  .note%1 { color: #336699; margin: 0 auto; }\r\n"
            "  @media print { .note%1 { color: black !important; } }\r\n"
            "</style>\r\n"
            "<script>\r\n"
            "  // counts the rows of section %1\r\n"
            "  function rows%1(table) { var n = 0; for (var i = 0; i < table.rows.length; i++) n += 1;\r\n"
            "    return `rows: ${n}` + ' of ' + \"%1\"; /* done */ }\r\n"
            "</script>\r\n"
            "<p class=\"note%1\">A paragraph of plain text in section %1, written by hand.</p>\r\n");
    QString text;
    text.reserve(characters + 2000);
    text += QStringLiteral("<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<title>Big page</title>\r\n</head>\r\n<body>\r\n");
    for (int i = 0; text.size() < characters; ++i)
        text += chunk.arg(i);
    text += QStringLiteral("</body>\r\n</html>\r\n");
    return text;
}

// The widgets behind one face.
struct Subject
{
    bool view = false;
    qf::StringTextSource source;
    qf::TextView *textView = nullptr;
    qf::TextField *field = nullptr; // the text area: its own text, typing runs and undo
    QPlainTextEdit *plain = nullptr;

    QAbstractScrollArea *widget() const
    {
        return view ? static_cast<QAbstractScrollArea *>(textView) : plain;
    }
    void setText(QString text)
    {
        if (field) {
            field->loadText(text);
        } else if (view) {
            source.setText(std::move(text));
            textView->editDirectly(&source);
        } else {
            plain->setPlainText(text);
        }
    }
    void setCaret(qsizetype position)
    {
        if (view)
            textView->setCaretPosition(position);
        else
            placeCaret(plain, position);
    }
};

int runOne(const QString &mode, const QString &name, int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool view = mode != u"plain";
    QString text;
    qsizetype caretAt = 0;
    int keystrokes = 200;
    bool scrolling = false;
    int pages = 200;
    if (name == u"html10mb") {
        text = pageOfMarkup(10000000);
        caretAt = text.indexOf(u"A paragraph", text.size() / 2) + 2;
        scrolling = true;
        pages = 1000;
    } else if (name == u"script500k") {
        text = pageWithOneLongLine(500000);
        caretAt = 16 + 250000;
    } else {
        const TextCase c = textCase(name, view);
        text = c.text;
        caretAt = c.caretAt;
        keystrokes = c.keystrokes;
        scrolling = c.scrolling;
    }
    print("text_mb", double(text.size()) * 2 / 1e6);
    print("baseline_mb", peakMegabytes());

    Subject s;
    s.view = view;
    if (mode.startsWith(u"code-"))
        s.textView = s.field = new qf::TextField;
    else if (view)
        s.textView = new qf::TextView;
    else
        s.plain = new QPlainTextEdit;
    if (s.plain)
        s.plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (mode == u"code-on") {
        s.textView->setCodeView(true);
        s.textView->setDocumentKind(qf::codeview::DocumentKind::Html);
    }
    QAbstractScrollArea *w = s.widget();
    if (name.endsWith(u"-mono"))
        w->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    TextWidgetRun run;
    run.widget = w;
    run.load = [&] {
        s.setText(std::move(text));
        text = QString(); // the widget has its own copy now
    };
    run.setCaret = [&](qsizetype position) { s.setCaret(position); };
    run.caretAt = caretAt;
    run.keystrokes = keystrokes;
    run.scrolling = scrolling;
    run.pages = pages;
    // The view's own share of a key: one whole repaint of the viewport.
    run.beforeKeys = [w](PaintCounter &) {
        QElapsedTimer timer;
        std::vector<double> repaints;
        for (int i = 0; i < 30; ++i) {
            timer.start();
            w->viewport()->repaint();
            repaints.push_back(ms(timer.nsecsElapsed()));
        }
        print("repaint_median_ms", percentile(repaints, 0.5));
    };
    if (!timeTextWidget(run))
        return 1;
    if (view)
        print("laid_out_kchars", double(s.textView->layouts().laidOutCharacters()) / 1000);
    if (view && s.textView->codeColouring())
        print("highlighted_kchars", double(s.textView->codeColouring()->charactersHighlighted()) / 1000);
    delete w;
    return 0;
}

// Keys with the code view off and on by turns in one process, over one text
// area: each mode sees the same text, memory and caches, so that only the
// code view differs. Prints key_off_ms and key_on_ms, the medians.
int keysByTurns(const QString &name, int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString text = name == u"script500k" ? pageWithOneLongLine(500000) : pageOfMarkup(10000000);
    const qsizetype caretAt = name == u"script500k" ? 16 + 250000 : text.indexOf(u"A paragraph", text.size() / 2) + 2;
    qf::TextField field;
    field.resize(1000, 700);
    PaintCounter counter;
    field.viewport()->installEventFilter(&counter);
    field.loadText(text);
    field.show();
    field.activateWindow();
    if (!QTest::qWaitForWindowActive(&field))
        return 1;
    field.setFocus();
    field.setDocumentKind(qf::codeview::DocumentKind::Html);
    field.setCaretPosition(caretAt);
    std::vector<double> keys[2];
    for (int turn = 0; turn < 20; ++turn) {
        const bool on = turn % 2;
        field.setCodeView(on);
        field.viewport()->repaint();
        // The colours settled first: what is timed is a key, not catching up.
        for (int i = 0; i < 1000 && field.codeColouring() && field.codeColouring()->hasPending(); ++i)
            QCoreApplication::processEvents();
        for (int i = 0; i < 25; ++i) {
            const double took = timeKey(&field, counter, char('a' + i % 26));
            if (i >= 5) // the first keys after the switch lay out and colour the screen
                keys[on].push_back(took);
        }
    }
    print("key_off_ms", percentile(keys[0], 0.5));
    print("key_on_ms", percentile(keys[1], 0.5));
    return 0;
}

// One line of a page's prose, words mostly spelt right and a few not.
QString lineOfProse(qsizetype length)
{
    const QString unit = QStringLiteral(
            "<p title=\"A note\">Some words of prose in one long line, with a fwe misspelt ones "
            "and <a href=\"page.html\">a link</a> &amp; an entity.</p>");
    QString line;
    line.reserve(length + unit.size());
    while (line.size() < length)
        line += unit;
    line.truncate(length);
    return QStringLiteral("<html lang=\"en\">") + line + QStringLiteral("</html>\r\n");
}

// Keys with spelling off and on by turns in one process, the code view on
// all along, so that only the spelling differs. Prints key_off_ms and
// key_on_ms, the medians, and the words the dictionary was asked about.
int spellingByTurns(const QString &name, int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString text = name == u"prose500k" ? lineOfProse(500000) : pageOfMarkup(10000000);
    const qsizetype caretAt = name == u"prose500k" ? text.indexOf(u"prose", text.size() / 2) + 2
                                                   : text.indexOf(u"A paragraph", text.size() / 2) + 2;
    qf::TextField field;
    field.resize(1000, 700);
    PaintCounter counter;
    field.viewport()->installEventFilter(&counter);
    field.setCodeView(true);
    field.setDocumentKind(qf::codeview::DocumentKind::Html);
    field.setSpeller(std::make_shared<qf::EnchantSpeller>());
    field.loadText(text);
    field.show();
    field.activateWindow();
    if (!QTest::qWaitForWindowActive(&field))
        return 1;
    field.setFocus();
    field.setCaretPosition(caretAt);
    std::vector<double> keys[2];
    for (int turn = 0; turn < 20; ++turn) {
        const bool on = turn % 2;
        field.setCheckSpelling(on);
        field.viewport()->repaint();
        for (int i = 0; i < 1000 && field.codeColouring()->hasPending(); ++i)
            QCoreApplication::processEvents();
        for (int i = 0; i < 25; ++i) {
            const double took = timeKey(&field, counter, char('a' + i % 26));
            if (i >= 5)
                keys[on].push_back(took);
        }
    }
    print("key_off_ms", percentile(keys[0], 0.5));
    print("key_on_ms", percentile(keys[1], 0.5));
    print("words_looked_up", field.spellCheck() ? double(field.spellCheck()->lookups()) : -1);
    print("checking", field.spellCheck() && field.spellCheck()->hasDictionary() ? 1 : 0);
    return 0;
}

int compareSpelling(int runs)
{
    for (const QString &name : {u"html10mb"_qs, u"prose500k"_qs}) {
        std::vector<double> off, on, ratios;
        double lookups = 0;
        double checking = 0;
        for (int run = 0; run < runs; ++run) {
            const QMap<QString, double> got = runChild({u"spelling-turns"_qs, name});
            off.push_back(got.value(u"key_off_ms"_qs, -1));
            on.push_back(got.value(u"key_on_ms"_qs, -1));
            ratios.push_back(off.back() > 0 ? on.back() / off.back() : 0.0);
            lookups = got.value(u"words_looked_up"_qs, -1);
            checking = got.value(u"checking"_qs, 0);
        }
        std::printf("\n%s, spelling off and on by turns, median of %d runs%s\n%-40s %10s %10s %7s %7s\n",
                    qPrintable(name), runs, checking > 0 ? "" : " (NO DICTIONARY: nothing checked)", "figure",
                    "spell off", "spell on", "on/off", "pairs");
        std::printf("%-40s %10.3f %10.3f %7.2f %7.2f\n", "key -> repaint, median (ms)", percentile(off, 0.5),
                    percentile(on, 0.5), percentile(off, 0.5) > 0 ? percentile(on, 0.5) / percentile(off, 0.5) : 0.0,
                    percentile(ratios, 0.5));
        std::printf("%-40s %10s %10.0f\n", "words the dictionary was asked (last run)", "", lookups);
        std::fflush(stdout);
    }
    return 0;
}

// The text area with its code view off and on, taking turns in the same run
// so that load from elsewhere hits both alike; each figure is the median over
// the runs (figures of a fraction of a millisecond or a few tens of them vary
// more between runs on a shared machine than between the modes).
int compareCodeView(int runs)
{
    const struct { const char *key; const char *label; } rows[] = {
        {"open_ms", "set text + show + paint (ms)"},
        {"key_median_ms", "key -> repaint, median (ms)"},
        {"key_max_ms", "key -> repaint, slowest (ms)"},
        {"turns_key_ms", "key -> repaint, modes by turns (ms)"},
        {"repaint_median_ms", "whole repaint at the caret, median (ms)"},
        {"page_down_median_ms", "Page Down -> repaint, median (ms)"},
        {"page_down_mean_ms", "Page Down -> repaint, mean (ms)"},
        {"page_down_max_ms", "Page Down -> repaint, slowest (ms)"},
        {"scroll_to_end_ms", "scroll bar to the end (ms)"},
        {"peak_mb", "peak memory VmHWM (MB)"},
        {"highlighted_kchars", "characters highlighted (thousands)"},
    };
    for (const QString &name : {u"html10mb"_qs, u"script500k"_qs}) {
        QMap<QString, std::vector<double>> off, on;
        for (int run = 0; run < runs; ++run) {
            for (auto [mode, figures] : {std::pair{u"code-off"_qs, &off}, std::pair{u"code-on"_qs, &on}}) {
                const QMap<QString, double> got = runChild({mode, name});
                for (auto it = got.begin(); it != got.end(); ++it)
                    (*figures)[it.key()].push_back(it.value());
            }
            const QMap<QString, double> turns = runChild({u"code-turns"_qs, name});
            off[u"turns_key_ms"_qs].push_back(turns.value(u"key_off_ms"_qs, -1));
            on[u"turns_key_ms"_qs].push_back(turns.value(u"key_on_ms"_qs, -1));
        }
        // Besides the ratio of the medians: that of the fastest runs, which
        // load elsewhere slows least, and the median of each run's own
        // ratio, which load that comes and goes between runs moves least.
        std::printf("\n%s, median of %d runs each\n%-40s %10s %10s %7s %7s %7s\n", qPrintable(name), runs, "figure",
                    "code off", "code on", "on/off", "fastest", "pairs");
        for (const auto &row : rows) {
            const QString key = QLatin1String(row.key);
            if (!off.contains(key) || !on.contains(key)) {
                if (on.contains(key))
                    std::printf("%-40s %10s %10.2f\n", row.label, "", percentile(on.value(key), 0.5));
                continue;
            }
            const std::vector<double> &a = off[key];
            const std::vector<double> &b = on[key];
            std::vector<double> ratios;
            for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
                ratios.push_back(a[i] > 0 ? b[i] / a[i] : 0.0);
            const double medianA = percentile(a, 0.5);
            const double fastestA = percentile(a, 0.0);
            std::printf("%-40s %10.2f %10.2f %7.2f %7.2f %7.2f\n", row.label, medianA, percentile(b, 0.5),
                        medianA > 0 ? percentile(b, 0.5) / medianA : 0.0,
                        fastestA > 0 ? percentile(b, 0.0) / fastestA : 0.0, percentile(ratios, 0.5));
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool code = argc > 1 && qstrcmp(argv[1], "code") == 0;
    const bool spelling = argc > 1 && qstrcmp(argv[1], "spelling") == 0;
    if (argc > 2 && qstrcmp(argv[1], "code-turns") == 0)
        return keysByTurns(QString::fromLatin1(argv[2]), argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "spelling-turns") == 0)
        return spellingByTurns(QString::fromLatin1(argv[2]), argc, argv);
    if (argc > 2 && !code && !spelling)
        return runOne(QString::fromLatin1(argv[1]), QString::fromLatin1(argv[2]), argc, argv);

    QCoreApplication app(argc, argv);
    if (code)
        return compareCodeView(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
    if (spelling)
        return compareSpelling(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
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
