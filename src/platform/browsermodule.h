#pragma once

#include <QtPlugin>

class QUrl;
class QWidget;

namespace qf {

// What the web engine module offers. It is loaded with the first browser
// control, so a program pays nothing for the engine until it shows a page.
// Only plain Qt types cross the module's edge.
class BrowserModule
{
public:
    virtual ~BrowserModule() = default;
    // A page view as a child of parent, which owns it.
    virtual QWidget *createView(QWidget *parent) = 0;
    // Both only start loading and return at once.
    virtual void load(QWidget *view, const QUrl &address) = 0;
    virtual void reload(QWidget *view) = 0;
};

} // namespace qf

#define QF_BROWSER_MODULE_IID "org.quillforge.BrowserModule/1.0"
Q_DECLARE_INTERFACE(qf::BrowserModule, QF_BROWSER_MODULE_IID)
