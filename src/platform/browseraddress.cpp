#include "platform/browseraddress.h"

#include "platform/browsertexts.h"

#include <QDir>
#include <QFileInfo>

namespace qf {

QUrl browserAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QUrl(QStringLiteral("about:blank"));
    for (const QString &candidate : {text, trimmed}) {
        if (QDir::isAbsolutePath(candidate) && QFileInfo::exists(candidate))
            return QUrl::fromLocalFile(candidate);
    }
    const QUrl address = QUrl::fromUserInput(trimmed);
    if (address.isValid())
        return address;
    // The engine would show an empty page for an address it cannot parse;
    // saying so is kinder.
    const QString page = texts::browser::UnusableAddressPage.arg(text.toHtmlEscaped());
    return QUrl(QStringLiteral("data:text/html;charset=utf-8,")
                + QString::fromLatin1(QUrl::toPercentEncoding(page)));
}

} // namespace qf
