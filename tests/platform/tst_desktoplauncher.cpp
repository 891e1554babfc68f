// The real launcher, with stand-in programs first on the search path that
// record the arguments they were given.
#include "platform/desktoplauncher.h"
#include "quillforge_config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qf;

namespace {

const QString BrowserPath = QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe ");
// The runs of blanks inside this text must reach the terminal's output unchanged, because the
// terminal test compares the printed text byte for byte.
const QString PromptText = QStringLiteral(
    "Type EXIT to return to Quillforge 1.3, Alt+Enter to switch between              Full Screen "
    "and Window");

// A shell script that records its arguments, NUL-terminated, in <name>.args
// next to itself; written whole only at the end so a reader never sees half.
// The terminal stand-in then runs the command after -e, reading nothing and
// keeping what it prints in terminal.out.
QByteArray standInScript(const QString &dir, const QString &name, bool runsCommand)
{
    // The record path is single-quoted for the shell, and each argument is written with printf
    // '%s\0' so blanks, newlines and quotes inside an argument survive; the record is truncated
    // first so a rerun starts empty.
    QByteArray script = "#!/bin/sh\n"
                        "out='" + QFile::encodeName(dir + QLatin1Char('/') + name) + "'\n"
                        ": > \"$out.part\"\n"
                        "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out.part\"; done\n";
    if (runsCommand) {
        // shift drops the first argument, which the terminal test expects to be -e, and runs the
        // rest with stdin from /dev/null, so an interactive shell reads end of input at once and
        // exits; stderr is discarded so only stdout is compared.
        script += "shift\n"
                  "\"$@\" > \"$out.run\" 2>/dev/null < /dev/null\n"
                  "/bin/mv \"$out.run\" '" + QFile::encodeName(dir) + "/terminal.out'\n";
    }
    // For the terminal, this rename comes after terminal.out was moved into place, so once the
    // .args file exists the output is complete; the terminal test relies on this to check
    // terminal.out without polling.
    script += "/bin/mv \"$out.part\" \"$out.args\"\n";
    return script;
}

// Returns a single "<not started>" entry when no record exists, so a failed QCOMPARE shows a
// readable cause instead of an empty list.
QStringList recordedArguments(const QString &file)
{
    QFile record(file);
    if (!record.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not started>")};
    QStringList arguments;
    // Every argument ends in NUL, so the split leaves one empty part at the end, which the loop
    // skips: "a\0b\0" gives ["a","b",""] and yields a, b; an empty record gives [""] and yields no
    // arguments.
    const QList<QByteArray> parts = record.readAll().split('\0');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        arguments.append(QString::fromLocal8Bit(parts.at(i)));
    return arguments;
}

QString readAll(const QString &file)
{
    QFile f(file);
    // An absent file reads as an empty string, which never equals a printed line ending in a
    // newline.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

bool browserConfigured()
{
    // A non-empty QUILL_BROWSER_PROGRAM fixes the browser for the build, so the tests that depend
    // on searching the fallback names skip.
    return !QStringLiteral(QUILL_BROWSER_PROGRAM).isEmpty();
}

} // namespace

class TestDesktopLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void browserGetsOneUnchangedArgument_data();
    void browserGetsOneUnchangedArgument();
    void browserFallsBack_data();
    void browserFallsBack();
    void terminalPrintsTextAndStaysOpen();
    void missingProgram_data();
    void missingProgram();
    void programThatCannotRun();
    void programFailingAtOnceIsReported_data();
    void programFailingAtOnceIsReported();
    void unknownCommandLine();

private:
    // A fresh directory for each test function, holding the recording scripts and everything they
    // write; resetting it in cleanup deletes it.
    std::unique_ptr<QTemporaryDir> m_bin;
    QByteArray m_oldPath;
    QByteArray m_oldShell;

    QString binPath(const QString &name) const { return m_bin->filePath(name); }

    // The scripts need owner execute permission, or a search of PATH would not treat them as
    // runnable programs.
    void addStandIn(const QString &name, bool runsCommand = false)
    {
        QFile file(binPath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(standInScript(m_bin->path(), name, runsCommand));
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
};

void TestDesktopLauncher::init()
{
    m_bin = std::make_unique<QTemporaryDir>();
    QVERIFY(m_bin->isValid());
    m_oldPath = qgetenv("PATH");
    m_oldShell = qgetenv("SHELL");
    // Only the stand-ins can be found: the real browsers and terminals of
    // this machine must never start from a test.
    qputenv("PATH", QFile::encodeName(m_bin->path()));
    // Pinned for the test so that the login shell configured on the machine plays no part; the
    // value read in init is put back in cleanup.
    qputenv("SHELL", "/bin/sh");
}

void TestDesktopLauncher::cleanup()
{
    qputenv("PATH", m_oldPath);
    qputenv("SHELL", m_oldShell);
    m_bin.reset();
}

void TestDesktopLauncher::browserGetsOneUnchangedArgument_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("argument");

    QTest::newRow("nominal: browser by its path")
        << BrowserPath + QStringLiteral("https://developer.example.org/js?a=1&b=2")
        << QStringLiteral("https://developer.example.org/js?a=1&b=2");
    QTest::newRow("nominal: browser by its name")
        << QStringLiteral("iexplore /home/user/page.html") << QStringLiteral("/home/user/page.html");
    // The file must not appear: nothing may run what the path holds.
    const QString hostile = QStringLiteral("/tmp/my page; /usr/bin/touch \"$PWNED\" $(/usr/bin/touch pwned) "
                                           "`/usr/bin/touch pwned` 'q' \\ & | > pwned * ?.html");
    QTest::newRow("robustness: spaces and shell characters in a path")
        << BrowserPath + hostile << hostile;
    // Three blanks follow the program name; only the first separates it from the argument, so two
    // leading and two trailing blanks must remain.
    QTest::newRow("robustness: blanks at both ends kept")
        << QStringLiteral("iexplore   /tmp/a b.html  ") << QStringLiteral("  /tmp/a b.html  ");
    // Checks that non-ASCII characters survive the launcher and the local 8-bit decoding done by
    // recordedArguments.
    QTest::newRow("robustness: non-ASCII path")
        << QStringLiteral("iexplore /tmp/caf\u00e9 \u00fc\u00df.html")
        << QStringLiteral("/tmp/caf\u00e9 \u00fc\u00df.html");
}

void TestDesktopLauncher::browserGetsOneUnchangedArgument()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, argument);
    if (browserConfigured())
        QSKIP("a browser program is configured for this build");
    addStandIn(QStringLiteral("sensible-browser"));
    // If a shell ever expanded "$PWNED", touch would create pwned inside the temporary directory,
    // and the working directory is moved there so the relative touches would land there too.
    qputenv("PWNED", QFile::encodeName(binPath(QStringLiteral("pwned"))));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_bin->path());

    DesktopLauncher launcher;
    const auto failure = launcher.start(commandLine);
    // The working directory is restored before any check, because a failing QVERIFY returns from
    // the test at once.
    QDir::setCurrent(previous);
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));

    const QString record = binPath(QStringLiteral("sensible-browser.args"));
    // Polled because start returns without waiting for the program to run.
    QTRY_VERIFY(QFile::exists(record));
    QCOMPARE(recordedArguments(record), QStringList{argument});
    QVERIFY(!QFile::exists(binPath(QStringLiteral("pwned"))));
}

