// The text area's units on their own, where a widget-level test cannot reach:
// the line index of the text across many lines, the undo history's steps,
// and where a drop puts its text.

#include "textfield/droptarget.h"
#include "textfield/textbuffer.h"
#include "textfield/undohistory.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using qf::EditBatch;
using qf::EditRange;
using qf::Selection;
using qf::TextBuffer;
using qf::UndoHistory;

namespace {

// Lines with every kind of break, mixed the way real files mix them.
QString mixedLines(int lines)
{
    // Each line gets "line N" and then a break chosen by (i*i + 3) % 7. Kinds 0 to 3 give CR LF, 4
    // gives LF and 5 gives CR, so i = 0 gives CR LF, i = 1 gives LF and i = 3 gives CR. With at
    // least one line, the text ends with a break.
    QString text;
    for (int i = 0; i < lines; ++i) {
        text += u"line "_s + QString::number(i);
        const int kind = (i * i + 3) % 7;
        text += kind < 4 ? u"\r\n"_s : kind == 4 ? u"\n"_s : kind == 5 ? u"\r"_s : u"\u2029"_s;
    }
    return text;
}

// An edit of the buffer: replace writes ranges as commands do, type lets a
// keystroke wait in the typing run.
struct BufferEdit
{
    // Replace goes through TextBuffer::replace, and Type goes through TextBuffer::type with a
    // single range. EndRun carries no ranges and only writes out the waiting typing run.
    enum Kind { Replace, Type, EndRun } kind = Replace;
    std::vector<EditRange> ranges;
    // Holds the new texts of all ranges joined in range order, with each range's newLen taking its
    // share: the three-range row splits five characters as 2 + 0 + 3.
    QString texts;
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
        // Recorded as one inserted character with no removed text, with the selection as it stood
        // before the keystroke.
        history.recordWidgetEdit({caret, 0, 1}, QString(), Selection{caret, caret}, true, false, buffer);
        ++caret;
    }
    void backspace()
    {
        // A CR LF just before the caret is removed as one unit, so a Backspace right after Enter
        // takes back both characters.
        const qsizetype n = caret >= 2 && buffer.mid(caret - 2, 2) == u"\r\n"_s ? 2 : 1;
        QString removed = buffer.mid(caret - n, n);
        // A single character goes through type so it can join the typing run, while a
        // two-character break is written at once through replace.
        if (n == 1)
            buffer.type(caret - 1, caret, {});
        else
            buffer.replace({{caret - n, n, 0}}, QString());
        // The removed text goes with the range so the step can restore it, and the selection given
        // is the caret before it moves back.
        history.recordWidgetEdit({caret - n, n, 0}, std::move(removed), Selection{caret, caret}, true, false, buffer);
        caret -= n;
    }
    void write(qsizetype at, qsizetype length, const QString &text)
    {
        // replace returns the text it overwrote, which the recorded batch needs for undo.
        QString old = buffer.replace({{at, length, text.size()}}, text);
        // The selection before the edit is the old caret, and the selection after sits at the end
        // of the written text: writing "B" at 2 leaves both ends at 3.
        history.record(EditBatch{{{at, length, text.size()}}, std::move(old)}, {caret, caret}, {at + text.size(), at + text.size()});
        caret = at + text.size();
    }
    void enter()
    {
        // Closing the open step first keeps the break apart from the characters typed before it.
        history.endTypingStep();
        write(caret, 0, u"\r\n"_s);
        // The rows expect keystrokes after Enter to join its step: typing, Enter, typing counts
        // two steps, and Enter taken back with Backspace counts none.
        history.continueTypingStep();
    }
    void moveTo(qsizetype at)
    {
        // A caret move closes the step, so typing after it starts a new one, as the row giving
        // "acb" in two steps expects.
        history.endTypingStep();
        caret = at;
    }
    bool replay(UndoHistory::Direction direction)
    {
        history.endTypingStep();
        // The callback applies the stored ranges and texts and returns what they overwrote. An
        // empty result means no step was left in that direction, which ends the replay loops.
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
            // The typing step is closed before the group opens, so typing followed by a group
            // counts as two steps.
            history.endTypingStep();
            history.beginGroup({caret, caret});
            history.beginGroup({caret, caret}); // nested groups make no step of their own
            // Parts apply one after another, each at positions in the text the previous part left:
            // "0,5,HELLO;6,5,there;0,0,>" on "hello world" gives "HELLO world", then "HELLO
            // there", then ">HELLO there".
            for (const QString &part : command.mid(6).split(u';')) {
                const QStringList f = part.split(u',');
                // value(2) gives an empty text when the third field is absent, and a part such as
                // "1,1," removes one character without inserting any.
                write(f.at(0).toLongLong(), f.at(1).toLongLong(), f.value(2));
            }
            // Only the outermost endGroup reports true; commitGroup then receives the final text
            // and the caret after the last part.
            QVERIFY(!history.endGroup());
            QVERIFY(history.endGroup());
            history.commitGroup(buffer.text(), {caret, caret});
        } else {
            QFAIL(qPrintable(u"unknown command "_s + command));
        }
    }
};

} // namespace

