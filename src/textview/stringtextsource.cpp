/*
 * Keeps a QString and its LineIndex in step: setText rebuilds the index and replace splices it
 * right after editing the text, while reads clamp their range to the text.
 */
#include "textview/stringtextsource.h"

#include <algorithm>

namespace qf {

void StringTextSource::setText(QString text)
{
    m_text = std::move(text);
    m_index.build(m_text);
}

void StringTextSource::replace(qsizetype start, qsizetype count, const QString &text)
{
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    // Clamped only after start is, so start 8 and count 10 on a 10-character text give count 2.
    count = std::clamp<qsizetype>(count, 0, m_text.size() - start);
    m_text.replace(start, count, text);
    m_index.splice(m_text, start, count, text.size());
}

QString StringTextSource::text(qsizetype start, qsizetype count) const
{
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    count = std::clamp<qsizetype>(count, 0, m_text.size() - start);
    return m_text.mid(start, count);
}

} // namespace qf
