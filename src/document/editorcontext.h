#pragma once

#include <memory>

class QString;
class QWidget;

namespace qf {

class LongWork;
class ProgressSink;
class TextField;
struct Services;

// What the editor's commands work on: the editor window (parent of the
// secondary windows, owner of the caption), its text area and the platform.
struct EditorContext
{
    QWidget &window;
    TextField &field;
    Services &services;
    // The window's busy cursor and progress; none for a context without one.
    LongWork *longWork = nullptr;

    // A message with only OK, under the application's title.
    void showMessage(const QString &text) const;
    // Starts an outside program without waiting; says why when it cannot.
    void startProgram(const QString &commandLine) const;
    // For work that may take seconds: busy until the returned sink goes.
    [[nodiscard]] std::unique_ptr<ProgressSink> beginLongWork() const;
};

} // namespace qf
