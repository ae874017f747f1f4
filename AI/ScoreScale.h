// The scale of the searches' scores, which the reports carry to the manager
// and the board reads back.
#pragma once
#include <cstdint>

// A win is WinScore less the plies to the five; from DecidedScore on (either
// sign) a score is decided.
constexpr int32_t WinScore = 10000;
constexpr int32_t DecidedScore = 6500;
// A position in which the side to move has no candidate.
constexpr int32_t NoCandidateScore = -10001;
