/*
 * Exercises the platform layer through Qt Test. Pure helpers (filter strings, twips, launch plans)
 * are checked against data tables, and a scripted dialog checks which values survive a cancel. The
 * real Qt dialogs are driven while they block: each test registers a whenModal handler before the
 * call that opens the dialog, and the handler inspects the modal widget and then closes it by key,
 * button or reject, so the call returns and its result can be compared. Tests that type relative
 * names switch the current folder to a temporary one and restore it before their comparisons.
 */
#include "fakeplatform.h"
#include "platform/commondialog.h"
#include "platform/desktoplauncher.h"
#include "platform/qtplatform.h"
#include "platform/twips.h"
#include "platform/windowslot.h"
#include "testhelpers.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace qf;
using qf::test::whenModal;

namespace {

// An empty widget class, so each call of the slot's factory builds a new, untitled top-level
// widget that windowSlotLifecycle can tell apart from the kept one by its title.
class Plain : public QWidget
{
};

} // namespace

// Qt Test calls the private slots in declaration order. Each slot ending in _data supplies the
// rows that its partner slot runs once per row, reading them back with QFETCH.
class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterParsing_data();
    void filterParsing();
    void dialogKeepsConfirmedValues();
    void twipsConversion_data();
    void twipsConversion();
    void launchPlans_data();
    void launchPlans();
    void windowSlotLifecycle();
    void realMessageBox_data();
    void realMessageBox();
    void realInputBox();
    void realSaveDialogAddsDefaultExtension();
    void realOpenDialogCancel();
    void realOpenDialogTypedNames_data();
    void realOpenDialogTypedNames();
    void realOpenDialogAllFilesListsEveryFile();
    void realFontDialogOffersFaceStyleAndSize();
    void messageBoxWideEnoughForItsTitle_data();
    void messageBoxWideEnoughForItsTitle();
    void realFileDialogsStartInInitDir_data();
    void realFileDialogsStartInInitDir();
};

// The filter string alternates description and pattern list, split on '|', with the patterns of
// one entry separated by '; '. Descriptions are kept verbatim, parentheses included, and pattern
// case is kept, as the two nominal rows show with *.html against *.HTML.
void TestPlatform::filterParsing_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<CommonDialog::FilterEntry>>("expected");

    QTest::newRow("nominal: open list")
        << QStringLiteral("Web Pages (*.htm *.html)|*.html; *.htm|MS-DOS Batch Files(*.bat)|*.BAT|Text files|*.TXT|All files|*.*")
        << QList<CommonDialog::FilterEntry>{
               {QStringLiteral("Web Pages (*.htm *.html)"), {QStringLiteral("*.html"), QStringLiteral("*.htm")}},
               {QStringLiteral("MS-DOS Batch Files(*.bat)"), {QStringLiteral("*.BAT")}},
               {QStringLiteral("Text files"), {QStringLiteral("*.TXT")}},
               {QStringLiteral("All files"), {QStringLiteral("*.*")}}};
    QTest::newRow("nominal: save list")
        << QStringLiteral("Web Pages (*.htm *.html)|*.HTML; *.HTM|MS-DOS Batch Files(*.bat)|*.bat|Text files (*.txt)|*.TXT|All files(*.*)|*.*")
        << QList<CommonDialog::FilterEntry>{
               {QStringLiteral("Web Pages (*.htm *.html)"), {QStringLiteral("*.HTML"), QStringLiteral("*.HTM")}},
               {QStringLiteral("MS-DOS Batch Files(*.bat)"), {QStringLiteral("*.bat")}},
               {QStringLiteral("Text files (*.txt)"), {QStringLiteral("*.TXT")}},
               {QStringLiteral("All files(*.*)"), {QStringLiteral("*.*")}}};
    // These rows fix the edges: no text gives no entries at all, and a description with nothing
    // after it still yields an entry whose pattern list is empty.
    QTest::newRow("robustness: empty") << QString() << QList<CommonDialog::FilterEntry>{};
    QTest::newRow("robustness: description without patterns")
        << QStringLiteral("Lonely") << QList<CommonDialog::FilterEntry>{{QStringLiteral("Lonely"), {}}};
}

