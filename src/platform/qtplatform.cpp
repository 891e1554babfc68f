#include "platform/qtplatform.h"

#include "platform/titlewidth.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>

namespace qf {

namespace {

QPointer<QWidget> &lastOwner()
{
    static QPointer<QWidget> owner;
    return owner;
}

// A box or dialog belongs to the window whose command raised it: the active
// one. Just after a file dialog has closed no window is active yet (the
// focus comes back a moment later), so the window that owned the last one
// stands in; failing that, the program's main window.
QWidget *dialogParent()
{
    if (QWidget *active = QApplication::activeWindow()) {
        lastOwner() = active;
        return active;
    }
    if (QWidget *last = lastOwner(); last && last->isVisible())
        return last;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->parentWidget() && window->windowType() == Qt::Window)
            return window;
    }
    return nullptr;
}

// Open adds the default extension only to a typed name that has none and
// names no existing file; Qt's dialog adds it to every name without a dot,
// so no file without one could be opened by name.
class FileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;
    QString openExtension;

    void accept() override
    {
        if (acceptMode() == AcceptOpen && !openExtension.isEmpty()) {
            // Not set while typing: the name completion would pick the file
            // with the extension over the one typed.
            setDefaultSuffix(QString());
            const QStringList typed = selectedFiles();
            const bool exists = !typed.isEmpty() && QFileInfo::exists(typed.constFirst());
            setDefaultSuffix(exists ? QString() : openExtension);
        }
        QFileDialog::accept();
        // Still open (a name it could not find): typing goes on.
        if (acceptMode() == AcceptOpen && !openExtension.isEmpty() && isVisible())
            setDefaultSuffix(QString());
    }
};

// "*.*" matches every file on the system the filters were written for; here
// it would leave out names without a dot.
QString patternHere(const QString &pattern)
{
    return pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
}

} // namespace

int QtMessageBoxes::msgBox(const QString &prompt, int style, const QString &title)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(title);
    box.setText(prompt);
    box.setTextFormat(Qt::PlainText);
    if (style == MsgStyle::YesNoCancelInformation) {
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        // Escape and the close button both count as Cancel.
        box.setEscapeButton(QMessageBox::Cancel);
    } else if (style == MsgStyle::YesNoQuestion || style == MsgStyle::YesNoWarningDefaultNo) {
        const bool warning = style == MsgStyle::YesNoWarningDefaultNo;
        box.setIcon(warning ? QMessageBox::Warning : QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(warning ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        grid->addItem(new QSpacerItem(widthForTitle(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    default:
        if (style == MsgStyle::YesNoQuestion || style == MsgStyle::YesNoWarningDefaultNo)
            return MsgAnswer::No;
        return style == MsgStyle::YesNoCancelInformation ? MsgAnswer::Cancel : MsgAnswer::Ok;
    }
}

QString QtMessageBoxes::inputBox(const QString &prompt, const QString &title,
                                 const QString &defaultText)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.textValue();
}

QString QtClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

void QtClipboard::setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

std::optional<QString> QtCommonDialog::chooseFile(const FileRequest &request)
{
    FileDialog dialog(dialogParent());
    dialog.setObjectName(request.save ? QStringLiteral("saveDialog") : QStringLiteral("openDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.save) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite,
                         !(request.flags & DialogFlags::OverwritePrompt));
    } else {
        dialog.setFileMode((request.flags & DialogFlags::FileMustExist) ? QFileDialog::ExistingFile
                                                                        : QFileDialog::AnyFile);
    }
    if (request.save)
        dialog.setDefaultSuffix(request.defaultExt);
    else
        dialog.openExtension = request.defaultExt;

    QStringList nameFilters;
    for (const auto &entry : request.filters) {
        // The description may already show patterns; Qt reads the last
        // parenthesised group, so the real patterns go at the end.
        QStringList patterns;
        for (const QString &pattern : entry.patterns)
            patterns.append(patternHere(pattern));
        nameFilters.append(entry.description + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                           + QLatin1Char(')'));
    }
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
    }
    if (!request.initDir.isEmpty())
        dialog.setDirectory(request.initDir);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QColor> QtCommonDialog::chooseColor(const QColor &initial)
{
    QColorDialog dialog(initial, dialogParent());
    dialog.setObjectName(QStringLiteral("colorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

std::optional<FontChoice> QtCommonDialog::chooseFont(const FontChoice &initial, int flags)
{
    Q_UNUSED(flags) // Qt lists every font the screen can show.
    QFont start = QApplication::font();
    if (!initial.name.isEmpty())
        start.setFamily(initial.name);
    start.setPointSizeF(initial.size > 0 ? initial.size : 8);
    start.setBold(initial.bold);
    start.setItalic(initial.italic);

    QFontDialog dialog(start, dialogParent());
    dialog.setObjectName(QStringLiteral("fontDialog"));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    dialog.setOption(QFontDialog::NoButtons, false);
    // The commands keep face, style and size only: the effects (strikeout,
    // underline) and the writing system would be silently ignored.
    for (auto *group : dialog.findChildren<QGroupBox *>()) {
        if (group->findChild<QCheckBox *>())
            group->hide();
    }
    for (auto *list : dialog.findChildren<QComboBox *>()) {
        list->hide();
        for (auto *label : dialog.findChildren<QLabel *>()) {
            if (label->buddy() == list)
                label->hide();
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QFont chosen = dialog.selectedFont();
    return FontChoice{chosen.family(), chosen.pointSizeF(), chosen.bold(), chosen.italic()};
}

} // namespace qf
