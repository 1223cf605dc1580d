#pragma once

class DeviceManager;

// The four families every search covers, the window's and the command
// line's alike.
class FamilyRegistry
{
public:
    // Creates the four controllers and registers them with MANAGER, which
    // then owns them.
    static void addAllFamilies(DeviceManager *manager);
};
