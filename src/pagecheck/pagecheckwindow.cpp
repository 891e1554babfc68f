/*
 * Builds the findings window and keeps its list in step with the edited text. present copies a
 * result's counts into m_counts and its findings into m_findings, and builds one row per finding
 * in the same order, so m_items[i] shows m_findings[i]; the rows sit under up to three group
 * headings. followEdit moves each finding's stored position as the owner reports edits, and
 * relabel later rewrites the line and column cells from those positions through a function the
 * caller supplies. updateSummary composes the top label from the running and edited flags and the
 * counts, and choose emits the current position of the finding a row shows.
 */
#include "pagecheck/pagecheckwindow.h"

#include "pagecheck/pagechecktexts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qf {

namespace {

// Each row keeps its finding's index into m_findings in this role of column 0, so choose finds the
// finding even after relabel has changed the row's texts.
constexpr int IndexRole = Qt::UserRole;

} // namespace

PageCheckWindow::PageCheckWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("pageCheck"));
    setWindowTitle(texts::pagecheck::Caption);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setWordWrap(true);
    m_summary->setTextFormat(Qt::PlainText);
    m_checkAgain = new QPushButton(texts::pagecheck::CheckAgain, this);
    m_checkAgain->setObjectName(QStringLiteral("checkAgain"));
    connect(m_checkAgain, &QPushButton::clicked, this, &PageCheckWindow::checkAgain);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("findings"));
    m_list->setHeaderLabels(texts::pagecheck::Columns);
    m_list->setRootIsDecorated(true);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setWordWrap(false);
    m_list->header()->setStretchLastSection(true);
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { choose(item); });
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { choose(item); });

    auto *top = new QHBoxLayout;
    top->addWidget(m_summary, 1);
    top->addWidget(m_checkAgain, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list);
    resize(640, 320);
}

void PageCheckWindow::showRunning(bool running)
{
    m_running = running;
    updateSummary();
}

void PageCheckWindow::present(const pagecheck::Result &result)
{
    m_running = false;
    m_edited = false;
    // The counts are kept without the list, which lives only in m_findings, where edits move the
    // positions.
    m_counts = result;
    m_counts.findings.clear();
    m_findings = result.findings;
    m_items.clear();
    m_list->clear();

    // A group heading spans all columns and can be neither selected nor chosen; its caption's %1
    // takes the count.
    const auto group = [this](const QString &caption, qsizetype count) {
        auto *item = new QTreeWidgetItem(m_list, {caption.arg(count)});
        item->setFirstColumnSpanned(true);
        item->setFlags(Qt::ItemIsEnabled);
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        return item;
    };
    // A group with a count of zero gets no heading, and top-level rows come in the order own,
    // links, snippets.
    QTreeWidgetItem *ownGroup = result.ownCount > 0 ? group(texts::pagecheck::OwnGroup, result.ownCount) : nullptr;
    QTreeWidgetItem *linkGroup =
        result.linkCount > 0 ? group(texts::pagecheck::LinkGroup, result.linkCount) : nullptr;
    QTreeWidgetItem *snippetGroup =
        result.snippetCount > 0 ? group(texts::pagecheck::SnippetGroup, result.snippetCount) : nullptr;
    // Built apart and added at once: one layout of the list, not one per row.
    QList<QTreeWidgetItem *> own, links, snippets;
    for (qsizetype i = 0; i < m_findings.size(); ++i) {
        const pagecheck::Finding &finding = m_findings.at(i);
        // A line or column of zero or less shows as a blank cell; relabel leaves such findings
        // alone.
        auto *item = new QTreeWidgetItem({finding.line > 0 ? QString::number(finding.line) : QString(),
                                          finding.column > 0 ? QString::number(finding.column) : QString(),
                                          pagecheck::levelName(finding.level), finding.message});
        item->setData(0, IndexRole, QVariant::fromValue(i));
        item->setToolTip(3, finding.message);
        m_items.append(item);
        // A finding about the snippets goes to their group whatever its level; of the rest, only
        // Link level goes to the links group.
        if (finding.fromSnippets)
            snippets.append(item);
        else if (finding.level == pagecheck::Finding::Level::Link)
            links.append(item);
        else
            own.append(item);
    }
    if (ownGroup)
        ownGroup->addChildren(own);
    if (linkGroup)
        linkGroup->addChildren(links);
    if (snippetGroup)
        snippetGroup->addChildren(snippets);
    m_list->expandAll();
    // Sized from the widest texts the columns can hold: measuring every
    // row of thousands costs the window a noticeable pause.
    const QFontMetrics metrics(m_list->font());
    // Only the largest line and column are needed, not each row's text.
    int widestLine = 0;
    int widestColumn = 0;
    for (const pagecheck::Finding &f : std::as_const(m_findings)) {
        widestLine = std::max(widestLine, f.line);
        widestColumn = std::max(widestColumn, f.column);
    }
    const int pad = 3 * metrics.horizontalAdvance(u'0');
    const auto fit = [&](int column, const QString &widest) {
        m_list->setColumnWidth(column, std::max(metrics.horizontalAdvance(m_list->headerItem()->text(column)),
                                                metrics.horizontalAdvance(widest))
                                           + pad + (column == 0 ? m_list->indentation() : 0));
    };
    // Times ten plus nine gives one digit more than the widest value, all nines: a widest line of
    // 734 gives "7349", leaving room for numbers to grow after edits. Column 0 also gets the
    // tree's indentation, as rows sit under a heading.
    fit(0, QString::number(widestLine * 10 + 9));
    fit(1, QString::number(widestColumn * 10 + 9));
    fit(2, pagecheck::levelName(pagecheck::Finding::Level::Warning));
    // The first row of the first group becomes current, if that group has any rows.
    QTreeWidgetItem *first = m_list->topLevelItemCount() > 0 ? m_list->topLevelItem(0) : nullptr;
    if (first && first->childCount() > 0)
        m_list->setCurrentItem(first->child(0));
    updateSummary();
    show();
    raise();
    activateWindow();
}

