// The text area's units on their own, where a widget-level test cannot reach:
// the CR LF index across its chunks, the undo history's steps, and where a
// drop puts its text.

#include "textfield/crlfindex.h"
#include "textfield/droptarget.h"
#include "textfield/textbuffer.h"
#include "textfield/undohistory.h"

#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using qf::CrLfIndex;
using qf::EditBatch;
using qf::EditRange;
using qf::Selection;
using qf::TextBuffer;
using qf::UndoHistory;

namespace {

// One line break per entry, 1 for CR LF, mixed the way real files mix them.
std::vector<quint8> mixedBreaks(size_t lines, quint32 seed)
{
    std::vector<quint8> flags(lines);
    for (size_t i = 0; i < lines; ++i)
        flags[i] = ((i * i + seed) % 7) < 4 ? 1 : 0;
    return flags;
}

// The index's answers against a plain count over the model, for every line.
QString indexError(const CrLfIndex &index, const std::vector<quint8> &model)
{
    if (index.breakCount() != qsizetype(model.size()))
        return u"%1 breaks indexed, %2 in the model"_s.arg(index.breakCount()).arg(model.size());
    qsizetype before = 0;
    for (size_t line = 0; line <= model.size(); ++line) {
        if (index.crlfBefore(qsizetype(line)) != before)
            return u"line %1: %2 CR LF before it, the model has %3"_s.arg(line).arg(index.crlfBefore(qsizetype(line))).arg(before);
        if (line < model.size())
            before += model[line];
    }
    return index.crlfCount() == before ? QString() : u"CR LF count %1, the model has %2"_s.arg(index.crlfCount()).arg(before);
}

struct Splice
{
    qsizetype line;
    qsizetype oldCount;
    std::vector<quint8> flags;
};

// Drives a text buffer and its history the way the text area does: typed
// characters and Backspace are widget edits that merge, Enter and groups are
// commands.
struct Typist
{
    TextBuffer buffer;
    UndoHistory history;
    qsizetype caret = 0;

    void type(QChar c)
    {
        buffer.type(caret, caret, QStringView(&c, 1));
        history.recordWidgetEdit({caret, 0, 1}, QString(), Selection{caret, caret}, true, false, buffer);
        ++caret;
    }
    void backspace()
    {
        const qsizetype n = caret >= 2 && buffer.mid(caret - 2, 2) == u"\r\n"_s ? 2 : 1;
        QString removed = buffer.mid(caret - n, n);
        if (n == 1)
            buffer.type(caret - 1, caret, {});
        else
            buffer.replace({{caret - n, n, 0}}, QString());
        history.recordWidgetEdit({caret - n, n, 0}, std::move(removed), Selection{caret, caret}, true, false, buffer);
        caret -= n;
    }
    void write(qsizetype at, qsizetype length, const QString &text)
    {
        QString old = buffer.replace({{at, length, text.size()}}, text);
        history.record(EditBatch{{{at, length, text.size()}}, std::move(old)}, {caret, caret}, {at + text.size(), at + text.size()});
        caret = at + text.size();
    }
    void enter()
    {
        history.endTypingStep();
        write(caret, 0, u"\r\n"_s);
        history.continueTypingStep();
    }
    void moveTo(qsizetype at)
    {
        history.endTypingStep();
        caret = at;
    }
    bool replay(UndoHistory::Direction direction)
    {
        history.endTypingStep();
        return history.replay(direction, [this](const std::vector<EditRange> &ranges, const QString &texts) {
                   return buffer.replace(ranges, texts);
               }).has_value();
    }

