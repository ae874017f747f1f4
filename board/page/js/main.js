// The board page: its state, what the player does, and the board and cards
// drawn from them.
import * as server from "./server.js";
import * as T from "./tree.js";
import { drawBoard, drawGraph, pointAt } from "./draw.js";
import { graphValues } from "./graph.js";
import { lineMarks, candidateRows, movesUpTo, keepLongest, followLine } from "./lines.js";
import { pointName, colourName, squeeze, scoreText, hintText, lostFor, lastScore, setRowsFromBottom } from "./notation.js";
import { canPlace, canSwap, pickStone, swap2Prompt } from "./swap2.js";
import { wireViewControls } from "./view.js";
import { wirePictureControls } from "./picture.js";
import { wireLinkControls, decodeGame, gameSgf } from "./link.js";
import { keepFinding, searchPast } from "./follow.js";
import { showComment, editComments } from "./comment-edit.js";
import { renderTree } from "./tree-view.js";
import { markNode } from "./mark-edit.js";
import { $, escapeHtml, showError, renderThinking, renderMoveList, renderRecordList, renderBranches, renderCandidates, flash } from "./panels.js";

const RULES = ["free style", "exactly five", "Renju"];
let game = null; // the server's game state
// A record being replayed: its tree, the stones set up before its first
// move (as alternate moves, black first) and what the server said of it.
let record = null;
let busy = false; // a request is on its way
let pending = null; // the player's stone shown while the engine thinks
let hint = null; // the engine's hint, as the server found it, and the key of the position it was asked for
let evalShown = null; // the score on the bar: {black, judged, draw, final, key} of the position it belongs to
let analysis = null; // the server's analysis of a game, or one read from a record
let analysing = false; // an analysis is running
let editing = null; // the position being set up: Map "x,y" -> colour
// The engine's lines and best moves for a position: {key, lines}, from a
// hint or from "Analyse this position" while it searches.
let searched = null;
let pondering = false; // "Analyse this position" is searching
let whenFree = null; // what the player asked for while a request was out, done when it is back
// "Analyse this position" is on: its search follows the position shown, and
// what it found for each position is kept (by the position's key).
let ponderOn = false;
const ponderKept = new Map();
let retargeting = false; // its search elsewhere is being stopped
let swap2Picked = []; // the stones picked for the player's swap2 choice, not yet sent
// Black's forbidden points under Renju in a replayed or set-up position, as
// the board judged them: {key, points: [[x, y, kind], ...]}, and the key asked for.
let forbiddenHere = null;
let forbiddenAsked = "";
// The longest lines known for each position (by its key): a search's, or
// the rest of a winning line found for a position before it.
const knownLines = new Map();
let analysisLearnt = ""; // the analysis (id and findings) whose lines are known
// The move the player was on when the analysis began, where the board goes
// back to when it ends: the board follows the search meanwhile.
let analysedFrom = null;

// The moves of the record's position shown, set-up stones first.
function recordMoves(node) {
  return record.setupMoves.concat(T.movesTo(node || record.tree.current));
}
function recordStep() {
  return record.setupMoves.length + T.depthOf(record.tree.current);
}
// The position on the board now: the game's, or the record's at the node shown.
function shownPosition() {
  if (editing) return null;
  if (record) return { size: record.size, rule: record.rule, moves: recordMoves(), setup: record.setupMoves.length };
  if (game && game.status !== "none") return { size: game.size, rule: game.rule, moves: game.moves, setup: game.setupStones || 0 };
  return null;
}
function positionKey(p) {
  return p ? p.size + ":" + p.rule + ":" + JSON.stringify(p.moves) : "";
}
function shownKey() {
  return positionKey(shownPosition());
}
// Keeps a search's lines for position p at the longest known, and the rest
// of its winning line for each position along it; returns the lines kept.
function learnLines(p, lines) {
  if (knownLines.size > 5000) knownLines.clear();
  const key = positionKey(p);
  const kept = keepLongest(lines, knownLines.get(key) || []);
  knownLines.set(key, kept);
  let here = kept;
  const moves = p.moves.slice();
  for (const m of (here.find((l) => l.rank === 1) || here[0] || { moves: [] }).moves) {
    const next = followLine(here, m, moves.length % 2 ? 2 : 1);
    moves.push(m);
    if (!next.length) break;
    const nextKey = positionKey({ size: p.size, rule: p.rule, moves });
    here = keepLongest(knownLines.get(nextKey) || [], next);
    knownLines.set(nextKey, here);
  }
  return kept;
}
// The best line kept for a position when it decides the game as the
// search's own score does: its score and five are the win's length shown.
function keptWin(p, score, five) {
  const best = (knownLines.get(positionKey(p)) || [])[0];
  const side = (v) => (v > 0 ? 1 : v < 0 ? 2 : 0);
  const decidedFor = five ? side(five) : Math.abs(score) >= 6500 ? side(score) : 0;
  if (!best || !decidedFor || best.draw) return { score, five };
  const bestFor = best.five ? side(best.five) : Math.abs(best.score) >= 6500 ? side(best.score) : 0;
  return bestFor === decidedFor ? { score: best.score, five: best.five || 0 } : { score, five };
}
// Learns the lines of each analysed position in turn, so that the line of
// one carries into the next and a win counts down along it.
function learnAnalysis(a) {
  const mark = a.id + ":" + a.findings.length + ":" + positionKey({ size: a.size, rule: a.rule, moves: a.moves });
  if (mark === analysisLearnt) return;
  analysisLearnt = mark;
  a.findings.forEach((f, k) => {
    if (f && f.lines && f.lines.length) learnLines({ size: a.size, rule: a.rule, moves: a.moves.slice(0, k) }, f.lines);
  });
}
function shownSize() {
  return editing ? +$("size").value : record ? record.size : game ? game.size : 15;
}

