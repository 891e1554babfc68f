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
    "Run the program as an ordinary user. Or, at your own risk, start it with the environment "
    "setting QTWEBENGINE_DISABLE_SANDBOX=1 (or with --webEngineArgs --no-sandbox): the pages shown "
    "then run without the sandbox, and a harmful page could reach whatever the root user can.");

// The page shown for text that cannot be shown; %1 is the text, already
// escaped for HTML, %2 one of the reasons below.
inline const QString UnusableAddressPage = QStringLiteral(
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Cannot show this address</title></head>"
    "<body style=\"font-family: sans-serif; margin: 3em; color: #333\">"
    "<h2>Cannot show \u201c%1\u201d</h2>"
    "<p>%2</p></body></html>");
inline const QString NotAnAddress = QStringLiteral("It is neither a file on this computer nor a web address.");
inline const QString DrivePath = QStringLiteral(
    "It names a file on a Windows drive. Files on this computer are named by paths that start "
    "with \u201c/\u201d, such as /home/ann/show/intro.html.");

// Boxes a page opens with alert(), confirm() and prompt(); %1 says which
// page (its file's name or its site).
inline const QString PageBoxTitle = QStringLiteral("The page %1 says");
inline const QString StopPageBoxes = QStringLiteral("Stop this page from opening more boxes");

// The line over a page that was stopped; %1 and %2 are counts.
inline const QString StoppedReloading = QStringLiteral(
    "This page was stopped: it loaded itself again %1 times in %2 seconds.");
inline const QString StoppedAfterBoxes = QStringLiteral(
    "This page was stopped: it went on trying to open boxes after it was told not to.");

} // namespace qf::texts::browser