void TestDesktopLauncher::browserFallsBack_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("started");

    // The candidates are tried in the order sensible-browser, x-www-browser, xdg-open; each row
    // removes the one found first in the row before it.
    QTest::newRow("nominal: sensible-browser first")
        << QStringList{"sensible-browser", "x-www-browser", "xdg-open"} << QStringLiteral("sensible-browser");
    QTest::newRow("edge: then x-www-browser")
        << QStringList{"x-www-browser", "xdg-open"} << QStringLiteral("x-www-browser");
    QTest::newRow("edge: then xdg-open") << QStringList{"xdg-open"} << QStringLiteral("xdg-open");
}

void TestDesktopLauncher::browserFallsBack()
{
    QFETCH(QStringList, present);
    QFETCH(QString, started);
    if (browserConfigured())
        QSKIP("a browser program is configured for this build");
    for (const QString &name : present)
        addStandIn(name);

    DesktopLauncher launcher;
    QVERIFY(!launcher.start(BrowserPath + QStringLiteral("https://example.org/")));
    QTRY_VERIFY(QFile::exists(binPath(started + QStringLiteral(".args"))));
    QCOMPARE(recordedArguments(binPath(started + QStringLiteral(".args"))),
             QStringList{QStringLiteral("https://example.org/")});
    // Only the first candidate found may run; a record from any later one means more than one
    // browser was started.
    for (const QString &name : present) {
        if (name != started)
            QVERIFY2(!QFile::exists(binPath(name + QStringLiteral(".args"))), qPrintable(name));
    }
}

