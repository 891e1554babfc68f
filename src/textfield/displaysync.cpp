#include "textfield/displaysync.h"

#include "textfield/textchars.h"

#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace qf {

using namespace textchars;

namespace {

// Beyond this distance a text position is located by search, not by scanning.
constexpr qsizetype ScanLimit = 4096;
// Replaced ranges closer than this on one line share one display edit:
// rewriting a few unchanged characters is cheaper than another cursor edit.
constexpr qsizetype MergeGap = 64;

// Characters that end a line or are shown differently.
inline bool isLineOrMarker(char16_t c)
{
    if (c <= Cr)
        return c == Cr || c == Lf;
    return c == ParaSep || c == FrameBegin || c == FrameEnd;
}

inline char16_t displayChar(char16_t c)
{
    if (isBreak(c))
        return ParaSep;
    if (c == FrameBegin || c == FrameEnd)
        return Substitute;
    return c;
}

// Display form of a slice that starts and ends on line boundaries: one
// paragraph separator per line break, frame markers replaced (QTextCursor
// would split blocks on them). Appends one CR LF flag per break when asked.
void appendDisplay(QStringView s, QString &out, std::vector<quint8> *flags)
{
    const qsizetype base = out.size();
    out.resize(base + s.size());
    char16_t *begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *o = begin + base;
    const char16_t *p = s.utf16();
    const char16_t *e = p + s.size();
    while (p < e) {
        const char16_t c = *p++;
        if (!isLineOrMarker(c)) {
            *o++ = c;
        } else if (isBreak(c)) {
            const bool crlf = c == Cr && p < e && *p == Lf;
            p += crlf ? 1 : 0;
            *o++ = ParaSep;
            if (flags)
                flags->push_back(crlf ? 1 : 0);
        } else {
            *o++ = Substitute;
        }
    }
    out.truncate(o - begin);
}

void appendFlags(QStringView s, std::vector<quint8> &flags)
{
    const char16_t *p = s.utf16();
    const char16_t *e = p + s.size();
    while (p < e) {
        const char16_t c = *p++;
        if (!isBreak(c))
            continue;
        const bool crlf = c == Cr && p < e && *p == Lf;
        p += crlf ? 1 : 0;
        flags.push_back(crlf ? 1 : 0);
    }
}

// Whether the unchanged text [from, to) is short and holds no line break.
bool isShortGap(const char16_t *text, qsizetype from, qsizetype to)
{
    if (to - from > MergeGap)
        return false;
    return std::none_of(text + from, text + to, isBreak);
}

} // namespace

DisplaySync::DisplaySync(QPlainTextEdit *view, std::function<void(int, int)> edited, std::function<void()> done)
    : m_view(view)
    , m_doc(view->document())
{
    // The display cannot restore exact characters; our own history does.
    m_doc->setUndoRedoEnabled(false);
    QObject::connect(m_doc, &QTextDocument::contentsChange, view,
                     [this, edited = std::move(edited)](int from, int removed, int) {
                         if (!m_writingDisplay)
                             edited(from, removed);
                     });
    QObject::connect(m_doc, &QTextDocument::contentsChanged, view, [this, done = std::move(done)] {
        if (!m_writingDisplay)
            done();
    });
}

DisplaySync::~DisplaySync()
{
    if (m_blockDepth > 0) {
        QScopedValueRollback<bool> guard(m_writingDisplay, true);
        m_blockCursor.endEditBlock();
    }
}

void DisplaySync::stopReporting()
{
    QObject::disconnect(m_doc, nullptr, m_view, nullptr);
}

qsizetype DisplaySync::toDisplay(qsizetype textPos, qsizetype textLength) const
{
    textPos = std::clamp<qsizetype>(textPos, 0, textLength);
    return m_index.crlfCount() == 0 ? textPos : locate(textPos).doc;
}

qsizetype DisplaySync::toText(qsizetype displayPos) const
{
    if (m_index.crlfCount() == 0)
        return displayPos;
    return displayPos + m_index.crlfBefore(m_doc->findBlock(int(displayPos)).blockNumber());
}

// Display line and position of a text position; a position between the CR
// and LF of a pair goes to before the CR.
DisplaySync::Loc DisplaySync::locate(qsizetype t) const
{
    if (m_index.crlfCount() == 0)
        return {m_doc->findBlock(int(t)).blockNumber(), t};
    int lo = 0;
    int hi = m_doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (m_doc->findBlockByNumber(mid).position() + m_index.crlfBefore(mid) <= t)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock b = m_doc->findBlockByNumber(lo);
    const qsizetype offset = std::min<qsizetype>(t - b.position() - m_index.crlfBefore(lo), b.length() - 1);
    return {lo, b.position() + offset};
}

