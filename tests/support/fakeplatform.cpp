#include "fakeplatform.h"

#include <QTest>

namespace qf::test {

namespace {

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

} // namespace qf::test
