#pragma once

#include "document/recoveryjournal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace qf::test {

// A journal clock moved by hand: advanceTo() fires the timer when it comes due.
class FakeRecoveryClock : public RecoveryClock
{
public:
    qint64 now = 0;
    qint64 due = -1;

    qint64 nowMsecs() const override { return now; }
    void arm(qint64 delayMsecs) override { due = now + delayMsecs; }
    void disarm() override { due = -1; }
    void advanceTo(qint64 time)
    {
        while (due >= 0 && due <= time) {
            now = due;
            due = -1;
            timeout();
        }
        now = time;
    }
};

// A private recovery folder for one test: XDG_STATE_HOME points into a
// temporary folder for as long as the object lives.
class StateHome
{
public:
    StateHome()
        : m_old(qgetenv("XDG_STATE_HOME"))
    {
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("state"))));
    }
    ~StateHome() { qputenv("XDG_STATE_HOME", m_old); }
    bool isValid() const { return m_dir.isValid(); }
    QString base() const { return m_dir.path(); }
    // What the recovery folder holds, sorted.
    QStringList entries() const
    {
        return QDir(recovery::folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Writes a journal as the given process would.
    static QString plantJournal(const RecoveredText &text, const ProcessStamp &writer)
    {
        if (!recovery::makeFolder().isEmpty())
            return {};
        const QString path = recovery::folder() + QLatin1Char('/') + writer.fileStem() + QStringLiteral(".journal");
        return recovery::writeAtomically(path, RecoveryJournal::encode(text, writer)).isEmpty() ? path : QString();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

} // namespace qf::test
