#pragma once

#include <QFont>
#include <QStringView>

#include <list>
#include <utility>
#include <memory>
#include <unordered_map>
#include <vector>

class QTextLayout;

namespace qf {

class TextSource;

// Lays out the lines of a TextSource for display, one piece at a time.
//
// A line is cut into pieces of at most pieceLength() characters (never
// inside a surrogate pair or before a combining mark). A piece is laid out
// only when asked for, so a line of megabytes costs only the pieces that
// are on screen or around the caret. Where a piece lies along the line is
// the sum of the widths before it: measured where known, counted as
// columns times the advance for a monospace font and plain characters, and
// estimated elsewhere until the piece is laid out.
//
// Tabs advance to the next multiple of tabDistance() from the line's
// start, as in QTextLayout; they split a piece into segments, so that a
// segment never depends on where its piece starts. Columns count UTF-16
// units from the line's start.
class LineLayouts
{
public:
    // What a painter keeps with a laid-out segment; dropped with its layout.
    struct SegmentCache
    {
        virtual ~SegmentCache() = default;
    };

    struct Segment
    {
        qsizetype start = 0;  // column in the line
        qsizetype length = 0;
        qreal x = 0;          // from the line's start
        qreal width = 0;
        const QTextLayout *layout = nullptr; // null for a tab
        std::unique_ptr<SegmentCache> *cache = nullptr; // with the layout
    };

    static constexpr qsizetype DefaultPieceLength = 1024;

    explicit LineLayouts(const TextSource *source = nullptr);
    ~LineLayouts();

    void setSource(const TextSource *source);
    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }
    void setPieceLength(qsizetype length);
    qsizetype pieceLength() const { return m_pieceLength; }
    qreal tabDistance() const { return m_tabDistance; }
    // Whether the font lets plain characters be placed by counting.
    bool hasMonospaceAdvance() const { return m_advance > 0; }
    void setMonospaceFastPath(bool enabled);

    // Forget everything (new text, new font).
    void clear();
    // The line's text changed from column on; other lines kept their numbers.
    void lineChanged(qsizetype line, qsizetype column);
    // Lines from `line` on may have changed or moved.
    void linesChangedFrom(qsizetype line);

    qreal xOf(qsizetype line, qsizetype column);
    // The column nearest to x (a caret position, never inside a surrogate
    // pair or a cluster).
    qsizetype columnAt(qsizetype line, qreal x);
    // Where the characters [column, column + length) of one cluster are
    // drawn, left and right edge: in a right-to-left run the first
    // character is the rightmost.
    std::pair<qreal, qreal> characterExtent(qsizetype line, qsizetype column, qsizetype length);
    // The line's width as far as known (see the class comment).
    qreal width(qsizetype line);
    // The same without measuring anything: what the scroll range follows
    // while typing in a long line.
    qreal estimatedWidth(qsizetype line);
    // The laid-out segments that meet [fromX, toX).
    std::vector<Segment> segmentsIn(qsizetype line, qreal fromX, qreal toX);

    // Characters handed to QTextLayout so far: what laying out costs.
    qint64 laidOutCharacters() const { return m_laidOut; }
    qsizetype cachedPieces() const { return qsizetype(m_pieces.size()); }

    // Empty when every line length and laid-out piece kept matches the
    // source's text as it is now: for tests.
    QString consistencyError() const;

    // The character a text character is shown as: a line separator as a
    // visible mark, the markers U+FDD0 and U+FDD1 as U+FFFD.
    static char16_t displayChar(char16_t c);
    // Whether text holds a right-to-left character: its segments are then
    // placed, hit and painted by QTextLayout's bidi rules, not by counting.
    static bool hasRightToLeft(QStringView text);

private:
    struct PieceInfo
    {
        float width = -1;   // < 0: not measured
        qreal startX = 0;   // where it was measured (its tabs depend on it);
                            // a float is a whole pixel off far along a line
        bool hasTab = false;
        bool notPlain = false; // not to be placed by counting
    };
    struct LineInfo
    {
        qsizetype length = 0;
        std::vector<PieceInfo> pieces;
        std::list<qsizetype>::iterator lru;
    };
    struct PieceLayout;
    struct Key
    {
        qsizetype line;
        qsizetype piece;
        bool operator==(const Key &o) const { return line == o.line && piece == o.piece; }
    };
    struct KeyHash
    {
        size_t operator()(const Key &k) const { return std::hash<qsizetype>()(k.line * 1000003 + k.piece); }
    };

    LineInfo &info(qsizetype line);
    qsizetype pieceCount(const LineInfo &info) const;
    qsizetype pieceStart(qsizetype line, const LineInfo &info, qsizetype piece) const;
    qsizetype pieceOf(qsizetype line, const LineInfo &info, qsizetype column) const;
    enum class Measure { Estimate, Count, LayOut };
    qreal pieceX(qsizetype line, LineInfo &info, qsizetype piece, Measure measure = Measure::Count);
    qreal pieceWidth(qsizetype line, LineInfo &info, qsizetype piece, qreal startX, Measure measure);
    const PieceLayout &layoutPiece(qsizetype line, LineInfo &info, qsizetype piece, qreal startX);
    qreal plainWidth(const QString &text, qreal startX) const;
    qreal nextTab(qreal x) const;
    // The line's layouts from piece fromPiece on; it had pieces pieces.
    void dropLayouts(qsizetype line, qsizetype fromPiece, qsizetype pieces);
    void trim();

    const TextSource *m_source = nullptr;
    QFont m_font;
    qreal m_tabDistance = 80;
    qreal m_advance = 0;        // > 0 for a monospace font
    qreal m_averageWidth = 8;
    bool m_fastPath = true;
    qsizetype m_pieceLength = DefaultPieceLength;
    qint64 m_laidOut = 0;

    std::unordered_map<qsizetype, LineInfo> m_lines;
    std::list<qsizetype> m_lineOrder; // most recent first
    std::unordered_map<Key, std::unique_ptr<PieceLayout>, KeyHash> m_pieces;
    std::list<Key> m_pieceOrder;
    qsizetype m_cachedCharacters = 0;
};

} // namespace qf