// addColumn and QFETCH of QList<BufferEdit> need BufferEdit registered as a metatype.
Q_DECLARE_METATYPE(BufferEdit)

class TestTextFieldUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bufferLinesFollowEdits_data();
    void bufferLinesFollowEdits();
    void undoHistorySteps_data();
    void undoHistorySteps();
    void historyKeepsTheNewestStep();
    void dropTarget_data();
    void dropTarget();
};

void TestTextFieldUnits::bufferLinesFollowEdits_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<BufferEdit>>("edits");

    const QString text = mixedLines(5000);
    const qsizetype line10 = text.indexOf(u"line 10"_s);
    const qsizetype line4000 = text.indexOf(u"line 4000"_s);
    // Offsets come from the starting text, but each later edit in a row is read against the text
    // the earlier edits left.
    auto replace = [](qsizetype at, qsizetype length, const QString &with) {
        return BufferEdit{BufferEdit::Replace, {{at, length, with.size()}}, with};
    };
    auto type = [](qsizetype at, qsizetype length, const QString &with) {
        return BufferEdit{BufferEdit::Type, {{at, length, with.size()}}, with};
    };
    const BufferEdit endRun{BufferEdit::EndRun, {}, {}};

    QTest::newRow("nominal: lines written early") << 5000 << QList<BufferEdit>{replace(line10, 0, u"a\r\nb\nc\r"_s)};
    QTest::newRow("nominal: lines removed early") << 5000 << QList<BufferEdit>{replace(line10, 40, QString())};
    QTest::newRow("nominal: a break changes kind") << 5000
            << QList<BufferEdit>{replace(text.indexOf(u"\r\n"_s, line10), 2, u"\n"_s)};
    // After "xy" is typed at line10 + 2 and "z" at line10 + 4, the third keystroke removes "y" and
    // "z" at line10 + 3 while the run still waits.
    QTest::newRow("nominal: typing early, read before the run is written")
            << 5000 << QList<BufferEdit>{type(line10 + 2, 0, u"xy"_s), type(line10 + 4, 0, u"z"_s), type(line10 + 3, 2, QString())};
    QTest::newRow("nominal: typing, then the run written") << 5000
            << QList<BufferEdit>{type(line10, 3, u"abcdef"_s), endRun, type(line4000, 0, u"q"_s)};
    QTest::newRow("robustness: typing at a line's start and end") << 5000
            << QList<BufferEdit>{type(line10, 0, u"<"_s), type(text.indexOf(u"line 11"_s) - 2, 0, u">"_s)};
    // The inserted "a\rX\nb" keeps CR and LF apart, and removing the X at line10 + 2 then joins
    // them into one CR LF.
    QTest::newRow("robustness: a lone CR meets the LF after it") << 5000
            << QList<BufferEdit>{replace(line10, 0, u"a\rX\nb"_s), replace(line10 + 2, 1, QString())};
    QTest::newRow("robustness: a CR LF parted") << 5000
            << QList<BufferEdit>{replace(text.indexOf(u"\r\n"_s, line10) + 1, 0, u"x"_s)};
    QTest::newRow("robustness: ranges in three places, one command") << 5000
            << QList<BufferEdit>{{BufferEdit::Replace, {{5, 1, 2}, {line10, 300, 0}, {line4000, 0, 3}}, u"\r\n\n\r\n"_s}};
    QTest::newRow("robustness: the whole text") << 5000 << QList<BufferEdit>{replace(0, text.size(), u"one\ntwo"_s)};
    QTest::newRow("robustness: the last line") << 5000 << QList<BufferEdit>{replace(text.size() - 1, 1, u"\r"_s), replace(text.size(), 0, u"\n"_s)};
}

