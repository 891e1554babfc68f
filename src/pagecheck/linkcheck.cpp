#include "pagecheck/pagecheck.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <functional>

#include <vector>

namespace qf::pagecheck {

namespace {

const QString kMissingFile = QStringLiteral("link to \"%1\": there is no such file");
const QString kOtherCase = QStringLiteral("link to \"%1\": on disk it is \"%2\" (letter case differs)");
const QString kMissingTarget = QStringLiteral("link to \"#%1\": no id or name \"%1\" in the page");

// What a link names on disk, asked once per distinct path.
class Disk
{
public:
    struct Answer
    {
        bool there = true;
        QString otherCase; // the path on disk when only its letter case differs
    };

    Answer lookUp(const QString &path)
    {
        const auto known = m_paths.constFind(path);
        if (known != m_paths.cend())
            return *known;
        Answer answer;
        if (!QFileInfo::exists(path)) {
            answer.there = false;
            answer.otherCase = otherCase(path);
        }
        m_paths.insert(path, answer);
        return answer;
    }

private:
    // Walks down from the first folder that is there, matching each missing
    // name against its folder's entries without regard to case.
    QString otherCase(const QString &path)
    {
        const QStringList parts = QDir::cleanPath(path).split(u'/');
        QString at = parts.first().isEmpty() ? QStringLiteral("/") : parts.first();
        bool differs = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString &name = parts.at(i);
            if (name.isEmpty())
                continue;
            const QString next = QDir(at).filePath(name);
            QString onDisk = name;
            if (!QFileInfo::exists(next)) {
                onDisk.clear();
                for (const QString &entry : entries(at)) {
                    if (entry.compare(name, Qt::CaseInsensitive) == 0) {
                        onDisk = entry;
                        break;
                    }
                }
                if (onDisk.isEmpty())
                    return QString();
                differs = true;
            }
            at = QDir(at).filePath(onDisk);
        }
        return differs ? at : QString();
    }

    const QStringList &entries(const QString &folder)
    {
        auto found = m_folders.find(folder);
        if (found == m_folders.end())
            found = m_folders.insert(folder, QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                   | QDir::NoDotAndDotDot));
        return *found;
    }

    QHash<QString, Answer> m_paths;
    QHash<QString, QStringList> m_folders;
};

struct Link
{
    qsizetype position = 0;
    QString value;
};

QString unescaped(QString value)
{
    return value.replace(QLatin1String("&amp;"), QLatin1String("&")).trimmed();
}

// The parts of the text where a tag can stand: everything outside comments.
std::vector<std::pair<qsizetype, qsizetype>> outsideComments(const QString &text)
{
    std::vector<std::pair<qsizetype, qsizetype>> parts;
    qsizetype from = 0;
    for (qsizetype open = text.indexOf(QLatin1String("<!--")); open >= 0;
         open = text.indexOf(QLatin1String("<!--"), from)) {
        parts.emplace_back(from, open);
        const qsizetype close = text.indexOf(QLatin1String("--"), open + 4);
        const qsizetype end = close < 0 ? -1 : text.indexOf(u'>', close);
        if (end < 0)
            return parts;
        from = end + 1;
    }
    parts.emplace_back(from, text.size());
    return parts;
}

// ASCII only, as the pattern this scanner stands for matched them.
bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool isWordOrDash(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_' || u == u'-';
}

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// name (lower-case ASCII) at `at`, in any letter case; an "s" also as the
// long s, which folds to it.
bool nameAt(QStringView text, qsizetype at, QLatin1StringView name)
{
    if (at + name.size() > text.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = text[at + i].unicode();
        const char16_t want = char16_t(name[i].unicode());
        if (c != want && c != want - (u'a' - u'A') && !(want == u's' && c == u'\u017f'))
            return false;
    }
    return true;
}

// The attribute at `at` of a tag (ending at `end`, its '>') if it is one
// that names a link or a target: its value's start and end in the text, and
// where the attribute ends. Attributes are found wherever they stand after
// a character that cannot be part of a name, inside quoted values too.
struct Attribute
{
    bool isTarget = false;
    qsizetype valueStart = -1;
    qsizetype valueEnd = -1;
    qsizetype end = -1;
};

Attribute attributeAt(QStringView text, qsizetype at, qsizetype end)
{
    static const struct
    {
        QLatin1StringView name;
        bool isTarget;
    } names[] = {{QLatin1StringView("href"), false}, {QLatin1StringView("src"), false},
                 {QLatin1StringView("action"), false}, {QLatin1StringView("id"), true},
                 {QLatin1StringView("name"), true}};
    for (const auto &[name, isTarget] : names) {
        if (!nameAt(text, at, name))
            continue;
        qsizetype i = at + name.size();
        while (i < end && isSpace(text[i]))
            ++i;
        if (i >= end || text[i] != u'=')
            return {};
        ++i;
        while (i < end && isSpace(text[i]))
            ++i;
        if (i >= end)
            return {};
        const QChar first = text[i];
        if (first == u'"' || first == u'\'') {
            qsizetype close = i + 1;
            while (close < end && text[close] != first)
                ++close;
            if (close >= end)
                return {};
            return {isTarget, i + 1, close, close + 1};
        }
        if (first == u'>')
            return {};
        qsizetype valueEnd = i;
        while (valueEnd < end && !isSpace(text[valueEnd]) && text[valueEnd] != u'"' && text[valueEnd] != u'\''
               && text[valueEnd] != u'>')
            ++valueEnd;
        return {isTarget, i, valueEnd, valueEnd};
    }
    return {};
}

} // namespace

