/*
 * Installs the project's install component once, in initTestCase(), into a temporary prefix, and
 * then checks the installed files the way desktop tools and people meet them. All slots share that
 * prefix through installed() and the helpers built on it, along with the component's manifest in
 * the build folder. run() starts external programs (cmake, the validators, groff and the installed
 * programs) and returns their exit code and output; desktopEntry() and elementTexts() read
 * .desktop and XML files. QTest runs the slots in their declared order, so the uninstall slot,
 * which removes what the others read, has to stay last.
 */
#include "platform/browsermodule.h"
#include "quillforge_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// The application id from the build configuration; the names of the entries, the metainfo, the
// MIME package and the icons are all built from it.
const QString kAppId = QStringLiteral(QUILL_APP_ID);

// Result of one external program; exitCode stays -1 when the program did not start, timed out or
// crashed.
struct Run
{
    int exitCode = -1;
    QString output; // standard output and error together
    QString error;  // standard error alone
};

Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    // The program gets up to two minutes; if it fails to start or times out, output holds the
    // program name and Qt's error string, and exitCode stays -1.
    if (!process.waitForFinished(120000)) {
        result.output = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    result.error = QString::fromLocal8Bit(process.readAllStandardError());
    // Standard error is appended after standard output, not interleaved with it.
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput()) + result.error;
    // A crash gives -1, so an exit code of 0 means a normal, successful exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// The [Desktop Entry] group of a .desktop file, key by key.
QMap<QString, QString> desktopEntry(const QString &path)
{
    // If the file cannot be opened the map stays empty, and every key then reads as an empty
    // string.
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        // A line is split at its first "=": "Exec=a=b" gives the key "Exec" and the value "a=b";
        // lines without "=", blank ones among them, are skipped.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Each group header turns reading on only for [Desktop Entry], so keys in any later group
        // are ignored.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// The text of every element with the given name, in document order.
QStringList elementTexts(const QString &path, const QString &element)
{
    // A missing or unreadable file gives an empty list.
    QStringList texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        // An element of that name at any depth is matched; its text includes the text of nested
        // elements and is trimmed.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element)
            texts.append(xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
    }
    return texts;
}

} // namespace

// Installs the project into a scratch prefix and checks what lands there as
// the desktop will read it.
class TestInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void validators_data();
    void validators();
    void desktopEntries_data();
    void desktopEntries();
    void metainfoNamesWhatIsInstalled();
    void batchFilesHaveAMimeType();
    void icons();
    void webEngineModuleIsThePlugin();
    void manualPagesTellWhatHelpTells_data();
    void manualPagesTellWhatHelpTells();
    void installedEditorAnswersWithoutDisplay_data();
    void installedEditorAnswersWithoutDisplay();
    void uninstallRemovesWhatWasInstalled();

private:
    // The scratch prefix, removed with its contents when the test object is destroyed.
    QTemporaryDir m_prefix;

    // Joins a path onto the prefix; applications() ends in a slash so file names can be appended
    // to it directly.
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    QString applications() const { return installed(QStringLiteral("share/applications/")); }
    QString metainfo() const { return installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId)); }
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // The named component writes its own manifest, leaving the one of a real
    // install (build/install_manifest.txt) alone.
    const Run install = run(QStringLiteral(QUILL_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(QUILL_BUILD_DIR),
                             QStringLiteral("--component"), QStringLiteral("quillforge"),
                             QStringLiteral("--prefix"), m_prefix.path()});
    // If the install fails, initTestCase() fails and QTest runs none of the other slots.
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
}

