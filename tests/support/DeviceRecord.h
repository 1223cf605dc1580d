#pragma once

#include "model/BaseDeviceInfo.h"

#include <QString>

// A record as one reply of family TYPE would describe its device, for the
// tests that write lists by hand.
BaseDeviceInfo deviceRecord(int type, const QString &ip, const QString &name = QString(),
                            const QString &serial = QString(), const QString &firmware = QString(),
                            const QString &mac = QString());

// The family a test's table names in a word: "torvane", "ostrel", "new", or
// anything else for the old protocol.
int deviceFamily(const QString &word);
