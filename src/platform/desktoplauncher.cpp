#include "platform/desktoplauncher.h"

#include "quillforge_config.h"

#include <QProcess>
#include <QStandardPaths>

namespace qf {

namespace {

const QString kBrowserPath = QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe ");
const QString kBrowserName = QStringLiteral("iexplore ");
const QString kPromptEcho = QStringLiteral("c:\\command.com /k echo ");

QStringList browserPrograms()
{
    const QString configured = QStringLiteral(QUILL_BROWSER_PROGRAM);
    if (!configured.isEmpty())
        return {configured};
    return {QStringLiteral("sensible-browser"), QStringLiteral("x-www-browser"),
            QStringLiteral("xdg-open")};
}

} // namespace

std::optional<DesktopLauncher::Plan> DesktopLauncher::planFor(const QString &commandLine)
{
    for (const QString &prefix : {kBrowserPath, kBrowserName}) {
        if (commandLine.startsWith(prefix, Qt::CaseInsensitive))
            return Plan{QStringLiteral("web browser"), browserPrograms(),
                        {commandLine.mid(prefix.size())}};
    }
    if (commandLine.startsWith(kPromptEcho, Qt::CaseInsensitive)) {
        // The text travels as a positional parameter, so the shell prints it
        // without reading it as a command.
        const QString script = QStringLiteral("printf '%s\\n' \"$1\"; exec \"${SHELL:-/bin/sh}\" -i");
        return Plan{QStringLiteral("terminal"),
                    {QStringLiteral(QUILL_TERMINAL_PROGRAM)},
                    {QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                     QStringLiteral("sh"), commandLine.mid(kPromptEcho.size())}};
    }
    return std::nullopt;
}

std::optional<QString> DesktopLauncher::start(const QString &commandLine)
{
    const auto plan = planFor(commandLine);
    if (!plan)
        return QStringLiteral("Cannot start \"%1\": no program on this system stands in for it.")
            .arg(commandLine);

    QString program;
    for (const QString &candidate : plan->programs) {
        program = QStandardPaths::findExecutable(candidate);
        if (!program.isEmpty())
            break;
    }
    if (program.isEmpty()) {
        const QStringList &names = plan->programs;
        const QString reason = names.size() == 1
            ? QStringLiteral("%1 was not found").arg(names.first())
            : QStringLiteral("none of %1 or %2 was found")
                  .arg(names.first(names.size() - 1).join(QStringLiteral(", ")), names.last());
        return QStringLiteral("Cannot start the %1: %2 on the search path.").arg(plan->role, reason);
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(plan->arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return QStringLiteral("Cannot start the %1 (%2): %3")
            .arg(plan->role, program, process.errorString());
    return std::nullopt;
}

} // namespace qf