function hintable() {
  const p = shownPosition();
  if (!p) return false;
  if (record) {
    const onFive = T.isMainLine(record.tree.current) && record.fiveAt >= 0 && recordStep() > record.fiveAt;
    return !onFive && p.moves.length < p.size * p.size;
  }
  return game.status === "playing";
}
// The lines shown for the position on the board: a hint's or a search's,
// otherwise those an analysis found for it.
function linesHere() {
  const key = shownKey();
  if (searched && searched.key === key) return searched.lines;
  const a = shownAnalysis();
  if (a && record) {
    learnAnalysis(a);
    const f = a.findings[recordStep()];
    if (f && f.lines) return keepLongest(f.lines, knownLines.get(key) || []);
  }
  // A replayed position along a winning line found before shows its rest;
  // the game shows only what the player asked for.
  return record ? knownLines.get(key) || [] : [];
}
function toMoveHere() {
  const p = shownPosition();
  return p && p.moves.length % 2 ? 2 : 1;
}
function lineView() {
  const lines = linesHere();
  renderCandidates(candidateRows(lines, shownSize(), toMoveHere()), (rank) => {
    const l = lines.find((c) => c.rank === rank);
    if (l && l.moves.length) playLine([l.moves[0]]);
  });
  return lineMarks(lines, toMoveHere(), shownSize(), $("showLine").checked);
}
// Plays moves of a line from the position shown: into the replayed record's
// tree, or the first of them as the player's move in the game.
function playLine(moves) {
  if (busy || analysing || editing) return;
  if (swap2Picking()) {
    // During swap2 a hinted point is a stone to pick, as any free point is.
    swap2Picked = pickStone(game.swap2Step, swap2Picked, moves[0], game.moves);
    render();
    return;
  }
  if (!record && game && game.status === "playing" && game.toMove === game.you && moves.length === 1) {
    pending = moves[0];
    run(async () => gameFrom(await server.move(moves[0][0], moves[0][1])));
    return;
  }
  if (!record) {
    if (!game || game.status === "none") return;
    openRecord(gameAsRecord(), "my game");
    T.toEnd(record.tree);
  }
  playIntoRecord(moves);
}

// Plays moves into the replayed record's tree once the board has judged
// them: under Renju a Black stone on a forbidden point is refused with the
// reason, as in the game.
function playIntoRecord(moves) {
  if (record.rule !== 2) {
    for (const m of moves) T.play(record.tree, m[0], m[1]);
    render();
    return;
  }
  const p = shownPosition();
  run(async () => {
    await server.forbidden(Object.assign({ play: moves }, p));
    for (const m of moves) T.play(record.tree, m[0], m[1]);
  }, false);
}

// The request for Black's forbidden points of the position shown, when
// Black is to move there under Renju outside the game (whose state has its
// own); null otherwise.
function forbiddenQuery() {
  if (editing) {
    if (+$("rule").value !== 2 || +$("editToMove").value !== 1) return null;
    const black = [], white = [];
    for (const [key, colour] of editing) (colour === 1 ? black : white).push(key.split(",").map(Number));
    return { size: +$("size").value, rule: 2, black, white };
  }
  const p = record ? shownPosition() : null;
  return p && p.rule === 2 && p.moves.length % 2 === 0 ? p : null;
}
// The forbidden points to draw on the position shown; asks the board for
// them when it has not yet, and draws them when they come.
function forbiddenShown() {
  const query = forbiddenQuery();
  if (!query) return [];
  const key = JSON.stringify(query);
  if (forbiddenHere && forbiddenHere.key === key) return forbiddenHere.points;
  if (forbiddenAsked !== key) {
    forbiddenAsked = key;
    server.forbidden(query).then((found) => {
      forbiddenHere = { key, points: found.forbidden };
      render();
    }, () => {
      /* a position the board refuses has no marks; playing in it says why */
    });
  }
  return [];
}

// A lost position has no hint: its lines show the engine's defences.
function hintMarks() {
  if (!hint || hint.key !== shownKey() || !hint.best || lostFor(hint, hint.toMove)) return [];
  const [x, y] = hint.best;
  return [{ cls: "hintMark", x, y, fill: "rgba(60, 170, 90, .35)", stroke: "#1d6b35",
    label: "?", title: "The engine's hint: " + pointName(x, y, shownSize()) }];
}

// Shows a score of `colour`'s side on the bar, from Black's side, for the
// position shown; it goes when another position is shown. A search that
// gave no score (null) leaves the bar empty; `five` is the engine's count of
// the winner's stones, which the bar reads as the hint and the lists do.
function showEval(score, colour, final, judged, draw, five) {
  if (!colour) return;
  evalShown = score === null || score === undefined ? null
    : { black: colour === 1 ? score : -score, final, judged, draw, five: (colour === 1 ? five : -five) || 0, key: shownKey() };
  drawEval();
}
function drawEval() {
  const e = evalShown && evalShown.key === shownKey() ? evalShown : null;
  $("evalBlack").style.height = (e ? 50 + 50 * squeeze(e.black) : 50) + "%";
  if (e) $("evalBar").dataset.score = e.black;
  else delete $("evalBar").dataset.score;
  $("evalText").textContent = e ? scoreText(e.black, e.judged, e.five, e.draw) + (e.final ? "" : " …") : "";
}

