/*
 * Builds the Preview window from designed positions in twips: a File menu with Refresh and Close,
 * a heading label and a browser control, then its outer geometry and the document. showDocument is
 * the one place that sets the shown name, the caption and the page, so both the constructor and a
 * later rename go through it. Each resize and each show recomputes the browser and label sizes
 * from the window's outer size through layoutFor. Releasing the left button on the heading and
 * choosing Refresh both reload the page. Close only hides the window, so it keeps its state.
 */
#include "preview/previewwindow.h"

#include "platform/browsercontrol.h"
#include "platform/headingstyle.h"
#include "platform/twips.h"
#include "preview/previewtexts.h"

#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>

#include <algorithm>

namespace qf {

namespace {

// As designed (twips).
const QRect kWindow(1560, 2310, 8790, 6030);
// The label is designed wider than the window (12015 against 8790 twips). The resize steps later
// narrow it to the outer width less 200.
const QRect kLabel1(0, 0, 12015, 735);
const QRect kWebBrowser1(0, 720, 8775, 4695);

} // namespace

PreviewWindow::PreviewWindow(BrowserFactory &browsers, const QString &documentName, const QIcon &icon,
                             QWidget *parent)
    : QMainWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Preview"));
    setWindowIcon(icon);
    createMenus();
    createControls(browsers);
    twips::setOuterGeometry(this, kWindow);

    showDocument(documentName);
}

void PreviewWindow::showDocument(const QString &documentName)
{
    // The load steps.
    m_documentName = documentName;
    m_label->setText(texts::preview::LabelPrefix + documentName);
    setWindowTitle(texts::preview::CaptionPrefix + documentName);
    m_browser->Navigate2(documentName);
}

void PreviewWindow::createMenus()
{
    QMenu *file = menuBar()->addMenu(texts::preview::FileMenu);
    file->setObjectName(QStringLiteral("file"));
    file->menuAction()->setObjectName(QStringLiteral("file"));
    QAction *refresh = file->addAction(texts::preview::RefreshItem);
    refresh->setObjectName(QStringLiteral("filerefresh"));
    connect(refresh, &QAction::triggered, this, &PreviewWindow::filerefresh_Click);
    QAction *close = file->addAction(texts::preview::CloseItem);
    close->setObjectName(QStringLiteral("fileclose"));
    connect(close, &QAction::triggered, this, &PreviewWindow::fileclose_Click);
}

void PreviewWindow::createControls(BrowserFactory &browsers)
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    const double d = twips::dpi(this);

    m_label = new QLabel(client);
    m_label->setObjectName(QStringLiteral("Label1"));
    // A name is shown as it is, never read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    applyHeadingStyle(m_label);
    m_label->setGeometry(twips::toPixels(kLabel1, d));
    // The window filters the label's events, so a click on the heading reaches eventFilter and
    // from there headingClicked.
    m_label->installEventFilter(this);

    m_browser = browsers.create(client);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    m_browser->setGeometry(twips::toPixels(kWebBrowser1, d));
}

void PreviewWindow::filerefresh_Click()
{
    m_browser->Refresh();
}

void PreviewWindow::fileclose_Click()
{
    // Hiding keeps the window alive in its slot with all its state. Only the close box destroys
    // it, through the WA_DeleteOnClose set by the slot.
    hide();
}

void PreviewWindow::headingClicked()
{
    m_browser->Refresh();
}

// For the designed outer size of 8790 by 6030 twips, this gives a browser of 8590 by 4710 and a
// label 8590 wide. A window 150 twips wide gives widths of 0.
PreviewWindow::Layout PreviewWindow::layoutFor(QSizeF outer)
{
    // Too small a window would give negative sizes; zero keeps it working.
    return {std::max(0.0, outer.width() - 200), std::max(0.0, outer.height() - 1320),
            std::max(0.0, outer.width() - 200)};
}

void PreviewWindow::applyResizeSteps()
{
    const double d = twips::dpi(this);
    const Layout layout = layoutFor(twips::outerSize(this));
    m_browser->resize(twips::toPixels(layout.browserWidth, d), twips::toPixels(layout.browserHeight, d));
    // Only the label's width follows the window; its height stays as it was placed.
    m_label->resize(twips::toPixels(layout.labelWidth, d), m_label->height());
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The release must fall inside the label, so pressing on the heading and dragging off it
        // before letting go does not reload.
        if (mouse->button() == Qt::LeftButton && m_label->rect().contains(mouse->position().toPoint()))
            headingClicked();
    }
    // The base result is returned, so the release is still delivered to the label as usual.
    return QMainWindow::eventFilter(watched, event);
}

void PreviewWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    applyResizeSteps();
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_frameSettled is handed to settleOuterGeometry along with the designed rectangle. The
    // resize steps then fit the controls to whatever size results.
    twips::settleOuterGeometry(this, kWindow, m_frameSettled);
    applyResizeSteps();
}

} // namespace qf
