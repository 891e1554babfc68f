#pragma once

#include <QString>

namespace qf {

// Styles and answers of a message box, as the commands use them.
namespace MsgStyle {
inline constexpr int OkOnly = 0;
inline constexpr int YesNo = 4;
inline constexpr int YesNoCancelInformation = 67;
} // namespace MsgStyle

namespace MsgAnswer {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace MsgAnswer

// Modal message boxes. Escape and the box's close button answer Cancel.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual int msgBox(const QString &prompt, int style, const QString &title) = 0;
};

// A modal one-line input box. OK gives the typed text, Cancel empty text.
class InputBoxes
{
public:
    virtual ~InputBoxes() = default;
    virtual QString inputBox(const QString &prompt, const QString &title,
                             const QString &defaultText = QString()) = 0;
};

} // namespace qf
