/*
 * Ties a new worker, which the base takes over, to its device type.
 */
#include "families/newprotocol/NewProtocolController.h"

#include "families/newprotocol/NewProtocolWorker.h"

NewProtocolController::NewProtocolController()
    : DiscoveryOnlyController(new NewProtocolWorker, NewProtocol)
{
}
