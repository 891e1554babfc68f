// Highlights a file line by line as the code view does and writes the
// colour of every UTF-16 unit, one byte each (the TokenKind, 255 for plain
// text and line breaks), for bench/codeview-accuracy/compare.mjs; prints the
// file's size and the processor time the highlighting took in nanoseconds,
// best of a few runs (processor time, as the machine is often shared).
//
//   codeview_colours MODE INPUT OUTPUT
//   MODE: html, script (inside a page's <script>), style (inside <style>),
//         batch, or file (the kind the file's name gives)

#include "codeview/highlighter.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace qf::codeview;

namespace {

qint64 threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool startFor(const QString &mode, const QString &path, HighlightState &state)
{
    if (mode == u"file") {
        state = HighlightState::startOf(documentKindFor(path));
        return true;
    }
    if (mode == u"batch") {
        state = HighlightState::startOf(DocumentKind::Batch);
        return true;
    }
    state = HighlightState::startOf(DocumentKind::Html);
    if (mode == u"html")
        return true;
    state.html = HighlightState::Html::RawText;
    if (mode == u"script")
        state.raw = HighlightState::Raw::Script;
    else if (mode == u"style")
        state.raw = HighlightState::Raw::Style;
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s html|script|style|batch|file INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    HighlightState start;
    if (!startFor(mode, path, start)) {
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const QString text = QString::fromUtf8(in.readAll());

    // Lines end at LF; a CR before it is part of the break, as the editor
    // keeps it.
    std::vector<std::pair<qsizetype, qsizetype>> lines;
    for (qsizetype at = 0; at <= text.size();) {
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0)
            end = text.size();
        qsizetype length = end - at;
        if (length > 0 && text[end - 1] == u'\r')
            --length;
        lines.emplace_back(at, length);
        at = end + 1;
    }

    std::vector<unsigned char> colours(size_t(text.size()), 255);
    qint64 best = -1;
    for (int run = 0; run < 5; ++run) {
        const qint64 started = threadNanoseconds();
        HighlightState state = start;
        for (const auto &[at, length] : lines) {
            const LineHighlight line = highlightLine(QStringView(text).sliced(at, length), state);
            state = line.state;
            if (run == 0) {
                for (const Span &span : line.spans)
                    std::fill_n(colours.begin() + at + span.start, span.length, (unsigned char)(span.kind));
            }
        }
        const qint64 elapsed = threadNanoseconds() - started;
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }

    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char *>(colours.data()), qint64(colours.size())) != qint64(colours.size())) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%lld %lld\n", (long long)in.size(), (long long)best);
    return 0;
}
