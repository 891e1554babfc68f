#include "pagecheck/pagecheckcommands.h"

#include "pagecheck/pagecheck.h"
#include "pagecheck/pagechecktexts.h"
#include "snippets/snippettexts.h"
#include "textfield/textfield.h"

#include <QAction>

namespace qf {

PageCheckCommands::PageCheckCommands(EditorContext context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_window([this] {
        auto *window = new PageCheckWindow(&m_context.window);
        window->setWindowIcon(m_context.window.windowIcon());
        connect(window, &PageCheckWindow::chosen, this, &PageCheckCommands::putCaretAt);
        return window;
    })
{
    m_action = new QAction(texts::pagecheck::MenuItem, this);
    m_action->setObjectName(QStringLiteral("checkpage"));
    connect(m_action, &QAction::triggered, this, &PageCheckCommands::checkPage_Click);
    m_context.field.addContextMenuAction(m_action);
}

PageCheckCommands::~PageCheckCommands() = default;

void PageCheckCommands::checkPage_Click()
{
    const pagecheck::Result result = pagecheck::check(m_context.field.Text(), snippetTexts());
    m_window.load().present(result);
}

void PageCheckCommands::putCaretAt(qsizetype position)
{
    TextField &field = m_context.field;
    field.setSelStart(position);
    field.ensureCursorVisible();
    m_context.window.activateWindow();
    field.setFocus();
}

QStringList PageCheckCommands::snippetTexts()
{
    using namespace snippettexts;
    QStringList all;
    for (Snippet s : {Snippet::Header, Snippet::Comment, Snippet::Font, Snippet::Image, Snippet::Sound,
                      Snippet::StatusBarScroller, Snippet::PopUpWindow})
        all.append(text(s));
    // A table's pieces stand around numbers, so each is matched on its own.
    all.append({table::Open, table::RowOpen, table::CornerCell, table::TitleCellBefore, table::TitleCellAfter,
                table::RowTitleBefore, table::RowTitleAfter, table::DataCellBefore, table::DataCellAfter,
                table::RowClose, table::Close});
    return all;
}

} // namespace qf
