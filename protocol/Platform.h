// What the operating system must be told before the engine talks to a manager,
// and how the engine reads the manager's input.
#pragma once
#include <cstdint>
#include <string>

// The words of a command line, as the command loop reads them and as the
// reader finds STOP and move requests in waiting input: one reading for both.
// A word ends at a blank (space, tab, line feed, vertical tab, form feed,
// carriage return), at a NUL byte, where the line ends as far as the command
// loop parses it, or at the end of the text.
bool isBlankByte(char c);
struct WordSpan {
    const char* begin;
    const char* end;
};
// Returns the first word of the text [text, end), after any blanks; empty (at
// the first byte that is neither blank nor part of a word) when there is none.
WordSpan firstWord(const char* text, const char* end);
// Returns c in upper case when it is a letter, else c: command words are
// matched in any case, and only letters fold (the digit of SWAP2BOARD stays).
inline char foldLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Returns the steady clock in milliseconds: the one tick every clock of the
// engine counts in (the request's arrival, the move's budget, a decision's
// deadline, the reports' times).
int64_t tickMs();

// Sets up standard input and output and the system timer for the protocol.
// Called once, first thing in main. Nothing to do on POSIX systems.
void preparePlatform();

// Reads the next line of standard input into line, without its "\n"; returns
// false at the end of input when nothing was read, as std::getline does.
bool readInputLine(std::string& line);

// Returns the tick (steady clock, ms, as the search's timer counts) from which
// the request just read was there to be read: the latest of
// - the last moment the input was known to hold no unread move request: a
//   read had to wait (the moment it returned), or, just before the engine
//   wrote a line, everything already waiting was read in and asked for no
//   move (a manager waiting for that line cannot have sent its next request
//   before it). Before any wait it is the time of the first read;
// - the engine's previous answer to a move request (input written in advance,
//   a file or a filled pipe, is not older than the reply it follows);
// - on POSIX systems, the last time the process was continued after a stop,
//   and, in a process never stopped, the OK to the last new game unless a move
//   request was already waiting when it was written (a manager that did not
//   wait for OK).
// Returns 0 before any read.
int64_t inputArrivalMs();

// Reads in whatever input is waiting and notes whether it holds a move
// request; called just before the engine writes a line.
void noteInputBeforeWrite();

// Reads in whatever input is waiting, without waiting for more, and takes out
// of it the first STOP line that comes before any move request; returns
// whether there was one. The timer thread calls it at every tick of a
// searched move, with searchStarts set at the first; every other line stays
// in the input, in order, for the command loop.
bool takeStopLine(bool searchStarts);

// Called when the engine has written its answer to a move request.
void noteMoveAnswered();

// Called when the engine has written OK to a new game (START, RECTSTART, RESTART).
void noteNewGameReady();

// Returns whether the input already holds a move request (reading in first
// whatever is waiting, without waiting for more); when it holds none, a
// request read later is not dated before this call.
bool moveRequestWaiting();

// Reads in whatever input is waiting, without waiting for more, and returns
// whether any of it is unread (a part of a line included); when none is, a
// line read later is not dated before this call. The timer thread asks it
// while the engine ponders, which any input ends.
bool inputWaiting();
