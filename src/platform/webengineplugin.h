#pragma once

#include "platform/browsermodule.h"

#include <QObject>

namespace qf {

// The web engine module: page views on Qt WebEngine.
class WebEnginePlugin : public QObject, public BrowserModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QF_BROWSER_MODULE_IID)
    Q_INTERFACES(qf::BrowserModule)

public:
    QWidget *createView(QWidget *parent) override;
    void load(QWidget *view, const QUrl &address) override;
    void reload(QWidget *view) override;
};

} // namespace qf
