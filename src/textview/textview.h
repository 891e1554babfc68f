#pragma once

#include "codeview/documentkind.h"
#include "codeview/highlighter.h"
#include "textview/caretmoves.h"
#include "textview/linelayouts.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QInputMethodEvent>

class QAccessibleEvent;
class QDrag;
class QMenu;
class QPainter;
class QMimeData;

#include <memory>
#include <utility>
#include <vector>

namespace qf {

class CodeColouring;
class Gutter;
class Speller;
namespace spelling {
class SpellCheck;
struct Word;
}
class StringTextSource;
class TextSource;

// A plain-text view that paints only the lines on screen, and of a long
// line only the pieces on screen, over a TextSource it does not own.
//
// No wrapping; both scroll bars always shown, the vertical one counting
// lines, the horizontal one pixels. The caret and the selection are
// positions in the exact text (CR LF counts 2; the caret never sits inside
// a break, a surrogate pair or a cluster). The view never changes the
// text: editing keys ask the owner through editRequested(), and the owner
// tells the view what changed through textReplaced().
class TextView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TextView(QWidget *parent = nullptr);
    ~TextView() override;

    void setSource(const TextSource *source);
    const TextSource *source() const { return m_source; }

    // Lets the view apply its own edit requests to source (tests, benchmarks).
    void editDirectly(StringTextSource *source);

    // The owner replaced [position, position + removed) by `inserted`
    // characters in the source. Keeps the caret and selection on the same
    // characters and forgets only the layouts the edit touched.
    void textReplaced(qsizetype position, qsizetype removed, qsizetype inserted);
    // The same, with the exact text that was removed, which a screen reader
    // then hears (empty when unknown).
    void textReplaced(qsizetype position, qsizetype removed, qsizetype inserted, const QString &removedText);

    qsizetype caretPosition() const { return m_caret; }
    qsizetype anchorPosition() const { return m_anchor; }
    qsizetype selectionStart() const { return std::min(m_caret, m_anchor); }
    qsizetype selectionLength() const { return std::abs(m_caret - m_anchor); }
    // Selects [anchor, caret) or (caret, anchor], caret last; clamped and
    // moved out of breaks and clusters.
    void setSelection(qsizetype anchor, qsizetype caret);
    void setCaretPosition(qsizetype position) { setSelection(position, position); }
    // Moves the caret as the key bound to `move` does; extend keeps the
    // anchor where it is.
    void moveCaret(CaretMove move, bool extend = false);

    QColor foreColor() const;
    void setForeColor(const QColor &color);
    QColor backColor() const;
    void setBackColor(const QColor &color);

    // The displayed text size, in steps of one point from font()'s own
    // size, which font() keeps. Setting a font shows it at its own size.
    void setZoomSteps(int steps);
    int zoomSteps() const { return m_zoomSteps; }
    // The font the text is shown in: font() with the zoom.
    const QFont &displayFont() const { return m_layouts.font(); }

    // What the standard context menu's Undo and Redo show as enabled; they
    // ask the owner through undoRequested() and redoRequested().
    void setUndoAvailable(bool available) { m_undoAvailable = available; }
    void setRedoAvailable(bool available) { m_redoAvailable = available; }

    // Where a drag over the view would drop, or -1.
    qsizetype dropCaretPosition() const { return m_dropCaret; }

    // What Enter writes.
    void setLineBreak(const QString &lineBreak) { m_lineBreak = lineBreak; }

    qsizetype firstVisibleLine() const;
    int lineHeight() const { return m_lineHeight; }
    void ensureCaretVisible();
    // Scrolls position into view without moving the caret.
    void ensureVisible(qsizetype position);
    // Viewport coordinates to a caret position, and back (top left of the
    // caret's line box).
    qsizetype positionAt(const QPoint &point);
    QPoint pointOf(qsizetype position);
    QPointF pointOfF(qsizetype position);

    LineLayouts &layouts() { return m_layouts; }

