#pragma once

#include <QString>

namespace qf::texts::browser {

// Shown in a browser control when the web engine module cannot be had;
// %1 says why.
inline const QString NoEngine = QStringLiteral("Pages cannot be shown here: %1");
inline const QString ModuleMissing = QStringLiteral("the web page module was not found (looked for %1).");
inline const QString ModuleBroken = QStringLiteral("the web page module %1 could not be loaded (%2).");
inline const QString ModuleWrongKind = QStringLiteral("%1 is not a web page module.");
inline const QString RootWithSandbox = QStringLiteral(
    "the web engine does not run for the root user with its sandbox on. "
    "Run the program as an ordinary user.");

// The page shown for text that is neither an existing file nor a web
// address; %1 is the text, already escaped for HTML.
inline const QString UnusableAddressPage = QStringLiteral(
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Cannot show this address</title></head>"
    "<body style=\"font-family: sans-serif; margin: 3em; color: #333\">"
    "<h2>Cannot show \u201c%1\u201d</h2>"
    "<p>It is neither a file on this computer nor a web address.</p></body></html>");

} // namespace qf::texts::browser
