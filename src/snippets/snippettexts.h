#pragma once

#include <QString>
#include <QStringList>

namespace qf {

// The fixed snippets of the Tags, JavaScript and Batch menus.
enum class Snippet {
    Header,
    Comment,
    Font,
    Image,
    Sound,
    StatusBarScroller,
    PopUpWindow,
    Echo,
    Choice,
};

} // namespace qf

// Every fixed text of the snippet commands and the new-table dialog. Line
// breaks are CR LF throughout; the commands convert them to the document's.
namespace qf::snippettexts {

// The pieces a snippet is written as, in order; joined they are the snippet.
const QStringList &writes(Snippet snippet);
QString text(Snippet snippet);

// The pieces of a generated table.
namespace table {
extern const QString Open;
extern const QString RowOpen;
extern const QString CornerCell;
extern const QString TitleCellBefore; // then the column number
extern const QString TitleCellAfter;
extern const QString RowTitleBefore; // then the row number
extern const QString RowTitleAfter;
extern const QString DataCellBefore; // then the column number and the row number
extern const QString DataCellAfter;
extern const QString RowClose;
extern const QString Close;
} // namespace table

// The new-table dialog.
namespace tableprop {
extern const QString Caption;
extern const QString Heading;
extern const QString ColumnsLabel;
extern const QString RowsLabel;
extern const QString RowTitles;
extern const QString ColumnTitles;
extern const QString Cancel;
extern const QString Ok;

// What OK reports instead of writing a table. %1 is the box's name ("Rows"
// or "Columns"), %2 the count's noun ("rows" or "columns"), %3 the entry.
extern const QString RowsBox;
extern const QString ColumnsBox;
extern const QString RowsNoun;
extern const QString ColumnsNoun;
extern const QString EmptyEntry;
extern const QString NotANumber;
extern const QString OutOfRange;
// %1 rows, %2 columns, %3 their product.
extern const QString TooManyCells;
} // namespace tableprop

// The command lines of the outside programs.
extern const QString BrowserCommand; // followed by the address
extern const QString PromptCommand;

} // namespace qf::snippettexts
