/*
 * Runs each page check in a separate checker process and turns every way it can end into one
 * finished() result. start() cancels any earlier check, creates the process, arms the time limit
 * and numbers the check. A one-thread pool writes the encoded request to a temporary file, and
 * requestWritten() then launches the checker with that path on the window's thread. processEnded()
 * reads the exit status and output, and end() cancels before emitting. m_check, guarded by
 * m_requestLock, ties each worker's file and queued call to the check that started them, so stale
 * ones are dropped.
 */
#include "pagecheck/checkrun.h"

#include "pagecheck/pagechecktexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

namespace qf {

namespace {

// A result holding one error finding with the message, and ownCount set to 1 to match it.
pagecheck::Result failedWith(const QString &message)
{
    pagecheck::Result result;
    pagecheck::Finding finding;
    finding.level = pagecheck::Finding::Level::Error;
    finding.message = message;
    result.findings.append(finding);
    result.ownCount = 1;
    return result;
}

} // namespace

CheckRun::CheckRun(QString program, QObject *parent)
    : QObject(parent)
    , m_program(std::move(program))
{
    // The first executable candidate wins; if none is, m_program stays empty and start() reports
    // the checker missing.
    if (m_program.isEmpty()) {
        for (const QString &candidate : programCandidates()) {
            if (QFileInfo(candidate).isExecutable()) {
                m_program = candidate;
                break;
            }
        }
    }
    // With one thread, queued request writes run one after another in start order.
    m_writer.setMaxThreadCount(1);
    m_limit.setSingleShot(true);
    // m_timedOut makes processEnded() report a time-out rather than a crash when the killed
    // process's finished signal arrives.
    connect(&m_limit, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (!m_process)
            return;
        // Still writing its request: nothing to kill.
        if (m_process->state() == QProcess::NotRunning)
            processEnded();
        else
            m_process->kill();
    });
}

CheckRun::~CheckRun()
{
    // waitForDone() keeps a worker that is still writing from touching this object after it is
    // gone.
    cancel();
    m_writer.waitForDone();
    // Killed ones go within milliseconds; reaped here, not left behind.
    for (QProcess *process : findChildren<QProcess *>())
        process->waitForFinished(1000);
}

QStringList CheckRun::programCandidates()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    return {programDir.filePath(QStringLiteral(QUILL_PAGECHECKER_NAME)),
            QDir::cleanPath(programDir.filePath(
                QStringLiteral(QUILL_PAGECHECKER_INSTALL_DIR "/" QUILL_PAGECHECKER_NAME))),
            QStringLiteral(QUILL_PAGECHECKER_BUILD_PATH)};
}

void CheckRun::start(const pagecheck::Request &request)
{
    cancel();
    m_timedOut = false;
    m_clock.start();
    // Parented to this object so the destructor's findChildren() still reaches killed processes
    // that are not yet deleted.
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // The request comes through a file, so the checker's stdin is null.
    m_process->setStandardInputFile(QProcess::nullDevice());
    QProcess *process = m_process;
    connect(process, &QProcess::finished, this, [this, process] {
        if (process == m_process)
            processEnded();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // Only a failure to start ends the check here; every other end comes through finished.
        if (process == m_process && error == QProcess::FailedToStart)
            end(failedWith(texts::pagecheck::CheckerMissing.arg(m_program)));
    });
    m_limit.start(m_limitMsecs);
    if (m_program.isEmpty()) {
        // Reported from the event loop, as any other end of a check.
        QMetaObject::invokeMethod(this, [this, process] {
            if (process == m_process)
                end(failedWith(texts::pagecheck::CheckerMissing.arg(QStringLiteral(QUILL_PAGECHECKER_NAME))));
        }, Qt::QueuedConnection);
        return;
    }
    // Taken under the lock because the worker thread compares it; cancel() also increments it.
    quint64 check = 0;
    {
        const std::lock_guard lock(m_requestLock);
        check = ++m_check;
    }
    // A file rather than the pipe: fed through the event loop, megabytes
    // take seconds to go through a pipe. The request holds copies of the
    // strings, which later edits do not touch.
    m_writer.start([this, check, request] {
        QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("quillforge-check-XXXXXX")));
        // The file must outlive the worker; cancel() removes it through m_requestPath.
        file.setAutoRemove(false);
        const QByteArray bytes = pagecheck::encodeRequest(request);
        bool ok = file.open() && file.write(bytes) == bytes.size() && file.flush();
        file.close();
        const std::lock_guard lock(m_requestLock);
        // A failed or superseded write removes its own file, since no one else holds its path;
        // after a failure m_requestPath stays empty and requestWritten() reports CheckerFailed
        // with -1.
        if (!ok || check != m_check) {
            file.remove();
        } else {
            m_requestPath = file.fileName();
        }
        if (check == m_check)
            QMetaObject::invokeMethod(this, [this, check] { requestWritten(check); }, Qt::QueuedConnection);
    });
}

void CheckRun::requestWritten(quint64 check)
{
    QString path;
    {
        const std::lock_guard lock(m_requestLock);
        // A cancel can come between the worker's queued call and this one, so the number is
        // checked again.
        if (check != m_check || !m_process)
            return;
        path = m_requestPath;
    }
    if (path.isEmpty()) {
        end(failedWith(texts::pagecheck::CheckerFailed.arg(-1)));
        return;
    }
    m_process->start(m_program, {QStringLiteral("--request"), path}, QIODevice::ReadOnly);
}

void CheckRun::cancel()
{
    m_limit.stop();
    {
        const std::lock_guard lock(m_requestLock);
        ++m_check;
        if (!m_requestPath.isEmpty())
            QFile::remove(m_requestPath);
        m_requestPath.clear();
    }
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    // Disconnected so a cancelled process never reaches processEnded() and finished() is not
    // emitted for it.
    process->disconnect(this);
    // Killed at once, and reaped from the event loop once it is gone,
    // outside any of its own signals.
    if (process->state() != QProcess::NotRunning) {
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->kill();
    } else {
        process->deleteLater();
    }
}

void CheckRun::processEnded()
{
    QProcess *process = m_process;
    const qint64 took = m_clock.elapsed();
    if (m_timedOut) {
        // Rounded to the nearest second: 1499 ms gives 1, 1500 ms gives 2, 20000 ms gives 20.
        end(failedWith(texts::pagecheck::CheckerTimedOut.arg((took + 500) / 1000)));
        return;
    }
    if (process->exitStatus() == QProcess::CrashExit) {
        end(failedWith(texts::pagecheck::CheckerCrashed));
        return;
    }
    pagecheck::Result result;
    // A non-zero exit or output that does not decode is reported with the exit code.
    if (process->exitCode() != 0 || !pagecheck::decodeResult(process->readAllStandardOutput(), result)) {
        end(failedWith(texts::pagecheck::CheckerFailed.arg(process->exitCode())));
        return;
    }
    end(result);
}

void CheckRun::end(const pagecheck::Result &result)
{
    // Cancelling first clears m_process, removes the request file and advances the check number,
    // so a slot that starts a new check from finished() begins cleanly; the old process is only
    // deleted later.
    cancel();
    Q_EMIT finished(result);
}

} // namespace qf
