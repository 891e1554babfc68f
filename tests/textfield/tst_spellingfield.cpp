/*
 * Checks spell checking in the text area with Enchant, both through the speller on its own and
 * through a shown field. initTestCase copies the test dictionary into a temporary folder and
 * points ENCHANT_CONFIG_DIR at it, so it must run before any speller is made. The field tests find
 * marked words by counting reddish pixels in a grab of the viewport. They reach the spelling
 * actions by sending a context menu event and looking each action up by object name. They then
 * trigger those actions and check the text, the undo history, the underline and the personal list
 * file. A fake speller with nothing installed covers the field with no dictionary.
 */
#include "textfield/enchantspeller.h"
#include "textfield/textfield.h"
#include "textview/spelling.h"

#include "fakespeller.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using qf::EnchantSpeller;
using qf::TextField;
namespace spelling = qf::spelling;

// Spelling in the text area with Enchant over a dictionary of a dozen
// words (data/spelling, language qz_QZ) and a personal word list in a
// temporary folder, never the user's.
class TestSpellingField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void enchantDictionary();
    void personalList();
    void suggestionFromTheMenu();
    void addAndIgnoreFromTheMenu();
    void toggleOff();
    void noDictionary();

private:
    // The personal list is stored in the same temporary folder, named after the language. Tests
    // read it back line by line to see which words were saved.
    QString personalFile() const { return m_config.filePath(u"qz_QZ.dic"_s); }
    void showPage(TextField &field, const QString &body);
    // The actions of the context menu opened by a right click at the
    // position's character; closes it.
    QList<QAction *> rightClick(TextField &field, qsizetype position);
    // Pixels of the underline's red under [start, start + length).
    int underlinePixels(TextField &field, qsizetype start, qsizetype length);

    // Shared by every test in the run, so a word added in personalList is still listed when later
    // tests start.
    QTemporaryDir m_config;
};

void TestSpellingField::initTestCase()
{
    QVERIFY(m_config.isValid());
    // The dictionary files go into a hunspell subfolder of the folder that Enchant is pointed at.
    QVERIFY(QDir(m_config.path()).mkpath(u"hunspell"_s));
    for (const QString &name : {u"qz_QZ.aff"_s, u"qz_QZ.dic"_s})
        QVERIFY(QFile::copy(QStringLiteral(SPELLING_DATA "/") + name, m_config.filePath(u"hunspell/"_s + name)));
    // Read when a speller is made.
    qputenv("ENCHANT_CONFIG_DIR", QFile::encodeName(m_config.path()));
}

void TestSpellingField::enchantDictionary()
{
    EnchantSpeller speller;
    QVERIFY(speller.hasDictionary(u"qz_QZ"_s));
    QVERIFY(!speller.hasDictionary(u"zz_ZZ"_s));
    // An unknown language is refused. The speller then has no dictionary, which is why the next
    // line expects any word to pass.
    QVERIFY(!speller.setLanguage(u"zz_ZZ"_s));
    QVERIFY(speller.isCorrect(u"anything"_s)); // no dictionary: nothing is marked
    QVERIFY(speller.setLanguage(u"qz_QZ"_s));
    QVERIFY(speller.isCorrect(u"hello"_s));
    QVERIFY(!speller.isCorrect(u"helo"_s));
    QVERIFY(speller.suggestions(u"helo"_s).contains(u"hello"_s));
    // Odd input costs nothing and marks nothing wrongly as correct.
    QVERIFY(!speller.isCorrect(QString(200, u'x')));
    QVERIFY(!speller.isCorrect(u"h\u00e9l\u00f6"_s));
}

