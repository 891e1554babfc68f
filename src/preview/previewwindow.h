#pragma once

#include <QMainWindow>
#include <QSizeF>

class QLabel;

namespace qf {

class BrowserControl;
class BrowserFactory;

// The Preview window: a purple label naming the document over a browser
// showing its file. Its captions and page are set when it is created.
class PreviewWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Runs the load steps with the document's name as it is now.
    PreviewWindow(BrowserFactory &browsers, const QString &documentName, const QIcon &icon,
                  QWidget *parent = nullptr);

    // The load steps again, for the document under another name.
    void showDocument(const QString &documentName);
    QString documentName() const { return m_documentName; }

    void filerefresh_Click();
    void fileclose_Click();
    void headingClicked();

    BrowserControl &browser() const { return *m_browser; }
    QLabel &label() const { return *m_label; }

    // The resize steps' sizes (twips) for a window of the given outer size
    // (twips), never below zero.
    struct Layout
    {
        double browserWidth;
        double browserHeight;
        double labelWidth;
        bool operator==(const Layout &) const = default;
    };
    static Layout layoutFor(QSizeF outerTwips);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createMenus();
    void createControls(BrowserFactory &browsers);
    void applyResizeSteps();

    QString m_documentName;
    QLabel *m_label = nullptr;
    BrowserControl *m_browser = nullptr;
    bool m_frameSettled = false;
};

} // namespace qf
