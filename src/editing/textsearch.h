#pragma once

#include "platform/progress.h"
#include "textfield/textfield.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace qf {

// Exact, case-sensitive search over the text of a text area, in its own
// characters (a CR LF line break counts two), at any position. It reads the
// text afresh for every operation and never keeps it across an edit.
class TextSearch
{
public:
    explicit TextSearch(TextField &field);

    // Searches from the 1-based position: the 1-based position of the
    // match, or 0 for none.
    qsizetype searchFrom(qsizetype position, const QString &find) const;

    // Selects the match found at the 1-based position.
    void selectMatch(qsizetype position, const QString &find);

    // Writes the replace text over the selection when the find text is not
    // empty and the selection is exactly the find text. True when it wrote.
    bool replaceSelection(const QString &find, const QString &replace);

    // Replaces every non-overlapping occurrence, left to right, as one edit.
    // The caret ends after the last replacement, or stays where it was when
    // there was none. Returns the number of replacements. progress, when
    // given, hears how far the search has got.
    qsizetype replaceAll(const QString &find, const QString &replace, ProgressSink *progress = nullptr);

    // Whether replaceAll() would make an edit too large for the text area to
    // take (see TextField::canTake()): then how many occurrences it would
    // replace and the length the text would reach. Asked first, because the
    // result can grow far beyond the text (one character replaced by
    // thousands) and so can the records of many replacements.
    struct Oversized
    {
        qsizetype occurrences = 0;
        qsizetype newLength = 0;
    };
    std::optional<Oversized> oversizedReplaceAll(const QString &find, const QString &replace,
                                                 ProgressSink *progress = nullptr) const;

    // The search rule on its own: the smallest 1-based position at or after
    // `from` where `find` occurs in `text`; `from` itself for an empty find
    // text; 0 when there is none or `from` lies past the end.
    static qsizetype positionIn(QStringView text, QStringView find, qsizetype from);

    // Every non-overlapping occurrence of a non-empty find text, left to
    // right, each search resuming right after the previous occurrence.
    static QList<TextField::Replacement> occurrencesIn(QStringView text, QStringView find,
                                                       const QString &replace, ProgressSink *progress = nullptr);

private:
    TextField &m_field;
};

} // namespace qf
