// The spelling side of TextView: the underlines it paints and the entries
// of its context menu, over the rules in spelling.h.
#include "textview/codecolouring.h"
#include "textview/spelling.h"
#include "textview/textsource.h"
#include "textview/textview.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace qf {

using spelling::SpellCheck;
using spelling::Word;

namespace {

// What a long line's stretch reads beyond the columns shown, so that the
// words at its edges are whole.
constexpr qsizetype WordMargin = spelling::MaxWordLength + 2;

// One period of the wavy underline, drawn smooth once and then tiled:
// stroking a path per word would cost more than the rest of a key's repaint.
const QPixmap &waveTile(const QColor &colour, qreal amplitude, qreal width, qreal ratio)
{
    // The last tile is kept across calls along with the colour, amplitude, width and device pixel
    // ratio it was drawn for. A repaint that asks for the same four values reuses it. Any change
    // redraws it in place, so a reference handed out earlier then shows the new tile.
    static QPixmap tile;
    static QColor tileColour;
    static qreal tileAmplitude = 0;
    static qreal tileWidth = 0;
    static qreal tileRatio = 0;
    if (!tile.isNull() && tileColour == colour && tileAmplitude == amplitude && tileWidth == width
        && tileRatio == ratio)
        return tile;
    // The tile is one period wide (twice the amplitude) and tall enough for the wave plus the pen.
    // For example, amplitude 2 and width 1 give a 4 by 3 logical tile, which is 8 by 6 device
    // pixels at ratio 2.
    const QSizeF size(2 * amplitude, amplitude + width);
    tile = QPixmap((size * ratio).toSize());
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Half the pen width is left clear at the top and bottom so the round caps are not clipped.
    // The polyline runs low, high, low, so tiles placed side by side join into one wave. With
    // amplitude 2 and width 1 the points are (0, 2.5), (2, 0.5) and (4, 2.5).
    const qreal low = amplitude + width / 2;
    const qreal high = width / 2;
    const QPointF points[] = {{0, low}, {amplitude, high}, {2 * amplitude, low}};
    p.drawPolyline(points, 3);
    p.end();
    tileColour = colour;
    tileAmplitude = amplitude;
    tileWidth = width;
    tileRatio = ratio;
    return tile;
}

} // namespace

// Replacing the speller drops the whole SpellCheck along with its per-line results. A null speller
// leaves no checker, so checksSpelling is false and setCheckSpelling does nothing. Clearing the
// flag makes the next spellingShown choose a language for the new speller.
void TextView::setSpeller(std::shared_ptr<Speller> speller)
{
    if (speller)
        m_spelling = std::make_unique<SpellCheck>(std::move(speller));
    else
        m_spelling.reset();
    m_spellLanguageKnown = false;
    viewport()->update();
}

bool TextView::checksSpelling() const
{
    return m_spelling && m_spelling->enabled();
}

// Without a SpellCheck this returns at once, so the wanted state is not remembered for a speller
// set later.
void TextView::setCheckSpelling(bool on)
{
    if (!m_spelling)
        return;
    m_spelling->setEnabled(on);
    viewport()->update();
}

// Whether underlines are painted now; chooses the language first when the
// page's head may have changed.
bool TextView::spellingShown()
{
    if (!m_spelling || !m_source)
        return false;
    // The language is chosen once per reset. It uses the first HeadLength characters, or the whole
    // text if it is shorter, together with the system locale name. spellingTextReplaced clears the
    // flag again when an edit begins inside that head.
    if (!m_spellLanguageKnown) {
        m_spellLanguageKnown = true;
        const qsizetype head = std::min(m_source->length(), spelling::HeadLength);
        m_spelling->chooseFor(m_source->text(0, head), QLocale::system().name());
    }
    // A page's words are told apart by the code view's tokens.
    return m_spelling->enabled() && (m_documentKind == codeview::DocumentKind::PlainText || m_colouring);
}

