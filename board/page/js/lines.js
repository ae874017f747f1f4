// The engine's expected line and best moves on the board: the line as
// numbered translucent stones, the candidates as labels with their scores,
// and the rows of the list beside the board. Lines come from the server as
// {rank, depth, score (Black's view), five, draw, moves: [[x, y], ...]}, ranks
// best first.
import { pointName, scoreText } from "./notation.js";

// The marks of the lines for the position whose side to move is `toMove`:
// the best line's stones when showLine (numbered from 1, coloured in turn),
// and one label per candidate on its first point.
export function lineMarks(lines, toMove, size, showLine) {
  const marks = [];
  const best = lines.find((l) => l.rank === 1) || lines[0];
  if (showLine && best) {
    best.moves.forEach((m, k) => {
      const colour = k % 2 === 0 ? toMove : 3 - toMove;
      marks.push({ kind: "line", x: m[0], y: m[1], n: k + 1, colour, title: `Expected move ${k + 1}: ${pointName(m[0], m[1], size)}` });
    });
  }
  for (const l of lines) {
    if (!l.moves.length) continue;
    const [x, y] = l.moves[0];
    marks.push({ kind: "candidate", x, y, rank: l.rank, label: shortScore(l.score, toMove, l.five, l.draw),
      title: `Candidate ${l.rank}: ${pointName(x, y, size)}, ${ownScore(l)}, depth ${l.depth}` });
  }
  return marks;
}

// A candidate's score on its point, as the side to move reads it: "+12", "W3"
// (wins in 3), "D" (a draw: neither side can make five any more).
export function shortScore(score, toMove, five, draw) {
  if (draw) return "D";
  const own = toMove === 1 ? score : -score;
  if (five) return ((toMove === 1) === five > 0 ? "W" : "L") + Math.abs(five);
  if (Math.abs(own) >= 6500) {
    const plies = Math.abs(own) > 6500 && Math.abs(own) < 10000 ? 10000 - Math.abs(own) : 0;
    return (own > 0 ? "W" : "L") + (plies ? Math.ceil(plies / 2) : "");
  }
  return (own > 0 ? "+" : "") + own;
}

// A candidate's score in words, as every score on the page reads: "+12 for
// White", "Black wins in 3".
function ownScore(l) {
  return scoreText(l.score, false, l.five, l.draw);
}

// The rows of the candidate list: rank, move, score, depth, line.
export function candidateRows(lines, size, toMove) {
  return lines.map((l) => ({
    rank: l.rank,
    move: l.moves.length ? pointName(l.moves[0][0], l.moves[0][1], size) : "",
    score: ownScore(l),
    depth: l.depth,
    line: l.moves.map((m) => pointName(m[0], m[1], size)).join(" "),
  }));
}

// The moves to play to reach the candidate or line stone at (x, y): a
// candidate's own move (its label is what the player sees there), or the
// best line up to that stone; null when (x, y) is neither.
export function movesUpTo(lines, x, y, showLine) {
  const candidate = lines.find((l) => l.moves.length && l.moves[0][0] === x && l.moves[0][1] === y);
  if (candidate) return [candidate.moves[0]];
  const best = lines.find((l) => l.rank === 1) || lines[0];
  if (!showLine || !best) return null;
  const k = best.moves.findIndex((m) => m[0] === x && m[1] === y);
  return k >= 0 ? best.moves.slice(0, k + 1) : null;
}

// The side a line wins for (1 Black, 2 White), 0 when it decides nothing.
function winnerOf(l) {
  if (l.draw) return 0;
  if (l.five) return l.five > 0 ? 1 : 2;
  return Math.abs(l.score) >= 6500 ? (l.score > 0 ? 1 : 2) : 0;
}

// The lines to show for a position from those a search has just found
// (fresh) and those known for it before (an earlier search of it, or the
// winning line of the position before, whose first move led here): a
// decided line is kept at the longest known for the same first move and the
// same winner, with the length of the win that line counts. A search that
// stops at once on a decided position (its first iteration) reports a
// shorter line and a win's length of its own, which would otherwise replace
// the whole line and change the length from step to step.
export function keepLongest(fresh, known) {
  if (!known || !known.length) return fresh;
  if (!fresh.length) return known;
  return fresh.map((l) => {
    const w = winnerOf(l);
    const longer = w && known.find((k) => winnerOf(k) === w && k.moves.length > l.moves.length && l.moves.length &&
      k.moves[0][0] === l.moves[0][0] && k.moves[0][1] === l.moves[0][1]);
    return longer ? Object.assign({}, longer, { rank: l.rank }) : l;
  });
}

// The line known for the position after `move`, played by `mover` (1 Black,
// 2 White), from the lines of the position before: the rest of its best
// line when that line wins and begins with the move; [] otherwise. The
// winner's stones to the five count one fewer after the winner's move, and
// a score counting plies to the five one ply fewer.
export function followLine(lines, move, mover) {
  const best = lines.find((l) => l.rank === 1) || lines[0];
  if (!best || best.moves.length < 2 || best.moves[0][0] !== move[0] || best.moves[0][1] !== move[1]) return [];
  const w = winnerOf(best);
  if (!w) return [];
  const a = Math.abs(best.score);
  const score = a > 6500 && a < 10000 ? Math.sign(best.score) * (a + 1) : best.score;
  const next = { rank: 1, depth: best.depth, score, moves: best.moves.slice(1) };
  if (best.five) next.five = Math.sign(best.five) * Math.max(1, Math.abs(best.five) - (mover === w ? 1 : 0));
  return [next];
}
