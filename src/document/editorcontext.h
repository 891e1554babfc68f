#pragma once

class QString;
class QWidget;

namespace qf {

class TextField;
struct Services;

// What the editor's commands work on: the editor window (parent of the
// secondary windows, owner of the caption), its text area and the platform.
struct EditorContext
{
    QWidget &window;
    TextField &field;
    Services &services;

    // A message with only OK, under the application's title.
    void showMessage(const QString &text) const;
    // Starts an outside program without waiting; says why when it cannot.
    void startProgram(const QString &commandLine) const;
};

} // namespace qf
