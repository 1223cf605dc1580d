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

using ConfigPtr = std::shared_ptr<ILinkConfig>;

Q_DECLARE_METATYPE(ConfigPtr)
