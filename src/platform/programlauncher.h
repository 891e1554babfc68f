#pragma once

#include <QString>

#include <optional>

namespace qf {

// Starts an outside program from one command line, without waiting for it.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // Empty on success, otherwise a sentence naming the program and the reason.
    virtual std::optional<QString> start(const QString &commandLine) = 0;
};

} // namespace qf
