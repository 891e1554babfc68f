// Find and Replace on large documents, side by side with the toolkit's own
// floor (a plain QPlainTextEdit doing the same replacements in one edit
// block), sed and grep on the same file, in the same run:
//   xvfb-run -a build/bench/bench_findreplace [megabytes, 10 by default]
// Last, Find Next and Replace in the editor window on one line of 5 MB, timed
// until the match is painted, and the Find Next key (F3) on a line of 5 MiB
// beside a plain QPlainTextEdit finding and selecting the same match in the
// same run. "longline" as the argument runs only the long-line parts.
#include "editing/findreplace.h"
#include "editing/findreplacewindow.h"
#include "editing/textsearch.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "textfield/textfield.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

const QString kFind = QStringLiteral("FIND");
const QString kReplace = QStringLiteral("REPLACE");
// Only the last occurrence carries it, so a search for it runs the whole text.
const QString kLastMarker = QStringLiteral("FIND-LAST");

// Lines of about 100 characters of markup, each holding the find text once.
QString multiLineDocument(qsizetype targetSize)
{
    QString text;
    text.reserve(targetSize + 200);
    for (int line = 0; text.size() < targetSize; ++line) {
        text += QStringLiteral("<tr><td class=\"c%1\">Row %1 of the table</td><td>FIND</td><td>text here</td></tr>\r\n")
                    .arg(line % 1000, 3, 10, QLatin1Char('0'));
    }
    const qsizetype last = text.lastIndexOf(kFind);
    text.replace(last, kFind.size(), kLastMarker);
    return text;
}

// One line of about 100 characters per occurrence, without any line break.
QString singleLineDocument(qsizetype targetSize)
{
    QString text;
    text.reserve(targetSize + 200);
    for (int piece = 0; text.size() < targetSize; ++piece)
        text += QStringLiteral("<span id=\"s%1\">words and more words, then FIND and the rest</span> ")
                    .arg(piece % 100000, 5, 10, QLatin1Char('0'));
    const qsizetype last = text.lastIndexOf(kFind);
    text.replace(last, kFind.size(), kLastMarker);
    return text;
}

// The caret of a plain text edit, put in the middle of its line and shown.
void placeCaretIn(QPlainTextEdit &edit, qsizetype position)
{
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(int(position));
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The editor window shown at a fixed size with text in its text area.
qf::TextField &showWithText(qf::EditorWindow &editor, const QString &text)
{
    editor.resize(900, 600);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        std::printf("  !! the editor was never shown\n");
    qf::TextField &field = editor.field();
    field.setText(text);
    settle();
    return field;
}

// Time of one run, in milliseconds, including the display update it causes.
double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    settle();
    return timer.nsecsElapsed() / 1e6;
}

double best(int runs, const std::function<double()> &run)
{
    double result = 1e300;
    for (int i = 0; i < runs; ++i)
        result = std::min(result, run());
    return result;
}

double timedProcess(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return ms;
}

void row(const char *what, double ms, const QString &note = QString())
{
    std::printf("  %-58s %10.1f ms  %s\n", what, ms, qPrintable(note));
}

// The toolkit's floor: positions found in a snapshot, edited back to front
// in one edit block of a plain QPlainTextEdit, then shown.
double plainTextEditFloor(const QString &text, qsizetype *count)
{
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(900, 600);
    edit.show();
    if (!QTest::qWaitForWindowExposed(&edit))
        std::printf("  !! the plain text edit was never shown\n");
    edit.setPlainText(text);
    settle();
    return timed([&] {
        const QString snapshot = edit.toPlainText();
        QList<qsizetype> positions;
        for (qsizetype at = snapshot.indexOf(kFind); at >= 0; at = snapshot.indexOf(kFind, at + kFind.size()))
            positions.append(at);
        *count = positions.size();
        QTextCursor cursor(edit.document());
        cursor.beginEditBlock();
        for (auto it = positions.crbegin(); it != positions.crend(); ++it) {
            cursor.setPosition(int(*it));
            cursor.setPosition(int(*it + kFind.size()), QTextCursor::KeepAnchor);
            cursor.insertText(kReplace);
        }
        cursor.endEditBlock();
        edit.viewport()->repaint();
    });
}

