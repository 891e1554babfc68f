#pragma once

#include "pagecheck/pagecheck.h"

#include <QElapsedTimer>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <mutex>

class QProcess;

namespace qf {

// One page check in the checker program, started per check: the editor's
// window thread never waits for the parser, and a page that crashes or hangs
// the parser costs only that check, which then says so as its finding.
class CheckRun : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultLimitMsecs = 20000;

    // program: the checker; empty finds it next to the running program.
    explicit CheckRun(QString program = QString(), QObject *parent = nullptr);
    ~CheckRun() override;

    // Where the checker is looked for: next to the program, where an install
    // puts it, and where the build made it.
    static QStringList programCandidates();

    void setLimitMsecs(int msecs) { m_limitMsecs = msecs; }
    void setProgram(const QString &program) { m_program = program; }
    int limitMsecs() const { return m_limitMsecs; }

    // Starts checking a copy of the request; a check under way is stopped.
    void start(const pagecheck::Request &request);
    // Stops the check under way, if any; finished() is not raised.
    void cancel();
    bool isRunning() const { return m_process != nullptr; }
    qint64 elapsedMsecs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }
    // Where the request is written; tests hold it back through it.
    QThreadPool &writer() { return m_writer; }

Q_SIGNALS:
    void finished(const qf::pagecheck::Result &result);

private:
    void requestWritten(quint64 check);
    void processEnded();
    void end(const pagecheck::Result &result);

    QString m_program;
    int m_limitMsecs = DefaultLimitMsecs;
    QProcess *m_process = nullptr;
    // The request file is encoded and written by a worker: megabytes of text
    // take the window's thread a few hundred milliseconds. Each check has its
    // number; a worker whose check was stopped meanwhile removes its file.
    QThreadPool m_writer;
    std::mutex m_requestLock;
    quint64 m_check = 0;      // under m_requestLock
    QString m_requestPath;    // under m_requestLock: the current check's file
    QTimer m_limit;
    QElapsedTimer m_clock;
    bool m_timedOut = false;
};

} // namespace qf