function shownAnalysis() {
  if (!analysis) return null;
  const moves = record ? record.setupMoves.concat(T.lineMoves(record.tree)) : game ? game.moves : [];
  const size = record ? record.size : game ? game.size : 0;
  if (size !== analysis.size || JSON.stringify(moves) !== JSON.stringify(analysis.moves)) return null;
  return analysis;
}
function mistakeAt(a, k) {
  return (a.mistakes || []).find((m) => m.move === k);
}
// On an analysed record: the engine's preferred stone instead of the move
// just shown, when that move was a mistake.
function analysisMarks() {
  const a = shownAnalysis();
  if (!record || !a) return [];
  const step = recordStep();
  const m = mistakeAt(a, step);
  if (!m) return [];
  return [{ cls: "bestMark", x: m.best[0], y: m.best[1], fill: "rgba(40, 120, 220, .3)", stroke: "#1b4f9c", dash: true,
    star: true, title: `The engine preferred ${pointName(m.best[0], m.best[1], record.size)} for move ${step}` }];
}

function renderAnalysis() {
  const a = shownAnalysis();
  const running = analysing && analysis;
  $("progressBox").style.display = running || (a && a.done < a.positions) ? "block" : "none";
  if (analysis) {
    const pct = analysis.positions ? Math.round((100 * analysis.done) / analysis.positions) : 0;
    $("progressFill").style.width = pct + "%";
    $("progressText").textContent = analysis.running
      ? `Searching position ${Math.min(analysis.done + 1, analysis.positions)} of ${analysis.positions} (${analysis.ms / 1000} s each)` +
        (analysis.stopping ? ": stopping after this one" : "")
      : analysis.problem ? "Stopped: " + analysis.problem
      : analysis.stopped ? `Stopped after ${analysis.done} of ${analysis.positions} positions.` : "";
  }
  $("analysisBody").style.display = a && a.findings.length > 1 ? "block" : "none";
  if (!a || a.findings.length <= 1) return;
  const step = record ? recordStep() : null;
  const titles = [""], mistakes = new Set(), rows = [];
  const from = record ? record.setupMoves.length : 0;
  const values = graphValues(a.findings, from);
  while (values.length <= a.moves.length) values.push(null);
  learnAnalysis(a);
  a.moves.forEach((p, i) => {
    const k = i + 1, m = k > from ? mistakeAt(a, k) : null;
    // A win reads at the length of the longest line known for its position.
    const found = a.findings[k];
    const f = found && found.searched
      ? Object.assign({}, found, keptWin({ size: a.size, rule: a.rule, moves: a.moves.slice(0, k) }, found.score, found.five))
      : found;
    titles.push(f ? `Move ${k - from}: ${scoreText(f.score, !f.searched, f.five, f.draw)}` +
      (m ? `, a mistake: the engine preferred ${pointName(m.best[0], m.best[1], a.size)}` : "") : "");
    if (m) mistakes.add(k);
    if (k > from)
      rows.push({ move: k, number: k - from, colour: k % 2 ? 1 : 2, point: p, analysed: !!f, score: f ? f.score : null,
        judged: f && !f.searched, five: f ? f.five : 0, draw: f && f.draw, mistake: m });
  });
  drawGraph($("graph"), { values, titles, mistakes, step, onClick: showAnalysed });
  renderMoveList(rows, a.size, step, showAnalysed);
}

// Shows the position after move k of the analysed line, its score on the bar.
function showAnalysed(k) {
  const a = shownAnalysis();
  if (!a) return;
  if (!record) openRecord(gameAsRecord(), "my game");
  T.toDepth(record.tree, k - record.setupMoves.length);
  render();
  const f = a.findings[recordStep()];
  if (f) {
    learnAnalysis(a);
    const win = keptWin(shownPosition(), f.score, f.five);
    showEval(win.score, 1, true, !f.searched && k > 0, f.draw, win.five);
  }
}

function gameAsRecord() {
  // A set-up position's stones are the record's set-up, as in its saved record.
  return { size: game.size, rule: game.rule, moves: game.moves.slice(), setup: game.setupStones || 0, five: game.five || [],
    fiveAt: game.five && game.five.length ? game.moves.length - 1 : -1,
    result: game.status === "over" ? (game.winner === 1 ? "B+" : game.winner === 2 ? "W+" : "0") : "",
    black: "", white: "", comment: "", root: game.root || [] };
}

