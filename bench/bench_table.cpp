// What a generated table costs, up to the largest the dialog allows (a
// million cells): building its text, writing it into the text area as one
// edit, showing it, and undoing it. Run under a display
// (xvfb-run -a bench_table).

#include "snippets/tablegenerator.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::printf("%-10s %10s %12s %9s %9s %9s %9s\n", "table", "cells", "characters", "build ms",
                "write ms", "show ms", "undo ms");
    for (const int side : {10, 100, 316, 1000}) {
        qf::TextField field;
        field.resize(800, 600);
        field.show();
        QApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        const QString text = qf::tablegenerator::tableText({side, side, true, true});
        const qint64 build = timer.restart();
        field.setSelText(field.toDocumentBreaks(text));
        const qint64 write = timer.restart();
        QApplication::processEvents();
        const qint64 show = timer.restart();
        field.undo();
        QApplication::processEvents();
        const qint64 undo = timer.elapsed();

        std::printf("%4d x %-4d %10d %12lld %9lld %9lld %9lld %9lld\n", side, side, side * side,
                    static_cast<long long>(text.size()), static_cast<long long>(build),
                    static_cast<long long>(write), static_cast<long long>(show),
                    static_cast<long long>(undo));
    }
    return 0;
}
