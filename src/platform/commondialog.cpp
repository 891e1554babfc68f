/*
 * Runs the common dialogs from the public fields Filter, FileName, InitDir, DefaultExt, Flags,
 * Color and Font. Each Show method hands the current fields to chooseFile, chooseColor or
 * chooseFont; on a choice it writes it back and returns Ok, and on a cancel it leaves every field
 * as it was. Open and save differ only in the leading flag. parseFilter turns a bar-separated
 * filter into entries.
 */
#include "platform/commondialog.h"

#include <QStringList>

namespace qf {

CommonDialog::Result CommonDialog::ShowOpen()
{
    const auto chosen = chooseFile({false, Flags, DefaultExt, parseFilter(Filter), FileName, InitDir});
    if (!chosen)
        return Result::Cancelled;
    FileName = *chosen;
    return Result::Ok;
}

CommonDialog::Result CommonDialog::ShowSave()
{
    const auto chosen = chooseFile({true, Flags, DefaultExt, parseFilter(Filter), FileName, InitDir});
    if (!chosen)
        return Result::Cancelled;
    FileName = *chosen;
    return Result::Ok;
}

CommonDialog::Result CommonDialog::ShowColor()
{
    const auto chosen = chooseColor(Color);
    if (!chosen)
        return Result::Cancelled;
    Color = *chosen;
    return Result::Ok;
}

CommonDialog::Result CommonDialog::ShowFont()
{
    const auto chosen = chooseFont(Font, Flags);
    if (!chosen)
        return Result::Cancelled;
    Font = *chosen;
    return Result::Ok;
}

QList<CommonDialog::FilterEntry> CommonDialog::parseFilter(const QString &filter)
{
    QList<FilterEntry> entries;
    if (filter.isEmpty())
        return entries;
    // "Pages|*.html; *.htm|All|*.*" gives Pages with *.html and *.htm, then All with *.*; a last
    // description without patterns gets an entry with none, and empty patterns are dropped.
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        FilterEntry entry;
        entry.description = parts.at(i);
        if (i + 1 < parts.size()) {
            for (const QString &pattern : parts.at(i + 1).split(QLatin1Char(';'))) {
                const QString trimmed = pattern.trimmed();
                if (!trimmed.isEmpty())
                    entry.patterns.append(trimmed);
            }
        }
        entries.append(entry);
    }
    return entries;
}

} // namespace qf