function render() {
  const board = $("board");
  $("replay").style.display = record ? "block" : "none";
  $("editCard").style.display = editing ? "block" : "none";
  renderAnalysis();
  const controls = !busy && !analysing && !editing;
  $("hint").disabled = !controls || !hintable();
  $("editStart").disabled = !controls;
  const analysable = record ? T.lineMoves(record.tree).length + record.setupMoves.length : game ? game.moves.length : 0;
  $("analyse").disabled = !controls || analysable === 0;
  $("stopAnalysis").disabled = !analysing;
  $("saveAnalysis").disabled = busy || analysing || !shownAnalysis() || !shownAnalysis().findings.length;
  $("newGame").disabled = busy || analysing;
  const shownHint = hint && hint.key === shownKey() && !editing;
  $("hintText").textContent = shownHint ? hintText(hint, shownSize()) : "";
  drawEval();
  if (!searched || searched.key !== shownKey()) $("ponderNote").textContent = "";
  const numbers = $("numbers").checked;
  $("ponder").disabled = !controls || !hintable();
  $("ponderStop").disabled = !pondering && !ponderOn;
  followShown();
  if (editing) {
    renderCandidates([], null);
    const moves = [], colours = [];
    for (const [key, colour] of editing) {
      moves.push(key.split(",").map(Number));
      colours.push(colour);
    }
    drawBoard(board, { size: +$("size").value, moves, colours, clickable: true, numbers: false, forbidden: forbiddenShown() });
    board.setAttribute("class", "editing");
    board.dataset.mode = "edit";
    $("status").textContent = `Setting up a position (${$("size").value} × ${$("size").value}, ${RULES[+$("rule").value]})`;
    $("overlay").style.display = "none";
    return;
  }
  if (record) {
    const step = recordStep();
    const node = record.tree.current;
    const onMain = T.isMainLine(node);
    const five = onMain && step > record.fiveAt && record.fiveAt >= 0 ? record.five : [];
    drawBoard(board, { size: record.size, moves: recordMoves(), five, marks: analysisMarks().concat(hintMarks()), sgfMarks: node.marks,
      numbers, numberFrom: record.setupMoves.length, clickable: !busy && !analysing && !five.length, lines: lineView(),
      forbidden: forbiddenShown() });
    board.setAttribute("class", "replaying");
    board.dataset.mode = "replay";
    board.dataset.step = step;
    board.dataset.depth = T.depthOf(node);
    const total = T.depthOf(T.endOf(node));
    $("replayInfo").textContent = `move ${T.depthOf(node)} of ${total}` + (onMain ? "" : " (a branch)");
    $("status").textContent = "Replaying " + record.title;
    const atEnd = onMain && !node.children.length;
    $("overlay").style.display = atEnd && record.resultText ? "flex" : "none";
    $("overlayText").textContent = record.resultText;
    renderBranches(T.branchesHere(record.tree), record.size, (n) => {
      T.goTo(record.tree, n);
      render();
    });
    $("deleteBranch").disabled = !node.parent || busy || analysing;
    $("promoteBranch").disabled = onMain || busy || analysing;
    $("saveRecord").disabled = busy || analysing;
    showComment($("nodeComment"), node);
    $("undoRow").style.display = record.deleted ? "flex" : "none";
    $("undoText").textContent = record.deleted ? record.deleted.text : "";
    $("undoDelete").disabled = busy || analysing;
    renderTree($("moveTree"), record.tree.root, node, (m) => pointName(m[0], m[1], record.size), (n) => go((t) => T.goTo(t, n)));
    // A record has no swap2 opening: the game's card waits for the game.
    $("swap2Card").style.display = "none";
    return;
  }
  board.dataset.mode = "game";
  delete board.dataset.step;
  if (!game) return;
  const step = game.status === "playing" ? game.swap2Step || "" : "";
  renderSwap2(step);
  const moves = pending ? game.moves.concat([pending]) : game.moves.concat(swap2Picked);
  const yourTurn = game.status === "playing" && (step || game.toMove === game.you) && !busy && !analysing;
  // Set-up stones are no moves: neither numbered nor marked as the last one.
  drawBoard(board, { size: game.size, moves, five: game.five, marks: pending ? [] : hintMarks(), numbers,
    numberFrom: game.setupStones || 0,
    forbidden: game.status === "playing" && !pending && !step ? game.forbidden : [], clickable: yourTurn,
    lines: pending ? [] : lineView() });
  board.setAttribute("class", (yourTurn ? "yourTurn " : "") + (game.you === 1 ? "black" : "white"));
  board.dataset.swap2 = step;
  board.dataset.status = game.status;
  board.dataset.moves = game.moves.length;
  const you = step ? "colours not chosen yet" : `you play ${colourName(game.you)}`;
  const setting = `${game.size} × ${game.size}, ${RULES[game.rule]}`;
  let status;
  if (game.status === "none") status = "Choose the settings and press New game.";
  else if (game.status === "failed") status = "The engine failed.";
  else if (game.status === "over") status = game.verdict;
  else if (step && !busy) status = swap2Prompt(step);
  // "Analyse this position" searches for the player, not for a move of its own.
  else if (pondering) status = "Analysing this position: Stop, or a click on the board, ends it.";
  else if (busy || game.toMove !== game.you) status = "The engine is thinking…";
  else status = `Your move (${colourName(game.you)}).`;
  const dot = game.status === "playing" ? `<span class="dot" style="background:${game.toMove === 1 ? "#111" : "#fff"}"></span>` : "";
  $("status").innerHTML = dot + escapeHtml(status) +
    `<div class="muted" style="font-weight:400">${escapeHtml(setting)}; ${you}; ${game.moves.length} stones</div>` +
    (game.engineNote ? `<div class="muted" id="engineNote" style="font-weight:400">${escapeHtml(game.engineNote)}</div>` : "");
  if (game.status === "failed") showError(game.engineProblem);
  $("overlay").style.display = game.status === "over" ? "flex" : "none";
  $("overlayText").textContent = game.verdict;
  const setupStones = Math.max(game.setupStones || 0, game.openingStones || 0);
  const hasOwnStone = game.moves.slice(setupStones).some((p, k) => (setupStones + k) % 2 === game.you - 1);
  $("takeBack").disabled = busy || analysing || !hasOwnStone || game.status === "failed" || game.status === "none";
  $("save").disabled = busy || game.moves.length === 0;
  renderThinking(game.thinking, game.size, game.thinkingColour);
}

// The swap2 card: what the player may do now and each decision so far.
function renderSwap2(step) {
  $("swap2Card").style.display = game.swap2 && game.status !== "none" ? "block" : "none";
  $("swap2Prompt").textContent = busy && !step ? "The engine is deciding…" : swap2Prompt(step);
  $("swap2Swap").disabled = busy || !canSwap(step, swap2Picked);
  $("swap2Place").disabled = busy || !canPlace(step, swap2Picked);
  $("swap2Clear").disabled = busy || !swap2Picked.length;
  const notes = $("swap2Notes");
  notes.innerHTML = "";
  for (const note of game.swap2Notes || []) notes.appendChild(document.createElement("li")).textContent = note;
}

