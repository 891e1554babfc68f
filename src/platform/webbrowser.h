#pragma once

#include "platform/browsercontrol.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class QPluginLoader;
class QThread;

namespace qf {

class BrowserModule;
class WebBrowserControl;

// Browser controls on the web engine. The engine lives in a module that is
// loaded with the first control, not with the program, and without holding
// the event loop: the first control comes at once and shows its page once
// the engine is there. When it cannot be loaded, the controls say so in
// place of a page.
class WebBrowserFactory : public BrowserFactory
{
public:
    // Where to look for the module, in order; the first file that exists is
    // the one loaded.
    explicit WebBrowserFactory(QStringList modulePaths = defaultModulePaths());
    ~WebBrowserFactory() override;

    BrowserControl *create(QWidget *parent) override;

    // Next to the program (a build), in the private library folder of an
    // install (found from the program's folder), then where the build put it.
    static QStringList defaultModulePaths();
    // Empty while the module is loaded or not yet tried.
    QString moduleError() const { return m_error; }

private:
    // Finds the module; false, with the error set, when it cannot be had.
    bool canStart();
    void startLoading();
    void finishLoading();

    QStringList m_modulePaths;
    QString m_path;
    std::unique_ptr<QPluginLoader> m_loader;
    BrowserModule *m_module = nullptr;
    bool m_loading = false;
    bool m_tried = false; // loaded, or known it cannot be
    QString m_error;
    QList<QPointer<WebBrowserControl>> m_waiting;
    QPointer<QThread> m_worker;
};

} // namespace qf
