#pragma once

class BaseDeviceController;

// Waits for a family's worker, in its own thread, to catch up with the test.
namespace WorkerWait {

// True once the worker of CONTROLLER has handled everything asked of it so
// far; false after TIMEOUTMS. An outcome the worker sends reaches the test
// before the worker has finished the call that sent it: the OstrelDevs
// client, for one, lets go of a request only after its outcome is out, and
// ignores a new request until then.
bool untilDone(BaseDeviceController *controller, int timeoutMs = 10000);

} // namespace WorkerWait
