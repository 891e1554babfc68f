/*
 * Checks that LineStates, which keeps the highlight state at the start of each line, gives the
 * same states as highlighting from the top while only highlighting what it is asked for. Each test
 * builds the page() HTML, hands stateAt a lambda that reads the current list by index, and counts
 * work through linesHighlighted(). Edits are mirrored in two steps: the QStringList is changed
 * first, then replaceLines tells LineStates which lines went and how many came back. Only after
 * that may stateAt be called, because it reads the edited text through the lambda.
 */
#include "codeview/linestates.h"

#include <QTest>

using namespace qf::codeview;

namespace {

// The states as a view that highlights everything from the top would find.
std::vector<HighlightState> fromScratch(const QStringList &lines, DocumentKind kind)
{
    // Index 0 holds the start state and index i+1 the state after line i, so the vector has
    // lines.size()+1 entries and entry n is the state at the start of line n, the same numbering
    // stateAt uses in the checks.
    std::vector<HighlightState> states{HighlightState::startOf(kind)};
    for (const QString &line : lines)
        states.push_back(highlightLine(line, states.back()).state);
    return states;
}

// One replacement in the page: remove `removed` lines from `first`, then insert `replacement`
// there; a count of 0 removed or an empty replacement gives a pure insert or delete.
struct Edit
{
    qsizetype first;
    qsizetype removed;
    QStringList replacement;
    qsizetype shownTo = -1; // asked for the states up to this line after it, as painting does
};

// Nine head lines (indices 0 to 8), forty paragraphs (9 to 48) and the closing line at 49, 50
// lines in all, so a comment opened high up has many lines below it to reach.
QStringList page()
{
    QStringList lines;
    lines << QStringLiteral("<!DOCTYPE html>") << QStringLiteral("<html><head><title>t</title>")
          << QStringLiteral("<style>") << QStringLiteral("p { color: red }") << QStringLiteral("</style>")
          << QStringLiteral("<script>") << QStringLiteral("var a = 1;") << QStringLiteral("</script>")
          << QStringLiteral("</head><body>");
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("<p class=x>Paragraph %1 &amp; more</p>").arg(i);
    lines << QStringLiteral("</body></html>");
    return lines;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a list of edits per data row.
Q_DECLARE_METATYPE(QList<Edit>)

class TestLineStates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsFromScratch_data();
    void sameAsFromScratch();
    void onlyWhatIsAskedFor();
    void typingInALineHighlightsOneLine();
    void openingACommentReachesOnlyWhatIsShown();
};

void TestLineStates::sameAsFromScratch_data()
{
    QTest::addColumn<QList<Edit>>("edits");

    QTest::newRow("typing in a paragraph") << QList<Edit>{{20, 1, {"<p class=x>Paragraph typed</p>"}}};
    QTest::newRow("opening a comment") << QList<Edit>{{12, 1, {"<p><!-- open"}}};
    QTest::newRow("opening then closing a comment")
        << QList<Edit>{{12, 1, {"<p><!-- open"}}, {30, 1, {"closed --!> <p>"}}};
    // Both edits land before any stateAt call, so LineStates has to hold two changed places at
    // once; the one further down the page comes first.
    QTest::newRow("two edits before asking, the lower first")
        << QList<Edit>{{30, 1, {"closed --> <p>"}}, {12, 1, {"<p><!-- open"}}};
    QTest::newRow("a harmless edit above one that opens a comment")
        << QList<Edit>{{30, 1, {"<p><!-- open"}}, {12, 1, {"<p>typed</p>"}}};
    QTest::newRow("line break typed in a tag") << QList<Edit>{{15, 1, {"<p", "class=x>t</p>"}}};
    QTest::newRow("lines joined") << QList<Edit>{{3, 3, {"p { color: red } </style><script>"}}};
    QTest::newRow("script start removed") << QList<Edit>{{5, 1, {"<p>"}}};
    QTest::newRow("lines pasted, some of them open")
        << QList<Edit>{{10, 1, {"<script>", "var s = `a", "b`;", "</script><div"}}};
    QTest::newRow("edit in the last line") << QList<Edit>{{49, 1, {"</body></html><!--"}}};
    QTest::newRow("everything after a line deleted") << QList<Edit>{{10, 40, {"<p>"}}};
    // Asked for only part of what the first edit changes: the states kept
    // below are still the old ones, and must not count as settled.
    QTest::newRow("a comment opened and shown in part, then typing inside it")
        << QList<Edit>{{9, 1, {"<p><!-- open"}, 12}, {11, 1, {"<p>typed</p>"}, 12}};
    QTest::newRow("a comment opened and shown in part, then typing above it")
        << QList<Edit>{{9, 1, {"<p><!-- open"}, 12}, {1, 1, {"<html><head><title>x</title>"}, 12}};
    QTest::newRow("a comment opened, shown in part, closed below what was shown")
        << QList<Edit>{{9, 1, {"<p><!-- open"}, 12}, {20, 1, {"--> <p>"}, 14}, {11, 1, {"<p>typed</p>"}, 12}};
}

void TestLineStates::sameAsFromScratch()
{
    QFETCH(QList<Edit>, edits);

    QStringList lines = page();
    LineStates states(DocumentKind::Html);
    const auto text = [&lines](qsizetype line) { return QStringView(lines.at(line)); };
    states.stateAt(lines.size(), text); // all highlighted once, as after scrolling through

    for (const Edit &edit : edits) {
        // The list is edited before replaceLines, since the text lambda holds the list by
        // reference and any later stateAt reads the new lines through it.
        lines.remove(edit.first, edit.removed);
        for (qsizetype i = 0; i < edit.replacement.size(); ++i)
            lines.insert(edit.first + i, edit.replacement.at(i));
        states.replaceLines(edit.first, edit.removed, edit.replacement.size());
        if (edit.shownTo >= 0)
            states.stateAt(edit.shownTo, text);
    }
    const std::vector<HighlightState> expected = fromScratch(lines, DocumentKind::Html);
    // Asks from the bottom up in steps of 7 first (50, 43, ... for an unchanged length), so a far
    // request comes before nearer ones, then checks every line in order.
    for (qsizetype line = lines.size(); line >= 0; line -= 7)
        QVERIFY2(states.stateAt(line, text) == expected[size_t(line)], qPrintable(QString::number(line)));
    for (qsizetype line = 0; line <= lines.size(); ++line)
        QVERIFY2(states.stateAt(line, text) == expected[size_t(line)], qPrintable(QString::number(line)));
}

void TestLineStates::onlyWhatIsAskedFor()
{
    const QStringList lines = page();
    LineStates states(DocumentKind::Html);
    const auto text = [&lines](qsizetype line) { return QStringView(lines.at(line)); };
    states.stateAt(10, text);
    QCOMPARE(states.linesHighlighted(), 10);
    states.stateAt(4, text);
    QCOMPARE(states.linesHighlighted(), 10);
    states.stateAt(12, text);
    QCOMPARE(states.linesHighlighted(), 12);
}

void TestLineStates::typingInALineHighlightsOneLine()
{
    QStringList lines = page();
    LineStates states(DocumentKind::Html);
    const auto text = [&lines](qsizetype line) { return QStringView(lines.at(line)); };
    states.stateAt(lines.size(), text);
    const qsizetype before = states.linesHighlighted();

    lines[25] = QStringLiteral("<p class=x>Paragraph with more typed</p>");
    states.replaceLines(25, 1, 1);
    QVERIFY(states.stateAt(lines.size(), text) == fromScratch(lines, DocumentKind::Html).back());
    QCOMPARE(states.linesHighlighted() - before, 1);
}

void TestLineStates::openingACommentReachesOnlyWhatIsShown()
{
    QStringList lines = page();
    LineStates states(DocumentKind::Html);
    const auto text = [&lines](qsizetype line) { return QStringView(lines.at(line)); };
    states.stateAt(lines.size(), text);
    const qsizetype before = states.linesHighlighted();

    lines[12] = QStringLiteral("<p><!-- open");
    states.replaceLines(12, 1, 1);
    // A view showing lines 10 to 20 asks no further.
    QCOMPARE(states.stateAt(20, text).html, HighlightState::Html::Comment);
    QCOMPARE(states.linesHighlighted() - before, 8);

    // Closing it again settles right after the closing line.
    lines[14] = QStringLiteral("--> <p>");
    states.replaceLines(14, 1, 1);
    QVERIFY(states.stateAt(lines.size(), text) == fromScratch(lines, DocumentKind::Html).back());
    QVERIFY2(states.linesHighlighted() - before < 20, qPrintable(QString::number(states.linesHighlighted() - before)));
}

QTEST_GUILESS_MAIN(TestLineStates)
#include "tst_linestates.moc"
