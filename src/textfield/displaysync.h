#pragma once

#include "textfield/crlfindex.h"
#include "textfield/textbuffer.h"

#include <QPoint>
#include <QString>
#include <QTextCursor>

#include <functional>
#include <optional>
#include <vector>

class QFont;
class QPlainTextEdit;
class QTextDocument;

namespace qf {

// Keeps the widget's QTextDocument showing the exact text, and reads back
// what the widget itself writes there. Nothing else of the text area knows
// the QTextDocument.
//
// The display has one block per line and one paragraph separator for every
// line break, CR LF included; frame markers show as U+FFFD, since the
// document would split blocks on them. Text positions and display positions
// differ by the CR LF breaks before a line (see CrLfIndex).
class DisplaySync
{
public:
    // The widget's edits are reported through edited(from, removed) while
    // the document changes and done() once it has; none of the display's
    // own writes is.
    DisplaySync(QPlainTextEdit *view, std::function<void(int, int)> edited, std::function<void()> done);
    ~DisplaySync();
    DisplaySync(const DisplaySync &) = delete;
    DisplaySync &operator=(const DisplaySync &) = delete;

    // No more reports: the widget is going away.
    void stopReporting();
    // Whether the display is being written from here: selection changes
    // then are not the user's either.
    bool isWritingDisplay() const { return m_writingDisplay; }

    Selection selection() const;
    void select(Selection selection, qsizetype textLength);
    qsizetype textPositionAt(QPoint point) const;
    void setFont(const QFont &font);

    // Replaces sorted, disjoint ranges of the text with the concatenated
    // texts and brings the display along. Returns the replaced pieces.
    QString apply(TextBuffer &buffer, const std::vector<EditRange> &ranges, const QString &texts);

    // Display writes between these show as one update; they nest.
    void beginBlock();
    void endBlock();

    // An edit the widget made in the display, written into the text.
    struct WidgetEdit
    {
        EditRange range;
        QString removed;
        bool insertedBreak = false;
    };
    // Reads the edit reported by edited(); typing lets a change within a
    // line wait in the buffer's typing run. Nothing when no character
    // changed (Qt reports format changes too).
    std::optional<WidgetEdit> readEdit(int from, int removed, TextBuffer &buffer, bool typing);
    // Called from done(): shows a lone CR that the edit joined with an LF
    // as the one break it now is.
    void finishEdit();

    // Empty when the display shows buffer's text exactly.
    QString consistencyError(const TextBuffer &buffer) const;

    // What the display spends on each replaced range besides the range.
    struct Cluster
    {
        qsizetype a;           // widened old range [a, b)
        qsizetype b;
        qsizetype deltaBefore; // length change of the ranges before it
        qsizetype delta;       // length change of its own ranges
        qsizetype docA = 0;
        qsizetype docB = 0;
        // From the display line holding a, the breaks it replaces and the
        // flags of those that take their place.
        CrLfIndex::Splice lines{0, 0, 0, 0};
    };

private:
    struct Loc
    {
        qsizetype line;
        qsizetype doc;
    };
    Loc locate(qsizetype textPos) const;
    qsizetype toDisplay(qsizetype textPos, qsizetype textLength) const;
    qsizetype toText(qsizetype displayPos) const;
    std::vector<Cluster> clustersOf(const QString &text, const std::vector<EditRange> &ranges) const;
    QString readDisplay(qsizetype pos, qsizetype n) const;

    QPlainTextEdit *m_view;
    QTextDocument *m_doc;
    CrLfIndex m_index;
    qsizetype m_displayLength = 0;
    // Set while the display is written from here, so that its change
    // reports are not read back as the widget's own edits.
    bool m_writingDisplay = false;
    // Display position of the LF that a widget edit joined to a lone CR
    // before it, to be removed once Qt has laid out the edit.
    qsizetype m_joinAt = -1;
    int m_blockDepth = 0;
    QTextCursor m_blockCursor;
};

} // namespace qf