// What the text view reads, line starts and lengths and the line of a
// position, follows every edit, also while a typing run waits.
void TestTextFieldUnits::bufferLinesFollowEdits()
{
    QFETCH(int, lines);
    QFETCH(QList<BufferEdit>, edits);

    // model receives the same edits as a plain QString and is the reference that every check
    // compares against.
    QString model = mixedLines(lines);
    TextBuffer buffer;
    buffer.replace({{0, 0, model.size()}}, model);
    QCOMPARE(buffer.consistencyError(), QString());
    int typed = 0;
    bool sawRun = false;
    for (const BufferEdit &e : edits) {
        if (e.kind == BufferEdit::EndRun) {
            buffer.endTypingRun();
        } else if (e.kind == BufferEdit::Type) {
            const EditRange &r = e.ranges.front();
            // type takes a start and an end, so oldLen becomes an end position.
            buffer.type(r.start, r.start + r.oldLen, e.texts);
            // The first keystroke makes room; the next ones wait in a run.
            typed += 1;
            sawRun = sawRun || buffer.hasTypingRun();
        } else {
            buffer.replace(e.ranges, e.texts);
        }
        // The model applies ranges from the last back, so earlier starts stay valid: for the
        // three-range row, offset goes 5, 2, 2, 0 and the slices are "\n\r\n", "" and "\r\n".
        qsizetype offset = e.texts.size();
        for (auto r = e.ranges.crbegin(); r != e.ranges.crend(); ++r) {
            offset -= r->newLen;
            model.replace(r->start, r->oldLen, e.texts.mid(offset, r->newLen));
        }
        QCOMPARE(buffer.length(), model.size());
        QCOMPARE(buffer.text(0, model.size()), model);
        // The buffer's own check must find nothing wrong after every edit, not only at the end.
        QCOMPARE(buffer.consistencyError(), QString());
    }
    QCOMPARE(sawRun, typed > 1);
    // The line count as a plain split gives it.
    static const QRegularExpression breaks(u"\r\n|\r|\n|\u2029"_s);
    // A trailing break leaves an empty last piece in split, so a text that ends in a break counts
    // the empty line after it, while "one\ntwo" counts 2.
    QCOMPARE(buffer.lineCount(), model.split(breaks).size());
    buffer.endTypingRun();
    QCOMPARE(buffer.consistencyError(), QString());
    QCOMPARE(buffer.lineCount(), model.split(breaks).size());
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
    // "ab" gives "abx" with the caret at 2; the group then writes "A" over "a" and inserts "B" at
    // 2, giving "AbBx".
    QTest::newRow("nominal: typing, then a group, gives two steps")
            << u"x"_s << QStringList{u"t:ab"_s, u"group:0,1,A;2,0,B"_s} << u"AbBx"_s << qsizetype(2);
    QTest::newRow("robustness: typing that cancels out leaves no step")
            << u"x"_s << QStringList{u"t:ab"_s, u"bs"_s, u"bs"_s} << u"x"_s << qsizetype(0);
    // Moving to 1 and pressing Enter gives "a\r\nb", and Backspace then sees the CR LF and removes
    // both characters.
    QTest::newRow("robustness: Enter taken back with Backspace leaves no step")
            << u"ab"_s << QStringList{u"move:1"_s, u"enter"_s, u"bs"_s} << u"ab"_s << qsizetype(0);
    QTest::newRow("robustness: typing that cancels out after a step leaves that step alone")
            << QString() << QStringList{u"t:a"_s, u"move:1"_s, u"t:b"_s, u"bs"_s} << u"a"_s << qsizetype(1);
    // After "xy" with the caret at 2, "a" and one Backspace cancel out, and the second Backspace
    // removes "y" as the only step.
    QTest::newRow("robustness: Backspace on after typing cancelled out is a step of its own")
            << u"xy"_s << QStringList{u"move:2"_s, u"t:a"_s, u"bs"_s, u"bs"_s} << u"x"_s << qsizetype(1);
    // "Z" goes in at 1, and the next part removes that one character, leaving "abc".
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
    // The start text goes into the buffer without the history, so it is where undo must end.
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
        // Each undo must change the text, so no recorded step may be empty.
        QVERIFY(typist.buffer.text() != previous);
        previous = typist.buffer.text();
    }
    QCOMPARE(typist.buffer.text(), start);
    while (typist.replay(UndoHistory::Direction::Redo)) {}
    QCOMPARE(typist.buffer.text(), result);
    // After every step has been redone, the undo count must match what it was before the undos.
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
    // Even a budget of zero keeps one step, the newest one.
    typist.history.setBudget(0);
    QCOMPARE(typist.history.undoSteps(), 1);
    // Undoing the newest write, with digit 4, brings back the text of the write before it.
    QVERIFY(typist.replay(UndoHistory::Direction::Undo));
    QCOMPARE(typist.buffer.text(), big + u"3"_s);
    // The dropped steps leave nothing more to undo, while the undone step waits for redo.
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

    // A move cuts [2, 5) first, so target 10 shifts back by the 3 cut characters to 7.
    QTest::newRow("nominal: move forward") << qsizetype(10) << qsizetype(2) << qsizetype(3) << true << qsizetype(7);
    QTest::newRow("nominal: move forward, selection made backwards")
            << qsizetype(10) << qsizetype(2) << qsizetype(3) << true << qsizetype(7);
    // A target before the selection is not shifted by the cut.
    QTest::newRow("nominal: move backward") << qsizetype(1) << qsizetype(5) << qsizetype(3) << true << qsizetype(1);
    QTest::newRow("nominal: move to the very start") << qsizetype(0) << qsizetype(5) << qsizetype(3) << true << qsizetype(0);
    // A copy removes nothing, so the target stays as given, even inside the selection.
    QTest::newRow("nominal: copy forward") << qsizetype(10) << qsizetype(2) << qsizetype(3) << false << qsizetype(10);
    QTest::newRow("nominal: copy backward") << qsizetype(1) << qsizetype(5) << qsizetype(3) << false << qsizetype(1);
    // With selection [5, 8), a move to any target from 5 through 8 does nothing, both ends
    // included.
    QTest::newRow("robustness: move inside the selection") << qsizetype(6) << qsizetype(5) << qsizetype(3) << true << qsizetype(-1);
    QTest::newRow("robustness: move onto the selection's start")
            << qsizetype(5) << qsizetype(5) << qsizetype(3) << true << qsizetype(-1);
    QTest::newRow("robustness: move onto the selection's end")
            << qsizetype(8) << qsizetype(5) << qsizetype(3) << true << qsizetype(-1);
    // Target 9 lies past the end, so it shifts back by 3 to 6.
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

    // Rows tagged "backwards" build the selection with its anchor at the end and expect the same
    // position as the forward row.
    const bool backwards = QByteArray(QTest::currentDataTag()).contains("backwards");
    const Selection sel = backwards ? Selection{selStart + selLength, selStart} : Selection{selStart, selStart + selLength};
    // An empty optional means the drop does nothing, and value_or maps that to the -1 the expected
    // column uses.
    const std::optional<qsizetype> at = qf::dropInsertPosition(target, sel, move);
    QCOMPARE(at.value_or(-1), expected);
}

// QTEST_MAIN supplies main to run the private slots, and the .moc include is needed because this
// file declares a Q_OBJECT class.
QTEST_MAIN(TestTextFieldUnits)
#include "tst_textfieldunits.moc"
