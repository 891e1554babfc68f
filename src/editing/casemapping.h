#pragma once

#include <QString>
#include <QStringView>

namespace qf {

// Case conversion that maps every character to exactly one character of the
// same length: each code point (a surrogate pair counts as one) takes its
// simple case mapping, and keeps itself where that mapping would change the
// text's length. So "ß" and ligatures stay as they are and positions hold.
QString upperCaseOf(QStringView text);
QString lowerCaseOf(QStringView text);

} // namespace qf
