#pragma once

#include "platform/browsercontrol.h"

namespace qf {

// Browser controls on the web engine. The engine starts with the first
// control, not with the program.
class WebBrowserFactory : public BrowserFactory
{
public:
    BrowserControl *create(QWidget *parent) override;
};

} // namespace qf
