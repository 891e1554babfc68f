#include "fakeplatform.h"
#include "platform/commondialog.h"
#include "platform/desktoplauncher.h"
#include "platform/qtplatform.h"
#include "platform/twips.h"
#include "platform/windowslot.h"
#include "testhelpers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace qf;
using qf::test::whenModal;

namespace {

class Plain : public QWidget
{
};

} // namespace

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
    void realFileDialogsStartInInitDir_data();
    void realFileDialogsStartInInitDir();
};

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
    QTest::newRow("robustness: empty") << QString() << QList<CommonDialog::FilterEntry>{};
    QTest::newRow("robustness: description without patterns")
        << QStringLiteral("Lonely") << QList<CommonDialog::FilterEntry>{{QStringLiteral("Lonely"), {}}};
}

void TestPlatform::filterParsing()
{
    QFETCH(QString, filter);
    QFETCH(QList<CommonDialog::FilterEntry>, expected);
    QCOMPARE(CommonDialog::parseFilter(filter), expected);
}

void TestPlatform::dialogKeepsConfirmedValues()
{
    test::FakeCommonDialog dialog;
    QCOMPARE(dialog.Color, QColor(0, 0, 0));
    QCOMPARE(dialog.Font, FontChoice{});
    QCOMPARE(dialog.Font.size, 8.0);

    dialog.colorAnswers = {QColor(Qt::red), std::nullopt};
    QCOMPARE(dialog.ShowColor(), CommonDialog::Result::Ok);
    QCOMPARE(dialog.Color, QColor(Qt::red));
    QCOMPARE(dialog.ShowColor(), CommonDialog::Result::Cancelled);
    QCOMPARE(dialog.Color, QColor(Qt::red));

    const FontChoice chosen{QStringLiteral("DejaVu Sans"), 12, true, false};
    dialog.fontAnswers = {chosen, std::nullopt};
    dialog.Flags = DialogFlags::ScreenFonts | DialogFlags::PrinterFonts;
    QCOMPARE(dialog.ShowFont(), CommonDialog::Result::Ok);
    QCOMPARE(dialog.ShowFont(), CommonDialog::Result::Cancelled);
    QCOMPARE(dialog.Font, chosen);
    // The second dialog opened showing the font confirmed in the first.
    QCOMPARE(dialog.fontRequests.at(1).first, chosen);
    QCOMPARE(dialog.fontRequests.at(1).second, 3);

    dialog.FileName = QStringLiteral("/old");
    dialog.fileAnswers = {std::nullopt, QStringLiteral("/tmp/new.HTML")};
    QCOMPARE(dialog.ShowOpen(), CommonDialog::Result::Cancelled);
    QCOMPARE(dialog.FileName, QStringLiteral("/old"));
    QCOMPARE(dialog.ShowSave(), CommonDialog::Result::Ok);
    QCOMPARE(dialog.FileName, QStringLiteral("/tmp/new.HTML"));
    QVERIFY(!dialog.fileRequests.at(0).save);
    QVERIFY(dialog.fileRequests.at(1).save);
}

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
    QTest::newRow("edge: wide") << 1.0e8 << 96.0 << 6666667;
}

void TestPlatform::twipsConversion()
{
    QFETCH(double, twips);
    QFETCH(double, dpi);
    QFETCH(int, pixels);
    QCOMPARE(twips::toPixels(twips, dpi), pixels);
}

void TestPlatform::launchPlans_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("lastArguments");

    QTest::newRow("nominal: browser by path")
        << QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe https://example.org/")
        << QStringLiteral("web browser") << QStringList{QStringLiteral("https://example.org/")};
    QTest::newRow("nominal: browser by name")
        << QStringLiteral("iexplore https://example.org/a b") << QStringLiteral("web browser")
        << QStringList{QStringLiteral("https://example.org/a b")};
    QTest::newRow("robustness: path with spaces and shell characters stays one argument")
        << QStringLiteral("c:\\program files\\internet explorer\\iexplore.exe /tmp/my page;$(rm -rf x)&`id`.html")
        << QStringLiteral("web browser")
        << QStringList{QStringLiteral("/tmp/my page;$(rm -rf x)&`id`.html")};
    QTest::newRow("nominal: command prompt")
        << QStringLiteral("c:\\command.com /k echo Type EXIT; $HOME")
        << QStringLiteral("terminal") << QStringList{QStringLiteral("Type EXIT; $HOME")};
    QTest::newRow("robustness: unknown program") << QStringLiteral("notepad x") << QString()
                                                 << QStringList{};
}

