// The analysis GUI's opening steps (swap2 and Soosorv-8): each asks the engine
// for one decision and reads it from MESSAGE SWAP2 / MESSAGE SOOSORV lines.
#pragma once
#include <functional>
#include <string>

// Reads the next input line into line; false at the end of input.
using GuiLineReader = std::function<bool(std::string&)>;

// Returns whether the command word (folded to upper case) is an opening step.
bool isGuiOpeningStep(const std::string& word);

// Answers the opening step: args is the rest of its line; its stone lists,
// if any, are read through readLine. Returns false when the input ended
// inside a list.
bool handleGuiOpeningStep(const std::string& word, const char* args, const GuiLineReader& readLine);
