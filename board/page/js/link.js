// A game or a position in a link: everything in the URL's fragment, so no
// server keeps it. "#g=15.0.hhihjj.n2.s0" is a 15 x 15 board, free style
// (rule 0), the stones h8 i8 j10 ... as in a record (x then y from the top
// left, a for 0), shown at move 2, none of them set up; `.n` (default: the
// last) and `.s` (default 0) may be left out.

const LETTERS = "abcdefghijklmnopqrst";
// The longest fragment read: a full 20 x 20 board and its fields.
export const MAX_FRAGMENT = 2 * 400 + 40;

// The fragment (without "#") for a game: {size, rule, moves, setup, step}.
export function encodeGame(g) {
  let text = `g=${g.size}.${g.rule}.` + g.moves.map(([x, y]) => LETTERS[x] + LETTERS[y]).join("");
  if (g.step !== undefined && g.step !== g.moves.length) text += ".n" + g.step;
  if (g.setup) text += ".s" + g.setup;
  return text;
}

// The game a fragment holds, or null for anything else: a fragment too long,
// a size or rule the board has not, a point off the board or taken twice, a
// step or set-up past the moves. Nothing in it is run or shown as markup.
export function decodeGame(fragment) {
  if (typeof fragment !== "string") return null;
  const text = fragment.startsWith("#") ? fragment.slice(1) : fragment;
  if (text.length > MAX_FRAGMENT) return null;
  const m = /^g=(\d{1,2})\.([0-2])\.([a-t]*)(?:\.n(\d{1,3}))?(?:\.s(\d{1,3}))?$/.exec(text);
  if (!m) return null;
  const size = +m[1], rule = +m[2];
  if (size < 5 || size > 20 || m[3].length % 2) return null;
  const moves = [], taken = new Set();
  for (let k = 0; k < m[3].length; k += 2) {
    const x = LETTERS.indexOf(m[3][k]), y = LETTERS.indexOf(m[3][k + 1]);
    if (x >= size || y >= size || taken.has(x + "," + y)) return null;
    taken.add(x + "," + y);
    moves.push([x, y]);
  }
  const step = m[4] === undefined ? moves.length : +m[4];
  const setup = m[5] === undefined ? 0 : +m[5];
  if (step > moves.length || setup > moves.length || step < setup) return null;
  return { size, rule, moves, setup, step };
}

// The game as a record the board reads: set-up stones first (black at even
// places), then the moves.
export function gameSgf(g) {
  const point = ([x, y]) => "[" + LETTERS[x] + LETTERS[y] + "]";
  const rules = ["freestyle", "exactfive", "renju"];
  const setup = g.moves.slice(0, g.setup);
  const black = setup.filter((p, k) => k % 2 === 0), white = setup.filter((p, k) => k % 2 === 1);
  return `(;GM[4]FF[4]SZ[${g.size}]RU[${rules[g.rule]}]` +
    (black.length ? "AB" + black.map(point).join("") : "") + (white.length ? "AW" + white.map(point).join("") : "") +
    g.moves.slice(g.setup).map((p, k) => ";" + ((g.setup + k) % 2 ? "W" : "B") + point(p)).join("") + ")";
}

// The link buttons: `shown()` gives the game and position on the board
// ({size, rule, moves, setup, step}, the moves of its whole line) or null.
// The link shows in a field to copy, and goes to the clipboard where the
// browser allows it.
export function wireLinkControls(shown) {
  const field = document.getElementById("shareLink");
  const share = (whole) => {
    const g = shown();
    if (!g) return;
    const game = whole ? g : Object.assign({}, g, { moves: g.moves.slice(0, g.step) });
    const url = location.href.split("#")[0] + "#" + encodeGame(game);
    field.value = url;
    field.style.display = "block";
    field.select();
    if (navigator.clipboard) navigator.clipboard.writeText(url).catch(() => {});
  };
  document.getElementById("linkGame").addEventListener("click", () => share(true));
  document.getElementById("linkPosition").addEventListener("click", () => share(false));
}