void TextView::spellingTextReplaced(qsizetype position, qsizetype line, bool linesMoved)
{
    if (!m_spelling)
        return;
    // Only edits that start inside the head can change what chooseFor saw, so later edits keep the
    // chosen language.
    if (position < spelling::HeadLength)
        m_spellLanguageKnown = false;
    m_spelling->linesChanged(line, linesMoved);
}

QList<Word> TextView::misspeltShown(qsizetype line, qsizetype from, qsizetype to, const QList<codeview::Span> &spans,
                                    qsizetype pieceStart, const codeview::HighlightState &pieceState)
{
    const qsizetype lineStart = m_source->lineStart(line);
    const qsizetype length = m_source->lineLength(line);
    // Short lines are checked whole, through SpellCheck's per-line path. This happens only when
    // the piece begins the line, since pieceState describes highlighting at pieceStart and not at
    // column 0.
    if (length <= SpellCheck::LineCacheLength && pieceStart == 0) {
        return m_spelling->misspeltInLine(line, m_source->text(lineStart, length), m_documentKind, pieceState,
                                          spans);
    }
    // Longer lines, and pieces that start mid-line, are checked only over a stretch. Plain text
    // starts WordMargin before the first shown column; code starts at the piece, where the
    // highlight state is known. The end is WordMargin past the last shown column, clamped so that
    // a <= b <= length.
    const qsizetype a = m_documentKind == codeview::DocumentKind::PlainText
            ? std::max<qsizetype>(0, from - WordMargin)
            : std::clamp<qsizetype>(pieceStart, 0, length);
    const qsizetype b = std::clamp<qsizetype>(to + WordMargin, a, length);
    // The filter below compares word starts with a and b, so words come back in line columns. A
    // word at a when a > 0, or ending at b when b < length, may be a fragment and is dropped.
    // Edges that are the line's own start or end are kept.
    QList<Word> words = m_spelling->misspeltIn(m_source->text(lineStart + a, b - a), a, m_documentKind,
                                               pieceState, spans);
    // A word cut by the stretch's edges is not the word the line has.
    words.removeIf([&](const Word &w) { return (w.start == a && a > 0) || (w.start + w.length == b && b < length); });
    return words;
}

void TextView::paintMisspelt(QPainter &painter, qsizetype line, int y, qreal scrollX, qsizetype from, qsizetype to,
                             const QList<codeview::Span> &spans, qsizetype pieceStart,
                             const codeview::HighlightState &pieceState)
{
    const QList<Word> words = misspeltShown(line, from, to, spans, pieceStart, pieceState);
    if (words.isEmpty())
        return;
    // Below the baseline, in the descent, and as thick as a glyph's stroke.
    const qreal amplitude = std::max(2.0, m_lineHeight / 8.0);
    const qreal width = std::max(1.0, m_lineHeight / 14.0);
    const qreal ascent = QFontMetricsF(m_layouts.font()).ascent();
    const qreal top = std::min<qreal>(y + ascent + 1, y + m_lineHeight - amplitude - width);
    const QPixmap &tile = waveTile(spelling::underlineColour(palette().color(QPalette::Base)), amplitude, width,
                                   viewport()->devicePixelRatioF());
    const qreal height = amplitude + width;
    for (const Word &word : words) {
        // Both bounds are inclusive, so a word that only touches the first or last shown column is
        // still drawn.
        if (word.start + word.length < from || word.start > to)
            continue;
        const qreal x1 = m_margin - scrollX + m_layouts.xOf(line, word.start);
        const qreal x2 = m_margin - scrollX + m_layouts.xOf(line, word.start + word.length);
        // min and abs give a rectangle of positive width whichever order xOf returns the two edges
        // in.
        const qreal left = std::min(x1, x2);
        // Each word's wave starts on an up stroke.
        painter.drawTiledPixmap(QRectF(left, top, std::abs(x2 - x1), height), tile, QPointF(0, 0));
    }
}

