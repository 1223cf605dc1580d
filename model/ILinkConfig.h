#pragma once

#include <QMetaType>

#include <memory>

// A family's request to change one device's network settings. It is created
// by a settings dialog and never changed after it has been handed over.
class ILinkConfig
{
public:
    virtual ~ILinkConfig();
};

// Shared by the GUI thread that made it and the worker thread that sends it:
// neither may change it.
using ConfigPtr = std::shared_ptr<const ILinkConfig>;

Q_DECLARE_METATYPE(ConfigPtr)
