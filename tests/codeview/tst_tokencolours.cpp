/*
 * Checks the colour helpers: contrastRatio against known pairs, and tokenPalette, which picks one
 * colour per TokenKind for a given page colour. Every kind must reach MinimumContrast on a wide
 * set of page colours, keep familiar hues on white, and on black keep the same hue while getting
 * lighter. kAllKinds lists the kinds, and colourOf reads a palette by a kind's value.
 */
#include "codeview/tokencolours.h"

#include <QTest>

using namespace qf::codeview;

namespace {

const TokenKind kAllKinds[] = {
    TokenKind::TagDelimiter, TokenKind::ElementName, TokenKind::AttributeName, TokenKind::AttributeValue,
    TokenKind::CharacterReference, TokenKind::Doctype, TokenKind::Comment, TokenKind::Keyword,
    TokenKind::String, TokenKind::Number, TokenKind::Selector, TokenKind::Property, TokenKind::Value,
    TokenKind::AtRule, TokenKind::Label, TokenKind::Variable, TokenKind::EchoOff};
// Adding a TokenKind without listing it here stops the build, so every palette loop covers every
// kind.
static_assert(std::size(kAllKinds) == TokenKindCount);

// A palette is indexed by the kind's underlying value, 0 up to TokenKindCount-1.
QColor colourOf(const TokenPalette &palette, TokenKind kind)
{
    return palette[size_t(kind)];
}

} // namespace

class TestTokenColours : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contrastRatios_data();
    void contrastRatios();
    void everyTokenReadable_data();
    void everyTokenReadable();
    void familiarOnWhite();
    void sameHuesOnADarkPage();
};

void TestTokenColours::contrastRatios_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");

    // The expected values follow (L1 + 0.05) / (L2 + 0.05) with the lighter luminance on top:
    // black on white is 1.05 / 0.05 = 21, and the two rows show the order of the arguments does
    // not matter.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("same colour") << QColor(0x336699) << QColor(0x336699) << 1.0;
    // 0x76 gives a luminance near 0.181, and 1.05 / 0.231 is about 4.54; the check allows 0.01
    // either way.
    QTest::newRow("grey 767676 on white") << QColor(0x767676) << QColor(Qt::white) << 4.54;
    QTest::newRow("pure red on white") << QColor(Qt::red) << QColor(Qt::white) << 4.00;
    QTest::newRow("navy on white") << QColor(0x000080) << QColor(Qt::white) << 16.0;
}

void TestTokenColours::contrastRatios()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
}

void TestTokenColours::everyTokenReadable_data()
{
    QTest::addColumn<QColor>("page");

    QTest::newRow("default page: white") << QColor(Qt::white);
    QTest::newRow("black (the colour dialog's first colour)") << QColor(Qt::black);
    QTest::newRow("navy") << QColor(0x000080);
    QTest::newRow("purple") << QColor(0x800080);
    QTest::newRow("mid grey") << QColor(0x808080);
    // Black and white text contrast equally with a page of luminance near 0.179; 0x777777 (about
    // 0.184) and 0x757575 (about 0.178) sit on either side of it.
    QTest::newRow("grey between light and dark") << QColor(0x777777);
    QTest::newRow("grey just darker") << QColor(0x757575);
    QTest::newRow("light grey") << QColor(0xc0c0c0);
    QTest::newRow("dark grey") << QColor(0x404040);
    QTest::newRow("red") << QColor(Qt::red);
    QTest::newRow("green") << QColor(Qt::green);
    QTest::newRow("blue") << QColor(Qt::blue);
    QTest::newRow("yellow") << QColor(Qt::yellow);
    QTest::newRow("cyan") << QColor(Qt::cyan);
    QTest::newRow("magenta") << QColor(Qt::magenta);
    QTest::newRow("orange") << QColor(0xff8000);
    QTest::newRow("dark red") << QColor(0x800000);
    QTest::newRow("dark green") << QColor(0x008000);
    QTest::newRow("teal") << QColor(0x008080);
    QTest::newRow("cream") << QColor(0xfffbf0);
    QTest::newRow("dark slate") << QColor(0x1e1e1e);
}

void TestTokenColours::everyTokenReadable()
{
    QFETCH(QColor, page);
    const TokenPalette palette = tokenPalette(page);
    for (const TokenKind kind : kAllKinds) {
        const QColor colour = colourOf(palette, kind);
        const double ratio = contrastRatio(colour, page);
        // The message names the kind by number, the two colours and the ratio reached, so a
        // failing row shows which colour fell short.
        QVERIFY2(ratio >= MinimumContrast, qPrintable(QStringLiteral("kind %1: %2 on %3 is %4:1")
                                                          .arg(int(kind))
                                                          .arg(colour.name(), page.name())
                                                          .arg(ratio)));
    }
}

// What people know from code views: blue tags, brown or red attribute names,
// green values, grey-green comments, red strings.
void TestTokenColours::familiarOnWhite()
{
    const TokenPalette palette = tokenPalette(Qt::white);
    const QColor tag = colourOf(palette, TokenKind::ElementName);
    QVERIFY(tag.blue() > 100 && tag.red() < 60 && tag.green() < 60);
    const QColor name = colourOf(palette, TokenKind::AttributeName);
    QVERIFY(name.red() > name.green() && name.green() > name.blue());
    const QColor value = colourOf(palette, TokenKind::AttributeValue);
    QVERIFY(value.green() > value.red() && value.green() > value.blue());
    const QColor comment = colourOf(palette, TokenKind::Comment);
    QVERIFY(comment.green() > comment.red() && comment.green() > comment.blue());
    QVERIFY(comment.red() > 40); // greyed, not a pure green
    const QColor string = colourOf(palette, TokenKind::String);
    QVERIFY(string.red() > 2 * string.green() && string.red() > 2 * string.blue());
    // Dark on white, but not so dark they all look black.
    for (const TokenKind kind : kAllKinds) {
        const double ratio = contrastRatio(colourOf(palette, kind), Qt::white);
        // At 17:1 or above a colour is near black on white, too close to tell kinds apart.
        QVERIFY2(ratio < 17, qPrintable(QString::number(int(kind))));
    }
}

void TestTokenColours::sameHuesOnADarkPage()
{
    const TokenPalette onWhite = tokenPalette(Qt::white);
    const TokenPalette onBlack = tokenPalette(Qt::black);
    for (const TokenKind kind : kAllKinds) {
        const QColor dark = colourOf(onWhite, kind);
        const QColor light = colourOf(onBlack, kind);
        // On black each kind must be lighter than its colour on white, since the ratio now has to
        // come from the darker page.
        QVERIFY2(relativeLuminance(light) > relativeLuminance(dark), qPrintable(QString::number(int(kind))));
        // A grey has no hue (QColor reports -1), so the hue check is made only for coloured kinds
        // and allows two degrees of drift.
        if (dark.hslSaturation() > 0)
            QVERIFY2(std::abs(light.hslHue() - dark.hslHue()) <= 2, qPrintable(QString::number(int(kind))));
    }
}

QTEST_GUILESS_MAIN(TestTokenColours)
#include "tst_tokencolours.moc"
