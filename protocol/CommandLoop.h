// The manager protocol: reads commands from standard input and answers them.
#pragma once
#include <istream>

// Set once the analysis GUI's protocol is in use: any command word beginning
// with "yx", in any case, has been read. A manager that sends none sees
// nothing of that protocol.
extern bool GuiSession;

// Runs the command loop until END or the end of standard input; returns the
// process exit status, 0 in both cases.
int runCommandLoop();

// Runs the command loop on the given stream as it does on standard input; the
// in-process drivers (the fuzzers) feed it a byte buffer this way.
int runCommandLoop(std::istream& in);
