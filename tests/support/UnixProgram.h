#pragma once

#include <QString>
#include <QStringList>

// Starts a Unix program from a Windows test under Wine, without waiting for
// it. QProcess::startDetached closes the process and thread handles that
// CreateProcess hands back, but for a Unix program Wine leaves the thread
// handle's field as it found it: whatever the stack held there, sometimes a
// live handle of ours, which then gets closed (a worker thread's, say, whose
// wait then fails with "Invalid handle"). Here those fields start zeroed and
// are never closed. Windows builds only.
namespace UnixProgram {

bool startDetached(const QString &program, const QStringList &arguments);

} // namespace UnixProgram
