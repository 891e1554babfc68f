#pragma once

#include <QString>
#include <QStringView>

namespace qf::linkedpage {

// Whether an attribute of an element links a page, a style sheet or a
// script the editor may open: href (of anything but <base>), and src of
// <script>, <iframe> and <frame>. Names in any letter case.
bool linksFile(QStringView element, QStringView attribute);

// The file that a link's value, as written in the page (quotes taken off,
// character references still in it), names relative to the folder of the
// page at pagePath; empty when it names none to offer: an address with a
// scheme (http:, mailto:, file:, javascript:), one from another host (//)
// or from the site's root (/), the page itself (#top, ?q, empty), a folder
// (ending in /), a file the editor does not edit by its name (an image), or
// any link of a page never saved, which has no folder. The query and the
// fragment are dropped, then %-escapes decoded; the result is a plain path,
// never interpreted further.
QString resolve(QStringView value, const QString &pagePath);

// The link as the menu names it: the value decoded as resolve reads it.
QString shownName(QStringView value);

} // namespace qf::linkedpage
