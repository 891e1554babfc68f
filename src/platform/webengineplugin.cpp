#include "platform/webengineplugin.h"

#include "platform/webenginefileaccess.h"
#include "platform/webengineview.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace qf {

namespace {

// The pages shown are being written by hand or copied from anywhere; they
// get what a page needs to work and no more.
void restrictPages()
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    QWebEngineSettings *settings = profile->settings();
    using S = QWebEngineSettings;
    // A local page reads no other local file by script (XMLHttpRequest,
    // fetch, a frame's document), as browsers keep it; its own images,
    // style sheets, scripts and links still load. Switched off, the engine
    // would stop the latter too, so the interceptor draws the line.
    settings->setAttribute(S::LocalContentCanAccessFileUrls, true);
    profile->setUrlRequestInterceptor(new WebEngineFileAccess(profile));
    // Nor does it read web sites by script; it may still show their images
    // and run their scripts, as any page may.
    settings->setAttribute(S::LocalContentCanAccessRemoteUrls, false);
    // Windows open only in answer to the user's click.
    settings->setAttribute(S::JavascriptCanOpenWindows, false);
    // A page does not take the keyboard from the editor, the screen from
    // the desktop, or the user's clipboard.
    settings->setAttribute(S::AllowWindowActivationFromJavaScript, false);
    settings->setAttribute(S::FullScreenSupportEnabled, false);
    settings->setAttribute(S::ScreenCaptureEnabled, false);
    settings->setAttribute(S::JavascriptCanAccessClipboard, false);
    settings->setAttribute(S::JavascriptCanPaste, false);
    settings->setAttribute(S::AllowRunningInsecureContent, false);
    settings->setAttribute(S::PluginsEnabled, false);
}

} // namespace

QWidget *WebEnginePlugin::createView(QWidget *parent)
{
    static const bool restricted = (restrictPages(), true);
    Q_UNUSED(restricted)
    return new WebEngineView(parent);
}

void WebEnginePlugin::load(QWidget *view, const QUrl &address)
{
    if (auto *page = qobject_cast<WebEngineView *>(view))
        page->loadFromProgram(address);
}

void WebEnginePlugin::reload(QWidget *view)
{
    if (auto *page = qobject_cast<WebEngineView *>(view))
        page->reloadFromProgram();
}

} // namespace qf
