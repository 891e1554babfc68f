#pragma once

#include "platform/clipboard.h"
#include "platform/commondialog.h"
#include "platform/messageboxes.h"

namespace qf {

// Message and input boxes on Qt's dialogs, modal to the active window.
class QtMessageBoxes : public MessageBoxes, public InputBoxes
{
public:
    int msgBox(const QString &prompt, int style, const QString &title) override;
    QString inputBox(const QString &prompt, const QString &title,
                     const QString &defaultText = QString()) override;
};

class QtClipboard : public Clipboard
{
public:
    QString text() const override;
    void setText(const QString &text) override;
};

// Qt's own dialogs (never a desktop portal), so they behave the same on every
// desktop and tests can drive them.
class QtCommonDialog : public CommonDialog
{
protected:
    std::optional<QString> chooseFile(const FileRequest &request) override;
    std::optional<QColor> chooseColor(const QColor &initial) override;
    std::optional<FontChoice> chooseFont(const FontChoice &initial, int flags) override;
};

} // namespace qf