// Whether the player picks swap2 stones on the game's board now.
function swap2Picking() {
  return !record && !editing && game && game.status === "playing" && !!game.swap2Step;
}

function sendSwap2(choice) {
  swap2Picked = [];
  run(async () => gameFrom(await server.swap2(choice)));
}

// Runs one request; while it is out and `watch` is set, the engine's search
// is shown as its MESSAGE lines come in.
async function run(action, watch = true) {
  if (busy) return;
  busy = true;
  showError("");
  render();
  let polling = watch;
  const poll = async () => {
    while (polling) {
      await new Promise((done) => setTimeout(done, 250));
      try {
        const live = await server.thinking();
        if (polling && live.thinking.length) {
          renderThinking(live.thinking, shownSize(), live.colour);
          // A search being stopped for another position shows nothing on it.
          if (!pondering || (searched && searched.key === shownKey() && searchPast(ponderKept.get(searched.key), live.thinking)))
            showEval(lastScore(live.thinking), live.colour, false);
          if (pondering && live.lines && live.lines.length && searched) {
            searched.lines = keepLongest(live.lines, knownLines.get(searched.key) || []);
            render();
          }
        }
      } catch (e) {
        /* the request itself reports a server that is gone */
      }
    }
  };
  poll();
  try {
    await action();
  } catch (e) {
    showError(e.message);
  } finally {
    polling = false;
    busy = false;
    pending = null;
    render();
    const next = whenFree;
    whenFree = null;
    if (next) next();
  }
}

// A new game state from the server: the bar shows the engine's last search
// of it, if any.
function gameFrom(state) {
  game = state;
  evalShown = null;
  if (game.thinking && game.thinking.length) showEval(lastScore(game.thinking), game.thinkingColour, true);
}

function newGame() {
  record = null;
  editing = null;
  ponderOn = false; // a new game is not analysed until asked
  hint = null;
  evalShown = null;
  run(async () => {
    const first = $("first").value;
    const opening = $("opening").value;
    swap2Picked = [];
    // The empty board shows at once; the engine may take its first move's time.
    game = Object.assign({}, game, { status: "playing", moves: [], five: [], forbidden: [], verdict: "",
      thinking: [], toMove: 1, you: first === "you" ? 1 : 2, size: +$("size").value, rule: +$("rule").value,
      swap2: opening === "swap2", swap2Step: "", swap2Notes: [], openingStones: 0 });
    render();
    gameFrom(await server.newGame({ size: $("size").value, rule: $("rule").value, turnMs: $("turnMs").value, first,
      threads: $("threads").value, opening }));
  });
}

// The board takes a click or tap at the point under it, wherever in that
// point's cell it lands.
$("board").addEventListener("click", (event) => {
  const size = shownSize();
  const p = pointAt($("board"), size, event.clientX, event.clientY);
  if (!p) return;
  if (editing) {
    const key = p.x + "," + p.y;
    if (editing.has(key)) editing.delete(key);
    else editing.set(key, +document.querySelector("input[name=editColour]:checked").value);
    showError("");
    render();
    return;
  }
  if (pondering) {
    ponderOn = false;
    stopPondering();
    return;
  }
  if (busy || analysing) return;
  if (record && $("markTool").value) {
    // A mark chosen: the click marks the point on the move shown.
    markNode(record.tree.current, $("markTool").value, p.x, p.y);
    render();
    return;
  }
  const up = swap2Picking() ? null : movesUpTo(linesHere(), p.x, p.y, $("showLine").checked);
  if (up) {
    playLine(up);
    return;
  }
  const taken = (record ? recordMoves() : game ? game.moves : []).some((m) => m[0] === p.x && m[1] === p.y);
  if (taken) return;
  if (record) {
    // A move tried in a replayed record: a branch of its tree.
    if ($("board").querySelector(".hit") === null) return;
    playIntoRecord([[p.x, p.y]]);
    return;
  }
  if (!$("board").classList.contains("yourTurn")) return;
  if (game.swap2Step) {
    swap2Picked = pickStone(game.swap2Step, swap2Picked, [p.x, p.y], game.moves);
    render();
    return;
  }
  pending = [p.x, p.y];
  run(async () => gameFrom(await server.move(p.x, p.y)));
});
$("newGame").addEventListener("click", newGame);
$("swap2Swap").addEventListener("click", () => sendSwap2({ swap: true }));
$("swap2Place").addEventListener("click", () => sendSwap2({ stones: swap2Picked }));
$("swap2Clear").addEventListener("click", () => {
  swap2Picked = [];
  render();
});
$("takeBack").addEventListener("click", () => run(async () => gameFrom(await server.takeBack())));
$("save").addEventListener("click", () => run(async () => {
  const saved = await server.saveGame();
  await loadRecordList();
  flash(`Saved as ${saved.name}`);
}, false));
// Hands SGF text to the browser as a file.
function downloadText(text, name) {
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([text], { type: "application/x-go-sgf" }));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}
// The record shown as the board holds it, branches and all.
function recordBody() {
  return { size: record.size, rule: record.rule, moves: record.setupMoves, root: record.root, tree: T.toData(record.tree.root) };
}
// Download SGF gives what the board shows: the record replayed, or the
// game. Served by quorvanta-board the link downloads the game; in the page's
// own board the game is made here and handed to the browser as a file.
$("download").addEventListener("click", (event) => {
  if (!server.inPage && !record) return;
  event.preventDefault();
  if (record) {
    const name = record.title.replace(/\.sgf\b.*$/i, "").replace(/[^\w.-]+/g, "-").replace(/^-+|-+$/g, "") || "record";
    run(async () => downloadText(await server.recordSgf(recordBody()), name + ".sgf"), false);
    return;
  }
  run(async () => downloadText(await server.gameSgf(), "quorvanta-game.sgf"), false);
});
$("exportAll").addEventListener("click", () => run(async () => downloadText(await server.exportAll(), "quorvanta-games.sgf"), false));
$("importFile").addEventListener("change", () => {
  const file = $("importFile").files[0];
  if (!file) return;
  run(async () => {
    const done = await server.importRecords(new Uint8Array(await file.arrayBuffer()));
    $("importFile").value = "";
    await loadRecordList();
    flash(`Imported ${done.saved.length} of ${done.saved.length + done.refused.length} games from ${file.name}`);
    if (done.refused.length)
      showError(done.refused.slice(0, 3).map((r) => `Game ${r.game} was not imported: ${r.error}`).join("\n") +
        (done.refused.length > 3 ? `\n… and ${done.refused.length - 3} more` : ""));
  }, false);
});
$("numbers").addEventListener("change", render);
$("showLine").addEventListener("change", render);
$("rowsFromTop").addEventListener("change", () => {
  setRowsFromBottom(!$("rowsFromTop").checked);
  try {
    localStorage.setItem("rowsFromTop", $("rowsFromTop").checked ? "1" : "");
  } catch (e) {
    /* a page without storage keeps the choice until it is reloaded */
  }
  render();
});

