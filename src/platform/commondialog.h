#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace qf {

// Flags of the file and font dialogs.
namespace DialogFlags {
inline constexpr int OverwritePrompt = 0x2;
inline constexpr int FileMustExist = 0x1000;
inline constexpr int ScreenFonts = 0x1;
inline constexpr int PrinterFonts = 0x2;
} // namespace DialogFlags

struct FontChoice
{
    QString name; // empty until a font is first confirmed
    double size = 8;
    bool bold = false;
    bool italic = false;

    bool operator==(const FontChoice &) const = default;
};

// One component for the Open, Save As, Colour and Font dialogs. Each command
// sets the properties it needs before showing a dialog; the colour and the
// font last confirmed stay in it between uses.
class CommonDialog
{
public:
    enum class Result { Ok, Cancelled };

    virtual ~CommonDialog() = default;

    int Flags = 0;
    QString DefaultExt;
    QString Filter;
    QString FileName;
    // Folder the file dialogs start in; empty: wherever the dialog likes.
    QString InitDir;
    QColor Color = QColor(0, 0, 0);
    FontChoice Font;

    // On Ok FileName holds the chosen path; a cancel changes nothing.
    Result ShowOpen();
    Result ShowSave();
    // On Ok Color (or Font) holds the confirmed value; a cancel keeps the old one.
    Result ShowColor();
    Result ShowFont();

    // The "|"-separated Filter as a list of (description, patterns) pairs.
    struct FilterEntry
    {
        QString description;
        QStringList patterns;
        bool operator==(const FilterEntry &) const = default;
    };
    static QList<FilterEntry> parseFilter(const QString &filter);

    struct FileRequest
    {
        bool save = false;
        int flags = 0;
        QString defaultExt;
        QList<FilterEntry> filters;
        QString fileName;
        QString initDir;
    };

protected:
    // The dialogs themselves: empty optional for a cancel.
    virtual std::optional<QString> chooseFile(const FileRequest &request) = 0;
    virtual std::optional<QColor> chooseColor(const QColor &initial) = 0;
    virtual std::optional<FontChoice> chooseFont(const FontChoice &initial, int flags) = 0;
};

} // namespace qf