Selection DisplaySync::selection() const
{
    const QTextCursor c = m_view->textCursor();
    return {toText(c.anchor()), toText(c.position())};
}

void DisplaySync::select(Selection s, qsizetype textLength)
{
    QScopedValueRollback<bool> guard(m_writingDisplay, true);
    QTextCursor c = m_view->textCursor();
    c.setPosition(int(toDisplay(s.anchor, textLength)));
    c.setPosition(int(toDisplay(s.pos, textLength)), QTextCursor::KeepAnchor);
    m_view->setTextCursor(c);
}

qsizetype DisplaySync::textPositionAt(QPoint point) const
{
    return toText(m_view->cursorForPosition(point).position());
}

void DisplaySync::setFont(const QFont &font)
{
    m_doc->setDefaultFont(font);
}

// The ranges widened by a neighbouring CR before or LF after, so that no CR
// LF pair is cut and none can form across the ends, merged where close, with
// their display positions and lines in the old state.
std::vector<DisplaySync::Cluster> DisplaySync::clustersOf(const QString &text, const std::vector<EditRange> &ranges) const
{
    const qsizetype oldLen = text.size();
    const char16_t *m = chars(text);
    std::vector<Cluster> clusters;
    clusters.reserve(ranges.size());
    qsizetype delta = 0;
    for (const EditRange &r : ranges) {
        qsizetype a = r.start;
        qsizetype b = r.start + r.oldLen;
        if (a > 0 && m[a - 1] == Cr)
            --a;
        if (b < oldLen && m[b] == Lf)
            ++b;
        const qsizetype d = r.newLen - r.oldLen;
        if (!clusters.empty() && (a <= clusters.back().b || isShortGap(m, clusters.back().b, a))) {
            clusters.back().b = std::max(clusters.back().b, b);
            clusters.back().delta += d;
        } else {
            clusters.push_back({a, b, delta, d});
        }
        delta += d;
    }

    qsizetype t = 0, dpos = 0, line = 0;
    for (Cluster &c : clusters) {
        if (c.a - t > ScanLimit) {
            const Loc loc = locate(c.a);
            t = c.a;
            dpos = loc.doc;
            line = loc.line;
        }
        for (bool inside : {false, true}) {
            const qsizetype to = inside ? c.b : c.a;
            if (inside) {
                c.docA = dpos;
                c.lines.line = line;
            }
            while (t < to) {
                const char16_t ch = m[t];
                if (isBreak(ch)) {
                    t += (ch == Cr && t + 1 < oldLen && m[t + 1] == Lf) ? 2 : 1;
                    ++line;
                    c.lines.oldCount += inside ? 1 : 0;
                } else {
                    ++t;
                }
                ++dpos;
            }
        }
        c.docB = dpos;
    }
    return clusters;
}

QString DisplaySync::apply(TextBuffer &buffer, const std::vector<EditRange> &ranges, const QString &texts)
{
    QScopedValueRollback<bool> guard(m_writingDisplay, true);
    const qsizetype oldLen = buffer.length();
    const bool whole = ranges.size() == 1 && ranges[0].start == 0 && ranges[0].oldLen == oldLen;
    std::vector<Cluster> clusters = clustersOf(buffer.text(), ranges);

    QString old = buffer.replace(ranges, texts);
    const QString &text = buffer.text();

    std::vector<quint8> flags;
    if (whole && m_blockDepth == 0) {
        // Same path as QPlainTextEdit::setPlainText, which clears the
        // document far faster than removing its blocks one by one.
        QString display;
        display.reserve(text.size());
        appendDisplay(text, display, &flags);
        m_view->QPlainTextEdit::setPlainText(display);
    } else {
        for (Cluster &c : clusters) {
            c.lines.flagsFrom = flags.size();
            appendFlags(QStringView(text).mid(c.a + c.deltaBefore, c.b - c.a + c.delta), flags);
            c.lines.flagsTo = flags.size();
        }
        // Back to front, so the old positions of earlier clusters stay valid.
        QTextCursor cursor(m_doc);
        cursor.beginEditBlock();
        QString display;
        for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
            display.clear();
            appendDisplay(QStringView(text).mid(it->a + it->deltaBefore, it->b - it->a + it->delta), display, nullptr);
            cursor.setPosition(int(it->docA));
            cursor.setPosition(int(it->docB), QTextCursor::KeepAnchor);
            if (!display.isEmpty())
                cursor.insertText(display);
            else if (cursor.hasSelection())
                cursor.removeSelectedText();
        }
        cursor.endEditBlock();
    }

    if (whole) {
        m_index.reset(std::move(flags));
    } else {
        m_index.splice(clusters, [](const Cluster &c) -> const CrLfIndex::Splice & { return c.lines; }, flags);
    }
    m_displayLength = m_doc->characterCount() - 1;
    return old;
}

