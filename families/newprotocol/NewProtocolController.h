#pragma once

#include "engine/DiscoveryOnlyController.h"

// The new-protocol family has no settings: the controller only owns the
// worker's thread.
class NewProtocolController : public DiscoveryOnlyController
{
public:
    NewProtocolController();
};