// The whole parsed list is compared, so the order, the descriptions and every pattern must match;
// FilterEntry needs an operator== for QCOMPARE to use.
void TestPlatform::filterParsing()
{
    QFETCH(QString, filter);
    QFETCH(QList<CommonDialog::FilterEntry>, expected);
    QCOMPARE(CommonDialog::parseFilter(filter), expected);
}

// Drives the scripted dialog through queued answers: each Show call takes the next answer, where a
// value means the user confirmed it and std::nullopt means Cancel. The rule checked throughout is
// that only a confirmed answer replaces Color, Font or FileName.
void TestPlatform::dialogKeepsConfirmedValues()
{
    test::FakeCommonDialog dialog;
    // Before any dialog, the colour starts black and the font starts as a default FontChoice whose
    // size is 8.
    QCOMPARE(dialog.Color, QColor(0, 0, 0));
    QCOMPARE(dialog.Font, FontChoice{});
    QCOMPARE(dialog.Font.size, 8.0);

    // The first ShowColor confirms red; the second cancels and must leave red in place rather than
    // resetting it to black.
    dialog.colorAnswers = {QColor(Qt::red), std::nullopt};
    QCOMPARE(dialog.ShowColor(), CommonDialog::Result::Ok);
    QCOMPARE(dialog.Color, QColor(Qt::red));
    QCOMPARE(dialog.ShowColor(), CommonDialog::Result::Cancelled);
    QCOMPARE(dialog.Color, QColor(Qt::red));

    const FontChoice chosen{QStringLiteral("DejaVu Sans"), 12, true, false};
    // Two font answers: confirm chosen, then cancel. fontRequests records what each request was
    // opened with, so index 1 is the second, cancelled dialog.
    dialog.fontAnswers = {chosen, std::nullopt};
    dialog.Flags = DialogFlags::ScreenFonts | DialogFlags::PrinterFonts;
    QCOMPARE(dialog.ShowFont(), CommonDialog::Result::Ok);
    QCOMPARE(dialog.ShowFont(), CommonDialog::Result::Cancelled);
    QCOMPARE(dialog.Font, chosen);
    // The second dialog opened showing the font confirmed in the first.
    QCOMPARE(dialog.fontRequests.at(1).first, chosen);
    QCOMPARE(dialog.fontRequests.at(1).second, 3);

    // FileName is seeded so that the cancelled ShowOpen can be seen to leave it alone; ShowSave
    // then takes the second queued answer.
    dialog.FileName = QStringLiteral("/old");
    dialog.fileAnswers = {std::nullopt, QStringLiteral("/tmp/new.HTML")};
    QCOMPARE(dialog.ShowOpen(), CommonDialog::Result::Cancelled);
    QCOMPARE(dialog.FileName, QStringLiteral("/old"));
    QCOMPARE(dialog.ShowSave(), CommonDialog::Result::Ok);
    QCOMPARE(dialog.FileName, QStringLiteral("/tmp/new.HTML"));
    // fileRequests tells open requests from save requests, in call order.
    QVERIFY(!dialog.fileRequests.at(0).save);
    QVERIFY(dialog.fileRequests.at(1).save);
}

// Each row expects twips * dpi / 1440 rounded to the nearest whole pixel, 1440 being twips per
// inch. For example, 9675 at 96 dpi is exactly 645, and 1440 at 120 dpi is 120.
void TestPlatform::twipsConversion_data()
{
    QTest::addColumn<double>("twips");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("pixels");
    QTest::newRow("nominal: 15 twips a pixel at 96 dpi") << 15.0 << 96.0 << 1;
    QTest::newRow("nominal: editor width") << 9675.0 << 96.0 << 645;
    QTest::newRow("nominal: editor height") << 4695.0 << 96.0 << 313;
    QTest::newRow("nominal: an inch at 120 dpi") << 1440.0 << 120.0 << 120;
    QTest::newRow("nominal: an inch at 192 dpi") << 1440.0 << 192.0 << 192;
    QTest::newRow("edge: negative") << -495.0 << 96.0 << -33;
    // Here 1e8 * 96 / 1440 is 6666666.67, which must round up to 6666667: the fraction is rounded,
    // not truncated. The -495 row converts with its sign to exactly -33.
    QTest::newRow("edge: wide") << 1.0e8 << 96.0 << 6666667;
}

