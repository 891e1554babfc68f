#pragma once

#include <QString>
#include <QStringList>

namespace qf {

class EditorWindow;

// What the editor's command line asks for: a file to open at start, or only
// the help or version text.
struct CommandLine
{
    enum class Request { Run, Help, Version, Error };

    Request request = Request::Run;
    // The file to open at start as an absolute path; empty when none was named.
    QString file;
    // What to print for Help, Version and Error.
    QString text;

    // The program's name, version and desktop entry, which --version, the
    // window system and the desktop read.
    static void setApplicationIdentity();

    // arguments start with the program's name, as QCoreApplication gives them;
    // a relative path is taken from workingDir. Help and version win over any
    // mistake elsewhere on the line, as people expect of --help.
    static CommandLine parse(const QStringList &arguments, const QString &workingDir);

    // The arguments without the options QApplication takes for itself
    // (-platform, -style, -display...), so that the line can be read before
    // there is an application object, or a display.
    static QStringList withoutGuiOptions(const QStringList &arguments);

    bool asksOnlyForText() const { return request == Request::Help || request == Request::Version; }

    // Help, version and error go to the terminal; gives the exit code.
    int print() const;

    // Shows the editor as the program starts it; from the event loop, offers
    // what editors that crashed left to recover, then opens a named file as
    // Open does after its dialog (unless a text was recovered), so any
    // message comes up over the shown window.
    void showEditor(EditorWindow &editor) const;
};

} // namespace qf
