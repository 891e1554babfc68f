#include "platform/webenginepage.h"

#include "platform/browsertexts.h"
#include "platform/webenginefileaccess.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace qf {

WebEnginePage::WebEnginePage(QObject *parent)
    : QWebEnginePage(parent)
{
    // A new page (a reload, a link) may speak again.
    connect(this, &QWebEnginePage::loadStarted, this, [this] {
        m_stopped = false;
        m_inARow = 0;
    });
    // Camera, microphone, location, notifications, the screen: a page being
    // written gets none of them, and nobody is asked.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
}

bool WebEnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame && !m_folder.isEmpty() && url.isLocalFile()
        && !WebEngineFileAccess::isWithin(url.toLocalFile(), m_folder))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void WebEnginePage::javaScriptAlert(const QUrl &, const QString &msg)
{
    runBox(Kind::Alert, msg, nullptr);
}

bool WebEnginePage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    return runBox(Kind::Confirm, msg, nullptr);
}

bool WebEnginePage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue,
                                     QString *result)
{
    QString text = defaultValue;
    const bool accepted = runBox(Kind::Prompt, msg, &text);
    if (accepted && result)
        *result = text;
    return accepted;
}

bool WebEnginePage::runBox(Kind kind, const QString &message, QString *text)
{
    if (m_stopped)
        return false;
    QWidget *view = QWebEngineView::forPage(this);
    if (!view)
        return false;

    m_inARow = m_sinceLastBox.isValid() && m_sinceLastBox.elapsed() < InARowMs ? m_inARow + 1 : 1;

    const QUrl address = url();
    const QString origin = address.isLocalFile() ? QFileInfo(address.toLocalFile()).fileName()
                                                 : address.host().isEmpty() ? address.toDisplayString()
                                                                            : address.host();
    QWidget *window = view->window();
    QPointer<QDialog> box = new QDialog(window, Qt::Dialog);
    box->setObjectName(QStringLiteral("pageBox"));
    box->setWindowTitle(texts::browser::PageBoxTitle.arg(origin));
    auto *layout = new QVBoxLayout(box);
    auto *label = new QLabel(message, box);
    label->setObjectName(QStringLiteral("pageBoxText"));
    // The page's words, never markup that could pose as the program's.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    QLineEdit *input = nullptr;
    if (kind == Kind::Prompt) {
        input = new QLineEdit(text ? *text : QString(), box);
        input->setObjectName(QStringLiteral("pageBoxInput"));
        layout->addWidget(input);
    }
    QCheckBox *stop = nullptr;
    if (m_inARow >= OfferToStopFrom) {
        stop = new QCheckBox(texts::browser::StopPageBoxes, box);
        stop->setObjectName(QStringLiteral("pageBoxStop"));
        layout->addWidget(stop);
    }
    auto *buttons = new QDialogButtonBox(kind == Kind::Alert ? QDialogButtonBox::Ok
                                                             : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         box);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);

    // The box holds the page's own window, never the program's others: the
    // editor keeps its keyboard while a page insists. Holding the window also
    // keeps its menu and close box from taking the page away under the box.
    // A window the window manager leaves alone (a kiosk pane) has neither,
    // and its own way out must keep working: there the box holds the page.
    const bool unmanaged = window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint);
    box->setWindowModality(unmanaged ? Qt::NonModal : Qt::WindowModal);
    view->setEnabled(false);

    QEventLoop loop;
    connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
    box->show();
    box->raise();
    box->activateWindow();
    loop.exec(QEventLoop::DialogExec);

    bool accepted = false;
    if (box) {
        accepted = box->result() == QDialog::Accepted;
        if (accepted && input && text)
            *text = input->text();
        if (stop && stop->isChecked())
            m_stopped = true;
        delete box;
    }
    if (QWidget *stillThere = QWebEngineView::forPage(this))
        stillThere->setEnabled(true);
    m_sinceLastBox.start();
    return accepted;
}

} // namespace qf
