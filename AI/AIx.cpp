#include "AI/AIx.h"

void alphaBeta(BoardGrid&, SearchResult& result, int32_t, double, int32_t, int32_t, int32_t,
               int32_t, int32_t) {
    result = SearchResult{0, -1};
}
