// "Analyse this position" follows the position shown: what its searches
// found is kept for each position seen, so that stepping back to one shows
// the kept finding at once while the search there starts again.

const MAX_KEPT = 2000;

// Keeps `found` ({depth, score, five, draw, ...}) for a position in `kept`
// (a Map by the position's key) unless a deeper finding is kept already;
// returns the finding kept.
export function keepFinding(kept, key, found) {
  const before = kept.get(key);
  if (before && before.depth > found.depth) return before;
  if (kept.size >= MAX_KEPT && !before) kept.delete(kept.keys().next().value);
  kept.set(key, found);
  return found;
}

// The depth of the latest finished iteration in the engine's lines; 0 before
// the first.
export function liveDepth(lines) {
  let depth = 0;
  for (const line of lines || []) {
    const m = /^(\d+);-?\d+;\(-?\d+,-?\d+\);/.exec(line);
    if (m) depth = +m[1];
  }
  return depth;
}

// Whether the running search has gone past a kept finding, so that its own
// score is the one to show.
export function searchPast(finding, lines) {
  return !finding || liveDepth(lines) > finding.depth;
}