void runDocument(const char *title, const QString &text, const QString &path)
{
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toLatin1());
    }
    const qsizetype occurrences = qf::TextSearch::occurrencesIn(text, kFind, kReplace).size();
    std::printf("\n%s: %.1f MB, %lld lines, %lld occurrences of \"%s\"\n", title, text.size() / 1e6,
                static_cast<long long>(text.count(QLatin1Char('\n')) + 1),
                static_cast<long long>(occurrences), qPrintable(kFind));

    qsizetype floorCount = 0;
    const double floor = plainTextEditFloor(text, &floorCount);

    qf::test::FakePlatform platform;
    qf::EditorWindow editor(platform.services);
    qf::TextField &field = showWithText(editor, text);

    editor.findReplace().FindNextButton_Click(); // loads the window hidden
    qf::FindReplaceWindow *form = editor.findReplace().form();
    auto *findBox = form->findChild<QLineEdit *>(QStringLiteral("Text1"));
    auto *replaceBox = form->findChild<QLineEdit *>(QStringLiteral("Text2"));

    // One Find Next whose search runs from the top to the last occurrence.
    findBox->setText(kLastMarker);
    const double findLast = best(3, [&] {
        editor.findReplace().setSearchPosition(0);
        return timed([&] { editor.findReplace().FindNextButton_Click(); });
    });
    const bool foundLast = editor.findReplace().searchPosition() == text.lastIndexOf(kLastMarker) + 1;
    // The same search without selecting the match: what is left is the text
    // area showing the selection.
    const double searchAlone = best(3, [&] {
        return timed([&] { qf::TextSearch::positionIn(field.Text(), kLastMarker, 1); });
    });
    const double findOccurrences = best(3, [&] {
        return timed([&] { qf::TextSearch::occurrencesIn(field.Text(), kFind, kReplace); });
    });

    // Find Next pressed over and over, from the top towards the last
    // occurrence; stopped after 20 s where every press redraws a long line.
    findBox->setText(kFind);
    editor.findReplace().setSearchPosition(0);
    field.setSelStart(0);
    qsizetype steps = 0;
    const qsizetype lastPosition = text.lastIndexOf(kFind) + 1;
    qsizetype position = 0;
    QElapsedTimer budget;
    budget.start();
    const double stepping = timed([&] {
        do {
            editor.findReplace().FindNextButton_Click();
            ++steps;
            position = editor.findReplace().searchPosition();
        } while (position != 0 && position != lastPosition && budget.elapsed() < 20000);
    });
    const bool reachedLast = editor.findReplace().searchPosition() == lastPosition;

    // Replace All (with its display update), then its undo, three times.
    replaceBox->setText(kReplace);
    double replaceAll = 1e300, undo = 1e300;
    bool sameText = true;
    for (int round = 0; round < 3; ++round) {
        field.setSelStart(0);
        replaceAll = std::min(replaceAll, timed([&] { editor.findReplace().ReplaceAllButton_Click(); }));
        if (round == 0 && field.Text().size() != text.size() + occurrences * (kReplace.size() - kFind.size()))
            std::printf("  !! Replace All gave a text of the wrong length\n");
        undo = std::min(undo, timed([&] { field.undo(); }));
        sameText = sameText && field.Text() == text;
    }

    QByteArray grepCount;
    const double grep = best(3, [&] {
        return timedProcess(QStringLiteral("grep"), {QStringLiteral("-c"), kFind, path}, &grepCount);
    });
    const double sed = best(3, [&] {
        return timedProcess(QStringLiteral("sh"),
                            {QStringLiteral("-c"), QStringLiteral("sed 's/%1/%2/g' \"$0\" > /dev/null").arg(kFind, kReplace),
                             path});
    });

    row("QPlainTextEdit floor: same replacements, one edit block", floor,
        QStringLiteral("%1 replaced").arg(floorCount));
    row("Replace All (shown)", replaceAll,
        QStringLiteral("%1x the floor, %2x sed").arg(replaceAll / floor, 0, 'f', 2).arg(replaceAll / sed, 0, 'f', 1));
    row("  of which finding the occurrences in a snapshot of Text()", findOccurrences);
    row("Undo of the Replace All (shown)", undo, sameText ? QStringLiteral("text restored") : QStringLiteral("!! text differs"));
    row("sed 's/FIND/REPLACE/g'", sed);
    row("grep -c FIND", grep, QStringLiteral("counted %1 lines").arg(QString::fromLatin1(grepCount)));
    row("Find Next from the top to the last occurrence (one search)", findLast,
        QStringLiteral("%1x grep%2").arg(findLast / grep, 0, 'f', 2).arg(foundLast ? "" : "  !! not found"));
    row("  of which the search alone, without selecting", searchAlone,
        QStringLiteral("%1x grep").arg(searchAlone / grep, 0, 'f', 2));
    row("Find Next stepped through every occurrence", stepping,
        QStringLiteral("%1 presses%2, %3 us each")
            .arg(steps)
            .arg(reachedLast ? QString() : QStringLiteral(" (stopped before the last)"))
            .arg(stepping * 1000 / std::max<qsizetype>(steps, 1), 0, 'f', 1));
}