$("hint").addEventListener("click", () => run(async () => {
  const p = shownPosition();
  const ms = record ? +$("turnMs").value : game.turnMs;
  hint = null;
  $("hintText").textContent = "The engine is looking for a hint…";
  const found = await server.hint(Object.assign({ ms, lines: +$("multiPv").value }, p));
  searched = { key: positionKey(p), lines: learnLines(p, found.lines || []) };
  hint = Object.assign({}, found, keptWin(p, found.score, found.five), { key: positionKey(p) });
  showEval(hint.score, 1, true, false, found.draw, hint.five);
}));

// "Analyse this position": one search that goes deeper until it is stopped;
// its lines show as they come. While it is on, showing another position
// stops the search and starts one there, a position seen before showing at
// once what was found for it.
function ponderAt(p) {
  const key = positionKey(p);
  pondering = true;
  hint = null;
  searched = { key, lines: knownLines.get(key) || [] };
  $("ponderNote").textContent = "";
  showKept();
  run(async () => {
    try {
      const found = await server.hint(Object.assign({ ms: 600000, deep: true, lines: +$("multiPv").value }, p));
      searched = { key, lines: learnLines(p, found.lines || []) };
      const win = keptWin(p, found.score, found.five);
      const best = keepFinding(ponderKept, key, { depth: found.depth, score: win.score, five: win.five, draw: found.draw });
      // A search stopped because the player moved on belongs to the position it searched.
      if (key === shownKey()) {
        showEval(best.score, 1, true, false, best.draw, best.five);
        $("ponderNote").textContent = `Searched to depth ${found.depth}.`;
      }
    } finally {
      pondering = false;
    }
  });
}
$("ponder").addEventListener("click", () => {
  const p = shownPosition();
  if (!p) return;
  ponderOn = true;
  ponderAt(p);
});
// While "Analyse this position" is on, the search is on the position shown:
// one elsewhere is stopped, and once it has ended a new one starts here.
function followShown() {
  if (!ponderOn) return;
  if (!searched || searched.key !== shownKey()) showKept();
  if (pondering) {
    if (searched && searched.key !== shownKey() && !retargeting) {
      retargeting = true;
      stopPondering().finally(() => (retargeting = false));
    }
    return;
  }
  setTimeout(() => {
    if (ponderOn && !pondering && !busy && !analysing && hintable() && (!searched || searched.key !== shownKey()))
      ponderAt(shownPosition());
  }, 0);
}
// What was found before for the position shown, on the bar and in words at
// once, while the search there starts again.
function showKept() {
  const kept = ponderKept.get(shownKey());
  if (!kept) return;
  showEval(kept.score, 1, false, false, kept.draw, kept.five);
  $("ponderNote").textContent = `Depth ${kept.depth} found before; searching again…`;
}
// Stops the search: a stop that comes before the search has begun is
// asked again until the search has taken it or has ended.
async function stopPondering() {
  while (pondering) {
    try {
      if ((await server.stopSearch()).stopped) return;
    } catch (e) {
      showError(e.message);
      return;
    }
    await new Promise((done) => setTimeout(done, 100));
  }
}
$("ponderStop").addEventListener("click", () => {
  ponderOn = false;
  stopPondering();
  render();
});

