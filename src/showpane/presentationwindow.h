#pragma once

#include <QRect>
#include <QWidget>

namespace qf {

class BrowserControl;
class BrowserFactory;
class InputBoxes;

// frm_bg: the borderless navy pane holding the browser. It asks for the
// introductory page in its load steps, shows it, and ends the program on a
// double-click on the pane.
class PresentationWindow : public QWidget
{
    Q_OBJECT

public:
    PresentationWindow(InputBoxes &input, BrowserFactory &browsers, QWidget *parent = nullptr);

    // The load steps, run once before the window is first shown: the colour,
    // the geometry, then the prompt and the page.
    void runLoadSteps();
    // A double-click on the pane.
    void paneDoubleClicked();

    BrowserControl &browser() const { return *m_browser; }
    // Where the load steps have put the window, in twips.
    QRect geometryTwips() const { return m_twips; }

Q_SIGNALS:
    // The program is to end at once.
    void ended();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void setPaneColor();
    void applyGeometry();

    InputBoxes &m_input;
    BrowserControl *m_browser;
    QRect m_twips;
};

} // namespace qf
