// The manager protocol: reads commands from standard input and answers them.
#pragma once
#include <istream>

// Runs the command loop until END or the end of standard input; returns the
// process exit status, 0 in both cases.
int runCommandLoop();

// Runs the command loop on the given stream as it does on standard input; the
// in-process drivers (the fuzzers) feed it a byte buffer this way.
int runCommandLoop(std::istream& in);

// Set once the input has carried a command of the analysis GUI's protocol
// (any command word beginning with "yx", in any case), and never cleared: such
// a GUI sends START before every move and means the same game by it, so the
// rule and the table are kept across a START of the same size. A manager that
// never sends one sees the engine exactly as before.
extern bool GuiSession;