void DisplaySync::beginBlock()
{
    if (m_blockDepth++ > 0)
        return;
    m_blockCursor = QTextCursor(m_doc);
    m_blockCursor.beginEditBlock();
}

void DisplaySync::endBlock()
{
    if (m_blockDepth == 0 || --m_blockDepth > 0)
        return;
    {
        QScopedValueRollback<bool> guard(m_writingDisplay, true);
        m_blockCursor.endEditBlock();
        m_blockCursor = QTextCursor();
    }
    m_displayLength = m_doc->characterCount() - 1;
}

QString DisplaySync::readDisplay(qsizetype pos, qsizetype n) const
{
    if (n == 1)
        return QString(m_doc->characterAt(int(pos)));
    QTextCursor c(m_doc);
    c.setPosition(int(pos));
    c.setPosition(int(pos + n), QTextCursor::KeepAnchor);
    return c.selectedText();
}

std::optional<DisplaySync::WidgetEdit> DisplaySync::readEdit(int from, int removed, TextBuffer &buffer, bool typing)
{
    const qsizetype oldLen = m_displayLength;
    const qsizetype newLen = m_doc->characterCount() - 1;
    m_displayLength = newLen;
    // Qt may count the final block separator in both numbers, so the added
    // count is derived from the tracked lengths instead.
    qsizetype pos = std::clamp<qsizetype>(from, 0, std::min(oldLen, newLen));
    qsizetype rem = std::clamp<qsizetype>(removed, 0, oldLen - pos);
    qsizetype add = rem + (newLen - oldLen);
    if (add < 0 || add > newLen - pos) {
        pos = 0;
        rem = oldLen;
        add = newLen;
    }
    if (rem == 0 && add == 0)
        return std::nullopt;
    // Only keyboard input continues or starts a typing run.
    if (!typing)
        buffer.endTypingRun();

    qsizetype line = m_doc->findBlock(int(pos)).blockNumber();
    const qsizetype start = pos + m_index.crlfBefore(line);
    const QString fresh = add > 0 ? readDisplay(pos, add) : QString();
    const char16_t *f = chars(fresh);
    const qsizetype mlen = buffer.length();
    auto unitLength = [&](qsizetype j) {
        return (buffer.at(j) == Cr && j + 1 < mlen && buffer.at(j + 1) == Lf) ? 2 : 1;
    };

    // Skip what the report covers but did not change (Qt widens the range
    // for format changes and around block separators).
    qsizetype i = 0;
    qsizetype j = start;
    while (i < rem && i < add && j < mlen && displayChar(buffer.at(j)) == f[i]) {
        line += f[i] == ParaSep ? 1 : 0;
        j += unitLength(j);
        ++i;
    }
    qsizetype jEnd = j;
    qsizetype oldBreaks = 0;
    for (qsizetype n = i; n < rem && jEnd < mlen; ++n) {
        oldBreaks += isBreak(buffer.at(jEnd)) ? 1 : 0;
        jEnd += unitLength(jEnd);
    }
    qsizetype left = rem - i;
    qsizetype addEnd = add;
    while (left > 0 && addEnd > i) {
        const char16_t c = buffer.at(jEnd - 1);
        if (displayChar(c) != f[addEnd - 1])
            break;
        const bool pair = c == Lf && jEnd - 2 >= j && buffer.at(jEnd - 2) == Cr;
        oldBreaks -= isBreak(c) ? 1 : 0;
        jEnd -= pair ? 2 : 1;
        --left;
        --addEnd;
    }
    if (left == 0 && addEnd == i)
        return std::nullopt;

    // Typing within a line leaves every line break where it was, so it can
    // wait in the run; a removal that makes a CR meet an LF cannot.
    const QStringView typed = QStringView(fresh).mid(i, addEnd - i);
    const bool joins = typed.isEmpty() && j > 0 && jEnd < mlen && buffer.at(j - 1) == Cr && buffer.at(jEnd) == Lf;
    if (typing && oldBreaks == 0 && !joins && std::none_of(typed.utf16(), typed.utf16() + typed.size(), isBreak)) {
        QString removedText = buffer.mid(j, jEnd - j);
        buffer.type(j, jEnd, typed);
        return WidgetEdit{{j, jEnd - j, typed.size()}, std::move(removedText), false};
    }

    // Typed line breaks take the document's style.
    const QString lb = buffer.lineBreak();
    QString inserted;
    inserted.reserve(addEnd - i);
    std::vector<quint8> flags;
    for (qsizetype n = i; n < addEnd; ++n) {
        if (f[n] == ParaSep) {
            inserted += lb;
            flags.push_back(lb.size() == 2 ? 1 : 0);
        } else {
            inserted += QChar(f[n]);
        }
    }
    // In a CR document a break typed just before an LF would join it into
    // one CR LF break; an LF there keeps both.
    if (lb.size() == 1 && inserted.endsWith(QChar(Cr)) && jEnd < mlen && buffer.at(jEnd) == Lf)
        inserted.back() = QChar(Lf);

    QString removedText = buffer.replace({{j, jEnd - j, inserted.size()}}, inserted);
    m_index.splice(line, oldBreaks, flags.data(), qsizetype(flags.size()));

    // A lone CR before the edit now meets an LF: one break, not two. Qt lays
    // out this change after the signal returns, so the display is fixed in
    // finishEdit(), before anyone is notified.
    const QString &text = buffer.text();
    if (j > 0 && j < text.size() && text.at(j - 1) == QChar(Cr) && text.at(j) == QChar(Lf)) {
        m_joinAt = pos + i;
        m_index.joinCrWithLf(line);
    }
    return WidgetEdit{{j, jEnd - j, inserted.size()}, std::move(removedText), !flags.empty()};
}

