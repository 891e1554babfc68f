#pragma once

namespace qf {

class BrowserFactory;
class Clipboard;
class CommonDialog;
class InputBoxes;
class MessageBoxes;
class ProgramLauncher;

// The platform operations a program uses, handed to the code that needs them
// so tests can pass scripted fakes.
struct Services
{
    MessageBoxes &messages;
    InputBoxes &input;
    Clipboard &clipboard;
    CommonDialog &commonDialog;
    ProgramLauncher &launcher;
    BrowserFactory &browsers;
};

} // namespace qf
