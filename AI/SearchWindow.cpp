#include "AI/MoveRequest.h"

// The window is set by each move request and read by the threat lines and the
// forbidden-point test; it lives apart from the move request so that the
// forbidden-point test links without the search.
SearchWindow Window = {0, 0, 0};
