// Shared by the fuzz targets and their replay driver: a fresh engine state for
// every input, a depth-limited move search that checks what the search must
// leave as it found it, and the reply lines the protocol documents.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/GameRecord.h"

// Puts the engine back into the state of a process that has just started
// (record, settings, keys, table, generator) and routes its replies and its
// move search through the fuzz hooks; every input starts from here.
void resetEngine(int32_t searchDepth);

// The engine's reply lines since the last takeReplies(), without line ends.
std::vector<std::string> takeReplies();

// Aborts with a message on stderr when ok is false, so that libFuzzer keeps
// the input and the replay driver fails.
void fuzzCheck(bool ok, const std::string& what);

// Returns whether the line is one the engine may write: OK, one of the
// documented ERROR lines, a move "x,y", a MESSAGE line, the ABOUT line.
bool isDocumentedLine(const std::string& line);

// Returns whether the line is a move "x,y" of two plain decimal numbers, and reads it.
bool readMoveLine(const std::string& line, int32_t& x, int32_t& y);

// The ABOUT reply.
extern const char* const AboutLine;
