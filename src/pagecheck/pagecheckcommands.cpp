#include "pagecheck/pagecheckcommands.h"

#include "document/document.h"
#include "pagecheck/pagecheck.h"
#include "pagecheck/pagechecktexts.h"
#include "platform/progress.h"
#include "snippets/snippettexts.h"
#include "textfield/textfield.h"

#include <QAction>
#include <QApplication>

namespace qf {

namespace {

// Past this many edits during one check its places are given up on and the
// list says it is out of date; replaying them all would cost more.
constexpr size_t kMaxFollowedEdits = 20000;

} // namespace

PageCheckCommands::PageCheckCommands(EditorContext context, Document &document, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_document(document)
    , m_window([this] {
        auto *window = new PageCheckWindow(&m_context.window);
        window->setWindowIcon(m_context.window.windowIcon());
        connect(window, &PageCheckWindow::chosen, this, &PageCheckCommands::putCaretAt);
        connect(window, &PageCheckWindow::checkAgain, this, &PageCheckCommands::startCheck);
        connect(window, &PageCheckWindow::closing, this, [this](const QRect &frame) {
            m_leftAt = frame;
            stopCheck();
        });
        // Closing the window stops its check.
        connect(window, &QObject::destroyed, this, &PageCheckCommands::stopCheck);
        return window;
    })
{
    m_action = new QAction(texts::pagecheck::MenuItem, this);
    m_action->setObjectName(QStringLiteral("checkpage"));
    connect(m_action, &QAction::triggered, this, &PageCheckCommands::checkPage_Click);
    m_context.field.addContextMenuAction(m_action);

    connect(&m_run, &CheckRun::finished, this, &PageCheckCommands::checked);
    connect(&m_context.field, &TextView::changeShown, this, &PageCheckCommands::followEdit);
    // As the preview follows saves: a shown window checks the saved text.
    connect(&m_document, &Document::saved, this, [this] {
        if (m_window.exists() && m_window.get()->isVisible())
            startCheck();
    });
    m_ticks.setInterval(100);
    connect(&m_ticks, &QTimer::timeout, this, &PageCheckCommands::tick);
    // The editor refuses to close during long work; a check is no reason.
    m_context.window.installEventFilter(this);
    m_relabel.setSingleShot(true);
    m_relabel.setInterval(150);
    connect(&m_relabel, &QTimer::timeout, this, &PageCheckCommands::relabel);
}

PageCheckCommands::~PageCheckCommands()
{
    m_window.destroy();
    stopCheck();
    m_progress.reset();
}

void PageCheckCommands::checkPage_Click()
{
    const bool existed = m_window.exists();
    PageCheckWindow &window = m_window.load();
    if (!existed)
        window.placeBeside(m_context.window, m_leftAt);
    startCheck();
    window.show();
    window.raise();
}

void PageCheckCommands::startCheck()
{
    PageCheckWindow *window = m_window.get();
    if (!window)
        return;
    m_editsSince.clear();
    m_tooManyEdits = false;
    pagecheck::Request request;
    request.text = m_context.field.Text();
    request.snippetTexts = snippetTexts();
    request.pagePath = m_document.DocumentPath;
    m_run.start(request);
    window->showRunning(true);
    if (!m_progress) {
        m_progress = m_context.beginLongWork();
        // Editing goes on meanwhile: the cursor that says "working in the
        // background", not the one that says "wait".
        QApplication::changeOverrideCursor(Qt::BusyCursor);
    }
    m_ticks.start();
}

void PageCheckCommands::tick()
{
    if (!m_run.isRunning() || !m_progress)
        return;
    // The checker tells nothing of its progress: time against its limit.
    m_inTick = true;
    m_progress->advance(m_run.elapsedMsecs(), m_run.limitMsecs());
    m_inTick = false;
    if (m_closeAfterTick) {
        // The close came while the strip repainted, and was refused as long
        // work was still on: now it is not.
        m_closeAfterTick = false;
        m_progress.reset();
        QMetaObject::invokeMethod(&m_context.window, &QWidget::close, Qt::QueuedConnection);
    }
}

bool PageCheckCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_context.window && event->type() == QEvent::Close && m_progress) {
        m_run.cancel();
        m_ticks.stop();
        if (PageCheckWindow *window = m_window.get())
            window->showRunning(false);
        if (m_inTick)
            m_closeAfterTick = true;
        else
            m_progress.reset();
    }
    return QObject::eventFilter(watched, event);
}

void PageCheckCommands::stopCheck()
{
    m_run.cancel();
    m_ticks.stop();
    // Released from the event loop: a tick may be reporting progress below.
    if (m_progress)
        QMetaObject::invokeMethod(this, [this] {
            if (!m_run.isRunning())
                m_progress.reset();
        }, Qt::QueuedConnection);
}

void PageCheckCommands::checked(const pagecheck::Result &result)
{
    stopCheck();
    PageCheckWindow *window = m_window.get();
    if (!window)
        return;
    window->present(result);
    if (m_tooManyEdits) {
        // Nothing can be placed: every finding goes to where its place was
        // last known, and the list says it is out of date.
        window->followEdit(0, 0, 0);
    } else {
        for (const auto &[position, removed, inserted] : m_editsSince)
            window->followEdit(position, removed, inserted);
    }
    if (!m_editsSince.empty())
        relabel();
    m_editsSince.clear();
}

void PageCheckCommands::followEdit(qsizetype position, qsizetype removed, qsizetype inserted)
{
    if (m_run.isRunning()) {
        if (m_editsSince.size() < kMaxFollowedEdits)
            m_editsSince.emplace_back(position, removed, inserted);
        else
            m_tooManyEdits = true;
    }
    if (PageCheckWindow *window = m_window.get()) {
        window->followEdit(position, removed, inserted);
        m_relabel.start();
    }
}

void PageCheckCommands::relabel()
{
    PageCheckWindow *window = m_window.get();
    const TextSource *source = m_context.field.source();
    if (!window || !source)
        return;
    const QString text = m_context.field.Text();
    window->relabel([source, &text](qsizetype position) {
        const qsizetype line = source->lineAt(position);
        const qsizetype start = source->lineStart(line);
        // Columns count characters, as the checker does.
        int column = 1;
        for (qsizetype at = start; at < position && at < text.size(); ++at)
            column += text.at(at).isLowSurrogate() ? 0 : 1;
        return std::pair<int, int>(int(line + 1), column);
    });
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
