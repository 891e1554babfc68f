#pragma once

#include <QElapsedTimer>
#include <QWebEnginePage>

namespace qf {

// A page whose scripts reach no further than its own window: its alert,
// confirm and prompt boxes hold that window only, and after a few in a row
// the user may stop them; it asks nothing of the user's devices.
class WebEnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit WebEnginePage(QObject *parent = nullptr);

    // A window opened by a local page shows files of that page's folder
    // only: its opener could read whatever it shows.
    void confineTo(const QString &folder) { m_folder = folder; }

    // Boxes that follow each other this closely count as in a row.
    static constexpr int InARowMs = 2000;
    // From this box in a row on, the box offers to stop the page's boxes.
    static constexpr int OfferToStopFrom = 3;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;

private:
    enum class Kind { Alert, Confirm, Prompt };
    // Shows the box and waits for its answer; false for Cancel, and at once
    // when the user has stopped this page's boxes.
    bool runBox(Kind kind, const QString &message, QString *text);

    QString m_folder;
    bool m_stopped = false;
    QUrl m_stoppedUrl;
    int m_inARow = 0;
    QElapsedTimer m_sinceLastBox;
};

} // namespace qf
