#pragma once

#include "textview/lineindex.h"
#include "textview/textsource.h"
#include "textview/textview.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace qf {

class ProgressSink;

// The multi-line plain-text area of the editor.
//
// It keeps the exact text with its line index and its history, and shows it
// through the TextView it is: the view lays out only what is on screen, and
// never edits; its edit requests come here and go through the same typing
// and undo rules as every command. That is what lets Text() give back
// exactly the characters that were put in (no U+00A0 or U+2028 rewriting,
// lone CR and LF preserved), lets CR LF count as two characters while
// showing as one line break, and makes Text() cheap however often it is read.
//
// Positions and lengths count UTF-16 units of Text(); a line break counts as
// the characters it has (CR LF 2, lone LF 1, lone CR 1, U+2029 1).
class TextField : public TextView
{
    Q_OBJECT

public:
    enum class LineBreakStyle { CrLf, Lf, Cr };

    struct Replacement
    {
        qsizetype start = 0;  // position in Text() before any of the replacements
        qsizetype length = 0; // characters replaced
        QString text;         // written in their place
    };

    explicit TextField(QWidget *parent = nullptr);
    ~TextField() override;

    // The whole content. Returning it costs no copy; the first read after
    // typing first moves the typed characters into it (one move of the text
    // after them). Callers should not keep the returned string across edits,
    // or the next edit has to copy it.
    QString Text() const;
    // Replaces the whole content; one undo step. Raises contentChanged() only
    // when the content actually differs.
    void setText(const QString &text);
    // Replaces the whole content and starts a fresh history, for a text
    // that is loaded rather than edited: no undo step leads back to what was
    // there before. The caret goes to the start. Raises contentChanged()
    // only when the content differs.
    void loadText(const QString &text);

    // A text with its lines indexed once, for both the memory check before
    // a load and the load itself.
    struct PreparedText
    {
        QString text;
        LineIndex index;
        // Drops the last count characters, keeping the index in step.
        void chop(qsizetype count);
    };
    // progress, when given, hears of a long index build.
    static PreparedText prepareText(QString text, ProgressSink *progress = nullptr);
    void loadText(PreparedText &&prepared);

    // Caret or selection start, 0-based. Setting it moves the caret there
    // (clamped to the text) with nothing selected.
    qsizetype SelStart() const;
    void setSelStart(qsizetype start);

    // Selection length. Setting it selects from SelStart() on (clamped).
    qsizetype SelLength() const;
    void setSelLength(qsizetype length);

    // Reading gives the selected characters exactly. Writing replaces the
    // selection, or inserts at the caret, and leaves the caret after the
    // written text with nothing selected.
    QString SelText() const;
    void setSelText(const QString &text);

    QColor ForeColor() const;
    void setForeColor(const QColor &color);
    QColor BackColor() const;
    void setBackColor(const QColor &color);

    // A document whose first line break is a lone LF is an LF document, one
    // whose first break is a lone CR a CR document; every other one, an empty
    // or new one included, uses CR LF (see linebreakrule.h). Typed Enter
    // writes lineBreak(); commands convert their CR LF with toDocumentBreaks().
    LineBreakStyle lineBreakStyle() const;
    QString lineBreak() const;
    QString toDocumentBreaks(const QString &crlfText) const;

    // Writes between beginEditGroup() and the matching endEditGroup() form
    // one undo step and one display update. Groups nest.
    void beginEditGroup();
    void endEditGroup();

    // Replaces many ranges of the current text at once: one undo step, one
    // display update, and no whole-text copy per range. The ranges must be
    // sorted by start and must not overlap. Leaves the caret after the last
    // written text, nothing selected. Does nothing for an empty list.
    // Returns false, changing nothing, when the ranges break that rule or
    // the result would not fit (see canTake()).
    bool applyReplacements(const QList<Replacement> &replacements);

    // The longest text a command may make: the largest file Open accepts,
    // so that whatever is written can be read back.
    static constexpr qsizetype MaxLength = qsizetype(256) << 20;