void TestDesktopLauncher::terminalPrintsTextAndStaysOpen()
{
    const QString terminal = QStringLiteral(QUILL_TERMINAL_PROGRAM);
    // A terminal named by its path is not looked up on PATH, so the recording script could not
    // take its place.
    if (terminal.contains(QLatin1Char('/')))
        QSKIP("the terminal is configured by path for this build");
    addStandIn(terminal, true);

    // Text a shell would expand or run, were it ever read as a command.
    const QString text = PromptText + QStringLiteral(" $HOME; `/usr/bin/touch pwned` $(/usr/bin/touch pwned) 'q' \"dq\" %s \\n");
    DesktopLauncher launcher;
    // The launcher is expected to turn this command line into a terminal started with -e, with the
    // text after echo printed literally.
    const auto failure = launcher.start(QStringLiteral("c:\\command.com /k echo ") + text);
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));

    const QString out = binPath(QStringLiteral("terminal.out"));
    QTRY_VERIFY(QFile::exists(binPath(terminal + QStringLiteral(".args"))));
    QVERIFY(QFile::exists(out));
    QCOMPARE(recordedArguments(binPath(terminal + QStringLiteral(".args"))).first(), QStringLiteral("-e"));
    // The text printed exactly once, then the interactive shell met the end
    // of its input and printed nothing more.
    QCOMPARE(readAll(out), text + QLatin1Char('\n'));
    QVERIFY(!QFile::exists(binPath(QStringLiteral("pwned"))));
}

void TestDesktopLauncher::missingProgram_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("named");

    // With PATH holding only the empty temporary directory nothing is found, and the message must
    // name the kind of program and every name it tried: the configured browser alone, or all three
    // fallback names.
    QTest::newRow("robustness: no browser")
        << BrowserPath + QStringLiteral("https://example.org/")
        << (browserConfigured() ? QStringList{QStringLiteral("web browser"), QStringLiteral(QUILL_BROWSER_PROGRAM)}
                                : QStringList{"web browser", "sensible-browser", "x-www-browser", "xdg-open"});
    QTest::newRow("robustness: no terminal")
        << QStringLiteral("c:\\command.com /k echo hello")
        << QStringList{QStringLiteral("terminal"), QStringLiteral(QUILL_TERMINAL_PROGRAM)};
}

void TestDesktopLauncher::missingProgram()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, named);

    DesktopLauncher launcher;
    const auto failure = launcher.start(commandLine);
    QVERIFY(failure);
    for (const QString &name : named)
        QVERIFY2(failure->contains(name), qPrintable(*failure));
    QVERIFY2(failure->contains(QStringLiteral("found on the search path")), qPrintable(*failure));
}

