#pragma once

#include "document/longwork.h"
#include "platform/browsercontrol.h"
#include "platform/clipboard.h"
#include "platform/commondialog.h"
#include "platform/messageboxes.h"
#include "platform/programlauncher.h"
#include "platform/services.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <optional>

namespace qf::test {

// Scripted stand-ins for the platform. Answers are queued before the command
// runs; every call is recorded. A dialog or question that no answer was
// queued for fails the running test.
class FakeMessageBoxes : public MessageBoxes, public InputBoxes
{
public:
    struct Message
    {
        QString prompt;
        int style = 0;
        QString title;
        bool operator==(const Message &) const = default;
    };
    struct Input
    {
        QString prompt;
        QString title;
        QString defaultText;
    };

    QList<Message> messages;
    std::deque<int> answers; // for questions (style 67); OK-only boxes answer themselves
    QList<Input> inputs;
    std::deque<std::optional<QString>> inputAnswers; // nullopt is Cancel

    int msgBox(const QString &prompt, int style, const QString &title) override;
    QString inputBox(const QString &prompt, const QString &title,
                     const QString &defaultText = QString()) override;
};

class FakeClipboard : public Clipboard
{
public:
    QString value;
    QString text() const override { return value; }
    void setText(const QString &text) override { value = text; }
};

class FakeCommonDialog : public CommonDialog
{
public:
    QList<FileRequest> fileRequests;
    std::deque<std::optional<QString>> fileAnswers; // nullopt is Cancel
    int colorRequests = 0;
    std::deque<std::optional<QColor>> colorAnswers;
    QList<std::pair<FontChoice, int>> fontRequests; // what the dialog showed, and its flags
    std::deque<std::optional<FontChoice>> fontAnswers;

protected:
    std::optional<QString> chooseFile(const FileRequest &request) override;
    std::optional<QColor> chooseColor(const QColor &initial) override;
    std::optional<FontChoice> chooseFont(const FontChoice &initial, int flags) override;
};

class FakeLauncher : public ProgramLauncher
{
public:
    QStringList commandLines;
    std::optional<QString> failure; // given back by every start when set
    LateFailure lateFailure;        // of the last start
    std::optional<QString> start(const QString &commandLine, LateFailure late) override
    {
        commandLines.append(commandLine);
        lateFailure = std::move(late);
        return failure;
    }
};

class FakeBrowser : public BrowserControl
{
    Q_OBJECT

public:
    using BrowserControl::BrowserControl;
    QStringList calls; // "Navigate:<text>", "Navigate2:<text>", "Refresh"
    void Navigate(const QString &target) override { calls.append(QStringLiteral("Navigate:") + target); }
    void Navigate2(const QString &target) override { calls.append(QStringLiteral("Navigate2:") + target); }
    void Refresh() override { calls.append(QStringLiteral("Refresh")); }
};

class FakeBrowserFactory : public BrowserFactory
{
public:
    QList<QPointer<FakeBrowser>> created;
    BrowserControl *create(QWidget *parent) override
    {
        auto *browser = new FakeBrowser(parent);
        created.append(browser);
        return browser;
    }
};

// Records long work as it is reported: "begin", "advance <done>/<total>",
// and "end" with the number of messages shown by then, so a test sees
// whether the busy time was over before a command's message came up.
class FakeLongWork : public LongWork
{
public:
    explicit FakeLongWork(const FakeMessageBoxes &messages)
        : m_messages(messages)
    {
    }
    QStringList calls;
    int active = 0;
    std::unique_ptr<ProgressSink> begin() override;

private:
    const FakeMessageBoxes &m_messages;
};

struct FakePlatform
{
    FakeMessageBoxes messages;
    FakeClipboard clipboard;
    FakeCommonDialog commonDialog;
    FakeLauncher launcher;
    FakeBrowserFactory browsers;
    Services services{messages, messages, clipboard, commonDialog, launcher, browsers};
    FakeLongWork longWork{messages};
};

} // namespace qf::test