    // Commands: "t:abc" types, "bs" is Backspace, "enter", "move:N",
    // "group:at,len,text;at,len,text" writes the parts as one group.
    void run(const QString &command)
    {
        if (command.startsWith(u"t:"_s)) {
            for (QChar c : command.mid(2))
                type(c);
        } else if (command == u"bs"_s) {
            backspace();
        } else if (command == u"enter"_s) {
            enter();
        } else if (command.startsWith(u"move:"_s)) {
            moveTo(command.mid(5).toLongLong());
        } else if (command.startsWith(u"group:"_s)) {
            history.endTypingStep();
            history.beginGroup({caret, caret});
            history.beginGroup({caret, caret}); // nested groups make no step of their own
            for (const QString &part : command.mid(6).split(u';')) {
                const QStringList f = part.split(u',');
                write(f.at(0).toLongLong(), f.at(1).toLongLong(), f.value(2));
            }
            QVERIFY(!history.endGroup());
            QVERIFY(history.endGroup());
            history.commitGroup(buffer.text(), {caret, caret});
        } else {
            QFAIL(qPrintable(u"unknown command "_s + command));
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(Splice)

class TestTextFieldUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crlfIndexAcrossChunks_data();
    void crlfIndexAcrossChunks();
    void undoHistorySteps_data();
    void undoHistorySteps();
    void historyKeepsTheNewestStep();
    void dropTarget_data();
    void dropTarget();
};

void TestTextFieldUnits::crlfIndexAcrossChunks_data()
{
    QTest::addColumn<qsizetype>("lines");
    QTest::addColumn<QList<Splice>>("splices");

    constexpr qsizetype Chunk = qsizetype(CrLfIndex::ChunkLines);
    const auto flags = [](std::initializer_list<quint8> f) { return std::vector<quint8>(f); };
    QTest::newRow("nominal: lines inserted in the first chunk")
            << qsizetype(5000) << QList<Splice>{{10, 0, flags({1, 0, 1, 1})}};
    QTest::newRow("nominal: lines removed in the first chunk") << qsizetype(5000) << QList<Splice>{{10, 3, {}}};
    QTest::newRow("nominal: a break changes kind, same line count")
            << qsizetype(5000) << QList<Splice>{{12, 1, flags({0})}, {13, 1, flags({1})}};
    QTest::newRow("robustness: removal across a chunk boundary")
            << qsizetype(5000) << QList<Splice>{{Chunk - 5, 20, flags({0})}};
    QTest::newRow("robustness: insertion at a chunk boundary")
            << qsizetype(5000) << QList<Splice>{{Chunk, 0, std::vector<quint8>(Chunk + 3, 1)}};
    QTest::newRow("robustness: removal of whole chunks")
            << qsizetype(5000) << QList<Splice>{{100, 2 * Chunk + 7, flags({1, 0})}};
    QTest::newRow("robustness: splices in three chunks")
            << qsizetype(5000)
            << QList<Splice>{{5, 1, flags({1, 1, 0})}, {Chunk + 5, 2, {}}, {3 * Chunk + 1, 0, flags({0, 1})}};
    QTest::newRow("robustness: the last line of the text")
            << qsizetype(3000) << QList<Splice>{{2999, 1, flags({0, 0, 1})}};
}

void TestTextFieldUnits::crlfIndexAcrossChunks()
{
    QFETCH(qsizetype, lines);
    QFETCH(QList<Splice>, splices);

    std::vector<quint8> model = mixedBreaks(size_t(lines), 3);
    CrLfIndex index;
    index.reset(std::vector<quint8>(model));
    QCOMPARE(indexError(index, model), QString());

    // One at a time, each after a read far down has filled every chunk.
    {
        CrLfIndex single;
        single.reset(std::vector<quint8>(model));
        std::vector<quint8> m = model;
        qsizetype shift = 0;
        for (const Splice &s : splices) {
            QVERIFY(single.crlfBefore(single.breakCount()) >= 0);
            single.splice(s.line + shift, s.oldCount, s.flags.data(), qsizetype(s.flags.size()));
            m.erase(m.begin() + s.line + shift, m.begin() + s.line + shift + s.oldCount);
            m.insert(m.begin() + s.line + shift, s.flags.begin(), s.flags.end());
            shift += qsizetype(s.flags.size()) - s.oldCount;
            QCOMPARE(indexError(single, m), QString());
        }
    }

    // All at once, as the replacements of one command.
    QVERIFY(index.crlfBefore(index.breakCount()) >= 0);
    std::vector<quint8> flags;
    std::vector<CrLfIndex::Splice> batch;
    for (const Splice &s : splices) {
        batch.push_back({s.line, s.oldCount, flags.size(), flags.size() + s.flags.size()});
        flags.insert(flags.end(), s.flags.begin(), s.flags.end());
    }
    index.splice(batch, flags);
    for (auto s = splices.crbegin(); s != splices.crend(); ++s) {
        model.erase(model.begin() + s->line, model.begin() + s->line + s->oldCount);
        model.insert(model.begin() + s->line, s->flags.begin(), s->flags.end());
    }
    QCOMPARE(indexError(index, model), QString());

    // A lone CR ending a line meets the lone LF that ends the next, empty
    // one: the two breaks become one CR LF.
    qsizetype lone = 1;
    while (model[size_t(lone)] != 0 || model[size_t(lone) + 1] != 0)
        ++lone;
    QVERIFY(index.crlfBefore(index.breakCount()) >= 0);
    index.joinCrWithLf(lone + 1);
    model[size_t(lone)] = 1;
    model.erase(model.begin() + lone + 1);
    QCOMPARE(indexError(index, model), QString());
}

void TestTextFieldUnits::undoHistorySteps_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("result");
    QTest::addColumn<qsizetype>("steps");

    QTest::newRow("nominal: typing is one step") << u"x"_s << QStringList{u"t:abc"_s} << u"abcx"_s << qsizetype(1);
    QTest::newRow("nominal: typing, Enter, typing gives two steps")
            << QString() << QStringList{u"t:ab"_s, u"enter"_s, u"t:cd"_s} << u"ab\r\ncd"_s << qsizetype(2);
    QTest::newRow("nominal: typing, a caret move, typing gives two steps")
            << QString() << QStringList{u"t:ab"_s, u"move:1"_s, u"t:c"_s} << u"acb"_s << qsizetype(2);
    QTest::newRow("nominal: a group gives one step")
            << u"hello world"_s << QStringList{u"group:0,5,HELLO;6,5,there;0,0,>"_s} << u">HELLO there"_s
            << qsizetype(1);
    QTest::newRow("nominal: typing, then a group, gives two steps")
            << u"x"_s << QStringList{u"t:ab"_s, u"group:0,1,A;2,0,B"_s} << u"AbBx"_s << qsizetype(2);
    QTest::newRow("robustness: typing that cancels out leaves no step")
            << u"x"_s << QStringList{u"t:ab"_s, u"bs"_s, u"bs"_s} << u"x"_s << qsizetype(0);
    QTest::newRow("robustness: Enter taken back with Backspace leaves no step")
            << u"ab"_s << QStringList{u"move:1"_s, u"enter"_s, u"bs"_s} << u"ab"_s << qsizetype(0);
    QTest::newRow("robustness: typing that cancels out after a step leaves that step alone")
            << QString() << QStringList{u"t:a"_s, u"move:1"_s, u"t:b"_s, u"bs"_s} << u"a"_s << qsizetype(1);
    QTest::newRow("robustness: Backspace on after typing cancelled out is a step of its own")
            << u"xy"_s << QStringList{u"move:2"_s, u"t:a"_s, u"bs"_s, u"bs"_s} << u"x"_s << qsizetype(1);
    QTest::newRow("robustness: a group whose writes cancel out gives none")
            << u"abc"_s << QStringList{u"group:1,0,Z;1,1,"_s} << u"abc"_s << qsizetype(0);
}

void TestTextFieldUnits::undoHistorySteps()
{
    QFETCH(QString, start);
    QFETCH(QStringList, commands);
    QFETCH(QString, result);
    QFETCH(qsizetype, steps);

    Typist typist;
    typist.buffer.replace({{0, 0, start.size()}}, start);
    for (const QString &command : commands)
        typist.run(command);
    QCOMPARE(typist.buffer.text(), result);
    // Counted while typing may still go on, and once it has ended.
    QCOMPARE(typist.history.undoSteps(), steps);
    typist.history.endTypingStep();
    QCOMPARE(typist.history.undoSteps(), steps);
    QCOMPARE(typist.buffer.consistencyError(), QString());

    // Every step changes the text, undo goes back to the start and redo
    // forward to the result, through the one replay.
    QString previous = typist.buffer.text();
    while (typist.replay(UndoHistory::Direction::Undo)) {
        QVERIFY(typist.buffer.text() != previous);
        previous = typist.buffer.text();
    }
    QCOMPARE(typist.buffer.text(), start);
    while (typist.replay(UndoHistory::Direction::Redo)) {}
    QCOMPARE(typist.buffer.text(), result);
    QCOMPARE(typist.history.undoSteps(), steps);
    QCOMPARE(typist.buffer.consistencyError(), QString());
}

// The budget drops the oldest steps first but never the newest, and the
// byte count follows every step in and out.
void TestTextFieldUnits::historyKeepsTheNewestStep()
{
    Typist typist;
    const QString big(100000, u'x');
    for (int i = 0; i < 5; ++i)
        typist.write(0, typist.buffer.length(), big + QString::number(i));
    QCOMPARE(typist.history.undoSteps(), 5);
    const qint64 all = typist.history.bytes();
    typist.history.setBudget(all / 2);
    QVERIFY(typist.history.undoSteps() < 5);
    QVERIFY(typist.history.bytes() <= all / 2);
    typist.history.setBudget(0);
    QCOMPARE(typist.history.undoSteps(), 1);
    QVERIFY(typist.replay(UndoHistory::Direction::Undo));
    QCOMPARE(typist.buffer.text(), big + u"3"_s);
    QVERIFY(!typist.history.canUndo());
    QVERIFY(typist.history.canRedo());
    typist.history.clear();
    QCOMPARE(typist.history.bytes(), 0);
}

void TestTextFieldUnits::dropTarget_data()
{
    QTest::addColumn<qsizetype>("target");
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selLength");
    QTest::addColumn<bool>("move");
    QTest::addColumn<qsizetype>("expected"); // -1: nothing happens

    QTest::newRow("nominal: move forward") << qsizetype(10) << qsizetype(2) << qsizetype(3) << true << qsizetype(7);
    QTest::newRow("nominal: move forward, selection made backwards")
            << qsizetype(10) << qsizetype(2) << qsizetype(3) << true << qsizetype(7);
    QTest::newRow("nominal: move backward") << qsizetype(1) << qsizetype(5) << qsizetype(3) << true << qsizetype(1);
    QTest::newRow("nominal: move to the very start") << qsizetype(0) << qsizetype(5) << qsizetype(3) << true << qsizetype(0);
    QTest::newRow("nominal: copy forward") << qsizetype(10) << qsizetype(2) << qsizetype(3) << false << qsizetype(10);
    QTest::newRow("nominal: copy backward") << qsizetype(1) << qsizetype(5) << qsizetype(3) << false << qsizetype(1);
    QTest::newRow("robustness: move inside the selection") << qsizetype(6) << qsizetype(5) << qsizetype(3) << true << qsizetype(-1);
    QTest::newRow("robustness: move onto the selection's start")
            << qsizetype(5) << qsizetype(5) << qsizetype(3) << true << qsizetype(-1);
    QTest::newRow("robustness: move onto the selection's end")
            << qsizetype(8) << qsizetype(5) << qsizetype(3) << true << qsizetype(-1);
    QTest::newRow("robustness: move just after the selection")
            << qsizetype(9) << qsizetype(5) << qsizetype(3) << true << qsizetype(6);
    QTest::newRow("robustness: copy inside the selection")
            << qsizetype(6) << qsizetype(5) << qsizetype(3) << false << qsizetype(6);
}

void TestTextFieldUnits::dropTarget()
{
    QFETCH(qsizetype, target);
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selLength);
    QFETCH(bool, move);
    QFETCH(qsizetype, expected);

    const bool backwards = QByteArray(QTest::currentDataTag()).contains("backwards");
    const Selection sel = backwards ? Selection{selStart + selLength, selStart} : Selection{selStart, selStart + selLength};
    const std::optional<qsizetype> at = qf::dropInsertPosition(target, sel, move);
    QCOMPARE(at.value_or(-1), expected);
}

QTEST_MAIN(TestTextFieldUnits)
#include "tst_textfieldunits.moc"
