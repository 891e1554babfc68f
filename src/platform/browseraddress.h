#pragma once

#include <QString>
#include <QUrl>

namespace qf {

// Reads the text given to a browser control as a browser's address bar
// would: an existing local path is that file (a relative one from the
// current folder), blank text is a blank page, and anything else is a web
// address. Text that can be neither, such as a Windows drive path, gets a
// page saying why.
QUrl browserAddress(const QString &text);

} // namespace qf
