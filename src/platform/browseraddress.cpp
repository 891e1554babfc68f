#include "platform/browseraddress.h"

#include "platform/browsertexts.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace qf {

namespace {

QUrl messagePage(const QString &text, const QString &reason)
{
    const QString page = texts::browser::UnusableAddressPage.arg(text.toHtmlEscaped(), reason);
    return QUrl(QStringLiteral("data:text/html;charset=utf-8,")
                + QString::fromLatin1(QUrl::toPercentEncoding(page)));
}

// "C:\intro.html", "c:/show", "D:": read as a web address it would be a page
// of scheme "c", which the engine shows as a blank page without a word.
bool isDrivePath(const QString &text)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    return drive.match(text).hasMatch();
}

} // namespace

QUrl browserAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QUrl(QStringLiteral("about:blank"));
    for (const QString &candidate : {text, trimmed}) {
        if (QDir::isAbsolutePath(candidate) && QFileInfo::exists(candidate))
            return QUrl::fromLocalFile(candidate);
    }
    if (isDrivePath(trimmed))
        return messagePage(text, texts::browser::DrivePath);
    // A file in the current folder wins over a site of the same name, as the
    // user who typed "intro.html" next to it meant.
    for (const QString &candidate : {text, trimmed}) {
        const QFileInfo file(QDir::current(), candidate);
        if (QDir::isRelativePath(candidate) && file.isFile())
            return QUrl::fromLocalFile(file.absoluteFilePath());
    }
    const QUrl address = QUrl::fromUserInput(trimmed);
    if (address.isValid())
        return address;
    // The engine would show an empty page for an address it cannot parse;
    // saying so is kinder.
    return messagePage(text, texts::browser::NotAnAddress);
}

} // namespace qf
