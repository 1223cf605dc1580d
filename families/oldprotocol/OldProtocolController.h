#pragma once

#include "engine/DiscoveryOnlyController.h"

// The old-protocol family has no settings: the controller only owns the
// worker's thread.
class OldProtocolController : public DiscoveryOnlyController
{
public:
    OldProtocolController();
};
