/*
 * Builds and places the borderless pane in twips. The constructor sets the colour, the designed
 * geometry and a fixed-size browser. runLoadSteps then widens, moves and heightens the window one
 * step at a time, fixes its size, moves the browser, and asks for the page to load. Every geometry
 * change goes through m_twips, so geometryTwips reports where the steps left the window. A left
 * double-click emits ended, which main turns into an exit.
 */
#include "showpane/presentationwindow.h"

#include "platform/browsercontrol.h"
#include "platform/messageboxes.h"
#include "platform/twips.h"
#include "showpane/showpanetexts.h"

#include <QMouseEvent>

namespace qf {

namespace {

// As designed (twips): the window, and the browser at its designed size.
const QRect kDesignedWindow(255, 1215, 6270, 4320);
const QRect kDesignedBrowser(0, 0, 8775, 5895);

} // namespace

PresentationWindow::PresentationWindow(InputBoxes &input, BrowserFactory &browsers, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    , m_input(input)
    , m_twips(kDesignedWindow)
{
    // No window manager touches the pane: no caption, no task-bar entry, and
    // nobody moves or sizes it, even off the screen's edge where it belongs.
    setObjectName(QStringLiteral("frm_bg"));
    setWindowTitle(QString());
    setAutoFillBackground(true);
    setPaneColor();
    applyGeometry();

    m_browser = browsers.create(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    const double d = twips::dpi(this);
    m_browser->setGeometry(twips::toPixels(kDesignedBrowser, d));
    m_browser->setFixedSize(twips::toPixels(kDesignedBrowser.size(), d));
}

void PresentationWindow::runLoadSteps()
{
    setPaneColor();

    // Each change is applied at once, in this order. The final rectangle is left -105, top -495,
    // 12180 by 9100 twips, so it starts beyond the screen's top-left edge.
    m_twips.setWidth(12180);
    applyGeometry();
    m_twips.moveTop(-495);
    applyGeometry();
    m_twips.moveLeft(-105);
    applyGeometry();
    m_twips.setHeight(9100);
    applyGeometry();
    // Fixing the size stops any later resize of the pane.
    setFixedSize(size());

    const double d = twips::dpi(this);
    // The browser is moved down to 2000 twips, then right to 1900, and keeps its fixed designed
    // size of 8775 by 5895.
    m_browser->move(m_browser->x(), twips::toPixels(2000, d));
    m_browser->move(twips::toPixels(1900, d), m_browser->y());

    const QString page = m_input.inputBox(texts::showpane::Prompt, texts::showpane::AppTitle);
    // The prompt's answer is navigated to unchanged.
    m_browser->Navigate(page);
}

void PresentationWindow::paneDoubleClicked()
{
    Q_EMIT ended();
}

void PresentationWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only the left button ends the program; other double-clicks are ignored.
    if (event->button() == Qt::LeftButton)
        paneDoubleClicked();
}

void PresentationWindow::setPaneColor()
{
    QPalette navy = palette();
    navy.setColor(QPalette::Window, texts::showpane::Navy);
    setPalette(navy);
}

void PresentationWindow::applyGeometry()
{
    twips::setOuterGeometry(this, m_twips);
}

} // namespace qf
