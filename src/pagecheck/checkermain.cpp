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
    if (!qf::pagecheck::decodeRequest(in.readAll(), request))
        return 3;
    const qf::pagecheck::Result result = qf::pagecheck::check(request.text, request.snippetTexts, request.pagePath);
    const QByteArray bytes = qf::pagecheck::encodeResult(result);
    return out.write(bytes) == bytes.size() && out.flush() ? 0 : 4;
}
