/*
 * Finds and replaces exact, case-sensitive text in a TextField. searchFrom and selectMatch turn
 * the 1-based positions of positionIn into a selection. replaceSelection writes only over a
 * selection equal to the find text, and replaceAll hands the list from occurrencesIn to the field
 * as one batch. oversizedReplaceAll tests a worst-case bound first and counts occurrences only
 * when that bound fails. Both scans report progress through Reporter, which sends at most one
 * report per 65,536 characters passed.
 */
#include "editing/textsearch.h"

namespace qf {

namespace {

// Tells progress how far a search has got, each time it passed another
// stretch of text: a call per occurrence would cost more than finding it.
class Reporter
{
public:
    Reporter(ProgressSink *progress, qsizetype total)
        : m_progress(progress)
        , m_total(total)
    {
    }
    void operator()(qsizetype position)
    {
        // With no sink there is nothing to do; positions short of the next threshold are dropped.
        // A report at position 70000 moves the next threshold to 135536.
        if (!m_progress || position < m_next)
            return;
        m_progress->advance(position, m_total);
        m_next = position + Every;
    }

private:
    static constexpr qsizetype Every = qsizetype(1) << 16;
    ProgressSink *m_progress;
    qsizetype m_total;
    qsizetype m_next = Every;
};

} // namespace

TextSearch::TextSearch(TextField &field)
    : m_field(field)
{
}

qsizetype TextSearch::positionIn(QStringView text, QStringView find, qsizetype from)
{
    // Positions below 1 count as 1. An empty find text matches at from itself while from is inside
    // the text: in a 5-character text, from 3 gives 3 and from 6 gives 0.
    if (from < 1)
        from = 1;
    if (from > text.size())
        return 0;
    if (find.isEmpty())
        return from;
    // indexOf takes a 0-based start, so from - 1 is passed and the result is shifted back: "b" in
    // "abc" from 1 is found at index 1 and returned as 2.
    const qsizetype index = text.indexOf(find, from - 1, Qt::CaseSensitive);
    return index < 0 ? 0 : index + 1;
}

QList<TextField::Replacement> TextSearch::occurrencesIn(QStringView text, QStringView find,
                                                        const QString &replace, ProgressSink *progress)
{
    QList<TextField::Replacement> found;
    if (find.isEmpty())
        return found;
    Reporter report(progress, text.size());
    // Resuming at index + find.size() keeps matches from overlapping: "aa" in "aaaa" is found at 0
    // and 2 only.
    for (qsizetype index = text.indexOf(find, 0, Qt::CaseSensitive); index >= 0;
         index = text.indexOf(find, index + find.size(), Qt::CaseSensitive)) {
        found.append({index, find.size(), replace});
        report(index);
    }
    return found;
}

qsizetype TextSearch::searchFrom(qsizetype position, const QString &find) const
{
    return positionIn(m_field.Text(), find, position);
}

void TextSearch::selectMatch(qsizetype position, const QString &find)
{
    // The field's selection start is taken as 0-based here, hence the shift by one.
    m_field.setSelStart(position - 1);
    m_field.setSelLength(find.size());
}

bool TextSearch::replaceSelection(const QString &find, const QString &replace)
{
    // SelLength is compared first, so SelText is read only when the lengths agree.
    if (find.isEmpty() || m_field.SelLength() != find.size() || m_field.SelText() != find)
        return false;
    m_field.setSelText(replace);
    return true;
}

std::optional<TextSearch::Oversized> TextSearch::oversizedReplaceAll(const QString &find, const QString &replace,
                                                                     ProgressSink *progress) const
{
    const QString &text = m_field.Text();
    if (find.isEmpty())
        return std::nullopt;
    qsizetype breaks = 0;
    // Counts CR, LF and paragraph-separator characters in the replace text so that each
    // replacement's share of written breaks can be multiplied out.
    for (QChar c : replace)
        breaks += (c == u'\r' || c == u'\n' || c == QChar(0x2029)) ? 1 : 0;
    auto fits = [&](qsizetype n) {
        // Every quantity grows linearly with n: for a 10-character text, find "ab" and replace
        // "xyz", n = 3 gives newLength 13, written 9 and removed 6.
        return TextField::canTake({.newLength = text.size() + n * (replace.size() - find.size()),
                                   .written = n * replace.size(),
                                   .writtenBreaks = n * breaks,
                                   .removed = n * find.size(),
                                   .ranges = n,
                                   .extraBytes = qint64(n) * qint64(sizeof(TextField::Replacement))});
    };
    // Counting costs a search of its own: only when the most occurrences
    // the text can hold would not fit.
    if (fits(text.size() / find.size()))
        return std::nullopt;
    // The bound failed, so the real count decides.
    qsizetype n = 0;
    Reporter report(progress, text.size());
    for (qsizetype index = text.indexOf(find, 0, Qt::CaseSensitive); index >= 0;
         index = text.indexOf(find, index + find.size(), Qt::CaseSensitive)) {
        ++n;
        report(index);
    }
    if (fits(n))
        return std::nullopt;
    return Oversized{n, text.size() + n * (replace.size() - find.size())};
}

qsizetype TextSearch::replaceAll(const QString &find, const QString &replace, ProgressSink *progress)
{
    // No size check is made here; an empty find text yields an empty list, so nothing is applied
    // and 0 is returned.
    const QList<TextField::Replacement> replacements =
        occurrencesIn(m_field.Text(), find, replace, progress);
    m_field.applyReplacements(replacements);
    return replacements.size();
}

} // namespace qf