    // The code view: line numbers in a gutter inside the view, and the
    // text coloured by the document's kind (plain text keeps the text
    // colour). Off, the view is as without it. Display only: the text,
    // the caret, the selection and positions are the same either way.
    void setCodeView(bool on);
    bool codeView() const { return m_gutter != nullptr; }
    void setDocumentKind(codeview::DocumentKind kind);
    codeview::DocumentKind documentKind() const { return m_documentKind; }
    // 0 while the code view is off.
    int gutterWidth() const;
    // For tests and benchmarks; null while the code view is off.
    CodeColouring *codeColouring() { return m_colouring.get(); }

    // Spelling: misspelt words of what is shown get a wavy underline, and
    // the context menu offers suggestions for the one under the mouse.
    // Without a speller, or with "Check Spelling" off, the view is as
    // without it. Display only, as the code view's colours are.
    void setSpeller(std::shared_ptr<Speller> speller);
    bool checksSpelling() const;
    void setCheckSpelling(bool on);
    // For tests and benchmarks; null without a speller.
    spelling::SpellCheck *spellCheck() { return m_spelling.get(); }

    // What an input method is composing, shown at the caret until it
    // commits; empty when nothing is being composed.
    const QString &preeditString() const { return m_preedit; }

    // The text as a screen reader reads it: every line break is one "\n".
    // Offsets into it, and back to positions in the exact text.
    qsizetype shownOffset(qsizetype position) const;
    qsizetype positionOfShown(qsizetype offset) const;
    // The exact text [start, end) with its breaks as "\n".
    QString shownText(qsizetype start, qsizetype end) const;

public Q_SLOTS:
    void copy();
    // Offers the selection as the X primary selection, where the platform
    // has one; a middle click pastes it.
    void offerPrimarySelection();
    void cut();
    void paste();
    void selectAll();

Q_SIGNALS:
    // The view asks to replace [start, start + length) by text.
    void editRequested(qsizetype start, qsizetype length, const QString &text);
    // The caret moved (by an edit too), and the selection changed; a caret
    // with nothing selected before and after is no selection change.
    void cursorPositionChanged();
    void selectionChanged();
    // The view has taken in textReplaced(position, removed, inserted).
    void changeShown(qsizetype position, qsizetype removed, qsizetype inserted);
    void undoRequested();
    void redoRequested();
    // Something was dropped at position. move: the view's own selection was
    // dragged there, and is to leave where it was (the owner makes it one
    // step). The view has already checked canInsertFromMimeData().
    void dropRequested(qsizetype position, const QMimeData *data, bool move);
    // The context menu is about to open: the owner may add its entries.
    void contextMenuAboutToShow(QMenu *menu);

private:
    friend class TextViewAccessible;
    friend class Gutter;

protected:
    // The menu a right click or the menu key opens: Undo, Redo, Cut, Copy,
    // Paste, Delete and Select All, with Qt's object names for them.
    virtual QMenu *createStandardContextMenu();
    // What a drag of the selection carries, and what a drop may bring.
    virtual QMimeData *createMimeDataFromSelection() const;
    virtual bool canInsertFromMimeData(const QMimeData *source) const;
    virtual void insertFromMimeData(const QMimeData *source);
    // Runs the drag of the selection; returns what the target did.
    virtual Qt::DropAction execDrag(QDrag *drag);

    // Whether assistive technology listens: only then the view builds the
    // events it sends, and sends them.
    virtual bool accessibilityActive() const;
    virtual void sendAccessibilityEvent(QAccessibleEvent *event);

    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // What a drag after a click, a double or a triple click extends by.
    enum class SelectUnit { Character, Word, Line };