// The dpi comes from the row, so the results do not depend on the screen the test runs on.
void TestPlatform::twipsConversion()
{
    QFETCH(double, twips);
    QFETCH(double, dpi);
    QFETCH(int, pixels);
    QCOMPARE(twips::toPixels(twips, dpi), pixels);
}

// Each row gives a command line, the role the launcher should recognise it as, and the arguments
// that must end the plan's argument list. An empty role means planFor should return no plan.
void TestPlatform::launchPlans_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("lastArguments");

    QTest::newRow("nominal: browser by path")
        << QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe https://example.org/")
        << QStringLiteral("web browser") << QStringList{QStringLiteral("https://example.org/")};
    // After the program name, the rest of the line is one argument, even when it contains a space.
    QTest::newRow("nominal: browser by name")
        << QStringLiteral("iexplore https://example.org/a b") << QStringLiteral("web browser")
        << QStringList{QStringLiteral("https://example.org/a b")};
    // Shell punctuation is passed on as text inside a single argument, so the plan never depends
    // on a shell interpreting it.
    QTest::newRow("robustness: path with spaces and shell characters stays one argument")
        << QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe /tmp/my page;$(rm -rf x)&`id`.html")
        << QStringLiteral("web browser")
        << QStringList{QStringLiteral("/tmp/my page;$(rm -rf x)&`id`.html")};
    // For the terminal row, the words after the switch and echo become one argument, with the
    // semicolon and $HOME left literal.
    QTest::newRow("nominal: command prompt")
        << QStringLiteral("c:\\command.com /k echo Type EXIT; $HOME")
        << QStringLiteral("terminal") << QStringList{QStringLiteral("Type EXIT; $HOME")};
    // A program the launcher does not map to a role yields no plan.
    QTest::newRow("robustness: unknown program") << QStringLiteral("notepad x") << QString()
                                                 << QStringList{};
}

void TestPlatform::launchPlans()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, role);
    QFETCH(QStringList, lastArguments);

    const auto plan = DesktopLauncher::planFor(commandLine);
    // The plan exists exactly when the row names a role.
    QCOMPARE(plan.has_value(), !role.isEmpty());
    if (!plan)
        return;
    QCOMPARE(plan->role, role);
    // Only the tail is compared: mid(size - n) keeps the last n arguments, which leaves the
    // program and switches the plan puts first unchecked. With no expected arguments, n is 0 and
    // two empty lists are compared.
    QCOMPARE(plan->arguments.mid(plan->arguments.size() - lastArguments.size()), lastArguments);
}

// Follows one WindowSlot through create, reuse and re-create. load builds the widget once and
// leaves it hidden, and show reuses a hidden widget with its state. Closing the window empties the
// slot, so the next show calls the factory again; created counts the factory calls.
void TestPlatform::windowSlotLifecycle()
{
    int created = 0;
    // The factory returns a new Plain each time and counts itself. The slot is declared over
    // QWidget, so the test sees only the base type.
    WindowSlot<QWidget> slot([&created] {
        ++created;
        return new Plain;
    });
    QVERIFY(!slot.exists());
    QWidget &first = slot.load();
    QVERIFY(!first.isVisible());
    QCOMPARE(&slot.load(), &first);
    QCOMPARE(created, 1);

    slot.show();
    QVERIFY(first.isVisible());
    first.setWindowTitle(QStringLiteral("kept"));
    first.hide();
    // The title set before hiding survives, so show returned the same widget, not a new one.
    QCOMPARE(slot.show().windowTitle(), QStringLiteral("kept"));
    QCOMPARE(created, 1);

    first.close(); // the close box
    // QTRY_VERIFY lets the event loop run until the slot reports no window, so a removal that is
    // processed after the close call returns still passes.
    QTRY_VERIFY(!slot.exists());
    // An empty title proves that this show built a fresh widget, which the counter then confirms.
    QCOMPARE(slot.show().windowTitle(), QString());
    QCOMPARE(created, 2);
}

