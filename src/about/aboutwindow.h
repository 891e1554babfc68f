#pragma once

#include "document/editorcontext.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace qf {

// The About window: the program's name, icon and notice, a button to the
// product's web site and OK, which dismisses it for good.
class AboutWindow : public QWidget
{
    Q_OBJECT

public:
    AboutWindow(EditorContext context, const QIcon &icon, QWidget *parent = nullptr);

    // OK: hidden at once, destroyed as soon as its click is done.
    void okClicked();
    // Go to the web site.
    void websiteClicked();

    // The outer height (twips) that shows all of the designed client area
    // under a frame of the given height (twips). The designed outer height
    // leaves no room for a caption bar under the buttons.
    static int outerHeightForFrame(int frameHeightTwips);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void placeControls();

    EditorContext m_context;
    bool m_frameSettled = false;
};

} // namespace qf