void TestInstall::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");

    // Paths are relative to the prefix; executable is true only for the two programs.
    QTest::newRow("editor") << QStringLiteral("bin/quillforge") << true;
    QTest::newRow("viewer") << QStringLiteral("bin/quillforge-showpane") << true;
    // Where both programs look for it, from their own folder.
    QTest::newRow("web engine module")
        << QDir::cleanPath(QStringLiteral("bin/" QUILL_BROWSER_MODULE_INSTALL_DIR "/" QUILL_BROWSER_MODULE_NAME)) << false;
    QTest::newRow("editor entry") << QStringLiteral("share/applications/%1.desktop").arg(kAppId) << false;
    QTest::newRow("viewer entry") << QStringLiteral("share/applications/%1.showpane.desktop").arg(kAppId) << false;
    QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId) << false;
    QTest::newRow("batch file type") << QStringLiteral("share/mime/packages/%1.xml").arg(kAppId) << false;
    QTest::newRow("scalable icon") << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId) << false;
    QTest::newRow("editor manual page") << QStringLiteral("share/man/man1/quillforge.1") << false;
    QTest::newRow("viewer manual page") << QStringLiteral("share/man/man1/quillforge-showpane.1") << false;
    QTest::newRow("48 x 48 icon") << QStringLiteral("share/icons/hicolor/48x48/apps/%1.png").arg(kAppId) << false;
}

// Each file is in place and in the manifest, which is what uninstalling reads.
void TestInstall::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);

    const QFileInfo info(installed(path));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    if (executable)
        QVERIFY(info.isExecutable());

    // Installing the named component writes this manifest, named after the component, into the
    // build folder.
    QFile manifest(QStringLiteral(QUILL_BUILD_DIR "/install_manifest_quillforge.txt"));
    QVERIFY(manifest.open(QIODevice::ReadOnly | QIODevice::Text));
    // The manifest lists one absolute path per line, so the file's absolute path must equal one of
    // the lines exactly.
    const QStringList listed = QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'));
    QVERIFY2(listed.contains(info.absoluteFilePath()), qPrintable(info.absoluteFilePath()));
}

void TestInstall::validators_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    const QString desktopValidate = QStringLiteral("desktop-file-validate");
    QTest::newRow("editor entry") << desktopValidate << QStringList{applications() + kAppId + ".desktop"};
    QTest::newRow("viewer entry") << desktopValidate << QStringList{applications() + kAppId + ".showpane.desktop"};
    QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                              << QStringList{"validate", "--no-net", "--no-color", metainfo()};
}

// Warnings count as failures: a desktop may ignore a file it warns about.
void TestInstall::validators()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    const Run check = run(program, arguments);
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    // Matches "error", "warning", "W:" or "E:" at the start or after whitespace, in any case, so a
    // word such as "Errors" also counts.
    static const QRegularExpression problem(QStringLiteral("(^|\\s)(error|warning|W:|E:)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QVERIFY2(!check.output.contains(problem), qPrintable(check.output));
}

void TestInstall::desktopEntries_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    const QString editor = kAppId + ".desktop";
    const QString viewer = kAppId + ".showpane.desktop";
    QTest::newRow("editor: program and file") << editor << "Exec" << "quillforge %f";
    QTest::newRow("editor: opens web pages, text and batch files")
        << editor << "MimeType" << "text/html;application/xhtml+xml;text/plain;application/x-bat;text/x-msdos-batch;";
    QTest::newRow("editor: icon") << editor << "Icon" << kAppId;
    QTest::newRow("editor: a window of its own") << editor << "Terminal" << "false";
    // X11 desktops match the window by its class, the application name.
    QTest::newRow("editor: window class") << editor << "StartupWMClass" << "Quillforge";
    QTest::newRow("viewer: program without arguments") << viewer << "Exec" << "quillforge-showpane";
    QTest::newRow("viewer: icon") << viewer << "Icon" << kAppId;
    QTest::newRow("viewer: window class") << viewer << "StartupWMClass" << "showpane";
    // value() gives an empty string for a missing key, so this row passes when the viewer's entry
    // has no MimeType line.
    QTest::newRow("viewer: opens nothing by type") << viewer << "MimeType" << QString();
}

void TestInstall::desktopEntries()
{
    QFETCH(QString, file);
    QFETCH(QString, key);
    QFETCH(QString, value);

    QCOMPARE(desktopEntry(applications() + file).value(key), value);
}

