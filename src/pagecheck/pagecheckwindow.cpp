#include "pagecheck/pagecheckwindow.h"

#include "pagecheck/pagechecktexts.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qf {

namespace {

constexpr int PositionRole = Qt::UserRole;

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

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_list);
    resize(640, 320);
}

void PageCheckWindow::present(const pagecheck::Result &result)
{
    m_list->clear();
    qsizetype own = 0;
    for (const auto &finding : result.findings)
        own += finding.fromSnippets ? 0 : 1;
    const qsizetype snippets = result.findings.size() - own;

    if (!result.failure.isEmpty())
        m_summary->setText(result.failure);
    else if (result.findings.isEmpty())
        m_summary->setText(texts::pagecheck::Clean);
    else
        m_summary->setText(texts::pagecheck::Summary.arg(own).arg(snippets));

    const auto group = [this](const QString &caption, qsizetype count) {
        auto *item = new QTreeWidgetItem(m_list, {caption.arg(count)});
        item->setFirstColumnSpanned(true);
        item->setFlags(Qt::ItemIsEnabled);
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        return item;
    };
    QTreeWidgetItem *ownGroup = own > 0 ? group(texts::pagecheck::OwnGroup, own) : nullptr;
    QTreeWidgetItem *snippetGroup = snippets > 0 ? group(texts::pagecheck::SnippetGroup, snippets) : nullptr;
    for (const auto &finding : result.findings) {
        auto *item = new QTreeWidgetItem(finding.fromSnippets ? snippetGroup : ownGroup,
                                         {finding.line > 0 ? QString::number(finding.line) : QString(),
                                          finding.column > 0 ? QString::number(finding.column) : QString(),
                                          pagecheck::levelName(finding.level), finding.message});
        item->setData(0, PositionRole, QVariant::fromValue(finding.position));
        item->setToolTip(3, finding.message);
    }
    m_list->expandAll();
    for (int c = 0; c < 3; ++c)
        m_list->resizeColumnToContents(c);
    if (ownGroup)
        m_list->setCurrentItem(ownGroup->child(0));
    show();
    raise();
    activateWindow();
}

void PageCheckWindow::choose(QTreeWidgetItem *item)
{
    if (!item || !item->parent())
        return;
    Q_EMIT chosen(item->data(0, PositionRole).value<qsizetype>());
}

} // namespace qf
