#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace qf {

// What a local page may load of the user's files: its own folder, and
// nothing by script, nor in a frame (whose document its script could read).
// The engine's own switch for this (LocalContentCanAccessFileUrls off) also
// stops a page's relative images, style sheets, scripts and links, so the
// engine lets local pages reach files and this decides which.
class WebEngineFileAccess : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // Whether file lies in folder or below it, links resolved.
    static bool isWithin(const QString &file, const QString &folder);
};

} // namespace qf
