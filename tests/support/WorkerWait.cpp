#include "WorkerWait.h"

#include "engine/BaseDeviceController.h"

#include <QTest>

#include <memory>

namespace WorkerWait {

bool untilDone(BaseDeviceController *controller, int timeoutMs)
{
    // Shared: after a wait that gave up, the call may still come.
    const auto done = std::make_shared<bool>(false);
    controller->afterWorker([done] { *done = true; });
    return QTest::qWaitFor([done] { return *done; }, timeoutMs);
}

} // namespace WorkerWait