    void updateFontMetrics();
    void updateScrollBars();
    void requestEdit(qsizetype start, qsizetype length, const QString &text);
    void moveTo(qsizetype position, bool extend, bool keepPreferredX = false);
    // Needs a source.
    CaretMoves moves() const { return CaretMoves(*m_source); }
    qsizetype validPosition(qsizetype position) const;
    void extendBySelectUnit(const QPoint &point);
    qsizetype lineMove(qsizetype lines);
    int visibleLines() const;
    void restartBlink();
    void updateCaretLine();
    QRect lineRect(qsizetype line) const;
    // Repaints line if it is shown.
    void updateLine(qsizetype line);
    void updateLinesFrom(qsizetype line);
    void notifyCaretMoved(qsizetype oldCaret, qsizetype oldAnchor);
    void emitCaretSignals(qsizetype oldCaret, qsizetype oldAnchor);
    void notifyTextReplaced(qsizetype position, qsizetype removed, qsizetype inserted);
    qsizetype crlfBeforeLine(qsizetype line) const;
    void paintPreedit(QPainter &painter);
    QPointF caretPointF() const;
    QRect caretRect() const;
    qreal preeditLayoutWidth(int cursor) const;
    // A request away from the selection: the caret stays on its characters.
    void requestEditAt(qsizetype start, qsizetype length, const QString &text);
    QString withLineBreaks(const QString &text) const;
    void startDrag();
    void autoScrollTowards(const QPoint &point, bool nearEdges);
    void setDropCaret(qsizetype position);
    void syncGutter();
    void continueColouring();
    // The misspelt words of line that meet columns [from, to); piece is
    // where, and in which state, the code view highlighted spans from.
    QList<spelling::Word> misspeltShown(qsizetype line, qsizetype from, qsizetype to,
                                        const QList<codeview::Span> &spans, qsizetype pieceStart,
                                        const codeview::HighlightState &pieceState);
    void paintMisspelt(QPainter &painter, qsizetype line, int y, qreal scrollX, qsizetype from, qsizetype to,
                       const QList<codeview::Span> &spans, qsizetype pieceStart,
                       const codeview::HighlightState &pieceState);
    // Puts the suggestions for the misspelt word at point first, and the
    // "Check Spelling" toggle last.
    void addSpellingEntries(QMenu *menu, qsizetype position);
    bool spellingShown();
    void spellingTextReplaced(qsizetype position, qsizetype line, bool linesMoved);

    const TextSource *m_source = nullptr;
    StringTextSource *m_editable = nullptr;
    LineLayouts m_layouts;
    qsizetype m_caret = 0;
    qsizetype m_anchor = 0;
    qreal m_preferredX = -1;
    bool m_caretShown = true;
    bool m_selecting = false;
    SelectUnit m_selectUnit = SelectUnit::Character;
    // What the double or triple click selected, which a drag keeps.
    qsizetype m_unitStart = 0;
    qsizetype m_unitEnd = 0;
    QBasicTimer m_tripleClick;
    QPoint m_tripleClickPoint;
    QBasicTimer m_blink;
    int m_lineHeight = 1;
    int m_ascent = 0;
    int m_margin = 4;
    qreal m_contentWidth = 0;
    qsizetype m_lineCount = 1;
    QString m_lineBreak = QStringLiteral("\r\n");

    int m_zoomSteps = 0;
    bool m_undoAvailable = false;
    bool m_redoAvailable = false;
    // A press inside the selection may start a drag of it.
    bool m_dragCandidate = false;
    bool m_dragging = false;
    bool m_droppedHere = false;
    QPoint m_pressPoint;
    qsizetype m_dropCaret = -1;
    QBasicTimer m_autoScroll;
    QPoint m_autoScrollPoint;

    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_preeditCursorShown = true;
    QList<QInputMethodEvent::Attribute> m_preeditAttributes;

    // The text as a screen reader reads it: every line break one "\n".
    static QString withShownBreaks(QString text);
    // A removal longer than this is reported as blanks, as Qt's own text
    // edits report every removal.
    static constexpr qsizetype MaxReportedRemoval = 64 * 1024;

    // CR LF breaks before line k * CrLfChunk, as far as counted: offsets
    // as a screen reader reads them cost a scan of one chunk.
    static constexpr qsizetype CrLfChunk = 1024;
    mutable std::vector<qsizetype> m_crlfBefore;
    // How many characters as shown the view's own last request removed,
    // for the removal it reports once the owner applied it.
    struct Request
    {
        qsizetype start = -1;
        qsizetype length = 0;
        qsizetype shownLength = 0;
        QString removedText; // exact, when a screen reader listens
    } m_lastRequest;

    codeview::DocumentKind m_documentKind = codeview::DocumentKind::PlainText;
    std::unique_ptr<CodeColouring> m_colouring; // while the code view is on
    Gutter *m_gutter = nullptr; // while the code view is on
    bool m_colouringQueued = false;
    std::unique_ptr<spelling::SpellCheck> m_spelling; // with a speller
    bool m_spellLanguageKnown = false;
};

} // namespace qf
