#pragma once

#include <QMainWindow>

class QAction;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPushButton;

namespace qf {

// The Find and Replace window: its controls, its menu and the state they
// hold. The search commands themselves are FindReplace's; the window only
// asks for them.
class FindReplaceWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit FindReplaceWindow(QWidget *editor);

    QString findText() const;
    QString replaceText() const;
    void setReplaceButtonsEnabled(bool enabled);
    // From the first Find on, Command5 reads "&Close"; nothing sets it back.
    void showCloseCaption();

Q_SIGNALS:
    void findRequested();
    void findNextRequested();
    void replaceRequested();
    void replaceAllRequested();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void createMenu();
    QAction *menuItemFor(const QKeyEvent *event) const;
    bool isEditorShortcut(const QKeyEvent *event) const;

    QMenu *m_menu = nullptr;
    QLineEdit *m_findBox = nullptr;
    QLineEdit *m_replaceBox = nullptr;
    QPushButton *m_replaceButton = nullptr;
    QPushButton *m_replaceAllButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    bool m_outerSizeSettled = false;
};

} // namespace qf
