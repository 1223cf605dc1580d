#pragma once

// The program started with arguments: "--scan" and its options, "--help",
// "--version". Without arguments the program opens its window instead.
class CommandLine
{
public:
    // Runs the command the arguments ask for; returns the exit status: 0 when
    // a device answered (or help or version was shown), 2 when no device
    // answered, 3 when a device of the list compared with did not, 1 on a
    // usage error.
    static int run(int argc, char **argv);

private:
    // A program built for the window has no console of its own on Windows:
    // its output goes to the console it was started from.
    static void attachToConsole();
};
