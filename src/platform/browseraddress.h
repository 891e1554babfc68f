#pragma once

#include <QString>
#include <QUrl>

namespace qf {

// Reads the text given to a browser control as a browser's address bar
// would: an existing absolute local path is that file, blank text is a blank
// page, and anything else is a web address.
QUrl browserAddress(const QString &text);

} // namespace qf