// Each tag starting in [from, to) ("<" and a letter, up to the next ">" with
// no "<" between), and in it each href, src, action, id and name attribute
// with a value: one walk, as a hand scanner; pattern matching tag by tag
// cost the checker a sixth of its time on a large page.
void forEachTagAttribute(QStringView text, qsizetype from, qsizetype to,
                         const std::function<void(bool isTarget, qsizetype position, QStringView value)> &found)
{
    const qsizetype n = text.size();
    for (qsizetype i = from; i < to && i < n;) {
        if (text[i] != u'<' || i + 1 >= n || !isLetter(text[i + 1])) {
            ++i;
            continue;
        }
        qsizetype close = i + 1;
        while (close < n && text[close] != u'>' && text[close] != u'<')
            ++close;
        if (close >= n)
            return;
        if (text[close] == u'<') {
            i = close;
            continue;
        }
        for (qsizetype at = i + 1; at < close;) {
            const Attribute attribute = isWordOrDash(text[at - 1]) ? Attribute() : attributeAt(text, at, close + 1);
            if (attribute.end < 0) {
                ++at;
                continue;
            }
            found(attribute.isTarget, attribute.valueStart,
                  text.mid(attribute.valueStart, attribute.valueEnd - attribute.valueStart));
            at = attribute.end;
        }
        i = close + 1;
    }
}

QList<Finding> checkLinks(const QString &text, const QString &pagePath)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));

    QList<Link> links;
    QSet<QString> targets;
    for (const auto &[from, to] : outsideComments(text)) {
        forEachTagAttribute(text, from, to, [&](bool isTarget, qsizetype position, QStringView value) {
            if (isTarget)
                targets.insert(unescaped(value.toString()));
            else
                links.append(Link{position, unescaped(value.toString())});
        });
    }

    const QString folder = pagePath.isEmpty() ? QString() : QFileInfo(pagePath).absolutePath();
    Disk disk;
    QList<Finding> findings;
    for (const Link &link : std::as_const(links)) {
        QString address = link.value;
        QString path;
        bool relativeLink = false;
        if (scheme.match(address).hasMatch()) {
            // Only a file: address is on this machine; nothing is fetched.
            if (!address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
                continue;
            path = QUrl(address).toLocalFile();
            if (path.isEmpty())
                continue;
        } else if (address.startsWith(QLatin1String("//"))) {
            continue;
        }
        const qsizetype hash = address.indexOf(u'#');
        const QString fragment = hash < 0 ? QString() : QUrl::fromPercentEncoding(address.mid(hash + 1).toUtf8());
        if (path.isEmpty()) {
            QString relative = address.left(hash < 0 ? address.size() : hash);
            relative.truncate(relative.indexOf(u'?') < 0 ? relative.size() : relative.indexOf(u'?'));
            relative = QUrl::fromPercentEncoding(relative.toUtf8());
            if (relative.isEmpty()) {
                // "#" and "#top" lead to the top of any page.
                if (hash < 0 || fragment.isEmpty() || fragment.compare(QLatin1String("top"), Qt::CaseInsensitive) == 0
                    || targets.contains(fragment))
                    continue;
                Finding f;
                f.position = link.position;
                f.level = Finding::Level::Link;
                f.message = kMissingTarget.arg(fragment);
                findings.append(f);
                continue;
            }
            // Relative to the page's folder, which an unsaved page has not;
            // from the root of a site that is not known here.
            if (folder.isEmpty() || relative.startsWith(u'/'))
                continue;
            path = QDir(folder).filePath(relative);
            relativeLink = true;
        }
        const Disk::Answer onDisk = disk.lookUp(path);
        if (onDisk.there)
            continue;
        Finding f;
        f.position = link.position;
        f.level = Finding::Level::Link;
        // Shown as the link would be written, relative to the page or not.
        const QString shown = relativeLink ? QDir(folder).relativeFilePath(onDisk.otherCase) : onDisk.otherCase;
        f.message = onDisk.otherCase.isEmpty() ? kMissingFile.arg(link.value) : kOtherCase.arg(link.value, shown);
        findings.append(f);
    }

    // Lines and columns as the HTML checker counts them.
    qsizetype at = 0;
    int line = 1;
    qsizetype lineStart = 0;
    int column = 1;
    qsizetype columnAt = 0;
    for (Finding &f : findings) {
        for (; at < f.position; ++at) {
            const QChar c = text.at(at);
            if (c == u'\n' || (c == u'\r' && (at + 1 >= text.size() || text.at(at + 1) != u'\n'))) {
                ++line;
                lineStart = at + 1;
            }
        }
        if (columnAt < lineStart) {
            columnAt = lineStart;
            column = 1;
        }
        for (; columnAt < f.position; ++columnAt) {
            if (!text.at(columnAt).isLowSurrogate())
                ++column;
        }
        f.line = line;
        f.column = column;
    }
    return findings;
}

} // namespace qf::pagecheck