// The component, its entries, its programs and its icon all go by names
// that are installed.
void TestInstall::metainfoNamesWhatIsInstalled()
{
    // Exactly one id element, equal to kAppId.
    QCOMPARE(elementTexts(metainfo(), QStringLiteral("id")), QStringList{kAppId});
    const QStringList launchables = elementTexts(metainfo(), QStringLiteral("launchable"));
    // Both entries must be named as launchables, in this order, and each must exist in the
    // applications folder.
    QCOMPARE(launchables, (QStringList{kAppId + ".desktop", kAppId + ".showpane.desktop"}));
    for (const QString &entry : launchables)
        QVERIFY2(QFileInfo::exists(applications() + entry), qPrintable(entry));
    // Every binary named must be an executable file in the prefix's bin folder; if none is named,
    // nothing is checked.
    for (const QString &binary : elementTexts(metainfo(), QStringLiteral("binary")))
        QVERIFY2(QFileInfo(installed(QStringLiteral("bin/") + binary)).isExecutable(), qPrintable(binary));
    QCOMPARE(elementTexts(metainfo(), QStringLiteral("icon")), QStringList{kAppId});
    // Exactly one release element.
    QCOMPARE(elementTexts(metainfo(), QStringLiteral("release")).size(), 1);

    // validate-tree checks the whole prefix together; here only its exit code counts, unlike the
    // output scan in validators().
    const Run tree = run(QStringLiteral("appstreamcli"),
                         {QStringLiteral("validate-tree"), QStringLiteral("--no-net"),
                          QStringLiteral("--no-color"), m_prefix.path()});
    QVERIFY2(tree.exitCode == 0, qPrintable(tree.output));
}

// The install step rebuilt the prefix's MIME database: *.bat is a batch file,
// which is a kind of plain text.
void TestInstall::batchFilesHaveAMimeType()
{
    QFile globs(installed(QStringLiteral("share/mime/globs2")));
    QVERIFY2(globs.open(QIODevice::ReadOnly | QIODevice::Text), "the MIME database was not updated");
    // globs2 lines read weight:type:pattern, so matching from the colon before the type accepts
    // any weight.
    QVERIFY(QString::fromUtf8(globs.readAll()).contains(QLatin1String(":application/x-bat:*.bat")));

    QFile subclasses(installed(QStringLiteral("share/mime/subclasses")));
    QVERIFY(subclasses.open(QIODevice::ReadOnly | QIODevice::Text));
    // Each subclasses line reads "type parent".
    QVERIFY(QString::fromUtf8(subclasses.readAll()).contains(QLatin1String("application/x-bat text/plain")));

    // The menu entry cache now offers the editor for batch files.
    QFile cache(applications() + QStringLiteral("mimeinfo.cache"));
    QVERIFY2(cache.open(QIODevice::ReadOnly | QIODevice::Text), "the desktop entry cache was not updated");
    const QString mimeCache = QString::fromUtf8(cache.readAll());
    // The cache maps each type to the entries that open it.
    QVERIFY(mimeCache.contains(QStringLiteral("application/x-bat=%1.desktop").arg(kAppId)));
    // The name other desktops give batch files.
    QVERIFY(mimeCache.contains(QStringLiteral("text/x-msdos-batch=%1.desktop").arg(kAppId)));
}

