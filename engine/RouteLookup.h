#pragma once

#include <QHostAddress>

// Which of the PC's own addresses the routing table sends a datagram from
// to a destination: the one the sweep of a routed network and a unicast
// command must leave from, since their replies come back to it.
class RouteLookup
{
public:
    // Null when the PC has no route to DESTINATION.
    static QHostAddress sourceFor(const QHostAddress &destination);
};
