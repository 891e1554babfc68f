/*
 * Exposes a TextView to Qt's accessibility layer as editable multi-line text. Offsets are counted
 * in shown characters, where every line break reads as one "\n". Accessible offsets go to source
 * positions through positionOfShown and come back through shownOffset. Both subtract the number of
 * two-character breaks before a line, which crlfBeforeLine caches per chunk of lines in
 * m_crlfBefore. Word, line and sentence queries are handed to Qt's default boundary search on a
 * Stretch, a copy of at most three lines around the offset, and the results are shifted back by
 * where the stretch starts. Edits are not applied here: they go to the view's owner as edit
 * requests.
 */
#include "textview/textviewaccessible.h"

#include "textview/textsource.h"
#include "textview/textview.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QScrollBar>

#include <algorithm>

namespace qf {

namespace {

// Handed to QAccessible::installFactory. It builds an interface only for TextView objects and
// returns nullptr for anything else, so Qt keeps looking elsewhere for those.
QAccessibleInterface *textViewFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<TextView *>(object))
        return new TextViewAccessible(view);
    return nullptr;
}

// A stretch of the text, so that the boundaries Qt finds by default (words,
// graphemes, sentences, lines) are looked for around an offset only.
class Stretch : public QAccessibleTextInterface
{
public:
    explicit Stretch(QString text) : m_text(std::move(text)) {}
    // Only text and characterCount carry data, because the inherited boundary lookups read the
    // text through them. Every other member answers empty or does nothing.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override { return m_text.mid(startOffset, endOffset - startOffset); }
    int characterCount() const override { return int(m_text.size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *, int *) const override { return QString(); }

private:
    QString m_text;
};

} // namespace

// The role is EditableText, which matches the editable and multiLine flags that state sets.
TextViewAccessible::TextViewAccessible(TextView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

void TextViewAccessible::install()
{
    // The function-local static runs its initializer once, so repeated calls to install register
    // the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(textViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TextView *TextViewAccessible::view() const
{
    return static_cast<TextView *>(widget());
}

// Negative offsets count as 0. Offsets past the end come back as the end of the last line, because
// positionOfShown caps its result there.
qsizetype TextViewAccessible::position(int offset) const
{
    return view()->positionOfShown(std::max(0, offset));
}

// The class implements both text interfaces itself, so it hands out its own base pointers. Every
// other type is left to QAccessibleWidget.
void *TextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextViewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    s.focusable = true;
    return s;
}

QString TextViewAccessible::text(QAccessible::Text t) const
{
    // The Value of the widget is the whole shown text, with breaks already reduced to "\n".
    if (t == QAccessible::Value)
        return text(0, characterCount());
    return QAccessibleWidget::text(t);
}

void TextViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Only index 0 exists, and only while the selection is non-empty. Otherwise both offsets stay
    // 0.
    if (selectionIndex != 0 || view()->selectionLength() == 0)
        return;
    *startOffset = int(view()->shownOffset(view()->selectionStart()));
    *endOffset = int(view()->shownOffset(view()->selectionStart() + view()->selectionLength()));
}

int TextViewAccessible::selectionCount() const
{
    return view()->selectionLength() > 0 ? 1 : 0;
}

void TextViewAccessible::addSelection(int startOffset, int endOffset)
{
    // Only one selection can exist, so adding a selection replaces the current one.
    setSelection(0, startOffset, endOffset);
}

void TextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->setCaretPosition(view()->caretPosition());
}

void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0)
        view()->setSelection(position(startOffset), position(endOffset));
}

int TextViewAccessible::cursorPosition() const
{
    return int(view()->shownOffset(view()->caretPosition()));
}

void TextViewAccessible::setCursorPosition(int position)
{
    // this-> is needed because the parameter named position hides the member function of the same
    // name.
    view()->setCaretPosition(this->position(position));
}

QString TextViewAccessible::text(int startOffset, int endOffset) const
{
    // shownText returns empty when the mapped end is not past the mapped start. That covers
    // reversed offsets and offsets past the end.
    return view()->shownText(position(startOffset), position(endOffset));
}

int TextViewAccessible::characterCount() const
{
    const TextSource *source = view()->source();
    // Example: "ab\r\ncd" has length 6. Its last line ends at 6 and has one two-character break
    // before it, so 6 - 1 gives 5, which is the length of "ab\ncd".
    return source ? int(view()->shownOffset(source->length())) : 0;
}

