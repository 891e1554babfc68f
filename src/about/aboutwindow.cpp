/*
 * Builds the About window from fixed twip rectangles, converted to pixels at the window's DPI: an
 * icon picture, a centred heading, a wrapped and selectable notice, a web-site button and OK. The
 * web-site button hands a command to the program launcher and shows any error in a message box. OK
 * hides the window and then deletes it. On a show where a frame is finally known, the window's
 * outer geometry is set again, so the frame does not cut off the buttons.
 */
#include "about/aboutwindow.h"

#include "about/abouttexts.h"
#include "document/apptexts.h"
#include "platform/headingstyle.h"
#include "platform/messageboxes.h"
#include "platform/programlauncher.h"
#include "platform/twips.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace qf {

namespace {

// As designed (twips).
const QRect kWindow(1335, 2610, 6690, 3570);
// The child rectangles are relative to the client area. kWindow holds the window's screen position
// and outer size.
const QRect kPicture1(1200, 240, 495, 495);
const QRect kLabel3(0, 360, 6735, 495);
const QRect kLabel1(240, 1200, 6375, 1695);
const QRect kCommand2(360, 3120, 3135, 375);
const QRect kCommand1(4680, 3120, 1455, 375);
// The room under the buttons when the window has no frame at all.
constexpr int kRoomUnderButtons = 75;

} // namespace

AboutWindow::AboutWindow(ProgramLauncher &launcher, MessageBoxes &messages, const QIcon &icon,
                         QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_launcher(launcher)
    , m_messages(messages)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(texts::about::Caption);
    setWindowIcon(icon);

    const double d = twips::dpi(this);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(twips::toPixels(kPicture1, d));
    // The pixmap is asked for at the label's pixel size and device pixel ratio, so it fills the
    // picture exactly.
    picture->setPixmap(icon.pixmap(picture->size(), devicePixelRatio()));
    picture->setAccessibleName(texts::about::PictureName);

    auto *heading = new QLabel(texts::about::Heading, this);
    heading->setObjectName(QStringLiteral("Label3"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    applyHeadingStyle(heading);
    heading->setGeometry(twips::toPixels(kLabel3, d));

    auto *notice = new QLabel(texts::about::Notice, this);
    notice->setObjectName(QStringLiteral("Label1"));
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->setGeometry(twips::toPixels(kLabel1, d));

    auto *website = new QPushButton(texts::about::WebsiteButton, this);
    website->setObjectName(QStringLiteral("Command2"));
    website->setGeometry(twips::toPixels(kCommand2, d));
    connect(website, &QPushButton::clicked, this, &AboutWindow::Command2_Click);

    auto *ok = new QPushButton(texts::about::OkButton, this);
    ok->setObjectName(QStringLiteral("Command1"));
    ok->setGeometry(twips::toPixels(kCommand1, d));
    connect(ok, &QPushButton::clicked, this, &AboutWindow::Command1_Click);

    // Neither button becomes the default, even when it has focus, so Enter presses neither one.
    for (QPushButton *button : {website, ok}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // The window is first placed at its designed outer size; showEvent may make it taller once the
    // frame is known.
    twips::setOuterGeometry(this, kWindow);
}

void AboutWindow::Command1_Click()
{
    hide();
    // Not at once: the click that asked for it is still being delivered.
    deleteLater();
}

void AboutWindow::Command2_Click()
{
    // start returns an error value when the command can't be run, and it is shown in an OK-only
    // box.
    if (const auto error = m_launcher.start(texts::about::WebsiteCommand))
        m_messages.msgBox(*error, MsgStyle::OkOnly, texts::AppTitle);
}

int AboutWindow::outerHeightForFrame(int frameHeightTwips)
{
    // Bottom of the buttons plus a margin plus the frame. With no frame: 3120 + 375 + 75 = 3570,
    // the designed height. With a 300-twip frame, 3870 replaces 3570.
    const int needed = kCommand1.y() + kCommand1.height() + kRoomUnderButtons + frameHeightTwips;
    return std::max(kWindow.height(), needed);
}

void AboutWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once a window manager has added its frame, make the outer size the
    // designed one, tall enough to keep the buttons inside.
    const QMargins frame = m_frameSettled ? QMargins() : twips::frameMargins(this);
    if (!frame.isNull()) {
        m_frameSettled = true;
        const double d = twips::dpi(this);
        // The frame is converted back to twips so that it can be added to the designed rectangle.
        const int frameHeight = int(twips::fromPixels(frame.top() + frame.bottom(), d));
        QRect outer = kWindow;
        outer.setHeight(outerHeightForFrame(frameHeight));
        twips::setOuterGeometry(this, outer);
    }
}

} // namespace qf