// Here the program is found on PATH and only the start itself fails, so the report must name its
// full path rather than say it was not found.
void TestDesktopLauncher::programThatCannotRun()
{
    if (browserConfigured())
        QSKIP("a browser program is configured for this build");
    // Executable, but its interpreter does not exist: found on the path,
    // then the start itself fails.
    QFile file(binPath(QStringLiteral("sensible-browser")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/nonexistent/interpreter\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    DesktopLauncher launcher;
    const auto failure = launcher.start(QStringLiteral("iexplore https://example.org/"));
    QVERIFY(failure);
    QVERIFY2(failure->contains(QStringLiteral("web browser")), qPrintable(*failure));
    QVERIFY2(failure->contains(binPath(QStringLiteral("sensible-browser"))), qPrintable(*failure));
}

void TestDesktopLauncher::programFailingAtOnceIsReported_data()
{
    QTest::addColumn<QByteArray>("body");   // of the stand-in browser's script
    QTest::addColumn<QStringList>("said");  // in the report; empty: no report

    QTest::newRow("robustness: no browser behind sensible-browser")
        << QByteArray("echo \"Couldn't find a suitable web browser!\" >&2\n"
                      "echo 'Set the BROWSER environment variable to your desired browser.' >&2\nexit 1\n")
        << QStringList{QStringLiteral("web browser"), QStringLiteral("exit status 1"),
                       QStringLiteral("Couldn't find a suitable web browser!\nSet the BROWSER environment")};
    QTest::newRow("robustness: fails without a word")
        << QByteArray("exit 3\n") << QStringList{QStringLiteral("exit status 3).")};
    QTest::newRow("robustness: killed by a signal")
        << QByteArray("kill -KILL $$\n") << QStringList{QStringLiteral("crashed")};
    QTest::newRow("nominal: a browser that hands the page on and ends well says nothing")
        << QByteArray("echo 'opening in the running browser' >&2\nexit 0\n") << QStringList{};
}

void TestDesktopLauncher::programFailingAtOnceIsReported()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, said);
    if (browserConfigured())
        QSKIP("a browser program is configured for this build");
    QFile file(binPath(QStringLiteral("sensible-browser")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script first creates ran, so the test can tell that it started before its body exits or
    // is killed.
    file.write("#!/bin/sh\n: > '" + QFile::encodeName(binPath(QStringLiteral("ran"))) + "'\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    DesktopLauncher launcher;
    QStringList reports;
    QElapsedTimer clock;
    clock.start();
    const auto failure = launcher.start(QStringLiteral("iexplore https://example.org/"),
                                        [&](const QString &late) { reports.append(late); });
    // Started without waiting for the program's end.
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
    // start must return within a second, without waiting for the program's exit status.
    QVERIFY(clock.elapsed() < 1000);
    QTRY_VERIFY(QFile::exists(binPath(QStringLiteral("ran"))));
    if (said.isEmpty()) {
        // On a clean exit, no report may arrive within 1.5 seconds; qWaitFor returns false when
        // its time runs out.
        QVERIFY(!QTest::qWaitFor([&] { return !reports.isEmpty(); }, 1500));
        return;
    }
    // A late failure reaches the callback exactly once, within the launcher's WatchMs.
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, DesktopLauncher::WatchMs);
    QVERIFY2(reports.first().contains(binPath(QStringLiteral("sensible-browser"))), qPrintable(reports.first()));
    for (const QString &part : said)
        QVERIFY2(reports.first().contains(part), qPrintable(reports.first()));
}

void TestDesktopLauncher::unknownCommandLine()
{
    DesktopLauncher launcher;
    // A command line the launcher does not recognise must fail and quote itself whole in the
    // message.
    const auto failure = launcher.start(QStringLiteral("notepad.exe readme.txt"));
    QVERIFY(failure);
    QVERIFY2(failure->contains(QStringLiteral("notepad.exe readme.txt")), qPrintable(*failure));
}

// A QCoreApplication suffices since nothing here needs a GUI; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDesktopLauncher)
#include "tst_desktoplauncher.moc"