void TestInstall::icons()
{
    QFile source(QStringLiteral(QUILL_SOURCE_DIR "/src/editor/icons/quillforge.svg"));
    QFile svg(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId)));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    // The installed SVG must be byte for byte the same as the source file.
    QCOMPARE(svg.readAll(), source.readAll());

    const QImage png(installed(QStringLiteral("share/icons/hicolor/48x48/apps/%1.png").arg(kAppId)));
    QCOMPARE(png.size(), QSize(48, 48));
    QVERIFY(png.hasAlphaChannel());
    // Drawn, not blank: the page's outline and the quill's purple are there.
    QCOMPARE(png.pixelColor(0, 0).alpha(), 0);
    int purple = 0;
    int opaque = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            const QColor c = png.pixelColor(x, y);
            opaque += c.alpha() == 255 ? 1 : 0;
            // Purple here means fully opaque, with red and blue above 100 and green below 40.
            purple += c.alpha() == 255 && c.red() > 100 && c.blue() > 100 && c.green() < 40 ? 1 : 0;
        }
    }
    // More than 768 of the 2304 pixels, a third, must be opaque, and more than 20 must be purple.
    QVERIFY2(opaque > 48 * 48 / 3, qPrintable(QString::number(opaque)));
    QVERIFY2(purple > 20, qPrintable(QString::number(purple)));
}

// Read from the file without loading it: a copy that lost its plugin data
// would be refused by the programs.
void TestInstall::webEngineModuleIsThePlugin()
{
    QPluginLoader module(installed(QStringLiteral("bin/" QUILL_BROWSER_MODULE_INSTALL_DIR "/" QUILL_BROWSER_MODULE_NAME)));
    // metaData() reads the plugin's embedded metadata; its IID must be the browser module
    // interface id.
    QCOMPARE(module.metaData().value(QLatin1String("IID")).toString(), QStringLiteral(QF_BROWSER_MODULE_IID));
    // Reading the metadata must not have loaded the library.
    QVERIFY(!module.isLoaded());
}

void TestInstall::manualPagesTellWhatHelpTells_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("sections"); // besides NAME, SYNOPSIS, DESCRIPTION and OPTIONS
    QTest::newRow("editor") << QStringLiteral("quillforge")
                            << QStringList{"ARGUMENTS", "KEYBOARD SHORTCUTS", "FILES", "ENVIRONMENT"};
    QTest::newRow("viewer") << QStringLiteral("quillforge-showpane")
                            << QStringList{"KEYS AND MOUSE", "FILES", "ENVIRONMENT"};
}

// Every line --help prints is in the manual page, which a manual reader can
// lay out without complaint.
void TestInstall::manualPagesTellWhatHelpTells()
{
    QFETCH(QString, program);
    QFETCH(QStringList, sections);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY, the program has to print its help with no display to connect to.
    environment.remove(QStringLiteral("DISPLAY"));
    const Run help = run(installed(QStringLiteral("bin/") + program), {QStringLiteral("--help")}, environment);
    QVERIFY2(help.exitCode == 0, qPrintable(help.output));
    QFile file(installed(QStringLiteral("share/man/man1/%1.1").arg(program)));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString page = QString::fromUtf8(file.readAll());
    // The page opens with a .TH line naming the program in capitals, in section 1.
    QVERIFY2(page.startsWith(QStringLiteral(".TH %1 1 ").arg(program.toUpper())), qPrintable(page));
    // What roff shows for the page's text.
    QString shown = page;
    // "\-" reads as "-", "\e" as a backslash and "\&" as nothing; for example "\-\-help" becomes
    // "--help".
    shown.replace(QLatin1String("\\-"), QLatin1String("-")).replace(QLatin1String("\\e"), QLatin1String("\\"));
    shown.replace(QLatin1String("\\&"), QString());
    // Exactly one NAME heading and at least one OPTIONS heading.
    QCOMPARE(shown.count(QLatin1String("\n.SH NAME\n")), 1);
    QVERIFY(shown.contains(QLatin1String("\n.SH OPTIONS\n")));
    // Each of the row's sections must be a heading followed at once by a tagged paragraph: .TP,
    // then a .B line.
    for (const QString &section : sections)
        QVERIFY2(shown.contains(QStringLiteral("\n.SH %1\n.TP\n.B ").arg(section)), qPrintable(section));

    const QStringList lines = help.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // After empty lines are dropped: the usage line and at least three more.
    QVERIFY(lines.size() >= 4);
    QVERIFY(lines.first().startsWith(QLatin1String("Usage: ")));
    for (const QString &line : lines.mid(1)) {
        if (line.endsWith(QLatin1Char(':')))
            continue; // section headings
        // Columns are split at runs of two or more spaces, so "  -h, --help   Show help" gives
        // "-h, --help" and "Show help", and each of these must appear in the page as shown.
        static const QRegularExpression columns(QStringLiteral("\\s{2,}"));
        for (const QString &part : line.trimmed().split(columns))
            QVERIFY2(shown.contains(part), qPrintable(part + QStringLiteral(" is not in\n") + page));
    }
    const Run version = run(installed(QStringLiteral("bin/") + program), {QStringLiteral("--version")}, environment);
    // The first line of the page, the .TH line, must contain what --version prints.
    QVERIFY2(page.section(QLatin1Char('\n'), 0, 0).contains(version.output.trimmed()), qPrintable(page));

    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    // Without groff the layout check is skipped, and the test passes on the checks above.
    if (groff.isEmpty())
        return;
    // -z discards the laid-out page and -ww turns on all warnings, so any message on standard
    // error fails the test.
    const Run laidOut = run(groff, {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                                    QStringLiteral("-z"), file.fileName()});
    QVERIFY2(laidOut.exitCode == 0 && laidOut.error.isEmpty(), qPrintable(laidOut.output));
}

