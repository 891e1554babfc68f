#pragma once

#include "textfield/textbuffer.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qf {

// Sorted, disjoint ranges written in one pass. stash holds the text the
// ranges do not currently show: the old pieces while the batch sits on the
// undo stack, the new pieces while it sits on the redo stack. The other side
// is always readable from the current text, so it is never stored.
struct EditBatch
{
    std::vector<EditRange> ranges;
    QString stash;
};

struct UndoStep
{
    std::vector<EditBatch> batches;
    Selection before;
    Selection after;
    qint64 bytes = 0; // as counted in the history's total
};

// The undo and redo stacks of the text area.
//
// Typing merges into one step until something else happens (endTypingStep);
// writes between beginGroup() and the matching endGroup() form one step. The
// stacks hold at most budget() bytes: past it the oldest steps go first, but
// the step nearest the current text always stays.
class UndoHistory
{
public:
    enum class Direction { Undo, Redo };

    static constexpr qint64 DefaultBudget = qint64(256) << 20;

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    qsizetype undoSteps() const { return qsizetype(m_undo.size()); }
    qint64 bytes() const { return m_bytes; }
    qint64 budget() const { return m_budget; }
    void setBudget(qint64 bytes);

    // Forgets every step, the open group's included.
    void clear();

    // A write made by a command: its own step, or part of the open group.
    void record(EditBatch &&batch, Selection before, Selection after);

    // An edit made in the widget. Typing (typing set: a printable key,
    // Backspace or Delete) joins the open typing step when it continues it,
    // and keeps it open unless it wrote a line break; before is the
    // selection the edit started from, when known. Returns whether the newest
    // step now holds the edit: it is gone when typing cancelled out, and in
    // a group it is part of the group's step.
    bool recordWidgetEdit(const EditRange &range, QString &&removed, std::optional<Selection> before, bool typing,
                          bool insertedBreak, const TextBuffer &text);
    // Typing after a typed line break joins the break's step.
    void continueTypingStep();
    // Ends the typing step in progress, dropping a step that typing
    // cancelled out.
    void endTypingStep();
    bool typingStepOpen() const { return m_typingStepOpen; }
    // The selection after the newest step, known once its edit is shown.
    void setNewestStepAfter(Selection after);

    // Groups nest; only the outermost one makes a step.
    bool inGroup() const { return m_groupDepth > 0; }
    void beginGroup(Selection before);
    // Returns true when the outermost group ended; then commitGroup() files
    // its step, unless its writes left text as they found it.
    bool endGroup();
    void commitGroup(const QString &text, Selection after);

    // Takes the next step in that direction, writes it through apply, which
    // replaces ranges of the text with the given texts and returns what they
    // replaced, and files it on the other stack. Returns the selection to
    // show, or nothing when there is no step.
    using Apply = std::function<QString(const std::vector<EditRange> &ranges, const QString &texts)>;
    std::optional<Selection> replay(Direction direction, const Apply &apply);

private:
    void push(std::vector<UndoStep> &stack, UndoStep &&step);
    UndoStep pop(std::vector<UndoStep> &stack);
    void clear(std::vector<UndoStep> &stack);
    void recost(UndoStep &step);
    void trim();

    // Every step added or removed goes through push(), pop() or clear(),
    // which keep m_bytes the sum of their costs.
    std::vector<UndoStep> m_undo;
    std::vector<UndoStep> m_redo;
    qint64 m_bytes = 0;
    qint64 m_budget = DefaultBudget;
    bool m_typingStepOpen = false;
    int m_groupDepth = 0;
    UndoStep m_groupStep;
};

} // namespace qf
