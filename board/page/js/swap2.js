// The player's side of a swap2 opening: which choices the server's step
// allows, what to ask of the player, and the stones picked on the board
// before they are sent.

// The numbers of stones the player may place at each step.
const COUNTS = { propose: [3], three: [1, 2], five: [1] };

const PROMPTS = {
  propose: "Swap2: place three stones (Black, White, Black) and press Place stones.",
  three: "Swap2: swap to play Black, or place one stone (White's) to play White, or two (White's and Black's) and let the engine choose.",
  five: "Swap2: swap to play Black, or place White's stone and play White.",
};

export function swap2Prompt(step) {
  return PROMPTS[step] || "";
}

export function canSwap(step, picked) {
  return (step === "three" || step === "five") && picked.length === 0;
}

export function canPlace(step, picked) {
  return (COUNTS[step] || []).includes(picked.length);
}

// Returns the picked stones after a click at p: a picked stone is taken
// away, a free point added while the step allows more; a stone of the game
// changes nothing.
export function pickStone(step, picked, p, taken) {
  const at = (q) => q[0] === p[0] && q[1] === p[1];
  if (picked.some(at)) return picked.filter((q) => !at(q));
  const most = Math.max(0, ...(COUNTS[step] || []));
  if (taken.some(at) || picked.length >= most) return picked;
  return picked.concat([p]);
}
