// The code view's side of TextView: the switch, the document kind, and
// the small calls the view makes into its colouring and its gutter.
#include "textview/codecolouring.h"
#include "textview/gutter.h"
#include "textview/spelling.h"
#include "textview/textview.h"

#include <QTimer>

namespace qf {

void TextView::setCodeView(bool on)
{
    if (on == codeView())
        return;
    if (on) {
        m_colouring = std::make_unique<CodeColouring>(m_source);
        m_colouring->setKind(m_documentKind);
        m_gutter = new Gutter(this);
        m_gutter->show();
        m_gutter->sync();
    } else {
        m_colouring.reset();
        delete m_gutter;
        m_gutter = nullptr;
        setViewportMargins(0, 0, 0, 0);
    }
    updateScrollBars();
    viewport()->update();
}

void TextView::setDocumentKind(codeview::DocumentKind kind)
{
    if (m_documentKind != kind && m_spelling) {
        m_spelling->forgetLines();
        viewport()->update();
    }
    m_documentKind = kind;
    if (m_colouring && m_colouring->kind() != kind) {
        m_colouring->setKind(kind);
        viewport()->update();
    }
}

int TextView::gutterWidth() const
{
    return m_gutter ? m_gutter->width() : 0;
}

// Highlights the rest of a long line whose end painting only guessed, a
// slice at a time between events, and repaints once it is known.
void TextView::continueColouring()
{
    if (!m_colouring || !m_colouring->hasPending() || m_colouringQueued)
        return;
    m_colouringQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_colouringQueued = false;
        if (!m_colouring)
            return;
        if (m_colouring->finishPending(CodeColouring::IdleSlice))
            viewport()->update();
        continueColouring();
    });
}

void TextView::syncGutter()
{
    if (m_gutter)
        m_gutter->sync();
}

} // namespace qf
