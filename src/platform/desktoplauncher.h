#pragma once

#include "platform/programlauncher.h"

#include <QStringList>

namespace qf {

// Starts the outside programs of the command lines on a Linux desktop: the
// web browser for the browser's command lines and a terminal emulator for
// the command prompt. Arguments go to the process directly, so no shell ever
// reads a path or an address.
class DesktopLauncher : public ProgramLauncher
{
public:
    struct Plan
    {
        QString role;        // what the user knows the program as, for messages
        QStringList programs; // candidates, first found on the search path wins
        QStringList arguments;
    };

    // How a command line maps to a program here; empty when it names none we know.
    static std::optional<Plan> planFor(const QString &commandLine);

    // A program that ends with a failure within this time is reported to
    // the late failure with what it wrote to its error output.
    static constexpr int WatchMs = 5000;

    std::optional<QString> start(const QString &commandLine, LateFailure lateFailure = {}) override;
};

} // namespace qf
