/*
 * Ties a new worker, which the base takes over, to its device type.
 */
#include "families/oldprotocol/OldProtocolController.h"

#include "families/oldprotocol/OldProtocolWorker.h"

OldProtocolController::OldProtocolController()
    : DiscoveryOnlyController(new OldProtocolWorker, OldProtocol)
{
}
