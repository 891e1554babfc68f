/*
 * Turns the entries of the new-table dialog into a table without touching any widget. readCount
 * parses the text of one box into a bounded whole number. readEntries reads the rows box, then the
 * columns box, turns the first failure into a Problem with a filled-in message, and refuses a
 * product above MaxCells. tableText builds the HTML from the resulting Layout; the caller either
 * shows the Problem or inserts the text.
 */
#include "snippets/tablegenerator.h"

#include "snippets/snippettexts.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qf::tablegenerator {

namespace {

namespace pieces = snippettexts::table;
namespace texts = snippettexts::tableprop;

// Long or odd entries are quoted in a message only this far.
constexpr qsizetype QuotedEntryLimit = 40;

// An entry of up to 40 characters is kept as it is. A longer one is cut to 40 and followed by an
// ellipsis, so a long paste still gives a short message.
QString quoted(const QString &entry)
{
    if (entry.size() <= QuotedEntryLimit)
        return entry;
    return entry.left(QuotedEntryLimit) + QChar(0x2026);
}

// Always formats in US English, so the group separator is a comma whatever the system locale;
// 1000000 gives "1,000,000", matching the message text.
QString grouped(qint64 number)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(number);
}

} // namespace

QString tableText(const Layout &layout)
{
    // Negative counts act as zero, giving an empty skeleton rather than an error.
    const int rows = std::max(layout.rows, 0);
    const int columns = std::max(layout.columns, 0);

    // Each piece is appended on its own: a million cells must not cost a
    // temporary string each.
    const qsizetype dataCell = pieces::DataCellBefore.size() + 10 + pieces::DataCellAfter.size();
    // The 10 above leaves room for a column and a row number of up to five digits each, which
    // covers MaxCount. The 5 here does the same for one row number.
    const qsizetype rowTitle =
        layout.rowTitles ? pieces::RowTitleBefore.size() + 5 + pieces::RowTitleAfter.size() : 0;
    const qsizetype rowSize =
        pieces::RowOpen.size() + rowTitle + columns * dataCell + pieces::RowClose.size();
    QString text;
    // rows + 1 makes room for an optional title row, sized like a data row. The figure is only a
    // reservation; the appends below are still correct if it is off.
    text.reserve(pieces::Open.size() + (qsizetype(rows) + 1) * rowSize + pieces::Close.size());

    text += pieces::Open;
    if (layout.columnTitles) {
        text += pieces::RowOpen;
        // The corner cell appears only when row titles are on, so the title cells stay above the
        // data columns.
        if (layout.rowTitles)
            text += pieces::CornerCell;
        for (int k = 1; k <= columns; ++k) {
            text += pieces::TitleCellBefore;
            text += QString::number(k);
            text += pieces::TitleCellAfter;
        }
        // The title row is left open: the next row or the closing tag follows.
    }
    // Column numbers are formatted once and reused in every row, so a 1000 by 1000 table formats
    // 1000 strings, not a million.
    QStringList columnNumbers;
    columnNumbers.reserve(columns);
    for (int k = 1; k <= columns; ++k)
        columnNumbers.append(QString::number(k));
    for (int r = 1; r <= rows; ++r) {
        const QString row = QString::number(r);
        text += pieces::RowOpen;
        if (layout.rowTitles) {
            text += pieces::RowTitleBefore;
            text += row;
            text += pieces::RowTitleAfter;
        }
        // std::as_const stops the range-for from detaching the list.
        for (const QString &column : std::as_const(columnNumbers)) {
            text += pieces::DataCellBefore;
            text += column;
            text += row;
            text += pieces::DataCellAfter;
        }
        text += pieces::RowClose;
    }
    text += pieces::Close;
    return text;
}

std::variant<int, CountError> readCount(const QString &entry)
{
    // Blanks around the entry are trimmed first, so "  " counts as Empty rather than NotANumber.
    const QString trimmed = entry.trimmed();
    if (trimmed.isEmpty())
        return CountError::Empty;

    // Plain decimal notation only, with '.' as the decimal point: no group
    // separators, no "inf" or "nan", no digits of other scripts.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    // "12", "+3", "-0.5", ".5" and "1e3" match. "1,000", "0x10", "1 2" and "ten" fail and report
    // NotANumber.
    if (!number.match(trimmed).hasMatch())
        return CountError::NotANumber;

    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Reached by a valid form whose exponent is too large, such as "1e400". A failed conversion
    // and an infinity both report OutOfRange, because the form itself was a number.
    if (!ok || !std::isfinite(value))
        return CountError::OutOfRange; // beyond what a double holds
    // The default rounding mode takes halves to the even neighbour.
    const double rounded = std::nearbyint(value);
    // The range is checked after rounding: "32766.4" and "32766.5" both round to 32766 and pass,
    // while "32767" fails.
    if (rounded < MinCount || rounded > MaxCount)
        return CountError::OutOfRange;
    // The check above keeps the value inside the range of int, so the conversion is exact.
    return static_cast<int>(rounded);
}

std::variant<Layout, Problem> readEntries(const Entries &entries)
{
    // Ties each box to its entry and to the words of its messages. The references point into
    // entries and into file-level constants, which outlive the loop.
    struct Source
    {
        Box box;
        const QString &entry;
        const QString &name;
        const QString &noun;
    };
    const Source sources[] = {
        {Box::Rows, entries.rows, texts::RowsBox, texts::RowsNoun},
        {Box::Columns, entries.columns, texts::ColumnsBox, texts::ColumnsNoun},
    };

    int counts[2] = {0, 0};
    // Rows are read first, and the loop returns at the first failure. When both boxes are wrong,
    // only the rows problem is reported.
    for (int i = 0; i < 2; ++i) {
        const Source &source = sources[i];
        const auto count = readCount(source.entry);
        if (const int *value = std::get_if<int>(&count)) {
            counts[i] = *value;
            continue;
        }
        QString message;
        switch (std::get<CountError>(count)) {
        case CountError::Empty:
            message = texts::EmptyEntry.arg(source.name, source.noun);
            break;
        case CountError::NotANumber:
            // Quotes the trimmed entry, shortened by quoted(). The Empty case has no entry to
            // quote.
            message = texts::NotANumber.arg(source.name, source.noun, quoted(source.entry.trimmed()));
            break;
        case CountError::OutOfRange:
            message = texts::OutOfRange.arg(source.name, source.noun, quoted(source.entry.trimmed()));
            break;
        }
        return Problem{source.box, message};
    }

    const Layout layout{counts[0], counts[1], entries.rowTitles, entries.columnTitles};
    // Negative counts become zero, as they do in tableText, so -5 rows by 10 columns is 0 cells
    // and passes. 2000 by 600 gives 1,200,000 cells and is refused with no box to correct.
    const qint64 rows = std::max(layout.rows, 0);
    const qint64 columns = std::max(layout.columns, 0);
    if (rows * columns > MaxCells)
        return Problem{std::nullopt,
                       texts::TooManyCells.arg(grouped(rows), grouped(columns), grouped(rows * columns))};
    return layout;
}

} // namespace qf::tablegenerator