// The analysis runs on the server; the page follows it until it ends,
// showing each position as it is searched.
$("analyse").addEventListener("click", async () => {
  if (busy || analysing) return;
  if (!record) {
    openRecord(gameAsRecord(), "my game");
    T.toEnd(record.tree);
  }
  const moves = record.setupMoves.concat(T.lineMoves(record.tree));
  analysedFrom = record.tree.current;
  showError("");
  hint = null;
  analysing = true;
  render();
  try {
    analysis = await server.startAnalysis({ size: record.size, rule: record.rule, moves, setup: record.setupMoves.length,
      ms: +$("analysisMs").value, lines: +$("multiPv").value });
  } catch (e) {
    showError(e.message);
    analysing = false;
    render();
    return;
  }
  followAnalysis();
});
async function followAnalysis() {
  analysing = true;
  try {
    while (analysis.running) {
      if (record && shownAnalysis()) {
        // The board follows the search: the position being searched.
        T.toDepth(record.tree, Math.min(analysis.done, analysis.positions - 1) - record.setupMoves.length);
      }
      render();
      await new Promise((done) => setTimeout(done, 300));
      analysis = await server.analysis();
    }
    if (analysis.problem) showError(analysis.problem);
  } catch (e) {
    showError(e.message);
  } finally {
    analysing = false;
    const from = analysedFrom;
    analysedFrom = null;
    // Back to the move the player was on, its score on the bar.
    if (from && record && shownAnalysis()) {
      T.goTo(record.tree, from);
      showAnalysed(recordStep());
    } else render();
  }
}
$("stopAnalysis").addEventListener("click", async () => {
  try {
    analysis = await server.stopAnalysis();
    render();
  } catch (e) {
    showError(e.message);
  }
});
$("saveAnalysis").addEventListener("click", () => run(async () => {
  const a = shownAnalysis();
  // The record's own data goes with it: its root properties, its branches
  // and the comments of the line analysed.
  const comments = record ? a.moves.map((m, k) => "") : [];
  if (record) {
    const setup = record.setupMoves.length;
    comments[setup] = record.tree.root.comment;
    T.pathTo(T.endOf(record.tree.current)).forEach((n, k) => (comments[setup + k + 1] = n.comment || ""));
  }
  const saved = await server.saveAnalysis({ size: a.size, rule: a.rule, moves: a.moves, comments,
    setup: record ? record.setupMoves.length : 0, root: record && record.root ? record.root : [],
    ...(record ? { tree: T.toData(record.tree.root) } : {}),
    findings: a.findings.map((f) => ({ score: f.score, best: f.best, depth: f.depth, searched: f.searched,
      five: f.five || 0, draw: !!f.draw })) });
  await loadRecordList();
  flash(`Saved with its analysis as ${saved.name}`);
}, false));

// Setting up a position starts from the one shown.
$("editStart").addEventListener("click", () => {
  const p = shownPosition();
  editing = new Map();
  ponderOn = false;
  // The stones keep their board's size; the rule stays the New game card's,
  // which the position is then played under.
  if (p) {
    $("size").value = p.size;
    p.moves.forEach((m, k) => editing.set(m[0] + "," + m[1], k % 2 === 0 ? 1 : 2));
    $("editToMove").value = p.moves.length % 2 === 0 ? 1 : 2;
  }
  record = null;
  hint = null;
  evalShown = null;
  showError("");
  render();
});
// The forbidden points of a position being set up follow its rule and side to move.
for (const id of ["rule", "editToMove"]) $(id).addEventListener("change", () => editing && render());
$("editClear").addEventListener("click", () => {
  editing = new Map();
  render();
});
$("editCancel").addEventListener("click", () => {
  editing = null;
  showError("");
  render();
});
$("editPlay").addEventListener("click", () => {
  const black = [], white = [];
  for (const [key, colour] of editing) (colour === 1 ? black : white).push(key.split(",").map(Number));
  const body = { size: +$("size").value, rule: +$("rule").value, turnMs: +$("turnMs").value, threads: +$("threads").value,
    you: +$("editYou").value, toMove: +$("editToMove").value, black, white };
  run(async () => {
    gameFrom(await server.setUp(body));
    editing = null;
  });
});

async function loadRecordList() {
  const list = await server.records();
  const open = (name) => run(async () => openRecord(await server.record(name), name), false);
  // A saved game chosen while the board is busy (still starting up, say)
  // opens as soon as it is free, and the page says so meanwhile.
  renderRecordList(list.records, (name) => {
    if (!busy) return open(name);
    whenFree = () => open(name);
    flash(`Opening ${name} as soon as the board is ready…`);
  }, (name) => run(async () => downloadText(await server.exportRecord(name), name), false), (name) => {
    if (!confirm(`Delete the saved game ${name}?`)) return;
    run(async () => {
      await server.deleteRecord(name);
      await loadRecordList();
      flash(`Deleted ${name}`);
    }, false);
  });
}

// Opens a record the server has read: its set-up stones, then its moves.
function openRecord(data, title) {
  const results = { "B+": "Black wins", "W+": "White wins", 0: "Draw" };
  const setup = data.setup || 0;
  const toMove = setup % 2 === 0 ? 1 : 2;
  record = { size: data.size, rule: data.rule, title, five: data.five || [], fiveAt: data.fiveAt, root: data.root || [],
    setupMoves: data.moves.slice(0, setup),
    tree: data.tree ? T.fromData(data.tree, toMove) : T.createTree(data.moves.slice(setup), toMove) };
  if (data.analysis)
    analysis = Object.assign({ size: data.size, rule: data.rule, moves: data.moves, positions: data.moves.length + 1,
      done: data.analysis.findings.length, running: false }, data.analysis);
  record.resultText = results[data.result] ? results[data.result] + (data.fiveAt >= 0 ? " with five in a row." : ".") : "";
  hint = null;
  // The choice of a file's games is for that file's games only.
  $("sgfGameRow").style.display = "none";
  $("replayTitle").textContent = `${title}: ${data.size} × ${data.size}, ${RULES[data.rule]}` +
    (data.black || data.white ? `, ${data.black || "?"} – ${data.white || "?"}` : "") + (data.result ? `, result ${data.result}` : "");
}

