#pragma once

// Every device address takes a socket per family port, and an OstrelDevs one
// a listening TCP socket too: a list of hundreds of devices (the routed lab
// has 800 addresses) needs more descriptors than the soft limit a shell
// usually hands on (1024).
class FileLimit
{
public:
    // Raises this process's soft limit on open files to its hard limit (on
    // Linux; elsewhere nothing). False when the system refused.
    static bool raiseToHardLimit();
};
