/*
 * Maps command lines written for another system's web browser and command prompt onto programs
 * found on this desktop's search path, then starts them without waiting. planFor turns a command
 * line into a Plan: a role, candidate programs and arguments. start takes the first candidate
 * found and launches it in its own session, with input from the null device and its error output
 * going to a temporary file. It returns an error sentence when nothing could start. For WatchMs
 * after the start, a crash or failing exit is passed to the late failure callback along with what
 * the program wrote.
 */
#include "platform/desktoplauncher.h"

#include "quillforge_config.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace qf {

namespace {

const QString kBrowserPath = QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe ");
const QString kBrowserName = QStringLiteral("iexplore ");
const QString kPromptEcho = QStringLiteral("c:\\command.com /k echo ");

// Shared by the finished handler and the watch timer, so it lives as long as either still holds
// it; the timer clears watching.
struct Watch
{
    QTemporaryFile errors;
    bool watching = true;
};

QString lateFailureText(const QString &role, const QString &program, QProcess::ExitStatus status, int code,
                        QTemporaryFile &errors)
{
    // The child wrote through its own descriptor, so reading begins at the start: at most 64 KiB,
    // and past 600 characters only the last 600 behind an ellipsis.
    errors.seek(0);
    // Its last words are the ones that say why.
    QString said = QString::fromLocal8Bit(errors.read(64 * 1024)).trimmed();
    if (said.size() > 600)
        said = QStringLiteral("\u2026") + said.right(600);
    const QString how = status != QProcess::NormalExit ? QStringLiteral("it crashed")
                                                       : QStringLiteral("exit status %1").arg(code);
    return QStringLiteral("The %1 (%2) ended at once with a failure (%3)%4")
        .arg(role, program, how, said.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + said);
}

QStringList browserPrograms()
{
    // A configured program replaces the list; when it is empty, start tries the three names in
    // this order.
    const QString configured = QStringLiteral(QUILL_BROWSER_PROGRAM);
    if (!configured.isEmpty())
        return {configured};
    return {QStringLiteral("sensible-browser"), QStringLiteral("x-www-browser"),
            QStringLiteral("xdg-open")};
}

} // namespace

std::optional<DesktopLauncher::Plan> DesktopLauncher::planFor(const QString &commandLine)
{
    // Matched without regard to case; everything after the prefix becomes the single argument, the
    // prefix already taking the space before it.
    for (const QString &prefix : {kBrowserPath, kBrowserName}) {
        if (commandLine.startsWith(prefix, Qt::CaseInsensitive))
            return Plan{QStringLiteral("web browser"), browserPrograms(),
                        {commandLine.mid(prefix.size())}};
    }
    if (commandLine.startsWith(kPromptEcho, Qt::CaseInsensitive)) {
        // The text travels as a positional parameter, so the shell prints it
        // without reading it as a command.
        const QString script = QStringLiteral("printf '%s\\n' \"$1\"; exec \"${SHELL:-/bin/sh}\" -i");
        // The terminal runs sh with the script, "sh" as $0 and the echoed text as $1.
        return Plan{QStringLiteral("terminal"),
                    {QStringLiteral(QUILL_TERMINAL_PROGRAM)},
                    {QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                     QStringLiteral("sh"), commandLine.mid(kPromptEcho.size())}};
    }
    return std::nullopt;
}

std::optional<QString> DesktopLauncher::start(const QString &commandLine, LateFailure lateFailure)
{
    const auto plan = planFor(commandLine);
    if (!plan)
        return QStringLiteral("Cannot start \"%1\": no program on this system stands in for it.")
            .arg(commandLine);

    // The first candidate findExecutable resolves wins; with none, three names give "none of a, b
    // or c was found".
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

    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(plan->arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // A file, not a pipe: a browser that outlives the editor must not die
    // of writing to a pipe nobody reads.
    auto watch = std::make_shared<Watch>();
    if (watch->errors.open())
        process->setStandardErrorFile(watch->errors.fileName());
    // A session of its own: the editor's terminal and its end leave it alone.
    process->setChildProcessModifier([] { ::setsid(); });
    process->start();
    // Nothing is connected yet, so the process object is deleted here and only the error sentence
    // remains.
    if (!process->waitForStarted()) {
        const QString why = process->errorString();
        delete process;
        return QStringLiteral("Cannot start the %1 (%2): %3").arg(plan->role, program, why);
    }
    const QString role = plan->role;
    QObject::connect(process, &QProcess::finished, process,
                     [process, watch, role, program, lateFailure](int code, QProcess::ExitStatus status) {
                         // Reported only while the watch is on and a callback was given; either
                         // way the object deletes itself once the program ends.
                         if (watch->watching && lateFailure && (status != QProcess::NormalExit || code != 0))
                             lateFailure(lateFailureText(role, program, status, code, watch->errors));
                         process->deleteLater();
                     });
    // Past the watch, a program still running is left to itself; its
    // process object stays until it ends, so that nothing stops it.
    QTimer::singleShot(WatchMs, process, [watch] {
        watch->watching = false;
        watch->errors.remove();
    });
    return std::nullopt;
}

} // namespace qf
