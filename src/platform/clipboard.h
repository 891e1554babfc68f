#pragma once

#include <QString>

namespace qf {

// Text-only clipboard. A text put on it comes back unchanged.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    // Empty when the clipboard holds no text.
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

} // namespace qf
