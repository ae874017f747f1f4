// What the operating system must be told before the engine talks to a manager.
#pragma once

// Sets up standard input and output and the system timer for the protocol.
// Called once, first thing in main. Nothing to do on POSIX systems.
void preparePlatform();
