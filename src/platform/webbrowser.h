#pragma once

#include "platform/browsercontrol.h"

#include <QStringList>

#include <memory>

class QPluginLoader;

namespace qf {

class BrowserModule;

// Browser controls on the web engine. The engine lives in a module that is
// loaded with the first control, not with the program. When it cannot be
// loaded, the controls say so in place of a page.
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
    BrowserModule *module();

    QStringList m_modulePaths;
    std::unique_ptr<QPluginLoader> m_loader;
    BrowserModule *m_module = nullptr;
    bool m_tried = false;
    QString m_error;
};

} // namespace qf
