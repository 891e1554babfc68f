#pragma once

#include "platform/progress.h"

#include <QString>
#include <QStringView>

namespace qf {

// Case conversion that maps every character to exactly one character of the
// same length: each code point (a surrogate pair counts as one) takes its
// simple case mapping, and keeps itself where that mapping would change the
// text's length. So "ß" and ligatures stay as they are and positions hold.
// progress, when given, hears how many characters are done.
QString upperCaseOf(QStringView text, ProgressSink *progress = nullptr);
QString lowerCaseOf(QStringView text, ProgressSink *progress = nullptr);

} // namespace qf