// Counts the paints of a widget and of everything inside it, whatever the
// text area is made of.
struct PaintsWithin : QObject
{
    QWidget *widget = nullptr;
    int paints = 0;
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType()) {
            auto *painted = static_cast<QWidget *>(object);
            if (painted == widget || widget->isAncestorOf(painted))
                ++paints;
        }
        return false;
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Find Next and Replace on one line of 5 MB in the editor window: from the
// button to the match selected, scrolled into view and painted.
void runShownOnLongLine()
{
    const QString text = singleLineDocument(5'000'000);
    std::printf("\nOne line of %.1f MB in the editor window: from the button to the match painted "
                "(target 50 ms; median of 5, max)\n",
                text.size() / 1e6);

    qf::test::FakePlatform platform;
    qf::EditorWindow editor(platform.services);
    qf::TextField &field = showWithText(editor, text);

    PaintsWithin counter;
    counter.widget = &field;
    qApp->installEventFilter(&counter);
    const auto shown = [&](const std::function<void()> &press) {
        QElapsedTimer timer;
        timer.start();
        const int before = counter.paints;
        press();
        while (counter.paints == before && timer.elapsed() < 60000) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        settle();
        return counter.paints == before ? -1.0 : ms;
    };
    const auto report = [](const char *what, const std::vector<double> &times, const QString &check) {
        const bool painted = std::none_of(times.begin(), times.end(), [](double t) { return t < 0; });
        const double worst = *std::max_element(times.begin(), times.end());
        row(what, median(times),
            QStringLiteral("max %1 ms, %2%3%4")
                .arg(worst, 0, 'f', 1)
                .arg(median(times) <= 50 ? QStringLiteral("within") : QStringLiteral("over"))
                .arg(painted ? QString() : QStringLiteral("  !! no paint within 60 s"))
                .arg(check.isEmpty() ? QString() : QStringLiteral("  !! ") + check));
    };

    editor.findReplace().FindNextButton_Click(); // loads the window hidden
    qf::FindReplaceWindow *form = editor.findReplace().form();
    auto *findBox = form->findChild<QLineEdit *>(QStringLiteral("Text1"));
    auto *replaceBox = form->findChild<QLineEdit *>(QStringLiteral("Text2"));

    // From the top to the one match near the end: the view scrolls across
    // the whole line.
    findBox->setText(kLastMarker);
    std::vector<double> toEnd;
    QString check;
    for (int i = 0; i < 5; ++i) {
        editor.findReplace().setSearchPosition(0);
        field.setSelStart(0);
        settle();
        toEnd.push_back(shown([&] { editor.findReplace().FindNextButton_Click(); }));
        if (field.SelStart() != text.lastIndexOf(kLastMarker) || field.SelLength() != kLastMarker.size())
            check = QStringLiteral("the match was not selected");
    }
    report("Find Next from the top to the match near the end", toEnd, check);

    // From one match to the next, about 100 characters on, in the middle.
    findBox->setText(kFind);
    field.setSelStart(text.size() / 2);
    editor.findReplace().setSearchPosition(text.size() / 2);
    settle();
    std::vector<double> next;
    check.clear();
    for (int i = 0; i < 5; ++i) {
        const qsizetype expected = text.indexOf(kFind, editor.findReplace().searchPosition());
        next.push_back(shown([&] { editor.findReplace().FindNextButton_Click(); }));
        if (field.SelStart() != expected)
            check = QStringLiteral("the next match was not selected");
    }
    report("Find Next to the next match, mid-line", next, check);

    // Replace: the selected match is replaced and the next one selected.
    replaceBox->setText(kReplace);
    std::vector<double> replace;
    check.clear();
    const qsizetype lengthBefore = field.Text().size();
    for (int i = 0; i < 5; ++i) {
        const qsizetype expected = field.Text().indexOf(kFind, field.SelStart() + kFind.size())
                                   + kReplace.size() - kFind.size();
        replace.push_back(shown([&] { editor.findReplace().ReplaceButton_Click(); }));
        if (field.SelStart() != expected)
            check = QStringLiteral("the next match was not selected");
    }
    if (field.Text().size() != lengthBefore + 5 * (kReplace.size() - kFind.size()))
        check = QStringLiteral("the text has the wrong length");
    report("Replace, then on to the next match, mid-line", replace, check);
    qApp->removeEventFilter(&counter);
}


