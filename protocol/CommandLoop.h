// The manager protocol: reads commands from standard input and answers them.
#pragma once

// Runs the command loop until END or the end of standard input; returns the
// process exit status, 0 in both cases.
int runCommandLoop();
