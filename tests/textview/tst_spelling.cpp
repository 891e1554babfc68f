/*
 * Checks the spelling helpers against codeview highlighting and a FakeSpeller, whose public fields
 * set the answers and record the questions. checkedWords highlights text line by line and passes
 * each line's end state into the next, so a construct spanning lines reaches later lines as it
 * does in the view. Other tests cover a partial pass over a long line resumed from a kept state,
 * and the language read from the html tag and matched to installed dictionaries. They also cover
 * SpellCheck's caching of verdicts and lines, the personal list against ignoring for the run, and
 * the underline colour's contrast.
 */
#include "codeview/highlighter.h"
#include "codeview/tokencolours.h"
#include "textview/spelling.h"

#include "fakespeller.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using qf::codeview::DocumentKind;
using qf::codeview::HighlightState;
namespace spelling = qf::spelling;

// Lets DocumentKind be a QTest data column and travel in a QVariant.
Q_DECLARE_METATYPE(DocumentKind)

namespace {

// The words checked in each line of text, highlighted line by line as the
// view does, in the order they come.
QStringList checkedWords(DocumentKind kind, const QString &text)
{
    QStringList out;
    HighlightState state = HighlightState::startOf(kind);
    // Splits on '\n' alone, so these texts use bare LF breaks; wordsToCheck gets offset 0 and the
    // line's own spans, so each Word's start and length index into that line.
    for (const QString &line : text.split(u'\n')) {
        const qf::codeview::LineHighlight lit = qf::codeview::highlightLine(line, state);
        for (const spelling::Word &w : spelling::wordsToCheck(line, 0, kind, state, lit.spans))
            out << line.mid(w.start, w.length);
        state = lit.state;
    }
    return out;
}

} // namespace

class TestSpelling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wordsChecked_data();
    void wordsChecked();
    void stretchOfLongLine();
    void pageLanguage_data();
    void pageLanguage();
    void languageChoice_data();
    void languageChoice();
    void verdictsAndLinesCached();
    void ignoreAndPersonalList();
    void underlineReadable();
};

