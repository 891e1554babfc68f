#pragma once

#include "textview/lineindex.h"
#include "textview/textsource.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qf {

class ProgressSink;

// One replaced range of a text: start in the coordinates before the edit.
struct EditRange
{
    qsizetype start;
    qsizetype oldLen;
    qsizetype newLen;
};

// A selection in text positions; anchor == pos is a caret.
struct Selection
{
    qsizetype anchor = 0;
    qsizetype pos = 0;

    qsizetype start() const { return std::min(anchor, pos); }
    qsizetype length() const { return std::abs(anchor - pos); }
};

// The exact text of the text area, with the typing run that has not yet
// been written into it, and the starts of its lines.
//
// While a run is pending, the characters typed at its position stand in for
// a stretch of the stored text, so that a keystroke does not move the whole
// tail of a long text. Neither the run nor what it replaces holds a line
// break, so line breaks keep their places in the stored text: the line
// index follows the stored text, and a line start after the run is read
// shifted by the run's length change. That is the text as it is now, which
// is what the text view reads through the TextSource interface.
class TextBuffer : public TextSource
{
public:
    // The whole text; writes a pending run into it first.
    const QString &text()
    {
        endTypingRun();
        return m_text;
    }

    qsizetype length() const override { return m_text.size() + m_runText.size() - m_runRemoved; }
    // A character or a stretch of the current text, pending run included.
    char16_t at(qsizetype i) const;
    QString mid(qsizetype from, qsizetype n) const;

    // TextSource, over the current text.
    qsizetype lineCount() const override { return m_index.lineCount(); }
    qsizetype lineStart(qsizetype line) const override;
    qsizetype lineLength(qsizetype line) const override;
    qsizetype lineAt(qsizetype position) const override;
    QString text(qsizetype start, qsizetype count) const override;
    // Bytes the line index holds.
    qsizetype indexBytes() const { return m_index.bytes(); }

    // Writes the pending typing run into the text.
    void endTypingRun();
    bool hasTypingRun() const { return m_runAt >= 0; }

    // Typing replaces [from, to) of the current text with typed; none of
    // them holds a line break, and the edit makes no CR meet an LF.
    void type(qsizetype from, qsizetype to, QStringView typed);

    // Replaces sorted, disjoint ranges with the concatenated newTexts and
    // returns the replaced pieces, concatenated.
    QString replace(const std::vector<EditRange> &ranges, const QString &newTexts);

    // Takes text in place of the whole text, with index already built over
    // it; returns the old text.
    QString replaceAll(QString &&text, LineIndex &&index);

    // Position of the first CR, LF or U+2029 of the current text, or -1.
    qsizetype firstBreak() const;
    // The break the text's first break asks for (see linebreakrule.h);
    // leaves a pending run where it is.
    QString lineBreak() const;

    // Long replacements and index builds report to sink; null reports
    // nothing.
    void setProgressSink(ProgressSink *sink) { m_progress = sink; }

    // Empty when the run, the cached first break and the line index agree
    // with the text. The index is compared on every line up to 4,096 lines,
    // then on a sample.
    QString consistencyError() const;

private:
    void updateFirstBreak(const std::vector<EditRange> &ranges, qsizetype oldLen);
    void rebuildIndex();
    // A position of the current text in the stored text.
    qsizetype stored(qsizetype position) const;

    QString m_text;
    qsizetype m_runAt = -1;
    qsizetype m_runRemoved = 0;
    QString m_runText;
    // In m_text, which a pending run leaves valid as runs hold no breaks.
    qsizetype m_firstBreak = -1;
    // Line starts of m_text.
    LineIndex m_index;
    ProgressSink *m_progress = nullptr;
};

} // namespace qf