void TestSpellingField::personalList()
{
    {
        EnchantSpeller speller;
        QVERIFY(speller.setLanguage(u"qz_QZ"_s));
        QVERIFY(!speller.isCorrect(u"quillish"_s));
        speller.addToPersonal(u"quillish"_s);
        QVERIFY(speller.isCorrect(u"quillish"_s));
    }
    QFile file(personalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each line of the file holds one word, so the word must match a whole line and not just part
    // of one.
    QVERIFY(file.readAll().split('\n').contains("quillish"));
    // Another program reading the list agrees.
    EnchantSpeller other;
    QVERIFY(other.setLanguage(u"qz_QZ"_s));
    QVERIFY(other.isCorrect(u"quillish"_s));
}

void TestSpellingField::showPage(TextField &field, const QString &body)
{
    field.resize(500, 200);
    // The speller is given no language here. The page's html element carries lang="qz-QZ", naming
    // the test dictionary's language.
    field.setCodeView(true);
    field.setDocumentKind(qf::codeview::DocumentKind::Html);
    field.setSpeller(std::make_shared<EnchantSpeller>());
    field.loadText(u"<html lang=\"qz-QZ\">\n"_s + body + u"\n"_s);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
}

QList<QAction *> TestSpellingField::rightClick(TextField &field, qsizetype position)
{
    // Aims 2 pixels right of the character's left edge and half a line down, so the event lands on
    // that character and not on the one before it.
    const QPoint at = field.pointOf(position) + QPoint(2, field.lineHeight() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(field.viewport(), &event);
    // The menu shows up as the active popup. Without one, an empty list is returned, named() then
    // finds nothing and the caller's QVERIFY fails.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return {};
    const QList<QAction *> actions = menu->actions();
    menu->close();
    return actions;
}

int TestSpellingField::underlinePixels(TextField &field, qsizetype start, qsizetype length)
{
    // pointOf gives logical coordinates, which are scaled by the device pixel ratio. For example,
    // at ratio 2 with y 10 and line height 16, rows 20 to 51 are scanned.
    const QImage image = field.viewport()->grab().toImage();
    const QPoint from = field.pointOf(start);
    const QPoint to = field.pointOf(start + length);
    int count = 0;
    const qreal dpr = image.devicePixelRatio();
    for (int y = int(from.y() * dpr); y < int((from.y() + field.lineHeight()) * dpr) && y < image.height(); ++y) {
        for (int x = int(from.x() * dpr); x < int(to.x() * dpr) && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as underline when red is strong while green and blue are both low.
            if (c.red() > 120 && c.green() < 110 && c.blue() < 110)
                ++count;
        }
    }
    return count;
}

namespace {

// Returns the first action with the given object name. When text is not empty, it must match too,
// which picks "hello" out of several suggestions.
QAction *named(const QList<QAction *> &actions, const QString &name, const QString &text = QString())
{
    for (QAction *action : actions) {
        if (action->objectName() == name && (text.isEmpty() || action->text() == text))
            return action;
    }
    return nullptr;
}

} // namespace

void TestSpellingField::suggestionFromTheMenu()
{
    TextField field;
    showPage(field, u"<p title=\"a fine day\">the helo world</p>"_s);
    const qsizetype word = field.Text().indexOf(u"helo"_s);
    // Marking and painting happen after the load, so the count is polled until it appears. "world"
    // is in the dictionary and must stay clear.
    QTRY_VERIFY(underlinePixels(field, word, 4) > 0);
    QCOMPARE(underlinePixels(field, field.Text().indexOf(u"world"_s), 5), 0);

    // A step of its own before, that the undo must leave.
    field.setCaretPosition(field.Text().size());
    // This typed step sits before the replacement, so one Ctrl+Z has to undo the replacement alone
    // and keep the "x".
    QTest::keyClicks(&field, u"x"_s);

    const QList<QAction *> actions = rightClick(field, word + 1);
    QAction *hello = named(actions, u"spelling-suggestion"_s, u"hello"_s);
    QVERIFY(hello);
    QVERIFY2(actions.indexOf(hello) < spelling::MaxSuggestions, "suggestions come first");
    QVERIFY(named(actions, u"spelling-add"_s));
    QVERIFY(named(actions, u"spelling-ignore"_s));
    hello->trigger();
    const QString replaced = u"<html lang=\"qz-QZ\">\n<p title=\"a fine day\">the hello world</p>\nx"_s;
    QCOMPARE(field.Text(), replaced);
    // After the replacement the word is five characters long.
    QTRY_COMPARE(underlinePixels(field, word, 5), 0);

    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field.Text(), u"<html lang=\"qz-QZ\">\n<p title=\"a fine day\">the helo world</p>\nx"_s);
    QTest::keyClick(&field, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(field.Text(), replaced);

    // A correct word offers no suggestions, only the toggle.
    const QList<QAction *> onCorrect = rightClick(field, field.Text().indexOf(u"world"_s) + 1);
    QVERIFY(!named(onCorrect, u"spelling-suggestion"_s));
    QVERIFY(!named(onCorrect, u"spelling-add"_s));
    QVERIFY(named(onCorrect, u"spelling-toggle"_s));
}

void TestSpellingField::addAndIgnoreFromTheMenu()
{
    TextField field;
    showPage(field, u"<p>wordy pagez</p>"_s);
    const qsizetype wordy = field.Text().indexOf(u"wordy"_s);
    const qsizetype pagez = field.Text().indexOf(u"pagez"_s);
    // Both words are unknown at first. Adding is checked on one and ignoring on the other.
    QTRY_VERIFY(underlinePixels(field, wordy, 5) > 0);
    QVERIFY(underlinePixels(field, pagez, 5) > 0);

    QAction *add = named(rightClick(field, wordy + 2), u"spelling-add"_s);
    QVERIFY(add);
    QCOMPARE(add->text(), spelling::AddToDictionary);
    add->trigger();
    // Once the word is added, its underline goes away in the same field.
    QTRY_COMPARE(underlinePixels(field, wordy, 5), 0);

    QAction *ignore = named(rightClick(field, pagez + 2), u"spelling-ignore"_s);
    QVERIFY(ignore);
    QCOMPARE(ignore->text(), spelling::Ignore);
    ignore->trigger();
    QTRY_COMPARE(underlinePixels(field, pagez, 5), 0);

    QFile file(personalFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> listed = file.readAll().split('\n');
    QVERIFY(listed.contains("wordy"));
    QVERIFY(!listed.contains("pagez")); // ignored for this run only
    QCOMPARE(field.Text(), u"<html lang=\"qz-QZ\">\n<p>wordy pagez</p>\n"_s);
    // Adding and ignoring change only the speller, so no undo step is recorded.
    QVERIFY(!field.isUndoAvailable());
}

void TestSpellingField::toggleOff()
{
    TextField field;
    showPage(field, u"<p>helo</p>"_s);
    const qsizetype word = field.Text().indexOf(u"helo"_s);
    QTRY_VERIFY(underlinePixels(field, word, 4) > 0);
    QAction *toggle = named(rightClick(field, word + 1), u"spelling-toggle"_s);
    QVERIFY(toggle);
    QCOMPARE(toggle->text(), spelling::CheckSpelling);
    // While a dictionary is present, the toggle is a checkable entry that starts checked and
    // enabled.
    QVERIFY(toggle->isCheckable() && toggle->isChecked() && toggle->isEnabled());
    toggle->trigger();
    // Turning spelling off removes the underline, and the next menu offers only the unchecked
    // toggle.
    QVERIFY(!field.checksSpelling());
    QTRY_COMPARE(underlinePixels(field, word, 4), 0);

    const QList<QAction *> off = rightClick(field, word + 1);
    QVERIFY(!named(off, u"spelling-suggestion"_s));
    toggle = named(off, u"spelling-toggle"_s);
    QVERIFY(toggle && !toggle->isChecked());
    toggle->trigger();
    // Turning it back on marks the word again, and the text is never touched.
    QTRY_VERIFY(underlinePixels(field, word, 4) > 0);
    QVERIFY(!field.isUndoAvailable());
}

void TestSpellingField::noDictionary()
{
    TextField field;
    field.resize(400, 150);
    auto none = std::make_shared<FakeSpeller>();
    none->installed.clear();
    field.setSpeller(none);
    field.loadText(u"helo wrld"_s);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    // Position 1 lies inside "helo", a word that would be marked if a dictionary were present.
    const QList<QAction *> actions = rightClick(field, 1);
    QAction *toggle = named(actions, u"spelling-toggle"_s);
    QVERIFY(toggle);
    QVERIFY(!toggle->isChecked());
    // With no dictionary the toggle can't be turned on, and a note explains why.
    QVERIFY(!toggle->isEnabled());
    QAction *note = named(actions, u"spelling-none"_s);
    QVERIFY(note);
    QVERIFY(note->text().startsWith(u"No dictionary installed for "_s));
    QVERIFY(!named(actions, u"spelling-suggestion"_s));
    QVERIFY(none->checked.isEmpty());
    // Nothing is underlined, since no word was checked.
    QCOMPARE(underlinePixels(field, 0, 4), 0);
}

QTEST_MAIN(TestSpellingField)
#include "tst_spellingfield.moc"