// Rows pair a style number, the way the box is answered and the answer msgBox must return. The way
// is either a button's text, mnemonic ampersand included, or one of the words escape, enter or
// close.
void TestPlatform::realMessageBox_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::newRow("nominal: Yes") << 67 << QStringLiteral("&Yes") << MsgAnswer::Yes;
    QTest::newRow("nominal: No") << 67 << QStringLiteral("&No") << MsgAnswer::No;
    QTest::newRow("nominal: Cancel") << 67 << QStringLiteral("Cancel") << MsgAnswer::Cancel;
    QTest::newRow("nominal: Escape is Cancel") << 67 << QStringLiteral("escape") << MsgAnswer::Cancel;
    // Escape and the close button both map to Cancel for the style that offers a Cancel button.
    QTest::newRow("nominal: close button is Cancel") << 67 << QStringLiteral("close") << MsgAnswer::Cancel;
    QTest::newRow("nominal: OK only") << 0 << QStringLiteral("OK") << MsgAnswer::Ok;
    // A box with only OK returns Ok however it is dismissed.
    QTest::newRow("robustness: OK only closed") << 0 << QStringLiteral("close") << MsgAnswer::Ok;
    QTest::newRow("nominal: question, Yes") << 36 << QStringLiteral("&Yes") << MsgAnswer::Yes;
    QTest::newRow("nominal: question, No") << 36 << QStringLiteral("&No") << MsgAnswer::No;
    // For style 36, Enter picks Yes, while Escape and closing the box both count as No.
    QTest::newRow("nominal: question, Enter is Yes") << 36 << QStringLiteral("enter") << MsgAnswer::Yes;
    QTest::newRow("nominal: question, Escape is No") << 36 << QStringLiteral("escape") << MsgAnswer::No;
    QTest::newRow("robustness: question closed is No") << 36 << QStringLiteral("close") << MsgAnswer::No;
}

// Answers a real QMessageBox from inside whenModal while recording what it showed. It then checks
// the return value, and that the title, text, button count and icon match the style.
void TestPlatform::realMessageBox()
{
    QFETCH(int, style);
    QFETCH(QString, how);
    QFETCH(int, answer);

    // These are captured by reference and filled in by the handler while msgBox waits, so they can
    // be checked after it returns.
    QString seenTitle, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    int buttons = 0;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        buttons = int(box->buttons().size());
        if (how == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == QLatin1String("close"))
            box->close();
        else {
            // Otherwise how is matched against each button's text, ampersand included, and the
            // matching button is clicked.
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == how)
                    button->click();
            }
        }
    });
    QtMessageBoxes boxes;
    // The text is compared exactly, so its trailing space must reach the box untrimmed.
    QCOMPARE(boxes.msgBox(QStringLiteral("Some text "), style, QStringLiteral("The title")), answer);
    QCOMPARE(seenTitle, QStringLiteral("The title"));
    QCOMPARE(seenText, QStringLiteral("Some text "));
    // Expected layouts by style: 67 gives three buttons and the information icon, 36 gives two
    // buttons and the question icon, and 0 gives only OK with no icon.
    QCOMPARE(buttons, style == 67 ? 3 : style == 36 ? 2 : 1);
    QCOMPARE(seenIcon, style == 67 ? QMessageBox::Information
                       : style == 36 ? QMessageBox::Question
                                     : QMessageBox::NoIcon);
}

// The input box starts empty and returns the typed text exactly, leading blanks and quotes
// included; a rejected box returns an empty string.
void TestPlatform::realInputBox()
{
    QtMessageBoxes boxes;
    whenModal([](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->textValue(), QString());
        dialog->setTextValue(QStringLiteral("  \"/tmp/a b.html\"  "));
        dialog->accept();
    });
    QCOMPARE(boxes.inputBox(QStringLiteral("Prompt"), QStringLiteral("Title")),
             QStringLiteral("  \"/tmp/a b.html\"  "));

    whenModal([](QWidget *modal) {
        // The modal widget is taken to be a QDialog and rejected, which is the Cancel path.
        static_cast<QDialog *>(modal)->reject();
    });
    QCOMPARE(boxes.inputBox(QStringLiteral("Prompt"), QStringLiteral("Title")), QString());
}

