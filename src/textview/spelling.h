#pragma once

#include "codeview/highlighter.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>

namespace qf {

// The dictionary library behind spelling, kept to what the text area asks,
// so that the rules around it are tested with a scripted fake.
class Speller
{
public:
    virtual ~Speller() = default;
    // Language tags as the library names them: en_US, de_DE, de.
    virtual bool hasDictionary(const QString &language) = 0;
    // Loads the language's dictionary; false when there is none.
    virtual bool setLanguage(const QString &language) = 0;
    virtual bool isCorrect(const QString &word) = 0;
    // Best first.
    virtual QStringList suggestions(const QString &word) = 0;
    // The user's personal word list for the language.
    virtual void addToPersonal(const QString &word) = 0;
};

namespace spelling {

inline const QString CheckSpelling = QStringLiteral("Check Spelling");
inline const QString AddToDictionary = QStringLiteral("Add to Dictionary");
inline const QString Ignore = QStringLiteral("Ignore");
// The toggle's note when no dictionary is installed for the language.
inline QString noDictionary(const QString &language)
{
    return QStringLiteral("No dictionary installed for %1").arg(language);
}
inline constexpr int MaxSuggestions = 5;
// Longer runs of letters are no word anyone misspells (data, hashes).
inline constexpr qsizetype MaxWordLength = 48;
// Where <html lang> is looked for.
inline constexpr qsizetype HeadLength = 4096;

struct Word
{
    qsizetype start = 0; // line column
    qsizetype length = 0;

    bool operator==(const Word &) const = default;
};

// The words of a stretch of a line that a reader of the document reads:
// in plain text every word; in a page its text content and the values of
// alt, title, placeholder, aria-label and of content in
// <meta name=description>, never markup, other values, entities, scripts,
// style sheets or comments; in a batch file the text of echo and rem.
// Nowhere addresses, e-mail addresses, words with digits, or words of
// capitals only (abbreviations).
//
// text holds line columns [base, base + text.size()); start is the state
// at base and spans the code view's spans meeting it (line columns).
QList<Word> wordsToCheck(QStringView text, qsizetype base, codeview::DocumentKind kind,
                         const codeview::HighlightState &start, const QList<codeview::Span> &spans);

// The lang of the page's <html> start tag, as written; empty when none.
QString pageLanguage(QStringView head);

// The language to check in: the page's (en-GB as en_GB; a bare en as the
// locale's en_XX, else en_US or en) when a dictionary is installed for it,
// else the locale's, else en_US. Empty when none of them has one.
QString chooseLanguage(Speller &speller, const QString &pageLanguage, const QString &locale);

// A wavy underline colour that stands out from page and text alike.
QColor underlineColour(const QColor &page);

// Spelling for one text view: the language, the verdicts per word and the
// misspelt words per line, kept until the line, the language or a word's
// verdict changes. Only what is asked (the lines on screen) is checked.
class SpellCheck
{
public:
    explicit SpellCheck(std::shared_ptr<Speller> speller);

    // From the page's head (its first HeadLength characters) and the
    // locale; asks the library only when the page's lang changed.
    void chooseFor(QStringView head, const QString &locale);
    const QString &language() const { return m_language; }
    // The language a dictionary was looked for first, to name when none.
    const QString &wantedLanguage() const { return m_wanted; }
    bool hasDictionary() const { return !m_language.isEmpty(); }

    // On by default, while a dictionary is there.
    bool enabled() const { return m_enabled && hasDictionary(); }
    void setEnabled(bool on) { m_enabled = on; }

    bool isMisspelt(const QString &word);
    QStringList suggestions(const QString &word);
    void addToDictionary(const QString &word);
    void ignore(const QString &word);

    // The misspelt words of a line of at most LineCacheLength characters,
    // the whole line being text; kept per line with its text and state.
    static constexpr qsizetype LineCacheLength = 8192;
    const QList<Word> &misspeltInLine(qsizetype line, const QString &text, codeview::DocumentKind kind,
                                      const codeview::HighlightState &start, const QList<codeview::Span> &spans);
    // Of a stretch of a longer line, uncached but for the words' verdicts.
    QList<Word> misspeltIn(QStringView text, qsizetype base, codeview::DocumentKind kind,
                           const codeview::HighlightState &start, const QList<codeview::Span> &spans);

    // Line first changed; with linesMoved, every line after it may have
    // another number now.
    void linesChanged(qsizetype first, bool linesMoved);
    void forgetLines() { m_lines.clear(); }

    // For tests and benchmarks.
    qint64 lookups() const { return m_lookups; }
    qsizetype cachedLines() const { return qsizetype(m_lines.size()); }

private:
    void forgetVerdicts();

    std::shared_ptr<Speller> m_speller;
    QString m_language;
    QString m_wanted;
    QString m_pageLanguage;
    QString m_locale;
    bool m_chosen = false;
    bool m_enabled = true;
    QHash<QString, bool> m_verdicts; // word -> misspelt
    QSet<QString> m_ignored;
    struct LineWords
    {
        QString text;
        codeview::HighlightState start;
        QList<Word> misspelt;
    };
    std::unordered_map<qsizetype, LineWords> m_lines;
    qint64 m_lookups = 0;
};

} // namespace spelling
} // namespace qf
