#pragma once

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
};

} // namespace qf
