#pragma once

#include "textview/lineindex.h"
#include "textview/textsource.h"

namespace qf {

// A TextSource over a QString of its own: for the tests, the benchmarks
// and any owner that has no buffer of its own.
class StringTextSource : public TextSource
{
public:
    StringTextSource() = default;
    explicit StringTextSource(QString text) { setText(std::move(text)); }

    void setText(QString text);
    // Replaces [start, start + count) by text.
    void replace(qsizetype start, qsizetype count, const QString &text);
    const QString &string() const { return m_text; }
    const LineIndex &index() const { return m_index; }

    qsizetype length() const override { return m_text.size(); }
    qsizetype lineCount() const override { return m_index.lineCount(); }
    qsizetype lineStart(qsizetype line) const override { return m_index.lineStart(line); }
    qsizetype lineLength(qsizetype line) const override { return m_index.lineLength(m_text, line); }
    qsizetype lineAt(qsizetype position) const override { return m_index.lineAt(position); }
    QString text(qsizetype start, qsizetype count) const override;

private:
    QString m_text;
    LineIndex m_index;
};

} // namespace qf