// The time from a key to the first paint of the widget that shows the text,
// and to idle: the last event the application handled before it stayed
// quiet for 100 ms (the caret's blink every half second does not count).
struct KeyTimes
{
    double paint = -1;
    double idle = -1;
};

struct EventClock : QObject
{
    QElapsedTimer clock;
    QWidget *shown = nullptr;
    double paintedAt = -1;
    double lastEventAt = 0;
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            return false;
        const double now = clock.nsecsElapsed() / 1e6;
        lastEventAt = now;
        if (event->type() == QEvent::Paint && paintedAt < 0 && object->isWidgetType()) {
            auto *painted = static_cast<QWidget *>(object);
            if (painted == shown || shown->isAncestorOf(painted))
                paintedAt = now;
        }
        return false;
    }
};

KeyTimes timeKeyToIdle(QWidget *target, QWidget *shown, int key)
{
    EventClock events;
    events.shown = shown;
    qApp->installEventFilter(&events);
    events.clock.start();
    QTest::keyClick(target, Qt::Key(key));
    events.lastEventAt = events.clock.nsecsElapsed() / 1e6;
    QElapsedTimer guard;
    guard.start();
    while (guard.elapsed() < 60000) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double now = events.clock.nsecsElapsed() / 1e6;
        if (events.paintedAt >= 0 && now - events.lastEventAt > 100)
            break;
    }
    qApp->removeEventFilter(&events);
    return {events.paintedAt, events.lastEventAt};
}

