// Opens one file as Open does, in a process of its own, so that a test can
// run it under a memory limit and see it end normally:
//   document_probe <path>
// Prints every message Open showed, one per line, and exits 0 when the file
// was opened, 1 when Open refused it.
#include "document/document.h"
#include "fakeplatform.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    qf::test::FakePlatform platform;
    QWidget window;
    auto *field = new qf::TextField(&window);
    window.resize(645, 313);
    field->resize(window.size());
    window.show();
    qf::Document document(qf::EditorContext{window, *field, platform.services}, [] {});
    const bool opened = document.openFile(qf::DocumentFile::pathFromNative(argv[1]));
    // Lays out what the window shows, as the editor does after Open.
    QCoreApplication::processEvents();
    for (const auto &message : platform.messages.messages)
        std::puts(message.prompt.toUtf8().constData());
    return opened ? 0 : 1;
}