void TestPlatform::launchPlans()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, role);
    QFETCH(QStringList, lastArguments);

    const auto plan = DesktopLauncher::planFor(commandLine);
    QCOMPARE(plan.has_value(), !role.isEmpty());
    if (!plan)
        return;
    QCOMPARE(plan->role, role);
    QCOMPARE(plan->arguments.mid(plan->arguments.size() - lastArguments.size()), lastArguments);
}

void TestPlatform::windowSlotLifecycle()
{
    int created = 0;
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
    QCOMPARE(slot.show().windowTitle(), QStringLiteral("kept"));
    QCOMPARE(created, 1);

    first.close(); // the close box
    QTRY_VERIFY(!slot.exists());
    QCOMPARE(slot.show().windowTitle(), QString());
    QCOMPARE(created, 2);
}

void TestPlatform::realMessageBox_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::newRow("nominal: Yes") << 67 << QStringLiteral("&Yes") << MsgAnswer::Yes;
    QTest::newRow("nominal: No") << 67 << QStringLiteral("&No") << MsgAnswer::No;
    QTest::newRow("nominal: Cancel") << 67 << QStringLiteral("Cancel") << MsgAnswer::Cancel;
    QTest::newRow("nominal: Escape is Cancel") << 67 << QStringLiteral("escape") << MsgAnswer::Cancel;
    QTest::newRow("nominal: close button is Cancel") << 67 << QStringLiteral("close") << MsgAnswer::Cancel;
    QTest::newRow("nominal: OK only") << 0 << QStringLiteral("OK") << MsgAnswer::Ok;
    QTest::newRow("robustness: OK only closed") << 0 << QStringLiteral("close") << MsgAnswer::Ok;
}

void TestPlatform::realMessageBox()
{
    QFETCH(int, style);
    QFETCH(QString, how);
    QFETCH(int, answer);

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
        else if (how == QLatin1String("close"))
            box->close();
        else {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == how)
                    button->click();
            }
        }
    });
    QtMessageBoxes boxes;
    QCOMPARE(boxes.msgBox(QStringLiteral("Some text "), style, QStringLiteral("The title")), answer);
    QCOMPARE(seenTitle, QStringLiteral("The title"));
    QCOMPARE(seenText, QStringLiteral("Some text "));
    QCOMPARE(buttons, style == 67 ? 3 : 1);
    QCOMPARE(seenIcon, style == 67 ? QMessageBox::Information : QMessageBox::NoIcon);
}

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
        static_cast<QDialog *>(modal)->reject();
    });
    QCOMPARE(boxes.inputBox(QStringLiteral("Prompt"), QStringLiteral("Title")), QString());
}

void TestPlatform::realSaveDialogAddsDefaultExtension()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    QtCommonDialog dialog;
    dialog.CancelError = true;
    dialog.Flags = DialogFlags::OverwritePrompt;
    dialog.DefaultExt = QStringLiteral("HTML");
    dialog.Filter = QStringLiteral("Web Pages (*.htm *.html)|*.HTML; *.HTM|All files(*.*)|*.*");
    QStringList filters;
    whenModal([&filters](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(fileDialog);
        filters = fileDialog->nameFilters();
        auto *edit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(QStringLiteral("page"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    const auto result = dialog.ShowSave();
    QDir::setCurrent(previous);
    QCOMPARE(result, CommonDialog::Result::Ok);
    QCOMPARE(dialog.FileName, dir.filePath(QStringLiteral("page.HTML")));
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters.first(), QStringLiteral("Web Pages (*.htm *.html) (*.HTML *.HTM)"));
}

void TestPlatform::realOpenDialogCancel()
{
    QtCommonDialog dialog;
    dialog.FileName = QStringLiteral("/kept");
    dialog.Flags = DialogFlags::FileMustExist;
    whenModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    QCOMPARE(dialog.ShowOpen(), CommonDialog::Result::Cancelled);
    QCOMPARE(dialog.FileName, QStringLiteral("/kept"));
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
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("site")));
    const QString site = dir.filePath(QStringLiteral("site"));
    QVERIFY(qf::test::putFile(site + QStringLiteral("/page.html"), "x"));

    QtCommonDialog dialog;
    dialog.CancelError = true;
    dialog.Flags = save ? DialogFlags::OverwritePrompt : DialogFlags::FileMustExist;
    dialog.InitDir = site;
    dialog.FileName = fileName;
    QString shownFolder;
    QString shownName;
    whenModal([&](QWidget *modal) {
        auto *fileDialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(fileDialog);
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

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
