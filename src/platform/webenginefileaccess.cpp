#include "platform/webenginefileaccess.h"

#include <QDir>
#include <QFileInfo>

namespace qf {

namespace {

QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

bool WebEngineFileAccess::isWithin(const QString &file, const QString &folder)
{
    QString root = resolved(folder);
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return resolved(file).startsWith(root);
}

void WebEngineFileAccess::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl target = info.requestUrl();
    const QUrl page = info.firstPartyUrl();
    // Web pages never reach files; the engine sees to that itself.
    if (!target.isLocalFile() || !page.isLocalFile())
        return;
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
        // A link followed, or the file the user asked for: the page
        // shown is then that file, with its own folder.
        return;
    case QWebEngineUrlRequestInfo::ResourceTypeXhr:
        // XMLHttpRequest and fetch hand the file's content to the script.
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
        // With local pages reaching local files, every local file is of
        // the page's own origin: a frame's document is the page's to read.
        info.block(true);
        return;
    default:
        // Images, style sheets, scripts: from the page's folder.
        if (!isWithin(target.toLocalFile(), QFileInfo(page.toLocalFile()).absolutePath()))
            info.block(true);
        return;
    }
}

} // namespace qf
