#pragma once

#include <QMetaType>

#include <memory>

// A family's request to change one device's network settings. It is created
// by a settings dialog and never changed after it has been handed over.
class ILinkConfig
{
public:
    virtual ~ILinkConfig();

    // 0 for a change made in a settings dialog, whose outcome the user sees
    // in a message box. Otherwise the number of a change made for a batch:
    // its progress and outcome go only to the worker's request signals.
    quint64 request = 0;
};

// Shared by the GUI thread that made it and the worker thread that sends it:
// neither may change it.
using ConfigPtr = std::shared_ptr<const ILinkConfig>;

Q_DECLARE_METATYPE(ConfigPtr)
