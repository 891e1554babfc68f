#include "commanddriver.h"
#include "editor/editorwindow.h"
#include "fakeplatform.h"
#include "platform/twips.h"
#include "textfield/textfield.h"

#include <QApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QToolBar>
#include <QWindow>

using namespace qf;

// The editor at 200 %, as on a high-DPI screen: twips convert at the logical
// DPI, so every window keeps its designed size in logical pixels (twice as
// many device pixels), and the icons are drawn from their SVGs at the
// device size rather than blown up from 16 x 16.
class TestHighDpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void screenIsScaled();
    void windowsKeepTheirProportions();
    void iconsAreDrawnAtDeviceSize_data();
    void iconsAreDrawnAtDeviceSize();

private:
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<EditorWindow> m_editor;
};

void TestHighDpi::init()
{
    m_platform = std::make_unique<test::FakePlatform>();
    m_editor = std::make_unique<EditorWindow>(m_platform->services);
    m_editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
}

void TestHighDpi::cleanup()
{
    m_editor.reset();
    m_platform.reset();
}

void TestHighDpi::screenIsScaled()
{
    QCOMPARE(m_editor->devicePixelRatio(), 2.0);
    QCOMPARE(m_editor->windowHandle()->devicePixelRatio(), 2.0);
    // Xvfb reports 96 DPI; the scale factor leaves the logical DPI alone.
    QCOMPARE(twips::dpi(m_editor.get()), 96.0);
}

void TestHighDpi::windowsKeepTheirProportions()
{
    // 15 twips to the logical pixel, as at 100 %.
    QCOMPARE(m_editor->frameGeometry(), QRect(100, 222, 645, 313));
    QCOMPARE(m_editor->field().geometry(), QRect(0, 24, 638, 246));
    QCOMPARE(m_editor->toolbar().height(), 28);
    QCOMPARE(m_editor->field().grab().size(), QSize(638 * 2, 246 * 2));

    QVERIFY(test::chooseMenuItem(*m_editor, QStringLiteral("tagstable")));
    auto *tableprop = m_editor->findChild<QWidget *>(QStringLiteral("tableprop"));
    QVERIFY(tableprop);
    QVERIFY(QTest::qWaitForWindowExposed(tableprop));
    QCOMPARE(tableprop->frameGeometry(), QRect(449, 206, 315, 236));
    QCOMPARE(tableprop->findChild<QWidget *>(QStringLiteral("maketable"))->geometry(), QRect(184, 200, 129, 33));
}

void TestHighDpi::iconsAreDrawnAtDeviceSize_data()
{
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<QString>("svg");

    // Rows are made before init(): an editor of their own.
    test::FakePlatform platform;
    const EditorWindow editor(platform.services);
    const char *const files[] = {"new", "open", "save", "copy", "cut", "paste",
                                 "delete", "find", "tag", "script", "preview"};
    QCOMPARE(editor.imageList().size(), 11);
    for (int i = 0; i < 11; ++i) {
        const QString svg = QStringLiteral(":/icons/%1.svg").arg(QLatin1String(files[i]));
        QTest::newRow(files[i]) << editor.imageList().at(i) << svg;
    }
    QTest::newRow("window icon") << editor.windowIcon() << QStringLiteral(":/icons/quillforge.svg");
}

void TestHighDpi::iconsAreDrawnAtDeviceSize()
{
    QFETCH(QIcon, icon);
    QFETCH(QString, svg);

    const QPixmap pixmap = icon.pixmap(QSize(16, 16), 2.0);
    QCOMPARE(pixmap.size(), QSize(32, 32));
    QCOMPARE(pixmap.devicePixelRatio(), 2.0);

    QImage drawn(32, 32, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QVERIFY(renderer.isValid());
    QPainter painter(&drawn);
    renderer.render(&painter);
    painter.end();
    drawn.setDevicePixelRatio(2.0);
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), drawn);
}

int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdpi.moc"
