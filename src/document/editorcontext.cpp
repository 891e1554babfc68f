#include "document/editorcontext.h"

#include "document/apptexts.h"
#include "document/longwork.h"
#include "platform/messageboxes.h"
#include "platform/programlauncher.h"
#include "platform/services.h"

#include <QPointer>
#include <QWidget>

namespace qf {

void EditorContext::showMessage(const QString &text) const
{
    services.messages.msgBox(text, MsgStyle::OkOnly, texts::AppTitle);
}

void EditorContext::startProgram(const QString &commandLine) const
{
    // A program that fails just after it started says so as it ends, as
    // long as the window it was started from is there to say it.
    QPointer<QWidget> from(&window);
    Services &platform = services;
    const auto lateFailure = [from, &platform](const QString &failure) {
        if (from)
            platform.messages.msgBox(failure, MsgStyle::OkOnly, texts::AppTitle);
    };
    if (const auto failure = services.launcher.start(commandLine, lateFailure))
        showMessage(*failure);
}

} // namespace qf

namespace qf {

namespace {

class NoProgress : public ProgressSink
{
public:
    void advance(qint64, qint64) override {}
};

} // namespace

std::unique_ptr<ProgressSink> EditorContext::beginLongWork() const
{
    if (longWork)
        return longWork->begin();
    return std::make_unique<NoProgress>();
}

} // namespace qf
