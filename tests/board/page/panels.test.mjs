// The engine's thinking in the board's words, under Node's own test runner.
import { test } from "node:test";
import assert from "node:assert/strict";
import { thinkingView } from "../../../board/page/js/panels.js";
import { setRowsFromBottom } from "../../../board/page/js/notation.js";

test("the engine's lines read in the board's words, and what has none is left out", () => {
  setRowsFromBottom(true);
  const row = (depth, score, move, time) => ({ depth, score, move, time });
  const cases = [
    // Black searched: its scores turn to the side ahead; White searched: the same in its view.
    [["Expected time=1900ms", "1;12;(7,7);10", "2;-4;(7,8);350", "Nodes=12345, Time=350ms, speed=35271, depth=2-7, Evaluation=-4"], 1,
      [row(1, "+12 for Black", "h8", "0.01 s"), row(2, "+4 for White", "h7", "0.35 s")],
      ["Time for this move: 1.9 s.", "Searched 12,345 positions in 0.35 s."]],
    [["3;-9995;(7,8);20"], 2, [row(3, "Black wins in 3", "h7", "0.02 s")], []],
    // Every move lost: the depth names no move and says who wins.
    [["4;-10000;(-1,0);12", "Nodes=400, Time=12ms, speed=33333, depth=4-6, Evaluation=-10000", "Er..."], 2,
      [row(4, "Black wins", "none", "0.01 s")],
      ["Searched 400 positions in 0.01 s.", "The search named no move: the engine's answer is its quick choice, not a searched one."]],
    // Stopped before a depth named a move: that depth says nothing.
    [["1;0;(-1,0);0", "Nodes=0, Time=0ms, speed=0, depth=1-0, Evaluation=0", "Er..."], 1, [],
      ["Searched 0 positions in 0.00 s.", "The search named no move: the engine's answer is its quick choice, not a searched one."]],
    [["Here it is!", "pv rank=1 depth=0 score=6500 five=2 nodes=0 ms=0 line=7,6 7,10 7,5"], 1, [], ["Found a forced win by threats."]],
    // Searches of other positions (a swap2 opening): no side to score for.
    [["2;30;(7,7);40", "pid 77", "SWAP2 MOVE1 7 7", "Searching on 2 of the 4 threads asked for."], 0,
      [row(2, "", "h8", "0.04 s")], ["Searching on 2 of the 4 threads asked for."]],
  ];
  for (const [lines, colour, rows, notes] of cases)
    assert.deepEqual(thinkingView(lines, 15, colour), { rows, notes }, lines.join(" | "));
});
