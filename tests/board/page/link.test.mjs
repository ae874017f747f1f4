// A game or a position held in a link's fragment: written, read back, and
// anything else refused.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as L from "../../../board/page/js/link.js";

// Every point of a 20 x 20 board, row by row: the longest game a link holds.
const full = [];
for (let y = 0; y < 20; ++y) for (let x = 0; x < 20; ++x) full.push([x, y]);

test("a game survives a link and a browser's reading of it", () => {
  const games = [
    { size: 15, rule: 0, moves: [[7, 7], [8, 7], [9, 9]], setup: 0, step: 3 },
    { size: 15, rule: 2, moves: [[7, 7], [8, 7], [9, 9]], setup: 0, step: 1 },
    { size: 5, rule: 1, moves: [], setup: 0, step: 0 },
    { size: 19, rule: 1, moves: [[0, 0], [18, 18], [3, 4], [4, 3]], setup: 2, step: 2 },
    { size: 20, rule: 0, moves: full, setup: 0, step: 400 },
  ];
  for (const g of games) {
    const fragment = L.encodeGame(g);
    const url = new URL("http://127.0.0.1:8080/#" + fragment);
    assert.equal(url.hash, "#" + fragment, "the fragment needs no escaping");
    assert.deepEqual(L.decodeGame(url.hash), g, fragment.slice(0, 40));
  }
  // The move shown defaults to the last, the set-up stones to none.
  assert.deepEqual(L.decodeGame("#g=15.0.hhih"), { size: 15, rule: 0, moves: [[7, 7], [8, 7]], setup: 0, step: 2 });
  assert.equal(L.encodeGame({ size: 15, rule: 0, moves: [[7, 7]], step: 1 }), "g=15.0.hh");
});

test("anything but a game the board can show is refused", () => {
  const junk = [
    "", "#", "#g=", "g=15.0", "#x=15.0.hh", "#g=15.0.hh ", " #g=15.0.hh", "#G=15.0.hh",
    "#g=4.0.aa", "#g=21.0.aa", "#g=015.0.hh", "#g=15.3.hh", "#g=15.-1.hh", "#g=15.0.h",
    "#g=15.0.hp", "#g=15.0.ph", "#g=5.0.ae.ea.ff", "#g=15.0.hhhh", // off the board, taken twice
    "#g=15.0.hhih.n3", "#g=15.0.hhih.s3", "#g=15.0.hhih.n1.s2", "#g=15.0.hh.n1.s0.n1",
    "#g=15.0.HH", "#g=15.0.%68%68", "#g=15.0.hh;alert(1)", "#g=15.0.<img src=x onerror=alert(1)>",
    "#javascript:alert(1)", "#g=15.0.hh.n1e3", "#g=15.0.hh.n-1",
    "#g=20.0." + "ab".repeat(420), // longer than any board
    "#g=20.0." + full.map(([x, y]) => "abcdefghijklmnopqrst"[x] + "abcdefghijklmnopqrst"[y]).join("") + "aa",
  ];
  for (const text of junk) assert.equal(L.decodeGame(text), null, JSON.stringify(text.slice(0, 60)));
  for (const text of [null, undefined, 15, {}, ["#g=15.0.hh"]]) assert.equal(L.decodeGame(text), null, String(text));
});

test("a linked game reads as a record: set-up stones, then the moves in turn", () => {
  const g = { size: 15, rule: 2, moves: [[7, 7], [8, 8], [6, 6], [9, 9], [5, 5]], setup: 3, step: 4 };
  assert.equal(L.gameSgf(g), "(;GM[4]FF[4]SZ[15]RU[renju]AB[hh][gg]AW[ii];W[jj];B[ff])");
  assert.equal(L.gameSgf({ size: 9, rule: 0, moves: [[4, 4]], setup: 0 }), "(;GM[4]FF[4]SZ[9]RU[freestyle];B[ee])");
});