// Types a bare name into the real save dialog. It checks that DefaultExt is appended and that the
// filter string is shown as Qt name filters.
void TestPlatform::realSaveDialogAddsDefaultExtension()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    // With the temporary folder current, the bare name 'page' resolves inside it.
    QDir::setCurrent(dir.path());

    QtCommonDialog dialog;
    dialog.Flags = DialogFlags::OverwritePrompt;
    dialog.DefaultExt = QStringLiteral("HTML");
    dialog.Filter = QStringLiteral("Web Pages (*.htm *.html)|*.HTML; *.HTM|All files(*.*)|*.*");
    QStringList filters;
    whenModal([&filters](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(fileDialog);
        filters = fileDialog->nameFilters();
        // The name field is found by its object name inside the widget-based QFileDialog; pressing
        // Enter in it accepts the dialog.
        auto *edit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(QStringLiteral("page"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    const auto result = dialog.ShowSave();
    // The folder is restored before any QCOMPARE, because a failing one returns from the test at
    // once and would leave later tests in the temporary folder.
    QDir::setCurrent(previous);
    QCOMPARE(result, CommonDialog::Result::Ok);
    QCOMPARE(dialog.FileName, dir.filePath(QStringLiteral("page.HTML")));
    QCOMPARE(filters.size(), 2);
    // Each filter shows as its description followed by its patterns in parentheses, with the '; '
    // separators becoming spaces. So 'Web Pages (*.htm *.html)' with '*.HTML; *.HTM' gives 'Web
    // Pages (*.htm *.html) (*.HTML *.HTM)'.
    QCOMPARE(filters.first(), QStringLiteral("Web Pages (*.htm *.html) (*.HTML *.HTM)"));
}

// Escape on the real open dialog returns Cancelled and leaves the FileName the caller set.
void TestPlatform::realOpenDialogCancel()
{
    QtCommonDialog dialog;
    dialog.FileName = QStringLiteral("/kept");
    dialog.Flags = DialogFlags::FileMustExist;
    whenModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    QCOMPARE(dialog.ShowOpen(), CommonDialog::Result::Cancelled);
    QCOMPARE(dialog.FileName, QStringLiteral("/kept"));
}

namespace {

// Four entries, the last being All files with *.*; this is the same string as the first parsing
// row, reused by the open-dialog tests below.
const QString kOpenFilter = QStringLiteral(
    "Web Pages (*.htm *.html)|*.html; *.htm|MS-DOS Batch Files(*.bat)|*.BAT|Text files|*.TXT|All files|*.*");

// Types a name into the real file dialog and presses Enter. A complaint of
// Qt's own (a file it cannot find) is recorded, and the dialog cancelled.
void typeIntoFileDialog(const QString &name, QString *complaint)
{
    // The watch timer is started before Enter because a complaint box would run its own modal loop
    // inside keyClick. The timer's ticks still fire in that loop, so it can find the box, record
    // its text, close it and reject the dialog, which lets the Show call return.
    whenModal([name, complaint](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(fileDialog);
        auto *edit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(name);
        // Parented to the dialog, so the timer's lifetime is bound to the dialog's. It polls every
        // 10 ms, and a tick with no message box as the active modal widget does nothing.
        auto *watch = new QTimer(fileDialog);
        watch->setInterval(10);
        QObject::connect(watch, &QTimer::timeout, fileDialog, [fileDialog, complaint] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            *complaint = box->text();
            box->accept();
            fileDialog->reject();
        });
        watch->start();
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

} // namespace

// Each row makes files in a temporary folder, types a name into the open or save dialog and gives
// the file that must come back. Together the rows fix the rule: an open keeps a typed name that
// exists or has an extension, and adds DefaultExt only to a missing bare name; a save adds it to
// every bare name.
void TestPlatform::realOpenDialogTypedNames_data()
{
    QTest::addColumn<QStringList>("files"); // made in the folder shown
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("typed"); // both relative to the folder, or absolute
    QTest::addColumn<QString>("chosen");

    const QStringList none;
    QTest::newRow("open: existing name without a dot, as typed")
        << QStringList{"README"} << false << "README" << "README";
    // Both 'page' and 'page.HTML' exist, and the exact name wins.
    QTest::newRow("open: existing name wins over the name with .HTML")
        << QStringList{"page", "page.HTML"} << false << "page" << "page";
    QTest::newRow("open: missing name without extension gets .HTML")
        << QStringList{"page.HTML"} << false << "page" << "page.HTML";
    QTest::newRow("open: name with an extension, as typed")
        << QStringList{"notes.txt"} << false << "notes.txt" << "notes.txt";
    // An absolute device path passes through: absoluteFilePath leaves an absolute name unchanged,
    // so it is typed as given.
    QTest::newRow("open: a device by its path") << none << false << "/dev/zero" << "/dev/zero";
    QTest::newRow("save: a name without extension gets .HTML")
        << none << true << "page" << "page.HTML";
    // On save, the fact that 'page' exists does not stop the extension being added.
    QTest::newRow("save: even when that name exists")
        << QStringList{"page"} << true << "page" << "page.HTML";
}

void TestPlatform::realOpenDialogTypedNames()
{
    QFETCH(QStringList, files);
    QFETCH(bool, save);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each named file is written with the content "x" before the dialog opens.
    for (const QString &file : files)
        QVERIFY(test::putFile(dir.filePath(file), "x"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    QtCommonDialog dialog;
    dialog.Flags = save ? DialogFlags::OverwritePrompt : DialogFlags::FileMustExist;
    dialog.DefaultExt = QStringLiteral("HTML");
    dialog.Filter = kOpenFilter;
    QString complaint;
    // By its full path: the dialog opens where the last one was left.
    typeIntoFileDialog(QDir(dir.path()).absoluteFilePath(typed), &complaint);
    const auto result = save ? dialog.ShowSave() : dialog.ShowOpen();
    QDir::setCurrent(previous);

    // An empty complaint means no message box appeared, so the dialog took the name as typed or
    // extended.
    QCOMPARE(complaint, QString());
    QCOMPARE(result, CommonDialog::Result::Ok);
    // chosen is relative to the folder, or absolute for the device row, and absoluteFilePath
    // handles both cases.
    QCOMPARE(dialog.FileName, QDir(dir.path()).absoluteFilePath(chosen));
}

// Opens the real dialog on a folder of three files, switches to the last filter and checks that
// all three are listed, including the one without a dot.
void TestPlatform::realOpenDialogAllFilesListsEveryFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *file : {"README", "index.html", "notes.txt"})
        QVERIFY(test::putFile(dir.filePath(QLatin1String(file)), "x"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    QtCommonDialog dialog;
    dialog.Flags = DialogFlags::FileMustExist;
    dialog.Filter = kOpenFilter;
    // FileName points into the temporary folder, whose contents the list view is then expected to
    // show.
    dialog.FileName = dir.filePath(QStringLiteral("README"));
    QStringList listed;
    whenModal([&listed](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(fileDialog);
        QCOMPARE(fileDialog->nameFilters().size(), 4);
        // The last filter is All files with *.*, which must also match README even though it has
        // no dot.
        fileDialog->selectNameFilter(fileDialog->nameFilters().last());
        auto *list = fileDialog->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(list);
        // Reads the display names of every row under the list's root and sorts them, so the
        // comparison does not depend on the model's order.
        const auto names = [list] {
            QStringList result;
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                result.append(list->model()->index(row, 0, list->rootIndex()).data().toString());
            result.sort();
            return result;
        };
        // The file system model fills in over time, so the count is polled until all three rows
        // appear.
        QTRY_COMPARE(names().size(), 3);
        listed = names();
        // Rejecting makes ShowOpen return Cancelled, so FileName is never replaced in this test.
        fileDialog->reject();
    });
    QCOMPARE(dialog.ShowOpen(), CommonDialog::Result::Cancelled);
    QDir::setCurrent(previous);
    QCOMPARE(listed, (QStringList{"README", "index.html", "notes.txt"}));
}

// Face, style and size: nothing the commands would ignore.
void TestPlatform::realFontDialogOffersFaceStyleAndSize()
{
    QtCommonDialog dialog;
    int visibleLists = 0;
    QStringList visibleExtras;
    whenModal([&](QWidget *modal) {
        auto *fontDialog = qobject_cast<QFontDialog *>(modal);
        QVERIFY(fontDialog);
        // A list view counts only if it would show in the dialog; three are expected.
        for (QListView *list : fontDialog->findChildren<QListView *>())
            visibleLists += list->isVisibleTo(fontDialog) ? 1 : 0;
        // Any visible check box or combo box is an extra control and is recorded by its class
        // name.
        for (QWidget *widget : fontDialog->findChildren<QWidget *>()) {
            const bool extra = qobject_cast<QCheckBox *>(widget) || qobject_cast<QComboBox *>(widget);
            if (extra && widget->isVisibleTo(fontDialog))
                visibleExtras.append(widget->metaObject()->className());
            // A visible label whose buddy is hidden would caption a control the user cannot see,
            // so its text is recorded as well.
            if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy()
                && !label->buddy()->isVisibleTo(fontDialog) && label->isVisibleTo(fontDialog))
                visibleExtras.append(label->text());
        }
        fontDialog->reject();
    });
    QCOMPARE(dialog.ShowFont(), CommonDialog::Result::Cancelled);
    QCOMPARE(visibleLists, 3);
    // An empty list means the dialog shows nothing beyond the three lists.
    QCOMPARE(visibleExtras, QStringList());
}

void TestPlatform::messageBoxWideEnoughForItsTitle_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("String not found") << QStringLiteral("String not found");
    QTest::newRow("Done replacing") << QStringLiteral("Done replacing");
    // A one-letter text gives the box nothing to widen it, so the title alone must set the width.
    QTest::newRow("short") << QStringLiteral("x");
}

// Title bars write the title in bold beside an icon and three buttons, each
// about as wide as the bar is high.
void TestPlatform::messageBoxWideEnoughForItsTitle()
{
    QFETCH(QString, text);
    const QString title = QStringLiteral("ZORVEX Quillforge 1.3");
    int width = 0;
    // The width is read while the box is shown and laid out; the box is then accepted so msgBox
    // returns.
    whenModal([&width](QWidget *modal) {
        width = modal->width();
        static_cast<QDialog *>(modal)->accept();
    });
    QtMessageBoxes boxes;
    boxes.msgBox(text, MsgStyle::OkOnly, title);

    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The bar is taken as the line height plus 6 pixels. With a line height of 16, barHeight is
    // 22, so the box must be at least 88 pixels wider than the bold title.
    const int barHeight = metrics.height() + 6;
    // On failure, the message prints the measured width.
    QVERIFY2(width >= metrics.horizontalAdvance(title) + 4 * barHeight, qPrintable(QString::number(width)));
}

void TestPlatform::realFileDialogsStartInInitDir_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("nominal: Save As in the folder, with the name") << true << QStringLiteral("page.html");
    QTest::newRow("nominal: Open in the folder, no name") << false << QString();
}

// Qt's own dialogs start in InitDir, away from the current folder, and show
// the proposed name; choosing it gives the path in that folder.
void TestPlatform::realFileDialogsStartInInitDir()
{
    QFETCH(bool, save);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The start folder is made inside the temporary folder, away from the current one, so a dialog
    // opening in the current folder would fail the check.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("site")));
    const QString site = dir.filePath(QStringLiteral("site"));
    // page.html exists there, matching the name proposed for Save As.
    QVERIFY(qf::test::putFile(site + QStringLiteral("/page.html"), "x"));

    QtCommonDialog dialog;
    dialog.Flags = save ? DialogFlags::OverwritePrompt : DialogFlags::FileMustExist;
    // For the Open row FileName is empty, so the name field should be empty too.
    dialog.InitDir = site;
    dialog.FileName = fileName;
    QString shownFolder;
    QString shownName;
    whenModal([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(fileDialog);
        // The folder and the name field are read while the dialog is open; Escape then cancels it,
        // so only what was shown is compared.
        shownFolder = fileDialog->directory().absolutePath();
        auto *edit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        shownName = edit->text();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QCOMPARE(save ? dialog.ShowSave() : dialog.ShowOpen(), CommonDialog::Result::Cancelled);
    QCOMPARE(shownFolder, site);
    QCOMPARE(shownName, fileName);
}

// Creates the application object the widget tests need and runs the slots above. The moc include
// supplies the Q_OBJECT code for this class, which is declared in this .cpp.
QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