    // The size of an edit: the length of the text after it, and what it
    // writes through how many replaced ranges.
    struct EditSize
    {
        qsizetype newLength = 0;
        qsizetype written = 0;       // characters written in all
        qsizetype writtenBreaks = 0; // line breaks among them
        qsizetype removed = 0;       // characters replaced in all
        qsizetype ranges = 1;
        qint64 extraBytes = 0;       // what the caller needs besides
    };
    // Whether an edit of that size can be made: its result is no longer
    // than MaxLength and the memory it takes (new text, display, undo step)
    // is available with a margin. Ask before building a large result.
    static bool canTake(const EditSize &size);

    bool isUndoAvailable() const;
    bool isRedoAvailable() const;
    void undo();
    void redo();

    // The undo and redo steps together hold at most this many bytes of
    // text and records: past it the oldest steps are dropped first. The
    // newest step always stays, however large, so the last command can be
    // undone.
    static constexpr qint64 DefaultHistoryBudget = qint64(256) << 20;
    qint64 historyBudget() const;
    void setHistoryBudget(qint64 bytes);
    // What the history holds now, in bytes, and its steps.
    qint64 historyBytes() const;
    qsizetype undoSteps() const;

    // Shortcuts that belong to the window's menu items: when one of them is
    // typed in the text area, the menu item runs instead of the text area's
    // built-in key handling (for example Ctrl+C, Ctrl+V, Ctrl+A).
    void setWindowShortcuts(const QList<QKeySequence> &shortcuts);

    // What holding a text costs the text area, measured on Qt 6.4 (bench/
    // bench_textfield): the line index takes 4 bytes a line, kept in a
    // vector that may stand half empty after growing; each character costs
    // its 2 bytes, once more while the loaded text is handed over, and room
    // for the history's copy of what a command replaces; the view lays out
    // only pieces of 1,024 characters of the lines on screen, so a long
    // line costs no more than a short one.
    static constexpr qint64 MemoryPerLine = 8;
    static constexpr qint64 MemoryPerCharacter = 6;
    static constexpr qint64 MemoryPerShownCharacter = 0;
    static qint64 memoryToHold(qint64 lines, qint64 characters, qint64 longestLine)
    {
        return lines * MemoryPerLine + characters * MemoryPerCharacter + longestLine * MemoryPerShownCharacter;
    }

    // Actions added at the end of the text area's own context menu.
    void addContextMenuAction(QAction *action);

    // The displayed text size, for this run only: steps of one point up or
    // down from the font's own size, which font() keeps (zoomSteps() and
    // displayFont() tell). Setting a font shows it at its own size again.
    void zoomBy(int steps);
    void resetZoom();
    // Zooms when the key is one of the zoom keys (Ctrl with +, =, - or 0);
    // true then, with the event accepted.
    bool zoomKey(QKeyEvent *event);

    // Long work inside the text area (loading a big text, many
    // replacements, their undo and redo) reports to sink; null, the
    // default, reports nothing. The sink must outlive its use here.
    void setProgressSink(ProgressSink *sink);
    ProgressSink *progressSink() const;

    // Scrolls the caret into view.
    void ensureCursorVisible();
    // The caret's rectangle in viewport coordinates.
    QRect cursorRect() const;

    // Writes as the widget's own input does, one undo step each: the text
    // at the caret (replacing the selection) with its line breaks in the
    // document's style; the whole text removed; the whole text replaced.
    void insertPlainText(const QString &text);
    void clear();
    void setPlainText(const QString &text);

    // The local files a drop carries, in the order given; empty for text.
    static QStringList localFiles(const QMimeData *data);

    // For tests: checks that the line index the view reads matches the
    // exact text (line starts, lengths and count), and the caret and the
    // selection lie inside it. Empty when it does, otherwise a description
    // of the first difference.
    QString consistencyError() const;

Q_SIGNALS:
    // The change notification: emitted synchronously inside every change of
    // the content (typing, setText, setSelText, replacements, undo, redo),
    // never for caret, selection, font or colour changes.
    void contentChanged();
    void undoAvailableChanged(bool available);
    void redoAvailableChanged(bool available);
    // Files were dropped on the text area; nothing was inserted.
    void filesDropped(const QStringList &paths);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool dropFiles(QDropEvent *event);

    struct Private;
    std::unique_ptr<Private> d;
    QList<QAction *> m_contextActions;
    int m_wheelRemainder = 0;
};

} // namespace qf
