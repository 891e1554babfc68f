#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace qf {

// Starts an outside program from one command line, without waiting for it.
class ProgramLauncher
{
public:
    // Told, later, that a program which did start failed at once; a
    // sentence naming the program and what it said.
    using LateFailure = std::function<void(const QString &failure)>;

    virtual ~ProgramLauncher() = default;
    // Empty on success, otherwise a sentence naming the program and the reason.
    virtual std::optional<QString> start(const QString &commandLine, LateFailure lateFailure = {}) = 0;
};

} // namespace qf
