#include "services/FamilyRegistry.h"

#include "families/newprotocol/NewProtocolController.h"
#include "families/oldprotocol/OldProtocolController.h"
#include "families/ostreldevs/OstrelDevsController.h"
#include "families/torvane/TorvaneController.h"
#include "engine/DeviceManager.h"

void FamilyRegistry::addAllFamilies(DeviceManager *manager)
{
    // All four exist before the first is registered; registration order is the
    // order in which the manager relays searches and looks up a family.
    auto *oldProtocol = new OldProtocolController();
    auto *newProtocol = new NewProtocolController();
    auto *torvane = new TorvaneController();
    auto *ostrelDevs = new OstrelDevsController();
    manager->AddDevice(oldProtocol);
    manager->AddDevice(newProtocol);
    manager->AddDevice(torvane);
    manager->AddDevice(ostrelDevs);
}