// The SGF file opened last: its bytes, which the board decodes, and its
// games when it holds several, one of which the player chooses.
let sgfFile = null;
$("sgfFile").addEventListener("change", () => {
  const file = $("sgfFile").files[0];
  if (!file) return;
  run(async () => {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const data = await server.readSgf(bytes);
    sgfFile = { name: file.name, bytes, games: data.games || [] };
    openSgfGame(data);
  }, false);
});
function openSgfGame(data) {
  const several = sgfFile.games.length > 1;
  openRecord(data, several ? `${sgfFile.name}, game ${data.game}` : sgfFile.name);
  $("sgfGameRow").style.display = several ? "flex" : "none";
  $("sgfGame").innerHTML = "";
  sgfFile.games.forEach((g, k) => {
    const text = g.error ? `${k + 1}. cannot be read: ${g.error}`
      : `${k + 1}. ${g.black || "?"} – ${g.white || "?"}` + (g.result && g.result !== "?" ? `, ${g.result}` : "") +
        `, ${g.moves} moves` + (g.date ? `, ${g.date}` : "");
    $("sgfGame").add(new Option(text, k + 1));
  });
  if (several) $("sgfGame").value = data.game;
}
$("sgfGame").addEventListener("change", () => {
  if (!sgfFile) return;
  const game = +$("sgfGame").value;
  run(async () => openSgfGame(await server.readSgf(sgfFile.bytes, game)), false);
});
function go(move) {
  if (!record) return;
  stopPondering();
  move(record.tree);
  const a = shownAnalysis();
  if (a) showAnalysed(recordStep());
  else render();
}
$("first0").addEventListener("click", () => go(T.toStart));
$("prev").addEventListener("click", () => go(T.back));
$("next").addEventListener("click", () => go(T.forward));
$("last").addEventListener("click", () => go(T.toEnd));
$("saveRecord").addEventListener("click", () => run(async () => {
  const saved = await server.saveRecord(recordBody());
  await loadRecordList();
  flash(`Saved with its branches as ${saved.name}`);
}, false));
editComments($("nodeComment"));
$("deleteBranch").addEventListener("click", () => {
  const node = record.tree.current;
  // The last deletion can be undone, until another record is opened.
  record.deleted = T.deleteBranch(record.tree, node) || null;
  if (record.deleted)
    record.deleted.text = `Deleted ${T.depthOf(node)}. ${pointName(node.move[0], node.move[1], record.size)}` +
      (node.children.length ? " and what followed." : ".");
  render();
});
$("undoDelete").addEventListener("click", () => {
  if (!record || !record.deleted) return;
  const back = T.restoreBranch(record.tree, record.deleted);
  record.deleted = null;
  if (!back) showError("The deleted moves cannot be put back: the same move has been played there again, or the moves before them deleted.");
  go(() => {});
});
$("promoteBranch").addEventListener("click", () => {
  T.promote(record.tree, record.tree.current);
  render();
});
$("backToGame").addEventListener("click", () => {
  record = null;
  hint = null;
  showError("");
  render();
});
document.addEventListener("keydown", (e) => {
  if (!record || e.target.closest("input, select, textarea")) return;
  const keys = {
    ArrowLeft: T.back, ArrowRight: T.forward, Home: T.toStart, End: T.toEnd,
    ArrowUp: (t) => T.switchBranch(t, -1), ArrowDown: (t) => T.switchBranch(t, 1),
  };
  if (!keys[e.key]) return;
  e.preventDefault();
  go(keys[e.key]);
});

try {
  $("rowsFromTop").checked = localStorage.getItem("rowsFromTop") === "1";
} catch (e) {
  /* no storage: rows from the bottom */
}
setRowsFromBottom(!$("rowsFromTop").checked);
wireViewControls(render);
wirePictureControls($("board"), showError);
// The game shown and the move shown in it, for a link to them.
wireLinkControls(() => {
  if (record)
    return { size: record.size, rule: record.rule, moves: record.setupMoves.concat(T.lineMoves(record.tree)),
      setup: record.setupMoves.length, step: recordStep() };
  if (editing || !game || game.status === "none") return null;
  return { size: game.size, rule: game.rule, moves: game.moves.slice(), setup: game.setupStones || 0, step: game.moves.length };
});
// A link to a game or a position opens it as a record to replay, at its move;
// the board reads it as it reads any record.
function openLinked() {
  if (!location.hash || analysing) return;
  const g = decodeGame(location.hash);
  if (!g) return showError("This link holds no game the board can show.");
  run(async () => {
    openRecord(await server.readSgf(gameSgf(g)), "the game linked");
    T.toDepth(record.tree, g.step - g.setup);
  }, false);
}
window.addEventListener("hashchange", openLinked);

// A first visit starts a game at once, so a click on the board plays.
run(async () => {
  gameFrom(await server.state());
  // The server's --threads bounds the choice; a new game takes all of them.
  $("threads").innerHTML = "";
  for (let k = 1; k <= game.maxThreads; ++k) $("threads").add(new Option(k + (k === 1 ? " thread" : " threads"), k));
  $("threads").value = game.maxThreads;
  $("threads").disabled = game.maxThreads === 1;
  await loadRecordList();
  // Reloaded during an analysis: the page follows it on its game.
  const running = await server.analysis();
  if (running.running) {
    analysis = running;
    openRecord({ size: running.size, rule: running.rule, moves: running.moves, five: [], fiveAt: -1, result: "" }, "the game being analysed");
    setTimeout(followAnalysis, 0);
    return;
  }
  // Reloaded while the engine thinks: its move comes before anything else.
  while (game.engineBusy) {
    await new Promise((done) => setTimeout(done, 250));
    gameFrom(await server.state());
  }
  if (game.status === "none")
    gameFrom(await server.newGame({ size: $("size").value, rule: $("rule").value, turnMs: $("turnMs").value,
      first: $("first").value, threads: $("threads").value }));
  else {
    $("size").value = game.size;
    $("rule").value = game.rule;
    $("turnMs").value = game.turnMs;
    $("threads").value = game.threads;
    $("first").value = game.you === 1 ? "you" : "engine";
    $("opening").value = game.swap2 ? "swap2" : "free";
  }
}, false).then(openLinked);
