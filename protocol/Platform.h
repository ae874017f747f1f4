// What the operating system must be told before the engine talks to a manager,
// and how the engine reads the manager's input.
#pragma once
#include <cstdint>
#include <string>

// Sets up standard input and output and the system timer for the protocol.
// Called once, first thing in main. Nothing to do on POSIX systems.
void preparePlatform();

// Reads the next line of standard input into line, without its "\n"; returns
// false at the end of input when nothing was read, as std::getline does.
bool readInputLine(std::string& line);

// Returns the tick (steady clock, ms, as the search's timer counts) from which
// everything read since was there to be read: the last moment the input was
// known to hold nothing unread, either because a read had to wait (the moment
// it returned) or because it was found empty just before the engine wrote a
// line (a manager waiting for that line cannot have sent its next request
// before it), but on POSIX systems no earlier than the last time the process
// was continued after a stop. Where the system cannot tell whether the input is
// empty, it counts as empty. Before any wait it is the time of the first read;
// 0 before any read.
int64_t inputArrivalMs();

// Looks whether the input holds anything unread; called just before the
// engine writes a line.
void noteInputBeforeWrite();
