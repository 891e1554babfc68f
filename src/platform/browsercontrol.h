#pragma once

#include <QString>
#include <QWidget>

namespace qf {

// A web browser control. Navigate and Navigate2 take the text unchanged and
// only start loading; the control turns it into an address itself.
class BrowserControl : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void Navigate(const QString &target) = 0;
    virtual void Navigate2(const QString &target) = 0;
    virtual void Refresh() = 0;
};

class BrowserFactory
{
public:
    virtual ~BrowserFactory() = default;
    // The control is a child of parent, which owns it.
    virtual BrowserControl *create(QWidget *parent) = 0;
};

} // namespace qf
