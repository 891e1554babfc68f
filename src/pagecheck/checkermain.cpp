// The page checker run by the editor for each Check Page, so that a page the
// HTML parser cannot cope with costs that one check and never the editor.
// Reads a request on stdin, writes the result on stdout.
#include "pagecheck/pagecheck.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 2;
    qf::pagecheck::Request request;
    if (argc == 3 && qstrcmp(argv[1], "--request") == 0) {
        // The editor's request, in a file of its own.
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly) || !qf::pagecheck::decodeRequest(file.readAll(), request))
            return 3;
    } else if (argc == 2) {
        // A page file named instead, for trying the checker by hand.
        QFile page(QString::fromLocal8Bit(argv[1]));
        if (!page.open(QIODevice::ReadOnly))
            return 3;
        request.text = QString::fromUtf8(page.readAll());
        request.pagePath = page.fileName();
    } else if (!qf::pagecheck::decodeRequest(in.readAll(), request)) {
        return 3;
    }
    qf::pagecheck::leaveMemoryToExit();
    const qf::pagecheck::Result result = qf::pagecheck::check(request.text, request.snippetTexts, request.pagePath);
    const QByteArray bytes = qf::pagecheck::encodeResult(result);
    return out.write(bytes) == bytes.size() && out.flush() ? 0 : 4;
}
