/*
 * Raises the process's soft limit on open files to its hard limit on Linux, with false if a system
 * call fails; elsewhere it changes nothing and reports success.
 */
#include "tools/devemu/FileLimit.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

bool FileLimit::raiseToHardLimit()
{
#ifdef Q_OS_LINUX
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
#else
    return true;
#endif
}
