/*
 * Notes each address change and reports an outcome when told; endLast() needs a noted call.
 */
#include "PlayedFamily.h"

void PlayedFamily::assignAddress(quint64 request, const BaseDeviceInfo &device, const AddressAssignment &assignment)
{
    calls.append({request, device, assignment});
}

void PlayedFamily::endLast(bool success, const QString &status)
{
    Q_EMIT assignmentEnded(calls.last().request, success, status);
}