void DisplaySync::finishEdit()
{
    if (m_joinAt < 0)
        return;
    QScopedValueRollback<bool> guard(m_writingDisplay, true);
    const int at = int(m_joinAt);
    m_joinAt = -1;
    const QTextCursor before = m_view->textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    QTextCursor c(m_doc);
    c.setPosition(at);
    c.setPosition(at + 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    m_displayLength = m_doc->characterCount() - 1;
    // A caret left between the CR and the LF goes before the CR.
    if (anchor == at || position == at) {
        auto moved = [at](int x) { return x == at ? at - 1 : (x > at ? x - 1 : x); };
        QTextCursor fixed = m_view->textCursor();
        fixed.setPosition(moved(anchor));
        fixed.setPosition(moved(position), QTextCursor::KeepAnchor);
        m_view->setTextCursor(fixed);
    }
}

// Reads through the buffer's at(), so that a pending run is checked as it
// stands.
QString DisplaySync::consistencyError(const TextBuffer &buffer) const
{
    const qsizetype lines = m_doc->blockCount();
    if (m_index.breakCount() != lines - 1)
        return QStringLiteral("%1 display lines but %2 break records").arg(lines).arg(m_index.breakCount());
    if (m_displayLength != m_doc->characterCount() - 1)
        return QStringLiteral("tracked display length %1, actual %2")
                .arg(m_displayLength)
                .arg(m_doc->characterCount() - 1);
    const qsizetype len = buffer.length();
    qsizetype i = 0;
    qsizetype crlf = 0;
    qsizetype line = 0;
    // Reading the index costs up to a chunk of lines, so long texts have it
    // read often enough to meet every chunk, not on every line.
    const qsizetype sampleEvery = lines > qsizetype(CrLfIndex::ChunkLines) ? 61 : 1;
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next(), ++line) {
        const bool sampled = line % sampleEvery == 0;
        if (sampled && m_index.crlfBefore(line) != crlf)
            return QStringLiteral("line %1: cached CR LF count %2, actual %3")
                    .arg(line)
                    .arg(m_index.crlfBefore(line))
                    .arg(crlf);
        const qsizetype mapped = sampled ? toText(b.position()) : b.position() + crlf;
        if (mapped != i)
            return QStringLiteral("line %1: maps to %2, starts at %3").arg(line).arg(mapped).arg(i);
        const QString shown = b.text();
        for (qsizetype x = 0; x < shown.size(); ++x, ++i) {
            if (i >= len)
                return QStringLiteral("line %1: display goes on after the text ends").arg(line);
            if (isBreak(buffer.at(i)))
                return QStringLiteral("line %1: line break at %2 inside a display line").arg(line).arg(i);
            if (displayChar(buffer.at(i)) != shown.at(x).unicode())
                return QStringLiteral("line %1: text U+%2 at %3 shown as U+%4")
                        .arg(line)
                        .arg(uint(buffer.at(i)), 4, 16, QLatin1Char('0'))
                        .arg(i)
                        .arg(shown.at(x).unicode(), 4, 16, QLatin1Char('0'));
        }
        if (!b.next().isValid()) {
            if (i != len)
                return QStringLiteral("text goes on at %1 after the last display line").arg(i);
            break;
        }
        if (i >= len || !isBreak(buffer.at(i)))
            return QStringLiteral("line %1: display breaks where the text has none (at %2)").arg(line).arg(i);
        const bool pair = buffer.at(i) == Cr && i + 1 < len && buffer.at(i + 1) == Lf;
        if (m_index.isCrLf(line) != pair)
            return QStringLiteral("line %1: break recorded with the wrong kind").arg(line);
        crlf += pair ? 1 : 0;
        i += pair ? 2 : 1;
    }
    if (crlf != m_index.crlfCount())
        return QStringLiteral("CR LF count %1, actual %2").arg(m_index.crlfCount()).arg(crlf);
    return {};
}

} // namespace qf
