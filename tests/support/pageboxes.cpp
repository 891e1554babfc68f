/*
 * Polls every 10 ms for a visible top-level window named "pageBox", records its label text, and
 * passes the box to the test's callback once. The timer fires inside the box's own event loop, so
 * answering from the callback lets the code that opened the box go on. click and tickStop press
 * the box's buttons and stop check box with simulated mouse clicks.
 */
#include "pageboxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace qf::test {

PageBoxAnswerer::PageBoxAnswerer(Answer answer)
    : m_answer(std::move(answer))
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
    m_timer.start();
}

PageBoxAnswerer::~PageBoxAnswerer() = default;

QDialog *PageBoxAnswerer::currentBox()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("pageBox") && window->isVisible())
            return qobject_cast<QDialog *>(window);
    }
    return nullptr;
}

void PageBoxAnswerer::click(QDialog &box, QDialogButtonBox::StandardButton button)
{
    if (auto *buttons = box.findChild<QDialogButtonBox *>()) {
        if (QPushButton *pushButton = buttons->button(button))
            QTest::mouseClick(pushButton, Qt::LeftButton);
    }
}

bool PageBoxAnswerer::tickStop(QDialog &box)
{
    auto *stop = box.findChild<QCheckBox *>(QStringLiteral("pageBoxStop"));
    if (!stop)
        return false;
    // Clicks 5 px from the left, halfway down, then reports whether that left the box checked.
    QTest::mouseClick(stop, Qt::LeftButton, {}, QPoint(5, stop->height() / 2));
    return stop->isChecked();
}

void PageBoxAnswerer::look()
{
    QDialog *box = currentBox();
    // m_last is a QPointer, so a box already handled is skipped on later ticks. Once that box is
    // destroyed the pointer reads null, and a new box at the same address is still counted.
    if (!box || box == m_last)
        return;
    m_last = box;
    ++m_seen;
    if (auto *text = box->findChild<QLabel *>(QStringLiteral("pageBoxText")))
        m_texts.append(text->text());
    if (m_answer)
        m_answer(*box, m_seen);
}

} // namespace qf::test
