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

    // The next main-frame load is the program's (the user's file, Refresh),
    // not one the page made itself.
    void expectProgramLoad() { m_programLoad = true; }

    // Boxes that follow each other this closely count as in a row.
    static constexpr int InARowMs = 2000;
    // From this box in a row on, the box offers to stop the page's boxes.
    static constexpr int OfferToStopFrom = 3;
    // A page that loads itself more often than this within the window is
    // stopped: a refresh of 0 seconds would otherwise run for ever.
    static constexpr int MostSelfLoads = 5;
    static constexpr int SelfLoadWindowMs = 3000;
    // Boxes asked for after the user stopped them, each soon after the one
    // before, that mark a page looping on them (a loop of a few dozen is
    // not).
    static constexpr int MostStoppedBoxesInARow = 100;

Q_SIGNALS:
    // The page's own loads were stopped; the text says why.
    void selfLoadsStopped(const QString &why);
    // The page loops on boxes the user stopped: only halting it ends that.
    // Emitted after the box call has returned.
    void haltRequested(const QString &why);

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

    bool isSelfLoadLoop();
    bool isLoopingOnStoppedBoxes();

    QString m_folder;
    bool m_programLoad = false;
    bool m_selfLoadsStopped = false;
    QList<qint64> m_selfLoads; // when each recent self load began, on m_clock
    int m_stoppedInARow = 0;
    qint64 m_lastStoppedBox = 0;
    bool m_haltRequested = false;
    QElapsedTimer m_clock;
    bool m_stopped = false;
    QUrl m_stoppedUrl;
    int m_inARow = 0;
    QElapsedTimer m_sinceLastBox;
};

} // namespace qf