void TestInstall::installedEditorAnswersWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");

    QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("Quillforge " QUILL_VERSION "\n");
    QTest::newRow("help") << QStringLiteral("--help") << QStringLiteral("Usage: quillforge [options] [file]\n");
}

// Run by its installed name from the search path, as a terminal would.
void TestInstall::installedEditorAnswersWithoutDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With every display setting removed, the program runs with no display to use.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The prefix's bin folder goes first on the search path, so the shell finds the installed
    // editor before any other.
    environment.insert(QStringLiteral("PATH"),
                       installed(QStringLiteral("bin")) + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    QProcess process;
    process.setProcessEnvironment(environment);
    // Started through sh -c, so the name is looked up on PATH as a terminal would look it up.
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("quillforge ") + option});
    QVERIFY(process.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(err));
    // Only the start of the output is compared, so more lines may follow it.
    QVERIFY2(out.startsWith(expected), qPrintable(out));
}

// Last, as it takes away what the others look at: the uninstall step removes
// every file of the manifest and the batch type from the MIME database.
void TestInstall::uninstallRemovesWhatWasInstalled()
{
    const QString manifest = QStringLiteral(QUILL_BUILD_DIR "/install_manifest_quillforge.txt");
    // cmake -P runs the uninstall script, and the -D definitions come before -P so the script sees
    // them; findExecutable() gives an empty string when update-mime-database is not found, and
    // that empty value is passed as it is.
    const Run uninstall = run(QStringLiteral(QUILL_CMAKE_COMMAND),
                              {QStringLiteral("-DQUILL_MANIFEST=") + manifest,
                               QStringLiteral("-DQUILL_UPDATE_MIME_DATABASE=")
                                   + QStandardPaths::findExecutable(QStringLiteral("update-mime-database")),
                               QStringLiteral("-P"), QStringLiteral(QUILL_SOURCE_DIR "/desktop/Uninstall.cmake")});
    QVERIFY2(uninstall.exitCode == 0, qPrintable(uninstall.output));

    QFile list(manifest);
    QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList files = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // At least eight files must be listed, so an empty manifest cannot pass.
    QVERIFY(files.size() >= 8);
    for (const QString &file : files)
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));

    QFile globs(installed(QStringLiteral("share/mime/globs2")));
    QVERIFY(globs.open(QIODevice::ReadOnly | QIODevice::Text));
    // globs2 must still be there after uninstalling, but without the batch type.
    QVERIFY(!QString::fromUtf8(globs.readAll()).contains(QLatin1String("application/x-bat")));
}

// QTEST_GUILESS_MAIN starts only a QCoreApplication; no slot here opens a window.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
