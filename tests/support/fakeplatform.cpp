/*
 * Implements the scripted fakes. Each call is first recorded in the fake's public lists, then
 * answered from the front of a queue the test filled beforehand. An empty queue reports a failure
 * through QTest::qFail and still returns an empty or Cancel answer, so the command can carry on.
 * FakeLongWork hands out sinks that log begin, advance and end to its calls list and keep its
 * active count of open sinks.
 */
#include "fakeplatform.h"

#include <QTest>

namespace qf::test {

namespace {

// Swaps the front out instead of copying it. A queued nullopt and an empty queue both give
// nullopt; only the empty queue also fails the test.
template <typename T>
std::optional<T> nextAnswer(std::deque<std::optional<T>> &queue, const char *what)
{
    std::optional<T> answer;
    if (queue.empty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected %1: no answer was queued")
                                    .arg(QLatin1String(what))),
                     __FILE__, __LINE__);
    } else {
        answer.swap(queue.front());
        queue.pop_front();
    }
    return answer;
}

} // namespace

int FakeMessageBoxes::msgBox(const QString &prompt, int style, const QString &title)
{
    messages.append({prompt, style, title});
    // OK-only boxes return Ok without taking from answers, so answers holds replies to questions
    // alone.
    if (style == MsgStyle::OkOnly)
        return MsgAnswer::Ok;
    if (answers.empty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: \"%1\"").arg(prompt)), __FILE__,
                     __LINE__);
        return MsgAnswer::Cancel;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

QString FakeMessageBoxes::inputBox(const QString &prompt, const QString &title,
                                   const QString &defaultText)
{
    inputs.append({prompt, title, defaultText});
    // Cancel (nullopt) turns into an empty string, the same as an empty reply.
    return nextAnswer(inputAnswers, "input box").value_or(QString());
}

std::optional<QString> FakeCommonDialog::chooseFile(const FileRequest &request)
{
    fileRequests.append(request);
    return nextAnswer(fileAnswers, "file dialog");
}

std::optional<QColor> FakeCommonDialog::chooseColor(const QColor &)
{
    ++colorRequests;
    return nextAnswer(colorAnswers, "colour dialog");
}

std::optional<FontChoice> FakeCommonDialog::chooseFont(const FontChoice &initial, int flags)
{
    fontRequests.append({initial, flags});
    return nextAnswer(fontAnswers, "font dialog");
}

namespace {

class RecordedWork : public ProgressSink
{
public:
    // The constructor and destructor bracket the sink's life. active counts sinks still alive, and
    // "end" records how many messages had been shown by destruction. For example, "end, 0 messages
    // shown" means the work ended before any box came up.
    RecordedWork(QStringList &calls, int &active, const FakeMessageBoxes &messages)
        : m_calls(calls)
        , m_active(active)
        , m_messages(messages)
    {
        ++m_active;
        m_calls.append(QStringLiteral("begin"));
    }
    ~RecordedWork() override
    {
        --m_active;
        m_calls.append(QStringLiteral("end, %1 messages shown").arg(m_messages.messages.size()));
    }
    void advance(qint64 done, qint64 total) override
    {
        m_calls.append(QStringLiteral("advance %1/%2").arg(done).arg(total));
    }

private:
    // These refer into FakeLongWork and FakeMessageBoxes, so the sink must not outlive them.
    QStringList &m_calls;
    int &m_active;
    const FakeMessageBoxes &m_messages;
};

} // namespace

std::unique_ptr<ProgressSink> FakeLongWork::begin()
{
    return std::make_unique<RecordedWork>(calls, active, m_messages);
}

} // namespace qf::test