// Fills startOffset and endOffset with -1 first, so a missing source or an offset outside
// 0..characterCount reports that nothing was found.
QString TextViewAccessible::around(Side side, int offset, QAccessible::TextBoundaryType boundaryType,
                                   int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = -1;
    const TextSource *source = view()->source();
    if (!source)
        return QString();
    const int count = characterCount();
    // An offset of -1 is taken as the end of the text.
    if (offset == -1)
        offset = count;
    if (offset < 0 || offset > count)
        return QString();
    // With no boundary, only At has an answer: the whole text. Before and After return empty with
    // -1 offsets.
    if (boundaryType == QAccessible::NoBoundary) {
        if (side != Side::At)
            return QString();
        *startOffset = 0;
        *endOffset = count;
        return text(0, count);
    }
    // The line before, the line and the line after, and of long lines only
    // a stretch around the offset.
    constexpr qsizetype Reach = 2048;
    // The stretch cannot start before the previous line or end after the next line's break. Within
    // that, it covers at most Reach positions on each side of p, passed through validPosition.
    const qsizetype p = position(offset);
    const qsizetype line = source->lineAt(p);
    const qsizetype first = std::max<qsizetype>(0, line - 1);
    const qsizetype last = std::min(source->lineCount() - 1, line + 1);
    // lastEnd includes the break after the last line. For the final line of the source it is the
    // source length.
    const qsizetype lastEnd = last + 1 < source->lineCount() ? source->lineStart(last + 1) : source->length();
    const qsizetype from = view()->validPosition(std::max(source->lineStart(first), p - Reach));
    const qsizetype to = std::min(lastEnd, view()->validPosition(p + Reach));
    const qsizetype shownFrom = view()->shownOffset(from);
    Stretch stretch(view()->shownText(from, to));
    // Example: if the stretch starts at shown offset 100 and the offset is 130, the Stretch is
    // asked about 30. A word it reports at 28..35 then becomes 128..135 through the shifts below.
    const int local = int(offset - shownFrom);
    QString result;
    switch (side) {
    case Side::Before:
        result = stretch.textBeforeOffset(local, boundaryType, startOffset, endOffset);
        break;
    case Side::At:
        result = stretch.textAtOffset(local, boundaryType, startOffset, endOffset);
        break;
    case Side::After:
        result = stretch.textAfterOffset(local, boundaryType, startOffset, endOffset);
        break;
    }
    // Only offsets that the stretch actually set are shifted. A -1 from it passes through
    // unchanged.
    if (*startOffset >= 0)
        *startOffset += int(shownFrom);
    if (*endOffset >= 0)
        *endOffset += int(shownFrom);
    return result;
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    return around(Side::Before, offset, boundaryType, startOffset, endOffset);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    return around(Side::After, offset, boundaryType, startOffset, endOffset);
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                         int *endOffset) const
{
    return around(Side::At, offset, boundaryType, startOffset, endOffset);
}

QRect TextViewAccessible::characterRect(int offset) const
{
    TextView *v = view();
    const TextSource *source = v->source();
    if (!source)
        return QRect();
    const qsizetype p = position(offset);
    const qsizetype line = source->lineAt(p);
    // This starts from where the caret before p stands, with the width of a space. That width
    // remains for a position at or past the end of its line, where there is no glyph to measure.
    QPointF at = v->pointOfF(p);
    qreal width = QFontMetricsF(v->layouts().font()).horizontalAdvance(u' ');
    if (p < source->lineEnd(line)) {
        // Where its glyphs are: in a right-to-left run not where the caret
        // before it stands.
        const qsizetype column = p - source->lineStart(line);
        // This measures the whole cluster from p to moves().next(p). The gap between its left edge
        // and the caret x for that column moves the rectangle onto the glyphs.
        const auto [left, right] = v->layouts().characterExtent(line, column, v->moves().next(p) - p);
        at.rx() += left - v->layouts().xOf(line, column);
        width = right - left;
    }
    const QRectF local(at, QSizeF(width, v->lineHeight()));
    // The rectangle is built in viewport coordinates and then moved to screen coordinates, because
    // that is what accessibility clients use.
    return QRect(v->viewport()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

int TextViewAccessible::offsetAtPoint(const QPoint &point) const
{
    TextView *v = view();
    const QPoint local = v->viewport()->mapFromGlobal(point);
    // A point outside the viewport, or a view without a source, has no offset.
    if (!v->source() || !v->viewport()->rect().contains(local))
        return -1;
    return int(v->shownOffset(v->positionAt(local)));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    Q_UNUSED(endIndex);
    // Only the start is made visible. The end index is not used.
    view()->ensureVisible(position(startIndex));
}

QString TextViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void TextViewAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TextViewAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    // Offsets may arrive in either order. Breaks in the inserted text become the view's own break
    // through withLineBreaks. requestEditAt leaves the caret where it is.
    const qsizetype from = position(std::min(startOffset, endOffset));
    const qsizetype to = position(std::max(startOffset, endOffset));
    view()->requestEditAt(from, to - from, view()->withLineBreaks(text));
}

// The text as a screen reader reads it: every line break one "\n".
QString TextView::withShownBreaks(QString text)
{
    // The string is compacted in place. out never passes i, so each write lands on a character
    // that has already been read. Example: "a\r\nb" becomes "a\nb", and a lone "\n" stays as it
    // is.
    qsizetype out = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (c == u'\r' || c == QChar::ParagraphSeparator) {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            c = u'\n';
        }
        text[out++] = c;
    }
    text.truncate(out);
    return text;
}