void TestSpelling::wordsChecked_data()
{
    QTest::addColumn<DocumentKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");

    const auto html = DocumentKind::Html;
    QTest::newRow("html: text content") << html << u"<p>Helo <b>wrld</b>, again</p>"_s
                                        << QStringList{u"Helo"_s, u"wrld"_s, u"again"_s};
    // Tags, attribute names and these attribute values give no word, quoted or not; the next rows
    // list values that are read.
    QTest::newRow("html: no tag, attribute name or other value")
        << html << u"<div class=\"mistyped clas\" id=nme data-x='wrod'>text</div>"_s << QStringList{u"text"_s};
    QTest::newRow("html: values people read")
        << html << u"<img alt=\"A catt\" src=\"catt.png\" title='Tiny kitten'><input placeholder=\"Yuor name\" aria-label=Serch>"_s
        << QStringList{u"catt"_s, u"Tiny"_s, u"kitten"_s, u"Yuor"_s, u"name"_s, u"Serch"_s};
    // The description's content is checked; the keywords' content is not.
    QTest::newRow("html: meta description only")
        << html << u"<meta name=\"description\" content=\"Pages abuot cats\"><meta name=keywords content=\"kw wrds\">"_s
        << QStringList{u"Pages"_s, u"abuot"_s, u"cats"_s};
    // Attribute names match in capitals and in either order, and a meta with content but no name
    // gives nothing.
    QTest::newRow("html: meta description, content first")
        << html << u"<META CONTENT='Abuot dogs' NAME=Description><meta content=\"nott this\">"_s
        << QStringList{u"Abuot"_s, u"dogs"_s};
    QTest::newRow("html: script and style skipped")
        << html << u"<script>var helo = \"wrld\";</script><style>p { colr: red }</style>after"_s
        << QStringList{u"after"_s};
    // The script ends on a later line, so skipping its body depends on the state carried from line
    // to line.
    QTest::newRow("html: script over lines")
        << html << u"<script type=\"module\">\nlet helo = wrld;\nconsole.log(helo)\n</script>\nback here"_s
        << QStringList{u"back"_s, u"here"_s};
    QTest::newRow("html: comments skipped")
        << html << u"<!-- TODO fixme\nstill comnt -->Text"_s << QStringList{u"Text"_s};
    // Neither the entities nor the words joined to them, caf&eacute; and &nbsp;more, are checked.
    QTest::newRow("html: entities and words joined to them")
        << html << u"caf&eacute; &amp; &nbsp;more"_s << QStringList{};
    QTest::newRow("html: addresses, file names, e-mail")
        << html << u"see https://example.com/pge or mail me@example.org or index.html now"_s
        << QStringList{u"see"_s, u"or"_s, u"mail"_s, u"or"_s, u"now"_s};
    // h2o, Version3 and 3rd hold digits and HTML is all capitals; none is checked, which leaves
    // "fine".
    QTest::newRow("html: digits and capitals only")
        << html << u"h2o HTML Version3 3rd fine"_s << QStringList{u"fine"_s};
    QTest::newRow("html: apostrophes inside words")
        << html << u"don't it\u2019s 'quoted'"_s << QStringList{u"don't"_s, u"it\u2019s"_s, u"quoted"_s};
    QTest::newRow("html: title is read") << html << u"<title>My Pgae</title>"_s
                                         << QStringList{u"My"_s, u"Pgae"_s};
    QTest::newRow("html: tag over lines")
        << html << u"<img\n  src=\"x.png\"\n  alt=\"wrod\">after"_s << QStringList{u"wrod"_s, u"after"_s};
    QTest::newRow("html: doctype skipped") << html << u"<!DOCTYPE html>Hi there"_s
                                           << QStringList{u"Hi"_s, u"there"_s};

    const auto batch = DocumentKind::Batch;
    // Text after echo and rem is checked, "off" after @echo included; the del arguments, the set
    // assignment, the :: line and %name% give nothing.
    QTest::newRow("batch: echo and rem text only")
        << batch << u"@echo off\necho Helo wrld & del fyle.txt\nrem A commnet here\nset name=wrod\n:: labl coment\necho %name% is here"_s
        << QStringList{u"off"_s, u"Helo"_s, u"wrld"_s, u"commnet"_s, u"here"_s, u"is"_s, u"here"_s};
    QTest::newRow("batch: commands and arguments never")
        << batch << u"copy fyle.txt othr.txt\nif exist wrod goto labl\n:labl"_s << QStringList{};

    // Plain text checks markup as words too; in JavaScript nothing here is checked, the comment
    // included.
    QTest::newRow("plain: every word") << DocumentKind::PlainText << u"Plain wrds, all of them.\n<p>tags too</p>"_s
                                       << QStringList{u"Plain"_s, u"wrds"_s, u"all"_s, u"of"_s, u"them"_s,
                                                      u"tags"_s, u"too"_s};
    QTest::newRow("javascript: none") << DocumentKind::JavaScript << u"// a commnet\nlet helo = 'wrld';"_s
                                      << QStringList{};
}

void TestSpelling::wordsChecked()
{
    QFETCH(DocumentKind, kind);
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(checkedWords(kind, text), words);
}

// A stretch of a long line, from a state kept inside it, finds the words a
// whole-line pass finds there.
void TestSpelling::stretchOfLongLine()
{
    QString line;
    for (int i = 0; i < 200; ++i)
        line += u"<p title=\"Tilte\">Some wrds</p><script>var wrds;</script><!-- no wrds -->"_s;
    const HighlightState start = HighlightState::startOf(DocumentKind::Html);
    const auto whole = qf::codeview::highlightLine(line, start);
    const QList<spelling::Word> all = spelling::wordsToCheck(line, 0, DocumentKind::Html, start, whole.spans);
    // The line is 200 units of 72 characters, 14400 in all. Each pass is highlighted up to from,
    // and part.stoppedAt is where that pass stopped, which need not be from itself. The rest is
    // highlighted from part.state. The words of the tail, given stoppedAt as their offset, must
    // equal the whole-line words from there on, with starts counted from the line's start.
    for (qsizetype from : {qsizetype(0), qsizetype(1000), qsizetype(4321), qsizetype(9000)}) {
        const auto part = qf::codeview::highlightPart(line, 0, start, from);
        const auto rest = qf::codeview::highlightPart(line, part.stoppedAt, part.state, line.size());
        const QString text = line.mid(part.stoppedAt);
        QList<spelling::Word> expected;
        for (const spelling::Word &w : all) {
            if (w.start >= part.stoppedAt)
                expected.append(w);
        }
        QCOMPARE(spelling::wordsToCheck(text, part.stoppedAt, DocumentKind::Html, part.state, rest.spans), expected);
    }
}