// Suggestions, Add and Ignore go in before the menu's first existing action, so they lead the
// menu. The Check Spelling toggle, and the note when there is no dictionary, are appended after a
// separator.
void TextView::addSpellingEntries(QMenu *menu, qsizetype position)
{
    const bool shown = spellingShown();
    // On an empty menu this is null, and insertAction with a null anchor appends instead.
    QAction *firstStandard = menu->actions().value(0);
    if (shown) {
        const qsizetype line = m_source->lineAt(position);
        const qsizetype column = position - m_source->lineStart(line);
        // The piece defaults to the line start with the document kind's starting state. spansIn
        // may move it to wherever the spans it returns begin. Spans are fetched only within
        // WordMargin of the clicked column.
        CodeColouring::Piece piece{0, codeview::HighlightState::startOf(m_documentKind)};
        QList<codeview::Span> spans;
        if (m_colouring)
            spans = m_colouring->spansIn(line, std::max<qsizetype>(0, column - WordMargin), column + WordMargin, &piece);
        // from and to are both the click column. The inclusive test below also catches a click
        // just after a word's last letter.
        const QList<Word> words = misspeltShown(line, column, column, spans, piece.start, piece.state);
        auto under = std::find_if(words.begin(), words.end(), [&](const Word &w) {
            return w.start <= column && column <= w.start + w.length;
        });
        if (under != words.end()) {
            // The offset, length and text are captured by value. The suggestion's handler re-reads
            // the text and replaces it only if the same word still sits at the same place, so an
            // edit made while the menu is open turns the action into a no-op.
            const qsizetype start = m_source->lineStart(line) + under->start;
            const qsizetype length = under->length;
            const QString word = m_source->text(start, length);
            for (const QString &suggestion : m_spelling->suggestions(word)) {
                auto *action = new QAction(suggestion, menu);
                action->setObjectName(QStringLiteral("spelling-suggestion"));
                connect(action, &QAction::triggered, this, [this, start, length, word, suggestion] {
                    // Only while the word is still there as it was offered.
                    if (m_source && start + length <= m_source->length() && m_source->text(start, length) == word)
                        requestEdit(start, length, suggestion);
                });
                menu->insertAction(firstStandard, action);
            }
            auto *add = new QAction(spelling::AddToDictionary, menu);
            add->setObjectName(QStringLiteral("spelling-add"));
            // Add and Ignore recheck m_spelling, because the speller may have been removed while
            // the menu was open. They repaint so the word's underlines are updated.
            connect(add, &QAction::triggered, this, [this, word] {
                if (m_spelling)
                    m_spelling->addToDictionary(word);
                viewport()->update();
            });
            auto *ignore = new QAction(spelling::Ignore, menu);
            ignore->setObjectName(QStringLiteral("spelling-ignore"));
            connect(ignore, &QAction::triggered, this, [this, word] {
                if (m_spelling)
                    m_spelling->ignore(word);
                viewport()->update();
            });
            menu->insertAction(firstStandard, add);
            menu->insertAction(firstStandard, ignore);
            menu->insertSeparator(firstStandard);
        }
    }
    menu->addSeparator();
    // Without a dictionary the toggle is disabled, and a disabled note names the language that was
    // wanted.
    const bool available = m_spelling->hasDictionary();
    auto *toggle = menu->addAction(spelling::CheckSpelling);
    toggle->setObjectName(QStringLiteral("spelling-toggle"));
    toggle->setCheckable(true);
    toggle->setChecked(m_spelling->enabled());
    toggle->setEnabled(available);
    connect(toggle, &QAction::toggled, this, [this](bool on) { setCheckSpelling(on); });
    if (!available) {
        QAction *note = menu->addAction(spelling::noDictionary(m_spelling->wantedLanguage()));
        note->setObjectName(QStringLiteral("spelling-none"));
        note->setEnabled(false);
    }
}

} // namespace qf
