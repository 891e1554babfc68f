#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace qf::test {

// Answers the boxes a page opens (alert, confirm, prompt) as they come.
// A page's box waits for its answer in an event loop of its own, so the test
// code that let it open does not run again until it is answered: the answer
// has to come from inside that loop, which is where this looks, every few
// milliseconds.
class PageBoxAnswerer
{
public:
    // Called once for each box, numbered from 1; it should answer the box.
    using Answer = std::function<void(QDialog &box, int number)>;

    explicit PageBoxAnswerer(Answer answer);
    ~PageBoxAnswerer();

    int boxesSeen() const { return m_seen; }
    QStringList texts() const { return m_texts; }
    // The box on screen now, if any.
    static QDialog *currentBox();

    // Clicks a button of the box as the user would.
    static void click(QDialog &box, QDialogButtonBox::StandardButton button);
    // Ticks the box's offer to stop the page's boxes; false when it has none.
    static bool tickStop(QDialog &box);

private:
    void look();

    Answer m_answer;
    QTimer m_timer;
    QPointer<QDialog> m_last;
    int m_seen = 0;
    QStringList m_texts;
};

} // namespace qf::test