void TestSpelling::pageLanguage_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("lang");
    QTest::newRow("nominal") << u"<!DOCTYPE html>\r\n<html lang=\"de\">"_s << u"de"_s;
    QTest::newRow("nominal: capitals, unquoted") << u"<HTML LANG=fr-CA>"_s << u"fr-CA"_s;
    QTest::newRow("nominal: after other attributes") << u"<html xml:lang=\"x\" dir=ltr lang='es'>"_s << u"es"_s;
    // An element whose name merely begins with html, and a lang on a later element, give no
    // language.
    QTest::newRow("edge: another element's name") << u"<htmlx lang=de><p lang=it>"_s << QString();
    QTest::newRow("edge: no lang") << u"<html><body lang=it>"_s << QString();
    // A value cut off before its closing quote still gives what was read.
    QTest::newRow("robustness: cut short") << u"<html lang=\"pt"_s << u"pt"_s;
}

void TestSpelling::pageLanguage()
{
    QFETCH(QString, head);
    QFETCH(QString, lang);
    QCOMPARE(spelling::pageLanguage(head), lang);
}

void TestSpelling::languageChoice_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("chosen");
    const QStringList enDe{u"en_US"_s, u"de_DE"_s};
    // The rows trace a fall-back: the page's exact region, then an installed dictionary of the
    // page's language, then the locale. Bare "en" with locale en_GB.UTF-8 takes the locale's
    // region without the encoding, the C locale maps to en_US, and nothing installed gives a null
    // string.
    QTest::newRow("page's language installed") << u"de"_s << u"en_US"_s << enDe << u"de_DE"_s;
    QTest::newRow("page's region installed") << u"en-GB"_s << u"de_DE"_s << QStringList{u"en_US"_s, u"en_GB"_s}
                                             << u"en_GB"_s;
    QTest::newRow("page's region missing: the language") << u"en-GB"_s << u"de_DE"_s << enDe << u"en_US"_s;
    QTest::newRow("bare language: the locale's region") << u"en"_s << u"en_GB.UTF-8"_s
                                                        << QStringList{u"en_US"_s, u"en_GB"_s} << u"en_GB"_s;
    QTest::newRow("page's language missing: locale") << u"fr"_s << u"de_DE.UTF-8"_s << enDe << u"de_DE"_s;
    QTest::newRow("no lang: locale") << QString() << u"de_DE"_s << enDe << u"de_DE"_s;
    QTest::newRow("C locale: English (US)") << QString() << u"C"_s << enDe << u"en_US"_s;
    QTest::newRow("nonsense lang: locale") << u"\"><script>"_s << u"de_DE"_s << enDe << u"de_DE"_s;
    QTest::newRow("none installed") << u"de"_s << u"de_DE"_s << QStringList{} << QString();
}

void TestSpelling::languageChoice()
{
    QFETCH(QString, page);
    QFETCH(QString, locale);
    QFETCH(QStringList, installed);
    QFETCH(QString, chosen);
    auto speller = std::make_shared<FakeSpeller>();
    speller->installed = QSet<QString>(installed.begin(), installed.end());
    QCOMPARE(spelling::chooseLanguage(*speller, page, locale), chosen);

    spelling::SpellCheck check(speller);
    // chooseFor reads a page head, so the row's language is wrapped in an html tag, or a bare
    // <html> when there is none. The choice must reach the speller, and an empty choice leaves the
    // check off.
    check.chooseFor(page.isNull() ? u"<html>"_s : u"<html lang=\"%1\">"_s.arg(page), locale);
    QCOMPARE(check.language(), chosen);
    QCOMPARE(speller->language, chosen);
    QCOMPARE(check.enabled(), !chosen.isEmpty());
}

