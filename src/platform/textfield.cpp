// Placeholder text area: enough for the editor window to build and run.
#include "platform/textfield.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace qf {

struct TextField::Private
{
    QList<QKeySequence> windowShortcuts;
};

TextField::TextField(QWidget *parent)
    : QPlainTextEdit(parent)
    , d(new Private)
{
    setLineWrapMode(NoWrap);
    connect(document(), &QTextDocument::contentsChanged, this, &TextField::contentChanged);
}

TextField::~TextField() = default;
QString TextField::Text() const { return toPlainText(); }
void TextField::setText(const QString &text) { setPlainText(text); }
qsizetype TextField::SelStart() const { return textCursor().selectionStart(); }
void TextField::setSelStart(qsizetype start)
{
    QTextCursor c = textCursor();
    c.setPosition(int(std::clamp<qsizetype>(start, 0, document()->characterCount() - 1)));
    setTextCursor(c);
}
qsizetype TextField::SelLength() const { return textCursor().selectionEnd() - textCursor().selectionStart(); }
void TextField::setSelLength(qsizetype length)
{
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(int(std::clamp<qsizetype>(start + length, start, document()->characterCount() - 1)),
                  QTextCursor::KeepAnchor);
    setTextCursor(c);
}
QString TextField::SelText() const { return textCursor().selectedText(); }
void TextField::setSelText(const QString &text) { textCursor().insertText(text); }
QColor TextField::ForeColor() const { return palette().color(QPalette::Text); }
void TextField::setForeColor(const QColor &) {}
QColor TextField::BackColor() const { return palette().color(QPalette::Base); }
void TextField::setBackColor(const QColor &) {}
TextField::LineBreakStyle TextField::lineBreakStyle() const { return LineBreakStyle::CrLf; }
QString TextField::lineBreak() const { return QStringLiteral("\r\n"); }
QString TextField::toDocumentBreaks(const QString &text) const { return text; }
void TextField::beginEditGroup() {}
void TextField::endEditGroup() {}
void TextField::applyReplacements(const QList<Replacement> &) {}
bool TextField::isUndoAvailable() const { return false; }
bool TextField::isRedoAvailable() const { return false; }
void TextField::undo() {}
void TextField::redo() {}
void TextField::setWindowShortcuts(const QList<QKeySequence> &shortcuts) { d->windowShortcuts = shortcuts; }
QString TextField::consistencyError() const { return {}; }

bool TextField::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence typed(key->keyCombination());
        if (d->windowShortcuts.contains(typed)) {
            event->ignore();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void TextField::keyPressEvent(QKeyEvent *event) { QPlainTextEdit::keyPressEvent(event); }
void TextField::inputMethodEvent(QInputMethodEvent *event) { QPlainTextEdit::inputMethodEvent(event); }
void TextField::contextMenuEvent(QContextMenuEvent *event) { QPlainTextEdit::contextMenuEvent(event); }
QMimeData *TextField::createMimeDataFromSelection() const { return QPlainTextEdit::createMimeDataFromSelection(); }
bool TextField::canInsertFromMimeData(const QMimeData *source) const { return QPlainTextEdit::canInsertFromMimeData(source); }
void TextField::insertFromMimeData(const QMimeData *source) { QPlainTextEdit::insertFromMimeData(source); }

} // namespace qf
