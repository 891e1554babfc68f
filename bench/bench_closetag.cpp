// Close Tag's walk on a 10 MB page, beside the code view colouring every line
// of the same page once (what opening it and scrolling to its end costs):
//   QT_QPA_PLATFORM=offscreen build/bench/bench_closetag [runs]
#include "codeview/highlighter.h"
#include "textcommands/tagwalk.h"
#include "textview/stringtextsource.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qf;

namespace {

// Nanoseconds to milliseconds as a double, so that 2,500,000 ns reads as 2.5.
double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes the vector by value, so sorting leaves the caller's samples in their order; with an even
// count it returns the upper of the two middle values, e.g. index 2 of 4.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, which is raised to one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString block = QStringLiteral(
        "<div class=\"row\"><p>Some text with <a href=\"x.html\">a link</a><br>and more\n"
        "<img src=\"a.png\" alt=\"\"></p><script>if (a < b) s = '<div>';</script></div>\n");
    QString text;
    // Whole blocks are appended until the length reaches 10 million UTF-16 units, so the page ends
    // slightly past it.
    while (text.size() < 10'000'000)
        text += block;
    // Leaves <section> and <p> unclosed at the very end, where the walk is placed.
    text += QStringLiteral("<section><p>last");
    StringTextSource source;
    source.setText(text);

    std::vector<double> colour, first, again, typing;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The state returned for each line is fed into the next, so a line inside the script is
        // coloured as script.
        codeview::HighlightState state = codeview::HighlightState::startOf(codeview::DocumentKind::Html);
        for (qsizetype line = 0; line < source.lineCount(); ++line)
            state = codeview::highlightLine(QStringView(text).sliced(source.lineStart(line), source.lineLength(line)),
                                            state).state;
        colour.push_back(msSince(timer));

        // A new walk each run, so every run's first placeAt starts from a fresh object.
        TagWalk walk;
        walk.setKind(codeview::DocumentKind::Html);
        timer.restart();
        walk.placeAt(text, source, text.size());
        first.push_back(msSince(timer));

        // A key typed near the end, then the menu opened again.
        timer.restart();
        // Three characters before the end lies inside "last", after the last tag.
        walk.textChangedFrom(text.size() - 3);
        typing.push_back(msSince(timer));
        timer.restart();
        walk.placeAt(text, source, text.size());
        again.push_back(msSince(timer));
    }
    std::printf("10 MB page, %d runs, median ms\n", runs);
    std::printf("  reference: colour every line once   %8.2f\n", median(colour));
    std::printf("  Close Tag: first walk to the end     %8.2f\n", median(first));
    std::printf("  Close Tag: again after an edit       %8.3f\n", median(again));
    std::printf("  an edit's cost to the walk           %8.4f\n", median(typing));
    return 0;
}