qsizetype TextView::crlfBeforeLine(qsizetype line) const
{
    if (!m_source)
        return 0;
    line = std::clamp<qsizetype>(line, 0, m_source->lineCount() - 1);
    const qsizetype lines = m_source->lineCount();
    auto isCrLf = [this, lines](qsizetype l) {
        // A break after line l counts when it spans two characters. The last line has no break.
        return l + 1 < lines && m_source->lineStart(l + 1) - m_source->lineEnd(l) == 2;
    };
    if (m_crlfBefore.empty())
        m_crlfBefore.push_back(0);
    const size_t chunk = size_t(line / CrLfChunk);
    while (m_crlfBefore.size() <= chunk) {
        const qsizetype first = qsizetype(m_crlfBefore.size() - 1) * CrLfChunk;
        qsizetype count = m_crlfBefore.back();
        for (qsizetype l = first; l < first + CrLfChunk; ++l)
            count += isCrLf(l) ? 1 : 0;
        m_crlfBefore.push_back(count);
    }
    qsizetype count = m_crlfBefore[chunk];
    for (qsizetype l = qsizetype(chunk) * CrLfChunk; l < line; ++l)
        count += isCrLf(l) ? 1 : 0;
    return count;
}

qsizetype TextView::shownOffset(qsizetype position) const
{
    if (!m_source)
        return 0;
    position = std::clamp<qsizetype>(position, 0, m_source->length());
    const qsizetype line = m_source->lineAt(position);
    // A position inside a break is capped to its line's end, so both halves of "\r\n" map to the
    // single shown "\n".
    return std::min(position, m_source->lineEnd(line)) - crlfBeforeLine(line);
}

qsizetype TextView::positionOfShown(qsizetype offset) const
{
    if (!m_source || offset <= 0)
        return 0;
    // The last line whose shown start is at or before offset.
    auto shownStart = [this](qsizetype line) { return m_source->lineStart(line) - crlfBeforeLine(line); };
    qsizetype low = 0;
    qsizetype high = m_source->lineCount() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (shownStart(mid) <= offset)
            low = mid;
        else
            high = mid - 1;
    }
    const qsizetype start = m_source->lineStart(low);
    // The result is capped at the line's end, so an offset past the text lands at the end of the
    // last line rather than beyond it.
    return std::min(start + offset - shownStart(low), m_source->lineEnd(low));
}

QString TextView::shownText(qsizetype start, qsizetype end) const
{
    if (!m_source || end <= start)
        return QString();
    return withShownBreaks(m_source->text(start, end - start));
}

void TextView::notifyCaretMoved(qsizetype oldCaret, qsizetype oldAnchor)
{
    // The gutter and the input method are updated first, whether or not an accessibility client is
    // listening.
    syncGutter();
    if (hasFocus() && (m_caret != oldCaret || m_anchor != oldAnchor))
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (!accessibilityActive())
        return;
    // The selection first, then the caret: a screen reader speaks where
    // the caret went after every move, also one that extends a selection.
    if (m_caret != m_anchor || oldCaret != oldAnchor) {
        const qsizetype a = shownOffset(selectionStart());
        const qsizetype b = shownOffset(selectionStart() + selectionLength());
        QAccessibleTextSelectionEvent event(this, int(a), int(b));
        event.setCursorPosition(int(shownOffset(m_caret)));
        sendAccessibilityEvent(&event);
    }
    // The cursor event is sent only when the caret itself moved. Moving only the anchor sends the
    // selection event alone.
    if (m_caret != oldCaret) {
        QAccessibleTextCursorEvent event(this, int(shownOffset(m_caret)));
        sendAccessibilityEvent(&event);
    }
}

bool TextView::accessibilityActive() const
{
    return QAccessible::isActive();
}

void TextView::sendAccessibilityEvent(QAccessibleEvent *event)
{
    QAccessible::updateAccessibility(event);
}

void TextView::notifyTextReplaced(qsizetype position, qsizetype removed, qsizetype inserted)
{
    if (!accessibilityActive())
        return;
    // The removed characters are gone: reported as they were read before
    // the edit when known (the view's own request, or the owner told),
    // otherwise as blanks, as many as were shown, as Qt's own text edits do.
    const bool known = m_lastRequest.start == position && m_lastRequest.length == removed;
    const qsizetype shownRemoved = known ? m_lastRequest.shownLength : removed;
    const qsizetype from = shownOffset(position);
    const QString added = shownText(position, position + inserted);
    // The saved text is used only when its length equals the shown removal. It is left empty for
    // removals over MaxReportedRemoval, and those fall back to blanks.
    const QString gone = known && m_lastRequest.removedText.size() == shownRemoved ? m_lastRequest.removedText
                                                                                  : QString(shownRemoved, u' ');
    // Depending on which side is empty, this becomes an insert, a remove or an update. Nothing is
    // sent when both sides are empty.
    if (gone.isEmpty() && added.isEmpty())
        return;
    if (gone.isEmpty()) {
        QAccessibleTextInsertEvent event(this, int(from), added);
        sendAccessibilityEvent(&event);
    } else if (added.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, int(from), gone);
        sendAccessibilityEvent(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, int(from), gone, added);
        sendAccessibilityEvent(&event);
    }
}

} // namespace qf
