#include "pagecheck/pagecheck.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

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

} // namespace

QList<Finding> checkLinks(const QString &text, const QString &pagePath)
{
    static const QRegularExpression tag(QStringLiteral("<[A-Za-z][^<>]*>"));
    static const QRegularExpression attribute(
        QStringLiteral("(?<![\\w-])(href|src|action|id|name)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));

    QList<Link> links;
    QSet<QString> targets;
    for (const auto &[from, to] : outsideComments(text)) {
        for (auto tags = tag.globalMatch(text, from); tags.hasNext();) {
            const QRegularExpressionMatch t = tags.next();
            if (t.capturedStart() >= to)
                break;
            for (const auto &a : attribute.globalMatch(t.captured())) {
                int which = 2;
                while (which < 4 && a.capturedStart(which) < 0)
                    ++which;
                const QString value = unescaped(a.captured(which));
                const QString name = a.captured(1).toLower();
                if (name == QLatin1String("id") || name == QLatin1String("name"))
                    targets.insert(value);
                else
                    links.append(Link{t.capturedStart() + a.capturedStart(which), value});
            }
        }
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