void PageCheckWindow::updateSummary()
{
    namespace t = texts::pagecheck;
    QString text;
    // While the first check runs and nothing is listed yet, the label only says a check is
    // running; a failure text replaces the counts.
    if (m_running && m_items.isEmpty()) {
        text = t::Running;
    } else if (!m_counts.failure.isEmpty()) {
        text = m_counts.failure;
    } else if (const qsizetype total = m_counts.ownCount + m_counts.linkCount + m_counts.snippetCount; total == 0) {
        text = t::Clean;
    } else {
        text = t::Summary.arg(m_counts.ownCount).arg(m_counts.snippetCount);
        if (m_counts.linkCount > 0)
            text += t::LinkSummary.arg(m_counts.linkCount);
        // With a total of 250 and 200 listed, the label adds ListedPerGroup and 50 more not
        // listed.
        if (total > m_findings.size())
            text += t::Unlisted.arg(pagecheck::Result::ListedPerGroup).arg(total - m_findings.size());
    }
    if (m_edited && !m_running)
        text += t::OutOfDate;
    // With rows still listed from the last check, the running text goes in front of their summary;
    // Check Again stays disabled until the check ends.
    if (m_running && !m_items.isEmpty())
        text = t::Running + u' ' + text;
    m_summary->setText(text);
    m_checkAgain->setEnabled(!m_running);
}

void PageCheckWindow::followEdit(qsizetype position, qsizetype removed, qsizetype inserted)
{
    if (m_findings.isEmpty())
        return;
    // For an edit at 10 removing 5 and inserting 2: a finding at 20 is at or past 15 and moves to
    // 17, one at 12 lay inside the removed span and moves to 10, one at 10 or before stays. An
    // edit of nothing at 0 moves no finding yet still marks the list out of date.
    for (pagecheck::Finding &f : m_findings) {
        if (f.position >= position + removed)
            f.position += inserted - removed;
        else if (f.position > position)
            f.position = position;
    }
    // Only the first edit after a present rewrites the summary.
    if (!m_edited) {
        m_edited = true;
        updateSummary();
    }
}

void PageCheckWindow::relabel(const std::function<std::pair<int, int>(qsizetype)> &lineAndColumnOf)
{
    // Relies on present having filled m_items and m_findings in the same order and size; a cell is
    // set only when its text differs.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const pagecheck::Finding &f = m_findings.at(i);
        if (f.line <= 0)
            continue;
        const auto [line, column] = lineAndColumnOf(f.position);
        const QString lineText = QString::number(line);
        const QString columnText = QString::number(column);
        if (m_items[i]->text(0) != lineText)
            m_items[i]->setText(0, lineText);
        if (m_items[i]->text(1) != columnText)
            m_items[i]->setText(1, columnText);
    }
}

void PageCheckWindow::placeBeside(const QWidget &editor, const QRect &left)
{
    // With no screen for the editor the window is neither moved nor resized.
    QScreen *screen = editor.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Before this window is first shown its frame is not known: the editor's
    // is the best guess, window managers giving both the same.
    const QRect editorFrame = editor.frameGeometry();
    const QRect editorInner = editor.geometry();
    // frameExtra is frame size minus inner size; once this window is shown its own is measured.
    const QSize frameExtra = isVisible() ? frameGeometry().size() - size() : editorFrame.size() - editorInner.size();
    QRect frame = left;
    // With no place left by the user, the frame goes just right of the editor's, level with its
    // top.
    if (frame.isNull())
        frame = QRect(QPoint(editorFrame.right() + 1, editorFrame.top()), size() + frameExtra);
    // The size is clipped to the area first, so the moves after it can always bring the whole
    // frame onto the screen.
    frame.setSize(frame.size().boundedTo(area.size()));
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    // resize takes the inner size and move the frame's top-left corner, hence the frame extra is
    // taken off.
    resize(frame.size() - frameExtra);
    move(frame.topLeft());
}

void PageCheckWindow::closeEvent(QCloseEvent *event)
{
    // Emitted before the base class handles the close, so the owner keeps where the window stood.
    Q_EMIT closing(frameGeometry());
    QWidget::closeEvent(event);
}

void PageCheckWindow::choose(QTreeWidgetItem *item)
{
    // Group headings have no parent and no index, so choosing one does nothing.
    if (!item || !item->parent())
        return;
    const qsizetype index = item->data(0, IndexRole).value<qsizetype>();
    if (index >= 0 && index < m_findings.size())
        Q_EMIT chosen(m_findings.at(index).position);
}

} // namespace qf