// The Find Next key on one line of 5 MiB in the editor window and in a plain
// QPlainTextEdit with an F3 action of its own that finds and selects the
// same match: from the top to the one match near the end (the view scrolls
// to a far column), and from the middle to the next match a few words on.
void runFindNextKeyOnLongLine()
{
    const QString text = singleLineDocument(qsizetype(5) << 20);
    constexpr int presses = 9;
    std::printf("\nThe Find Next key (F3) on one line of %.1f MiB (target 16 ms to the first paint; median of %d, max)\n",
                text.size() / double(1 << 20), presses);
    const auto report = [](const char *what, const std::vector<KeyTimes> &times, const QString &check) {
        std::vector<double> paints, idles;
        for (const KeyTimes &t : times) {
            paints.push_back(t.paint);
            idles.push_back(t.idle);
        }
        std::printf("  %-58s to paint %7.1f ms (max %7.1f), to idle %7.1f ms (max %7.1f)%s\n", what, median(paints),
                    *std::max_element(paints.begin(), paints.end()), median(idles),
                    *std::max_element(idles.begin(), idles.end()),
                    check.isEmpty() ? "" : qPrintable(QStringLiteral("  !! ") + check));
    };
    struct Case
    {
        const char *name;
        QString find;
        qsizetype from;
    };
    const Case cases[] = {{"to the match near the end, from the top", kLastMarker, 0},
                          {"to the next match, mid-line", kFind, text.size() / 2}};

    QString plainFind;
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(900, 600);
    auto *findNext = new QAction(&edit);
    findNext->setShortcut(Qt::Key_F3);
    edit.addAction(findNext);
    QObject::connect(findNext, &QAction::triggered, &edit, [&] { edit.find(plainFind); });
    edit.setPlainText(text);
    edit.show();
    if (!QTest::qWaitForWindowActive(&edit))
        std::printf("  !! the plain text edit was never active\n");
    for (const Case &c : cases) {
        plainFind = c.find;
        std::vector<KeyTimes> times;
        QString check;
        placeCaretIn(edit, c.from);
        for (int i = 0; i < presses; ++i) {
            if (c.from == 0)
                placeCaretIn(edit, 0);
            const qsizetype expected = text.indexOf(c.find, edit.textCursor().position());
            QTest::qWait(50);
            times.push_back(timeKeyToIdle(&edit, edit.viewport(), Qt::Key_F3));
            if (edit.textCursor().selectionStart() != expected)
                check = QStringLiteral("the match was not selected");
        }
        report((QByteArray("QPlainTextEdit, ") + c.name).constData(), times, check);
    }
    edit.hide();
    settle();

    qf::test::FakePlatform platform;
    qf::EditorWindow editor(platform.services);
    qf::TextField &field = showWithText(editor, text);
    editor.findReplace().FindNextButton_Click(); // loads the window hidden
    auto *findBox = editor.findReplace().form()->findChild<QLineEdit *>(QStringLiteral("Text1"));
    editor.activateWindow();
    if (!QTest::qWaitForWindowActive(&editor))
        std::printf("  !! the editor was never active\n");
    field.setFocus();
    for (const Case &c : cases) {
        findBox->setText(c.find);
        std::vector<KeyTimes> times;
        QString check;
        field.setSelStart(c.from);
        editor.findReplace().setSearchPosition(c.from);
        settle();
        for (int i = 0; i < presses; ++i) {
            if (c.from == 0) {
                field.setSelStart(0);
                editor.findReplace().setSearchPosition(0);
                settle();
            }
            const qsizetype expected = text.indexOf(c.find, editor.findReplace().searchPosition());
            QTest::qWait(50);
            times.push_back(timeKeyToIdle(QApplication::focusWidget(), &field, Qt::Key_F3));
            if (field.SelStart() != expected || field.SelLength() != c.find.size())
                check = QStringLiteral("the match was not selected");
        }
        report((QByteArray("Editor, ") + c.name).constData(), times, check);
    }
    QElapsedTimer search;
    search.start();
    const qsizetype found = qf::TextSearch::positionIn(field.Text(), kLastMarker, 1);
    const double searchMs = search.nsecsElapsed() / 1e6;
    std::printf("  %-58s %7.3f ms%s\n", "the search from the top alone", searchMs, found > 0 ? "" : "  !! not found");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double megabytes = argc > 1 ? std::max(0.01, std::atof(argv[1])) : 10.0;
    const auto size = qsizetype(megabytes * 1e6);
    if (argc > 1 && QByteArray(argv[1]) == "longline") {
        runShownOnLongLine();
        runFindNextKeyOnLongLine();
        return 0;
    }
    QTemporaryDir dir;
    runDocument("CR LF document", multiLineDocument(size), dir.filePath(QStringLiteral("lines.html")));
    runDocument("Single-line document", singleLineDocument(size / 2), dir.filePath(QStringLiteral("oneline.html")));
    runShownOnLongLine();
    runFindNextKeyOnLongLine();
    return 0;
}