void TestSpelling::verdictsAndLinesCached()
{
    auto speller = std::make_shared<FakeSpeller>();
    speller->words = {u"the"_s, u"page"_s};
    spelling::SpellCheck check(speller);
    check.chooseFor(u""_s, u"en_US"_s);
    const QString line = u"the page the paeg"_s;
    const HighlightState plain = HighlightState::startOf(DocumentKind::PlainText);
    const QList<spelling::Word> misspelt = check.misspeltInLine(3, line, DocumentKind::PlainText, plain, {});
    QCOMPARE(misspelt, (QList<spelling::Word>{{13, 4}}));
    QCOMPARE(speller->checked, (QStringList{u"the"_s, u"page"_s, u"paeg"_s}));
    // Painted again: nothing asked. Another line: only new words asked.
    check.misspeltInLine(3, line, DocumentKind::PlainText, plain, {});
    check.misspeltInLine(4, u"page wrod"_s, DocumentKind::PlainText, plain, {});
    QCOMPARE(speller->checked, (QStringList{u"the"_s, u"page"_s, u"paeg"_s, u"wrod"_s}));
    QCOMPARE(check.cachedLines(), 2);
    // An edit of line 3 drops it alone; one that moves lines, all below.
    check.linesChanged(3, false);
    QCOMPARE(check.cachedLines(), 1);
    check.misspeltInLine(3, line, DocumentKind::PlainText, plain, {});
    check.linesChanged(2, true);
    QCOMPARE(check.cachedLines(), 0);
    // A line kept with another text is found again, not taken from the cache.
    QCOMPARE(check.misspeltInLine(4, u"paeg"_s, DocumentKind::PlainText, plain, {}),
             (QList<spelling::Word>{{0, 4}}));
    QCOMPARE(check.misspeltInLine(4, u"page"_s, DocumentKind::PlainText, plain, {}), QList<spelling::Word>{});
}

void TestSpelling::ignoreAndPersonalList()
{
    auto speller = std::make_shared<FakeSpeller>();
    // Seven suggestions are offered; the check returns exactly MaxSuggestions of them.
    speller->offered = {u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s, u"seven"_s};
    spelling::SpellCheck check(speller);
    check.chooseFor(u""_s, u"en_US"_s);
    QVERIFY(check.isMisspelt(u"quillish"_s));
    QCOMPARE(check.suggestions(u"quillish"_s).size(), spelling::MaxSuggestions);
    // The word goes to the speller's personal list and stops counting as misspelt at once; ignore
    // below clears "wrod" without touching that list.
    check.addToDictionary(u"quillish"_s);
    QCOMPARE(speller->personal, QStringList{u"quillish"_s});
    QVERIFY(!check.isMisspelt(u"quillish"_s));
    QVERIFY(check.isMisspelt(u"wrod"_s));
    check.ignore(u"wrod"_s);
    QVERIFY(!check.isMisspelt(u"wrod"_s));
    QCOMPARE(speller->personal, QStringList{u"quillish"_s}); // ignoring is for this run only
    // Turning the check off is read back through enabled().
    check.setEnabled(false);
    QVERIFY(!check.enabled());
}

void TestSpelling::underlineReadable()
{
    // The backgrounds run from white and black through mid grey and saturated reds to yellow;
    // against each, the underline must keep a contrast ratio of at least 3.
    for (const QColor &page : {QColor(Qt::white), QColor(Qt::black), QColor(255, 0, 0), QColor(200, 30, 30),
                               QColor(128, 128, 128), QColor(0, 0, 128), QColor(255, 255, 0)}) {
        const QColor line = spelling::underlineColour(page);
        QVERIFY2(qf::codeview::contrastRatio(line, page) >= 3.0, qPrintable(page.name() + u" "_s + line.name()));
    }
}

// QTEST_GUILESS_MAIN runs under a core application, as nothing here shows a window.
QTEST_GUILESS_MAIN(TestSpelling)
#include "tst_spelling.moc"
