#include "platform/qtplatform.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace qf {

namespace {

QWidget *dialogParent()
{
    return QApplication::activeWindow();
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
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    default:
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
    QFileDialog dialog(dialogParent());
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
    dialog.setDefaultSuffix(request.defaultExt);

    QStringList nameFilters;
    for (const auto &entry : request.filters) {
        // The description may already show patterns; Qt reads the last
        // parenthesised group, so the real patterns go at the end.
        nameFilters.append(entry.description + QStringLiteral(" (")
                           + entry.patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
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
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QFont chosen = dialog.selectedFont();
    return FontChoice{chosen.family(), chosen.pointSizeF(), chosen.bold(), chosen.italic()};
}

} // namespace qf
