#!/usr/bin/python3
"""The board's HTTP API over loopback: against the real engine for the game
itself, and against a scripted engine (fake_engine.py) whose moves and faults
are known, for the rules, Renju's forbidden points and engine failures."""
import argparse
import http.client
import json
import os
import re
import signal
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from boardserver import BoardServer  # noqa: E402

ARGS = None


def new_game(server, size=15, rule=0, first="you", turn_ms=500):
    status, state = server.request("POST", "/api/new", {"size": size, "rule": rule, "first": first, "turnMs": turn_ms})
    assert status == 200, state
    return state


class RealEngine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.records = tempfile.TemporaryDirectory()
        cls.server = BoardServer(ARGS.board, ARGS.engine, cls.records.name)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.records.cleanup()

    def move(self, x, y):
        return self.server.request("POST", "/api/move", {"x": x, "y": y})

    def assert_engine_answered(self, before, state):
        """The engine added one stone on a free point and said what it thought."""
        self.assertEqual(state["moves"][:len(before)], before)
        self.assertEqual(len(state["moves"]), len(before) + 1)
        x, y = state["moves"][-1]
        self.assertTrue(0 <= x < state["size"] and 0 <= y < state["size"])
        self.assertNotIn([x, y], before)
        self.assertTrue(any(re.fullmatch(r"\d+;-?\d+;\(\d+,\d+\);\d+", line) for line in state["thinking"])
                        or "Here it is!" in state["thinking"], state["thinking"])

    def test_page_is_served_whole(self):
        status, page = self.server.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertIn('<svg id="board"', page)
        # The style sheet and every module the page imports come from the
        # program, with types a browser runs; nothing from the network.
        files, seen = {"/": page}, ["/"]
        while seen:
            path = seen.pop()
            base = path.rsplit("/", 1)[0]
            for link in re.findall(r"""(?:src|href)=["']([^"']+)["']|^import [^;]*?from ["']([^"']+)["']""", files[path], re.M):
                target = link[0] or link[1]
                # The API's own addresses, and data the page holds (its empty icon).
                if target.startswith("/api/") or target.startswith("data:"):
                    continue
                self.assertNotRegex(target, r"^(https?:)?//", path)
                resolved = "/" + os.path.normpath(base.lstrip("/") + "/" + target).lstrip("./")
                if resolved not in files:
                    status, files[resolved] = self.server.request("GET", resolved)
                    self.assertEqual(status, 200, resolved)
                    seen.append(resolved)
        self.assertIn("/board.css", files)
        self.assertIn("/js/main.js", files)
        self.assertIn("/js/server.js", files)
        for text in files.values():
            self.assertNotIn("@import", text)
        status, missing = self.server.request("GET", "/js/none.js")
        self.assertEqual(status, 404)

    def test_game_move_occupied_point_and_take_back(self):
        state = new_game(self.server, rule=0, first="you", turn_ms=500)
        self.assertEqual((state["status"], state["moves"], state["you"]), ("playing", [], 1))
        played = []
        for point in ([7, 7], [6, 8], [8, 6]):
            if point in state["moves"]:
                continue
            before = state["moves"] + [point]
            status, state = self.move(*point)
            self.assertEqual(status, 200, state)
            if state["status"] != "playing":
                break
            self.assert_engine_answered(before, state)
            played.append(state["moves"])
        # A taken point is refused and changes nothing.
        status, answer = self.move(*state["moves"][-1])
        self.assertEqual(status, 400)
        self.assertIn("taken", answer["error"])
        self.assertEqual(self.server.request("GET", "/api/state")[1]["moves"], state["moves"])
        # Each take back removes the player's last stone and the engine's answer.
        for expected in reversed([[]] + played[:-1]):
            status, state = self.server.request("POST", "/api/takeback")
            self.assertEqual(status, 200, state)
            self.assertEqual(state["moves"], expected)
        status, answer = self.server.request("POST", "/api/takeback")
        self.assertEqual(status, 400)
        self.assertIn("no stone", answer["error"])
        # The engine's record followed the take backs: it plays on from here.
        status, state = self.move(9, 9)
        self.assertEqual(status, 200, state)
        self.assert_engine_answered([[9, 9]], state)

    def test_thinking_shows_while_the_engine_searches(self):
        new_game(self.server, turn_ms=2000)
        answer = {}
        mover = threading.Thread(target=lambda: answer.update(result=self.move(7, 7)))
        mover.start()
        seen = []
        while mover.is_alive():
            status, live = self.server.request("GET", "/api/thinking")
            self.assertEqual(status, 200)
            if mover.is_alive():
                seen.append(live["thinking"])
            time.sleep(0.05)
        mover.join()
        status, state = answer["result"]
        self.assertEqual(status, 200, state)
        # Lines came in before the answer did, each a beginning of the final list.
        self.assertTrue(any(seen), seen)
        for lines in seen:
            self.assertEqual(lines, state["thinking"][:len(lines)])

    def test_engine_begins_in_the_centre(self):
        for size, centre in ((15, 7), (20, 10)):
            state = new_game(self.server, size=size, first="engine", turn_ms=500)
            self.assertEqual((state["you"], state["toMove"], state["size"]), (2, 2, size))
            self.assertEqual(len(state["moves"]), 1)
            self.assertLessEqual(max(abs(v - centre) for v in state["moves"][0]), 1, state["moves"])
            status, state = self.move(0, size - 1)
            self.assertEqual(status, 200, state)
            self.assertEqual(len(state["moves"]), 3)

    def test_bad_requests_get_400_and_change_nothing(self):
        state = new_game(self.server, turn_ms=500)
        status, state = self.move(7, 7)
        self.assertEqual(status, 200)
        good = {"size": 15, "rule": 0, "first": "you", "turnMs": 500}
        cases = [
            ("POST", "/api/new", dict(good, size=4), "size"),
            ("POST", "/api/new", dict(good, size=21), "size"),
            ("POST", "/api/new", dict(good, size="15x"), "size"),
            ("POST", "/api/new", dict(good, rule=3), "rule"),
            ("POST", "/api/new", dict(good, first="nobody"), "first"),
            ("POST", "/api/new", dict(good, turnMs=5), "turnMs"),
            ("POST", "/api/new", {"size": 15, "rule": 0, "first": "you"}, "turnMs"),
            ("POST", "/api/move", {"x": 15, "y": 3}, "off the board"),
            ("POST", "/api/move", {"x": -1, "y": 3}, "x"),
            ("POST", "/api/move", {"x": "1.5", "y": 3}, "x"),
            ("POST", "/api/move", {"x": "", "y": 3}, "x"),
            ("POST", "/api/move", {"x": 3}, "y"),
            ("GET", "/api/records/..%2F..%2Fetc%2Fpasswd", None, "record name"),
            ("GET", "/api/records/notes.txt", None, "record name"),
            ("GET", "/api/records/.hidden.sgf", None, "record name"),
        ]
        for method, path, params, fragment in cases:
            with self.subTest(path=path, params=params):
                status, answer = self.server.request(method, path, params)
                self.assertEqual(status, 400, answer)
                self.assertIn(fragment, answer["error"])
        self.assertEqual(self.server.request("GET", "/api/state")[1], state)

    def test_swap2_against_the_engine_in_both_roles_goes_on_into_the_game(self):
        # Whatever the engine decides, the opening settles, the colours follow
        # its decision and the game goes on with the engine to answer.
        for rule in (0, 1):
            with self.subTest(rule=rule, proposer="engine"):
                status, state = self.server.request("POST", "/api/new", {"size": 15, "rule": rule, "first": "engine",
                                                                         "turnMs": 300, "opening": "swap2"})
                self.assertEqual(status, 200, state)
                self.assertEqual((len(state["moves"]), state["swap2Step"]), (3, "three"), state)
                self.assertEqual(len({tuple(p) for p in state["moves"]}), 3)
                self.assertIn("The engine placed three stones", state["swap2Notes"][-1])
                # The player places two stones far from the proposal: the engine decides at five.
                status, state = post_json(self.server, "/api/swap2", {"stones": [[0, 0], [14, 14]]})
                self.assertEqual(status, 200, state)
                self.assertEqual(state["swap2Step"], "")
                self.assertEqual(state["engineProblem"], "")
                # The decision searched other positions than the one it left: no reading of it.
                self.assertEqual(state["thinkingColour"], 0)
                # SWAP: the engine is Black, the player White to move at six; one stone: six
                # stones and the player, Black, to move.
                self.assertIn(state["you"], (1, 2))
                self.assertEqual(len(state["moves"]), 5 if state["you"] == 2 else 6)
                self.assertEqual((state["toMove"], state["openingStones"]), (state["you"], len(state["moves"])))
                note = state["swap2Notes"][-1]
                self.assertIn("you now play White" if state["you"] == 2 else "you play Black", note)
                before = state["moves"]
                free = next([x, 0] for x in range(2, 15) if [x, 0] not in before)
                status, state = self.server.request("POST", "/api/move", {"x": free[0], "y": free[1]})
                self.assertEqual(status, 200, state)
                self.assert_engine_answered(before + [free], state)
                # The engine's move: its lines read from its side, whichever colour the opening gave it.
                self.assertEqual(state["thinkingColour"], 3 - state["you"])
            with self.subTest(rule=rule, proposer="you"):
                status, state = self.server.request("POST", "/api/new", {"size": 15, "rule": rule, "first": "you",
                                                                         "turnMs": 300, "opening": "swap2"})
                self.assertEqual((status, state["swap2Step"], state["moves"]), (200, "propose", []), state)
                proposal = [[7, 7], [8, 8], [6, 9]]
                status, state = post_json(self.server, "/api/swap2", {"stones": proposal})
                self.assertEqual(status, 200, state)
                self.assertEqual(state["moves"][:3], proposal)
                if state["swap2Step"] == "five":
                    # Two stones: the player chooses; take White's stone and play White.
                    self.assertEqual(len(state["moves"]), 5)
                    self.assertIn("choose your colour", state["swap2Notes"][-1])
                    before = state["moves"]
                    status, state = post_json(self.server, "/api/swap2", {"stones": [[0, 14]]})
                    self.assertEqual(status, 200, state)
                    self.assertEqual(state["you"], 2)
                    self.assert_engine_answered(before + [[0, 14]], state)
                else:
                    self.assertEqual(state["swap2Step"], "")
                    self.assertEqual(len(state["moves"]), 3 if state["you"] == 2 else 4, state)
                self.assertEqual(state["toMove"], state["you"])
                before = state["moves"]
                free = next([x, 0] for x in range(0, 15) if [x, 0] not in before)
                status, state = self.server.request("POST", "/api/move", {"x": free[0], "y": free[1]})
                self.assertEqual(status, 200, state)
                self.assert_engine_answered(before + [free], state)
                status, sgf = self.server.request("GET", "/api/game.sgf")
                names = "PB[Player]PW[Quorvanta]" if state["you"] == 1 else "PB[Quorvanta]PW[Player]"
                self.assertIn(names, sgf)
                self.assertIn("swap2 opening: Player placed three stones; Quorvanta ", sgf)

    def test_saved_game_is_listed_read_back_and_stays_in_its_folder(self):
        new_game(self.server, turn_ms=500)
        status, answer = self.server.request("POST", "/api/save")
        self.assertEqual(status, 400)
        self.assertIn("no game", answer["error"])
        status, state = self.move(7, 7)
        self.assertEqual(status, 200)
        status, saved = self.server.request("POST", "/api/save")
        self.assertEqual(status, 200, saved)
        self.assertRegex(saved["name"], r"^game-\d{8}-\d{6}(-\d+)?\.sgf$")
        self.assertIn(saved["name"], os.listdir(self.records.name))
        self.assertIn(saved["name"], self.server.request("GET", "/api/records")[1]["records"])
        status, record = self.server.request("GET", "/api/records/" + saved["name"])
        self.assertEqual(status, 200, record)
        self.assertEqual((record["size"], record["rule"], record["moves"], record["result"]),
                         (15, 0, state["moves"], "?"))
        status, text = self.server.request("GET", "/api/game.sgf")
        self.assertTrue(text.startswith("(;FF[4]GM[4]"), text)
        self.assertEqual(self.server.request("POST", "/api/sgf", body=text)[1]["moves"], state["moves"])
        # A link in the folder that points elsewhere is not served.
        os.symlink("/etc/hostname", os.path.join(self.records.name, "elsewhere.sgf"))
        self.assertEqual(self.server.request("GET", "/api/records/elsewhere.sgf")[0], 404)
        self.assertEqual(self.server.request("GET", "/api/records/missing.sgf")[0], 404)

    def test_sgf_records_are_read_or_refused_with_a_reason(self):
        five = "(;FF[4]GM[4]SZ[15]RE[B+];B[aa];W[ao];B[ba];W[bo];B[ca];W[co];B[da];W[do];B[ea])"
        status, record = self.server.request("POST", "/api/sgf", body=five)
        self.assertEqual(status, 200, record)
        self.assertEqual((record["fiveAt"], record["five"], record["result"]),
                         (8, [[0, 0], [1, 0], [2, 0], [3, 0], [4, 0]], "B+"))
        # The main line is the first variation; the others are not played.
        status, record = self.server.request("POST", "/api/sgf", body="(;GM[4]SZ[20];B[jj](;W[jk];B[kk])(;W[aa]))")
        self.assertEqual((status, record["size"], record["moves"]), (200, 20, [[9, 9], [9, 10], [10, 10]]))
        refused = [
            ("", "begin"),
            ("hello", "begin"),
            ("(;GM[1]SZ[19];B[aa])", "not a Gomoku record"),
            ("(;GM[4]SZ[30])", "board size"),
            ("(;GM[4]SZ[15];B[aa];B[bb])", "white is to play"),
            ("(;GM[4]SZ[15];B[aa];W[aa])", "occupied"),
            ("(;GM[4]SZ[15];B[pa])", "off the board"),
            ("(;GM[4]SZ[15];B[a])", "two coordinate letters"),
            ("(;GM[4]SZ[15];B[aa", "unclosed"),
            ("(;GM[4]SZ[15];B[aa]", "ends inside"),
        ]
        for text, fragment in refused:
            with self.subTest(text=text):
                status, answer = self.server.request("POST", "/api/sgf", body=text)
                self.assertEqual(status, 400, answer)
                self.assertIn(fragment, answer["error"])

    def test_sgf_files_in_latin1_of_several_games_and_with_marks(self):
        # CA[] names the character set of the file's bytes: Latin-1 in any of its spellings, UTF-8 otherwise.
        latin1 = "(;FF[4]GM[4]CA[%s]SZ[15]PB[J\xf6rg]PW[Ren\xe9e]C[\xc9tude];B[hh]C[gr\xfc\xdf])"
        utf8 = "(;FF[4]GM[4]%sSZ[15]PB[J\u00f6rg]PW[Ren\u00e9e]C[\u00c9tude];B[hh]C[gr\u00fc\u00df])"
        cases = [(latin1 % ca).encode("latin-1") for ca in ("ISO-8859-1", "iso8859-1", "Latin1")] + \
                [(utf8 % ca).encode() for ca in ("CA[UTF-8]", "")]
        for body in cases:
            with self.subTest(body=body):
                status, record = self.server.request("POST", "/api/sgf", body=body)
                self.assertEqual(status, 200, record)
                self.assertEqual((record["black"], record["white"], record["tree"]["comment"],
                                  record["tree"]["children"][0]["comment"]), ("J\u00f6rg", "Ren\u00e9e", "\u00c9tude", "gr\u00fc\u00df"))
        # A saved game in the records folder is read the same way.
        with open(os.path.join(self.records.name, "latin.sgf"), "wb") as f:
            f.write(cases[0])
        status, record = self.server.request("GET", "/api/records/latin.sgf")
        self.assertEqual((status, record["black"]), (200, "J\u00f6rg"))
        os.remove(os.path.join(self.records.name, "latin.sgf"))

        # A file of several games opens its first and lists them all; another is asked for by its number.
        collection = ("(;GM[4]SZ[15]PB[North]PW[South]RE[B+]DT[2026-01-02];B[hh];W[ii])\n"
                      "(;GM[4]SZ[19]PB[East];B[jj])\n(;GM[4]SZ[15];B[aa];B[bb])\n")
        status, record = self.server.request("POST", "/api/sgf", body=collection)
        self.assertEqual(status, 200, record)
        self.assertEqual((record["game"], record["moves"], record["black"]), (1, [[7, 7], [8, 8]], "North"))
        self.assertEqual(record["games"][:2], [
            {"black": "North", "white": "South", "result": "B+", "date": "2026-01-02", "size": 15, "moves": 2},
            {"black": "East", "white": "", "result": "?", "date": "", "size": 19, "moves": 1}])
        self.assertIn("white is to play", record["games"][2]["error"])
        status, second = self.server.request("POST", "/api/sgf/2", body=collection)
        self.assertEqual((status, second["game"], second["size"], second["moves"]), (200, 2, 19, [[9, 9]]))
        for path, code, fragment in (("/api/sgf/3", 400, "Game 3 of this file cannot be read"), ("/api/sgf/4", 404, "no game 4"),
                                     ("/api/sgf/0", 404, "no game 0"), ("/api/sgf/x", 404, "no game x")):
            status, answer = self.server.request("POST", path, body=collection)
            self.assertEqual(status, code, (path, answer))
            self.assertIn(fragment, answer["error"])
        # One game: no list.
        self.assertNotIn("games", self.server.request("POST", "/api/sgf", body="(;GM[4]SZ[15];B[hh])")[1])

        # Labels, triangles, squares, circles and crosses, a rectangle of squares among them, each on its point;
        # a value off the board is left out.
        status, record = self.server.request("POST", "/api/sgf", body="(;GM[4]SZ[15]LB[hh:A]TR[aa][zz];B[hh]MA[ii]SQ[jj:kk]CR[ab]LB[cc:note])")
        self.assertEqual(status, 200, record)
        marks = lambda node: [(m["kind"], m["x"], m["y"], m.get("text")) for m in node.get("marks", [])]
        self.assertEqual(marks(record["tree"]), [("LB", 7, 7, "A"), ("TR", 0, 0, None)])
        self.assertEqual(marks(record["tree"]["children"][0]),
                         [("MA", 8, 8, None), ("SQ", 9, 9, None), ("SQ", 10, 9, None), ("SQ", 9, 10, None), ("SQ", 10, 10, None),
                          ("CR", 0, 1, None), ("LB", 2, 2, "note")])

    def test_saved_games_are_exported_one_or_all_imported_and_deleted(self):
        for name in os.listdir(self.records.name):
            os.remove(os.path.join(self.records.name, name))
        branched = "(;GM[4]FF[4]SZ[15]PB[North]C[root];B[hh](;W[ii]C[main])(;W[aa]C[a try]))"
        # The record shown, branches and comments, as SGF text: not saved.
        shown = {"size": 15, "rule": 0, "moves": [], "root": [["PB", ["North"]]],
                 "tree": {"comment": "root", "children": [{"move": [7, 7], "children": [
                     {"move": [8, 8], "comment": "main", "children": []}, {"move": [0, 0], "comment": "a try", "children": []}]}]}}
        status, text = post_json(self.server, "/api/record.sgf", shown)
        self.assertEqual(status, 200, text)
        self.assertEqual(self.server.request("POST", "/api/sgf", body=text)[1]["tree"],
                         self.server.request("POST", "/api/sgf", body=branched)[1]["tree"])
        self.assertIn("PB[North]", text)
        self.assertEqual(os.listdir(self.records.name), [])
        # Imported: each game of a collection is saved, one that cannot be read is named with the reason.
        status, imported = self.server.request("POST", "/api/import", body=branched + "\n(;GM[4]SZ[15];B[aa];B[bb])\n(;GM[4]SZ[19];B[jj])")
        self.assertEqual(status, 200, imported)
        self.assertEqual(len(imported["saved"]), 2)
        self.assertEqual([r["game"] for r in imported["refused"]], [2])
        self.assertIn("white is to play", imported["refused"][0]["error"])
        names = self.server.request("GET", "/api/records")[1]["records"]
        self.assertEqual(sorted(names), sorted(imported["saved"]))
        # Exported one by one as saved, and all as one collection that reads back as the same games.
        first = self.server.request("GET", "/api/export/" + imported["saved"][0])
        self.assertEqual(first[0], 200)
        self.assertEqual(self.server.request("POST", "/api/sgf", body=first[1])[1]["tree"],
                         self.server.request("POST", "/api/sgf", body=branched)[1]["tree"])
        status, everything = self.server.request("GET", "/api/export")
        self.assertEqual(status, 200)
        listed = self.server.request("POST", "/api/sgf", body=everything)[1]["games"]
        self.assertEqual(sorted(g["size"] for g in listed), [15, 19])
        # Deleted, a game is gone from the list and from the folder; a name not saved, or a path, is refused.
        self.assertEqual(self.server.request("POST", "/api/delete/" + names[0]), (200, {"deleted": names[0]}))
        self.assertEqual(self.server.request("GET", "/api/records")[1]["records"], names[1:])
        self.assertEqual(sorted(os.listdir(self.records.name)), names[1:])
        for bad in (names[0], "../etc.sgf", "missing.sgf", ""):
            with self.subTest(bad=bad):
                self.assertEqual(self.server.request("POST", "/api/delete/" + bad)[0], 404)
                self.assertEqual(self.server.request("GET", "/api/export/" + bad)[0], 404)
        self.assertEqual(self.server.request("GET", "/api/records")[1]["records"], names[1:])
        for name in names[1:]:
            self.server.request("POST", "/api/delete/" + name)

    def test_set_up_stones_are_read_as_the_position_before_the_moves(self):
        # AB/AW/PL: the set-up stones come first, Black's and White's in turn, as
        # a game from the empty board would have placed them; "setup" counts them.
        cases = [
            ("(;GM[4]FF[4]SZ[15]AB[hh][ig]AW[hg][ih];B[jf];W[kg])",
             [[7, 7], [7, 6], [8, 6], [8, 7], [9, 5], [10, 6]], 4),
            ("(;GM[4]FF[4]SZ[15]AB[hh]PL[W];W[ii];B[jj])", [[7, 7], [8, 8], [9, 9]], 1),
            ("(;GM[4]SZ[9]AB[ee][ff]AW[dd]PL[W])", [[4, 4], [3, 3], [5, 5]], 3),
            ("(;GM[4]SZ[15]AB[aa][bb]AW[cc][dd]AE[bb][dd]C[two gone];B[ee])", [[0, 0], [2, 2], [4, 4]], 2),
        ]
        for text, moves, setup in cases:
            with self.subTest(text=text):
                status, record = self.server.request("POST", "/api/sgf", body=text)
                self.assertEqual(status, 200, record)
                self.assertEqual((record["moves"], record["setup"]), (moves, setup))
        refused = [
            ("(;GM[4]SZ[15]AB[hh][ii];B[jj])", "2 black and 0 white"),
            ("(;GM[4]SZ[15]AB[hh]AW[ii];W[jj])", "White moves first"),
            ("(;GM[4]SZ[15]AB[hh]PL[B];W[ii])", "PL[B]"),
            ("(;GM[4]SZ[15];B[hh];W[ii]AB[jj])", "AB"),
            ("(;GM[4]SZ[15]AB[hh]AW[hh])", "occupied"),
            ("(;GM[4]SZ[15]AB[zz])", "off the board"),
            ("(;GM[4]SZ[15]AB[aa][ab][ac][ad][ae]AW[ka][kb][kc][kd][ke])", "five"),
        ]
        for text, fragment in refused:
            with self.subTest(text=text):
                status, answer = self.server.request("POST", "/api/sgf", body=text)
                self.assertEqual(status, 400, answer)
                self.assertIn(fragment, answer["error"])

    def test_saving_an_opened_record_with_its_analysis_keeps_the_records_own_data(self):
        text = ("(;GM[4]FF[4]SZ[15]PB[North]PW[South]EV[Club night]DT[2026-01-02]GC[round 3]"
                "XZ[kept as it is][two values]C[The root's own comment]AB[hh]AW[ii];B[jj]C[sharp];W[kk])")
        status, record = self.server.request("POST", "/api/sgf", body=text)
        self.assertEqual(status, 200, record)
        self.assertEqual(record["comments"], ["", "", "The root's own comment", "sharp", ""])
        findings = [{"score": 10 * k, "best": [k, 0], "depth": 3} for k in range(5)]
        status, saved = post_json(self.server, "/api/analysis/save",
                                  {"size": 15, "rule": 0, "moves": record["moves"], "setup": record["setup"],
                                   "root": record["root"], "comments": record["comments"], "findings": findings})
        self.assertEqual(status, 200, saved)
        with open(os.path.join(self.records.name, saved["name"])) as f:
            written = f.read()
        for kept in ("PB[North]", "PW[South]", "EV[Club night]", "DT[2026-01-02]", "GC[round 3]",
                     "XZ[kept as it is][two values]", "AB[hh]", "AW[ii]", "The root's own comment", "sharp"):
            self.assertIn(kept, written)
        self.assertNotIn(";B[hh]", written, "set-up stones stay set-up stones")
        status, again = self.server.request("GET", "/api/records/" + saved["name"])
        self.assertEqual(status, 200, again)
        self.assertEqual((again["moves"], again["setup"], again["black"]), (record["moves"], 2, "North"))
        self.assertEqual([f["score"] for f in again["analysis"]["findings"]][2:], [20, 30, 40])
        # The engine's count of a win's stones goes with the score: a win by fours scores 6500 whatever its length.
        findings = [{"score": 6500, "five": 3, "best": [9, 9]}, {"score": -6500, "five": -2}, {"score": 9995}]
        status, saved = post_json(self.server, "/api/analysis/save",
                                  {"size": 15, "rule": 0, "moves": [[7, 7], [8, 8]], "findings": findings})
        self.assertEqual(status, 200, saved)
        with open(os.path.join(self.records.name, saved["name"])) as f:
            self.assertIn("C[Quorvanta: Black +6500 (Black wins in 3), best next j6]", f.read())
        status, again = self.server.request("GET", "/api/records/" + saved["name"])
        self.assertEqual(status, 200, again)
        self.assertEqual([(f["score"], f.get("five"), f["best"]) for f in again["analysis"]["findings"]],
                         [(6500, 3, [9, 9]), (-6500, -2, None), (9995, 3, None)])
        # Records saved before the comments counted rows from the bottom name the point with a capital, from the top.
        status, old = self.server.request("POST", "/api/sgf", body="(;GM[4]FF[4]SZ[15]C[Quorvanta: Black +3, best next H8]"
                                          ";B[hh]C[Quorvanta: Black -2, best next J10, depth 7];W[ii]C[Quorvanta: Black +5])")
        self.assertEqual(status, 200, old)
        self.assertEqual([(f["score"], f["best"]) for f in old["analysis"]["findings"]], [(3, [7, 7]), (-2, [9, 9]), (5, None)])
        # Root properties the board writes itself are not taken from the request.
        status, saved = post_json(self.server, "/api/analysis/save",
                                  {"size": 15, "rule": 0, "moves": [[7, 7]], "root": [["SZ", ["19"]], ["XY", ["a]b\\"]]],
                                   "findings": []})
        self.assertEqual(status, 200, saved)
        with open(os.path.join(self.records.name, saved["name"])) as f:
            written = f.read()
        self.assertIn("SZ[15]", written)
        self.assertNotIn("SZ[19]", written)
        self.assertIn("XY[a\\]b\\\\]", written)
        for root, fragment in ((["PB"], "root"), ([["pb", ["x"]]], "root"), ([["PB", "x"]], "root"),
                               ([["PB", ["x" * 300000]]], "root")):
            status, answer = post_json(self.server, "/api/analysis/save",
                                       {"size": 15, "rule": 0, "moves": [[7, 7]], "root": root, "findings": []})
            self.assertEqual(status, 400, answer)
            self.assertIn(fragment, answer["error"])

    def test_marks_placed_on_a_tree_replace_the_nodes_own_and_hostile_ones_are_refused(self):
        tree = {"marks": [{"kind": "MA", "x": 1, "y": 2}], "children": [
            {"move": [7, 7], "properties": [["TR", ["aa:bb"]], ["XX", ["kept"]]],
             "marks": [{"kind": "LB", "x": 3, "y": 3, "text": "A]"}, {"kind": "SQ", "x": 7, "y": 7},
                       {"kind": "LB", "x": 4, "y": 3, "text": "B"}],
             "children": [{"move": [8, 8], "properties": [["CR", ["cc"]]]}]}]}
        body = {"size": 15, "rule": 0, "moves": [], "root": [["TR", ["oo"]], ["EV", ["Open"]]], "tree": tree}
        status, saved = post_json(self.server, "/api/records", body)
        self.assertEqual(status, 200, saved)
        with open(os.path.join(self.records.name, saved["name"])) as f:
            text = f.read()
        # The player's marks in place of the node's own; unmarked nodes and other properties as they were.
        self.assertIn("EV[Open]MA[bc]", text)
        self.assertIn(";B[hh]XX[kept]LB[dd:A\\]][ed:B]SQ[hh]", text)
        self.assertIn(";W[ii]CR[cc]", text)
        self.assertNotIn("TR[", text)
        status, again = self.server.request("GET", "/api/records/" + saved["name"])
        self.assertEqual(status, 200, again)
        first = again["tree"]["children"][0]
        self.assertEqual(first["marks"], [{"kind": "LB", "x": 3, "y": 3, "text": "A]"}, {"kind": "LB", "x": 4, "y": 3, "text": "B"},
                                          {"kind": "SQ", "x": 7, "y": 7}])
        self.assertEqual(again["tree"]["marks"], [{"kind": "MA", "x": 1, "y": 2}])
        files = set(os.listdir(self.records.name))
        for what, marks in (("a kind of no mark", [{"kind": "B", "x": 1, "y": 1}]),
                            ("a point off the board", [{"kind": "TR", "x": 15, "y": 1}]),
                            ("a label without text", [{"kind": "LB", "x": 1, "y": 1}]),
                            ("a label too long", [{"kind": "LB", "x": 1, "y": 1, "text": "x" * 17}]),
                            ("two marks on a point", [{"kind": "TR", "x": 1, "y": 1}, {"kind": "SQ", "x": 1, "y": 1}]),
                            ("more marks than points", [{"kind": "TR", "x": 1, "y": 1}] * 226),
                            ("not a list", {"kind": "TR"})):
            with self.subTest(what=what):
                status, answer = post_json(self.server, "/api/records", dict(body, tree={"children": [{"move": [7, 7], "marks": marks}]}))
                self.assertEqual(status, 400, answer)
                self.assertIn("Member marks", answer["error"])
        self.assertEqual(set(os.listdir(self.records.name)), files)

    def test_a_record_is_saved_and_read_back_with_its_whole_tree(self):
        text = ("(;GM[4]FF[4]SZ[15]RU[renju]PB[North]EV[Open]AB[hh][jj]AW[ii]PL[W]C[a puzzle]"
                ";W[gg]C[the main line]XX[kept](;B[ff];C[no move];W[ee])(;B[kk]C[a try](;W[ll])(;W[mm])))")
        status, record = self.server.request("POST", "/api/sgf", body=text)
        self.assertEqual(status, 200, record)
        self.assertEqual((record["setup"], record["moves"][3:], record["rule"]), (3, [[6, 6], [5, 5], [4, 4]], 2))
        tree = record["tree"]
        self.assertEqual(tree["comment"], "a puzzle")
        [first] = tree["children"]
        self.assertEqual((first["move"], first["comment"], first["properties"]), ([6, 6], "the main line", [["XX", ["kept"]]]))
        self.assertEqual([c["move"] for c in first["children"]], [[5, 5], [10, 10]])
        self.assertEqual([c["move"] for c in first["children"][1]["children"]], [[11, 11], [12, 12]])
        # A node without a move belongs to the move before it.
        self.assertEqual(first["children"][0]["comment"], "no move")
        before = set(os.listdir(self.records.name)) if os.path.isdir(self.records.name) else set()
        body = {"size": 15, "rule": 2, "moves": record["moves"][:3], "root": record["root"], "tree": tree}
        status, saved = post_json(self.server, "/api/records", body)
        self.assertEqual(status, 200, saved)
        status, again = self.server.request("GET", "/api/records/" + saved["name"])
        self.assertEqual(status, 200, again)
        for key in ("tree", "root", "moves", "setup", "size", "rule", "black", "comments"):
            self.assertEqual(again[key], record[key], key)
        with open(os.path.join(self.records.name, saved["name"])) as f:
            self.assertIn("PL[W]", f.read())
        # Hostile or broken trees: a clear 400, and no file written.
        files = set(os.listdir(self.records.name))
        wide = {"children": [{"move": [x, y]} for x in range(15) for y in range(15) if (x, y) not in ((7, 7), (9, 9), (8, 8))]}
        wide["children"] = [dict(c, children=[{"move": [0, 0] if c["move"] != [0, 0] else [1, 1]},
                                              {"move": [1, 2] if c["move"] != [1, 2] else [2, 2]},
                                              {"move": [2, 3] if c["move"] != [2, 3] else [3, 3]}]) for c in wide["children"]]
        deep = {"children": []}
        at = deep
        for k in range(400):
            at["children"] = [{"move": [k % 15, 0], "children": []}]
            at = at["children"][0]
        cases = [
            (dict(body, tree={"children": [{"move": [7, 7]}]}), "taken point"),
            (dict(body, tree={"children": [{"move": [20, 1]}]}), "move on the board"),
            (dict(body, tree={"children": [{"move": [1, 1], "comment": "x" * (65 << 10)}]}), "65536 bytes"),
            (dict(body, tree=wide), "more than 500 lines"),
            (dict(body, tree=deep), "taken point"),
            (dict(body, tree=[]), "game tree"),
            (dict(body, root=[["pb", ["x"]]]), "root"),
            (dict(body, moves=[[7, 7], [7, 7]]), "set-up stones"),
            ({k: v for k, v in body.items() if k != "tree"}, "tree"),
        ]
        for request, fragment in cases:
            with self.subTest(fragment=fragment):
                status, answer = post_json(self.server, "/api/records", request)
                self.assertEqual(status, 400, answer)
                self.assertIn(fragment, answer["error"])
        self.assertEqual(set(os.listdir(self.records.name)), files)

    def test_an_analysed_record_is_saved_with_all_its_branches(self):
        text = ("(;GM[4]FF[4]SZ[15]PB[North]AB[hh]AW[ii]C[a puzzle]"
                ";B[gg]C[the main line](;W[ff];B[ee])(;W[kk]C[a try](;B[ll])(;B[mm])))")
        status, record = self.server.request("POST", "/api/sgf", body=text)
        self.assertEqual(status, 200, record)
        moves = record["moves"]
        findings = [{"score": 5 * k, "best": [k, 1], "depth": 4} for k in range(len(moves) + 1)]
        body = {"size": 15, "rule": 0, "moves": moves, "setup": 2, "root": record["root"],
                "comments": record["comments"], "findings": findings, "tree": record["tree"]}
        files = set(os.listdir(self.records.name))
        # The analysed moves must be a line of the tree sent with them.
        for tree, fragment in ((dict(record["tree"], children=[]), "move 3 (g9) is not in it"),
                               ({"children": [{"move": [7, 7]}]}, "taken point")):
            with self.subTest(fragment=fragment):
                status, answer = post_json(self.server, "/api/analysis/save", dict(body, tree=tree))
                self.assertEqual(status, 400, answer)
                self.assertIn(fragment, answer["error"])
        self.assertEqual(set(os.listdir(self.records.name)), files)
        status, saved = post_json(self.server, "/api/analysis/save", body)
        self.assertEqual(status, 200, saved)
        status, again = self.server.request("GET", "/api/records/" + saved["name"])
        self.assertEqual(status, 200, again)

        def shape(node):
            return [(c["move"], shape(c)) for c in node.get("children", [])]
        self.assertEqual(shape(again["tree"]), shape(record["tree"]), "no branch lost")
        side = again["tree"]["children"][0]["children"][1]
        self.assertEqual((side["comment"], [c["move"] for c in side["children"]]), ("a try", [[11, 11], [12, 12]]))
        # The analysed (main) line carries its own comments, each followed by its finding.
        self.assertTrue(again["tree"]["comment"].startswith("a puzzle\n\nQuorvanta: Black "))
        self.assertTrue(again["tree"]["children"][0]["comment"].startswith("the main line\n\nQuorvanta: Black "))
        self.assertEqual([f["score"] for f in again["analysis"]["findings"]][2:], [10, 15, 20, 25])
        self.assertEqual(again["black"], "North")


# A 20-move game in which White's 18th stone ignores Black's open three on
# column H (rows 7 to 9), which Black makes an open four at once.
BLUNDER_GAME = [[3, 3], [1, 1], [11, 11], [13, 13], [3, 11], [1, 13], [11, 3], [13, 1], [9, 13], [0, 7],
                [12, 7], [14, 7], [7, 6], [7, 0], [7, 7], [10, 0], [7, 8], [0, 14], [7, 9], [7, 10]]


def wait_until_gone(pid):
    """Waits until the process has exited (a zombie counts as gone). Its main
    thread turns zombie before its other threads have ended, and only then
    can the process be reaped: every thread must be gone."""
    for _ in range(200):
        try:
            states = []
            for task in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/stat" % (pid, task)) as stat:
                    states.append(stat.read().rsplit(")", 1)[1].split()[0])
            if all(state in ("Z", "X") for state in states):
                return
        except (FileNotFoundError, ProcessLookupError):
            # A thread that ended while it was read (ESRCH), or the whole process.
            if not os.path.exists("/proc/%d" % pid):
                return
        time.sleep(0.02)
    raise AssertionError("process %d did not exit" % pid)


def engine_children(server):
    """The pids of the board's child processes (its engine)."""
    pids = []
    for task in os.listdir("/proc/%d/task" % server.process.pid):
        with open("/proc/%d/task/%s/children" % (server.process.pid, task)) as children:
            pids += [int(pid) for pid in children.read().split()]
    return pids


def post_json(server, path, body):
    return server.request("POST", path, body=body if isinstance(body, str) else json.dumps(body))


def near_stones(point, moves):
    return any(max(abs(point[0] - x), abs(point[1] - y)) <= 2 for x, y in moves)


class AskingTheEngine(unittest.TestCase):
    """Hints, the analysis of a game and set-up positions, on the real engine."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.records = os.path.join(cls.scratch.name, "records")
        cls.server = BoardServer(ARGS.board, ARGS.engine, cls.records)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.scratch.cleanup()

    def wait_for_analysis(self, timeout=300):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status, analysis = self.server.request("GET", "/api/analysis")
            self.assertEqual(status, 200)
            if not analysis["running"]:
                return analysis
            time.sleep(0.2)
        self.fail("the analysis did not end")

    def test_hint_marks_an_empty_point_and_leaves_the_game_playable(self):
        new_game(self.server, turn_ms=500)
        status, state = self.server.request("POST", "/api/move", {"x": 7, "y": 7})
        self.assertEqual(status, 200, state)
        status, hint = post_json(self.server, "/api/hint", {"size": 15, "rule": 0, "moves": state["moves"], "ms": 300})
        self.assertEqual(status, 200, hint)
        self.assertNotIn(hint["best"], state["moves"])
        self.assertTrue(near_stones(hint["best"], state["moves"]), hint)
        self.assertEqual(hint["toMove"], 1)
        self.assertGreaterEqual(hint["depth"], 1)
        # The hint used the game's engine: the next move still gets its answer.
        point = next(p for p in ([6, 6], [8, 8], [6, 8]) if p not in state["moves"])
        status, after = self.server.request("POST", "/api/move", {"x": point[0], "y": point[1]})
        self.assertEqual((status, len(after["moves"])), (200, 4), after)
        # A win in one is decided, from Black's side when White is to move.
        four = [[7, 7], [0, 0], [7, 8], [0, 2], [7, 9], [0, 4], [7, 10], [14, 14]]
        status, hint = post_json(self.server, "/api/hint", {"size": 15, "rule": 0, "moves": four[:-1], "ms": 300})
        self.assertEqual(status, 200, hint)
        self.assertTrue(hint["decided"], hint)
        self.assertGreater(hint["score"], 0, "White to move cannot stop an open four")

    def test_bad_requests_get_400_with_a_reason(self):
        good = {"size": 15, "rule": 0, "moves": [[7, 7]], "ms": 300}
        five = [[0, 0], [9, 9], [1, 0], [9, 10], [2, 0], [9, 11], [3, 0], [9, 12], [4, 0]]
        cases = [
            ("/api/hint", "[1, 2", "JSON object"),
            ("/api/hint", "[1, 2]", "JSON object"),
            ("/api/hint", dict(good, size=21), "size"),
            ("/api/hint", dict(good, size="15"), "size"),
            ("/api/hint", dict(good, ms=50), "ms"),
            ("/api/hint", {"size": 15, "rule": 0, "ms": 300}, "moves"),
            ("/api/hint", dict(good, moves=[[15, 0]]), "moves"),
            ("/api/hint", dict(good, moves=[[1, 2, 3]]), "moves"),
            ("/api/hint", dict(good, moves=[[1.5, 2]]), "moves"),
            ("/api/hint", dict(good, moves=[[7, 7], [7, 7]]), "Move 2 is not on a free point"),
            ("/api/hint", dict(good, moves=five), "makes five"),
            ("/api/analysis", dict(good, moves=[]), "no moves"),
            ("/api/analysis", dict(good, moves=five + [[5, 5]]), "Move 9 (e15) makes five"),
            ("/api/analysis/save", dict(good, findings=[{"score": 1}] * 3), "findings"),
            ("/api/analysis/save", dict(good, findings=[{"score": 20000}]), "score"),
            ("/api/analysis/save", dict(good, findings=[{"score": 1, "best": [15, 1]}]), "best"),
            ("/api/analysis/save", dict(good, findings=[3]), "object"),
        ]
        setup = {"size": 15, "rule": 0, "turnMs": 300, "you": 1, "toMove": 1, "black": [], "white": []}
        cases += [
            ("/api/setup", dict(setup, black=[[7, 7], [7, 8], [7, 9]]), "Black has 3 stones and White 0"),
            ("/api/setup", dict(setup, white=[[7, 7]]), "Black has 0 stones and White 1"),
            ("/api/setup", dict(setup, black=[[7, 7]], white=[[7, 7]]), "Two stones are on h8"),
            ("/api/setup", dict(setup, black=[[7, 7]]), "White is to move"),
            ("/api/setup", dict(setup, toMove=2), "Black is to move"),
            ("/api/setup", dict(setup, black=[p for p in five if p[1] == 0], white=[[9, 9], [9, 10], [9, 11], [9, 12], [3, 3]]),
             "Black already has five in a row (a15 to e15)"),
            ("/api/setup", dict(setup, you=3), "you"),
        ]
        for path, body, fragment in cases:
            with self.subTest(path=path, body=body):
                status, answer = post_json(self.server, path, body)
                self.assertEqual(status, 400, answer)
                self.assertIn(fragment, answer["error"])
        self.assertEqual(os.listdir(self.scratch.name), [] if not os.path.exists(self.records) else ["records"])

    def test_analysis_marks_the_ignored_open_three_and_is_saved_into_the_record(self):
        status, analysis = post_json(self.server, "/api/analysis", {"size": 15, "rule": 0, "moves": BLUNDER_GAME, "ms": 300})
        self.assertEqual(status, 200, analysis)
        self.assertTrue(analysis["running"])
        # While it runs: the state answers at once, the engine is refused to others.
        started = time.monotonic()
        self.assertEqual(self.server.request("GET", "/api/state")[0], 200)
        self.assertLess(time.monotonic() - started, 1.0)
        for path, body in (("/api/analysis", {"size": 15, "rule": 0, "moves": [[7, 7]]}),
                           ("/api/hint", {"size": 15, "rule": 0, "moves": [[7, 7]], "ms": 300})):
            status, answer = post_json(self.server, path, body)
            self.assertEqual(status, 409, answer)
            self.assertIn("analysing a game", answer["error"])
        status, answer = self.server.request("POST", "/api/new", {"size": 15, "rule": 0, "first": "you", "turnMs": 300})
        self.assertEqual(status, 409, answer)
        analysis = self.wait_for_analysis()
        self.assertEqual((analysis["problem"], analysis["done"], analysis["positions"]), ("", 21, 21), analysis)
        findings = analysis["findings"]
        self.assertGreaterEqual(findings[18]["score"], 6500, "Black wins after White ignores the three")
        mistakes = {m["move"]: m for m in analysis["mistakes"]}
        self.assertIn(18, mistakes, analysis["mistakes"])
        self.assertNotIn(mistakes[18]["best"], BLUNDER_GAME[:17])
        self.assertEqual(mistakes[18]["best"], findings[17]["best"])

        # Saved with its analysis: comments that read back as the same findings.
        status, saved = post_json(self.server, "/api/analysis/save",
                                  {"size": 15, "rule": 0, "moves": BLUNDER_GAME, "findings": findings})
        self.assertEqual(status, 200, saved)
        self.assertEqual(os.listdir(self.scratch.name), ["records"])
        self.assertEqual(os.listdir(self.records), [saved["name"]])
        with open(os.path.join(self.records, saved["name"])) as f:
            text = f.read()
        self.assertIn("C[Quorvanta: Black ", text)
        status, record = self.server.request("GET", "/api/records/" + saved["name"])
        self.assertEqual(status, 200, record)
        self.assertEqual(record["moves"], BLUNDER_GAME)
        read = record["analysis"]["findings"]
        self.assertEqual([(f["score"], f["best"], f["depth"]) for f in read],
                         [(f["score"], f["best"], f["depth"]) for f in findings])
        self.assertEqual(record["analysis"]["mistakes"], analysis["mistakes"])

    def test_a_killed_engine_is_replaced_by_the_next_request_and_holds_no_sockets(self):
        def live_engine():
            pids = [pid for pid in engine_children(self.server)]
            self.assertEqual(len(pids), 1, pids)
            return pids[0]

        for number in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(signal=number):
                new_game(self.server, turn_ms=300)
                pid = live_engine()
                # Only standard input, output and error: not the request's socket.
                self.assertEqual(sorted(int(fd) for fd in os.listdir("/proc/%d/fd" % pid)), [0, 1, 2])
                for ask in ("new game", "hint", "move"):
                    os.kill(live_engine(), number)
                    wait_until_gone(pid)
                    if ask == "new game":
                        status, state = self.server.request(
                            "POST", "/api/new", {"size": 15, "rule": 0, "first": "engine", "turnMs": 300})
                        self.assertEqual((status, state["status"], len(state["moves"])), (200, "playing", 1), state)
                    elif ask == "hint":
                        status, hint = post_json(self.server, "/api/hint",
                                                 {"size": 15, "rule": 0, "moves": [[7, 7]], "ms": 300})
                        self.assertEqual(status, 200, hint)
                        self.assertNotEqual(hint["best"], [7, 7])
                    else:
                        _, before = self.server.request("GET", "/api/state")
                        point = next(p for p in ([6, 6], [8, 8], [6, 8]) if p not in before["moves"])
                        status, state = self.server.request("POST", "/api/move", {"x": point[0], "y": point[1]})
                        self.assertEqual((status, state["status"], len(state["moves"])),
                                         (200, "playing", len(before["moves"]) + 2), state)
                        self.assertEqual(state["engineProblem"], "")
                    pid = live_engine()

    def check_lines(self, position, found, ranks):
        """The engine's best moves: `ranks` distinct free points, the first the
        move it plays, each line a run of free points that begins with its
        move, and within an iteration better for the side to move first."""
        lines = found["lines"]
        self.assertEqual([l["rank"] for l in lines], list(range(1, ranks + 1)), found)
        self.assertEqual(lines[0]["moves"][0], found["best"])
        self.assertEqual(len({tuple(l["moves"][0]) for l in lines}), ranks, lines)
        for l in lines:
            points = [tuple(m) for m in l["moves"]]
            self.assertEqual(len(set(points)), len(points), l)
            self.assertFalse(set(points) & {tuple(m) for m in position["moves"]}, l)
            self.assertTrue(all(0 <= c < position["size"] for m in points for c in m), l)
        side = 1 if len(position["moves"]) % 2 == 0 else -1  # scores come from Black's side
        for a, b in zip(lines, lines[1:]):
            if a["depth"] == b["depth"]:
                self.assertGreaterEqual(side * a["score"], side * b["score"], lines)

    def test_hint_with_lines_and_best_moves_and_a_deep_search_stopped_at_once(self):
        for moves in ([[7, 7], [8, 8], [7, 8]], [[7, 7], [8, 8], [7, 8], [6, 6]]):
            position = {"size": 15, "rule": 0, "moves": moves}
            status, found = post_json(self.server, "/api/hint", dict(position, ms=1500, lines=3))
            self.assertEqual(status, 200, found)
            self.assertGreaterEqual(found["lines"][0]["depth"], 2, found)
            self.check_lines(position, found, 3)
        # A win by fours has one line, down to the five, and the engine's count of
        # the winner's stones: Black plays 7,6, White blocks at 7,10, Black's 7,5 makes five.
        three = {"size": 15, "rule": 0, "moves": [[7, 7], [0, 0], [7, 8], [0, 2], [7, 9], [0, 4]]}
        status, found = post_json(self.server, "/api/hint", dict(three, ms=1000, lines=3))
        self.assertEqual(status, 200, found)
        self.assertEqual((found["decided"], found["five"]), (True, 2), found)
        self.assertEqual([(l["five"], l["moves"]) for l in found["lines"]], [(2, [[7, 6], [7, 10], [7, 5]])])

        # "Analyse this position": it deepens, its lines come in as it goes, and a stop ends it at once.
        position = {"size": 15, "rule": 0, "moves": [[7, 7], [8, 8], [7, 8], [6, 6], [9, 7]]}
        answer = {}
        searcher = threading.Thread(target=lambda: answer.update(
            result=post_json(self.server, "/api/hint", dict(position, ms=600000, deep=True, lines=3))))
        searcher.start()
        deadline = time.monotonic() + 60
        live = {"lines": []}
        while time.monotonic() < deadline and not (live["lines"] and live["lines"][0]["depth"] >= 5):
            time.sleep(0.1)
            live = self.server.request("GET", "/api/thinking")[1]
        self.assertGreaterEqual(live["lines"][0]["depth"], 5, live)
        self.assertEqual([l["rank"] for l in live["lines"]], [1, 2, 3])
        asked = time.monotonic()
        self.assertEqual(self.server.request("POST", "/api/hint/stop"), (200, {"stopped": True}))
        searcher.join(10)
        self.assertFalse(searcher.is_alive())
        self.assertLess(time.monotonic() - asked, 2.0)
        status, found = answer["result"]
        self.assertEqual(status, 200, found)
        self.assertGreaterEqual(found["depth"], 5)
        self.assertEqual(found["depth"], found["lines"][0]["depth"], found)
        self.check_lines(position, found, 3)

    def test_stop_ends_an_analysis_after_the_position_it_searches(self):
        status, analysis = post_json(self.server, "/api/analysis", {"size": 15, "rule": 0, "moves": BLUNDER_GAME, "ms": 1000})
        self.assertEqual(status, 200, analysis)
        time.sleep(0.5)
        status, stopping = self.server.request("POST", "/api/analysis/stop")
        self.assertEqual(status, 200)
        started = time.monotonic()
        analysis = self.wait_for_analysis()
        self.assertLess(time.monotonic() - started, 1.0 + 3.0 + 2.0)
        self.assertTrue(analysis["stopped"])
        self.assertLess(analysis["done"], 4)
        self.assertEqual(len(analysis["findings"]), analysis["done"])
        # The engine is free again.
        status, hint = post_json(self.server, "/api/hint", {"size": 15, "rule": 0, "moves": [[7, 7]], "ms": 200})
        self.assertEqual(status, 200, hint)

    def test_a_set_up_position_is_played_from_and_its_stones_stay(self):
        setup = {"size": 15, "rule": 0, "turnMs": 300, "you": 1, "toMove": 2,
                 "black": [[7, 7], [8, 8], [6, 6]], "white": [[9, 9], [5, 5]]}
        status, state = post_json(self.server, "/api/setup", setup)
        self.assertEqual(status, 200, state)
        # White (the engine) is to move in the position and has answered.
        self.assertEqual((state["status"], state["setupStones"], len(state["moves"])), ("playing", 5, 6), state)
        self.assertEqual(sorted(state["moves"][0:5:2]), sorted(setup["black"]))
        self.assertEqual(sorted(state["moves"][1:5:2]), sorted(setup["white"]))
        self.assertNotIn(state["moves"][5], setup["black"] + setup["white"])
        # The player's move is answered; taking back stops at the set-up stones.
        free = next([x, 3] for x in range(15) if [x, 3] not in state["moves"])
        status, state = self.server.request("POST", "/api/move", {"x": free[0], "y": free[1]})
        self.assertEqual((status, len(state["moves"])), (200, 8), state)
        status, state = self.server.request("POST", "/api/takeback")
        self.assertEqual((status, len(state["moves"])), (200, 6), state)
        status, answer = self.server.request("POST", "/api/takeback")
        self.assertEqual(status, 400, answer)
        self.assertIn("no stone", answer["error"])
        # The record keeps the set-up as set-up stones, White to move, and reads back the same.
        status, text = self.server.request("GET", "/api/game.sgf")
        self.assertIn("AB[hh][ii][gg]AW[jj][ff]PL[W]", text)
        self.assertEqual(text.count(";W["), 1, text)
        status, record = self.server.request("POST", "/api/sgf", body=text)
        self.assertEqual((status, record["setup"], record["moves"]), (200, 5, state["moves"]))


class ThreadChoice(unittest.TestCase):
    def test_a_game_chooses_its_threads_up_to_the_servers_maximum(self):
        with tempfile.TemporaryDirectory() as records:
            server = BoardServer(ARGS.board, ARGS.engine, records, options=("--threads", "2"))
            try:
                state = server.request("GET", "/api/state")[1]
                self.assertEqual(state["maxThreads"], 2)
                for threads in (0, 3, "two"):
                    status, answer = server.request("POST", "/api/new", {"size": 15, "rule": 0, "first": "you",
                                                                         "turnMs": 300, "threads": threads})
                    self.assertEqual(status, 400, answer)
                    self.assertIn("threads", answer["error"])
                status, answer = post_json(server, "/api/setup", {"size": 15, "rule": 0, "turnMs": 300, "you": 1, "toMove": 1,
                                                                  "black": [], "white": [], "threads": 3})
                self.assertEqual(status, 400, answer)
                self.assertEqual(new_game(server, turn_ms=300)["threads"], 2, "all of them by default")
                status, state = server.request("POST", "/api/new", {"size": 15, "rule": 0, "first": "engine",
                                                                    "turnMs": 300, "threads": 1})
                self.assertEqual((status, state["threads"], len(state["moves"])), (200, 1, 1), state)
                status, hint = post_json(server, "/api/hint", {"size": 15, "rule": 0, "moves": state["moves"], "ms": 300})
                self.assertEqual(status, 200, hint)
            finally:
                self.assertEqual(server.stop(), 0)


class SmallTable(unittest.TestCase):
    def test_an_engine_that_got_a_smaller_table_is_shown_as_such(self):
        # As the WebAssembly engine says when a browser refuses it 256 MiB;
        # the native engine never does.
        with tempfile.TemporaryDirectory() as records:
            for engine, env, note in ((ARGS.fake, {"FAKE_TABLE_MIB": "128"},
                                       "Hash table: 128 MiB, not 256 MiB, as no more memory was given."),
                                      (ARGS.engine, None, "")):
                server = BoardServer(ARGS.board, engine, records, env=env)
                try:
                    self.assertEqual(new_game(server, turn_ms=300)["engineNote"], note)
                finally:
                    server.stop()


class ScriptedEngine(unittest.TestCase):
    """The scripted engine plays on rows 14, 12 and 10, never in the player's way."""

    @classmethod
    def setUpClass(cls):
        cls.records = tempfile.TemporaryDirectory()
        cls.server = BoardServer(ARGS.board, ARGS.fake, cls.records.name)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.records.cleanup()

    def play(self, points):
        state = None
        for x, y in points:
            status, state = self.server.request("POST", "/api/move", {"x": x, "y": y})
            self.assertEqual(status, 200, state)
        return state

    def test_lines_and_best_moves_of_a_hint_and_a_search_stopped_at_once(self):
        # Black to move after three stones: the scripted engine ranks its next free
        # points; scores come back from Black's side, lines in board points.
        position = {"size": 15, "rule": 0, "moves": [[7, 7], [0, 14], [7, 8]]}
        status, found = post_json(self.server, "/api/hint", dict(position, ms=500, lines=3))
        self.assertEqual(status, 200, found)
        self.assertEqual([(l["rank"], l["score"], l["moves"][:2]) for l in found["lines"]],
                         [(1, -30, [[2, 14], [4, 14]]), (2, -20, [[4, 14], [2, 14]]), (3, -10, [[6, 14], [2, 14]])])
        self.assertEqual(found["best"], found["lines"][0]["moves"][0])
        for bad, fragment in ((dict(position, ms=500, lines=6), "lines"), (dict(position, ms=120000), "ms"),
                              (dict(position, ms=700000, deep=True), "ms")):
            status, answer = post_json(self.server, "/api/hint", bad)
            self.assertEqual(status, 400, answer)
            self.assertIn(fragment, answer["error"])
        # Nothing searches: a stop is refused as nothing to stop, and changes nothing.
        self.assertEqual(self.server.request("POST", "/api/hint/stop"), (200, {"stopped": False}))
        # A deep search deepens, its lines come in as it goes, and a stop ends it at once.
        answer = {}
        searcher = threading.Thread(target=lambda: answer.update(
            result=post_json(self.server, "/api/hint", dict(position, ms=600000, deep=True, lines=2))))
        searcher.start()
        deadline = time.monotonic() + 30
        live = {}
        while time.monotonic() < deadline:
            live = self.server.request("GET", "/api/thinking")[1]
            if live["lines"] and live["lines"][0]["depth"] >= 3:
                break
            time.sleep(0.05)
        self.assertGreaterEqual(live["lines"][0]["depth"], 3, live)
        self.assertEqual([l["rank"] for l in live["lines"]], [1, 2])
        asked = time.monotonic()
        self.assertEqual(self.server.request("POST", "/api/hint/stop"), (200, {"stopped": True}))
        searcher.join(10)
        self.assertFalse(searcher.is_alive())
        self.assertLess(time.monotonic() - asked, 2.0)
        status, found = answer["result"]
        self.assertEqual(status, 200, found)
        self.assertGreaterEqual(found["depth"], 3)
        self.assertLess(found["depth"], 40, "stopped long before its end")
        # The depth cut short by the stop is no depth searched: the answer's is its lines'.
        self.assertEqual(found["depth"], found["lines"][0]["depth"], found)
        # The engine plays on normally after the search: the game asks for no lines.
        state = new_game(self.server, turn_ms=300)
        status, state = self.server.request("POST", "/api/move", {"x": 7, "y": 7})
        self.assertEqual(status, 200, state)
        self.assertFalse(any(line.startswith("pv ") for line in state["thinking"]), state["thinking"])

    def test_lost_drawn_and_unscored_searches_are_shown_as_they_are(self):
        # The scripted engine's stone at 14,0 makes every move lost ("Er..." and an
        # unranked answer, 14,10), at 14,1 a drawn position, at 14,2 a search cut
        # before it named a move. Scores and fives come back from Black's side.
        lost = [[7, 7], [14, 0]]
        cases = [
            # moves, score, draw, best, the ranks' (score, five, draw)
            (lost, -9991, False, None, [(-9991, -5, None), (-9992, -4, None), (-9993, -3, None)]),
            ([[14, 0]], 9991, False, None, [(9991, 5, None), (9992, 4, None), (9993, 3, None)]),
            ([[7, 7], [14, 1]], 0, True, [0, 14], [(0, None, True)] * 3),
            ([[7, 7], [14, 2]], None, False, None, []),
        ]
        for moves, score, draw, best, ranks in cases:
            with self.subTest(moves=moves):
                status, found = post_json(self.server, "/api/hint", {"size": 15, "rule": 0, "moves": moves, "ms": 500, "lines": 3})
                self.assertEqual(status, 200, found)
                self.assertEqual((found["score"], found.get("draw", False), found["best"]), (score, draw, best), found)
                self.assertEqual(found["decided"], score is not None and abs(score) >= 6500)
                self.assertEqual([(l["score"], l.get("five"), l.get("draw")) for l in found.get("lines", [])], ranks)
        # A game analysed through a drawn and a lost position, saved, and read back as the same.
        game = [[7, 7], [14, 1], [7, 8], [14, 0]]
        status, analysis = post_json(self.server, "/api/analysis", {"size": 15, "rule": 0, "moves": game, "ms": 300, "lines": 2})
        self.assertEqual(status, 200, analysis)
        while analysis["running"]:
            time.sleep(0.1)
            analysis = self.server.request("GET", "/api/analysis")[1]
        findings = analysis["findings"]
        self.assertEqual([(f["score"], f.get("draw", False), f["best"]) for f in findings[2:]],
                         [(0, True, [0, 14]), (0, True, [0, 14]), (-9991, False, None)])
        self.assertEqual(analysis["mistakes"], [])
        findings[1] = dict(findings[1], score=None, draw=False)
        status, saved = post_json(self.server, "/api/analysis/save", {"size": 15, "rule": 0, "moves": game, "findings": findings})
        self.assertEqual(status, 200, saved)
        with open(os.path.join(self.records.name, saved["name"])) as f:
            text = f.read()
        for comment in ("C[Quorvanta: no score, best next a1, depth 1]", "C[Quorvanta: Draw, best next a1, depth 6]",
                        "C[Quorvanta: Black -9991 (White wins in 5), depth 4]"):
            self.assertIn(comment, text)
        status, record = self.server.request("GET", "/api/records/" + saved["name"])
        self.assertEqual(status, 200, record)
        self.assertEqual([(f["score"], f.get("draw", False), f["best"], f.get("five")) for f in record["analysis"]["findings"]],
                         [(f["score"], f.get("draw", False), f["best"], f.get("five")) for f in findings])
        status, answer = post_json(self.server, "/api/analysis/save",
                                   {"size": 15, "rule": 0, "moves": game, "findings": [{"score": 40, "draw": True}]})
        self.assertEqual(status, 400, answer)
        self.assertIn("drawn", answer["error"])

    def test_each_rule_judges_fives_and_overlines(self):
        row = [[1, 2], [2, 2], [4, 2], [5, 2], [6, 2]]
        six = [[x, 2] for x in range(1, 7)]
        five = [[x, 2] for x in range(1, 6)]
        cases = [
            # rule, stones, last stone, status after it, the five
            (0, row, [3, 2], "over", six),      # six wins in free style
            (1, row, [3, 2], "playing", []),    # six is no five when exactly five counts
            (1, row[:4], [3, 2], "over", five),
            (2, row[:4], [3, 2], "over", five),  # Renju: Black's exact five
        ]
        for rule, stones, last, status, line in cases:
            with self.subTest(rule=rule, stones=len(stones)):
                new_game(self.server, rule=rule)
                self.play(stones)
                state = self.play([last])
                self.assertEqual((state["status"], sorted(state["five"])), (status, line))
                if line:
                    self.assertEqual(state["winner"], 1)
                    self.assertIn("Black (you) wins", state["verdict"])
                    status, answer = self.server.request("POST", "/api/move", {"x": 9, "y": 5})
                    self.assertEqual(status, 400)
                    self.assertIn("over", answer["error"])

    def test_a_full_board_without_five_is_a_draw(self):
        # On 5 lines the scripted engine fills the rows in order; these stones
        # of the player leave no five for either side.
        new_game(self.server, size=5)
        player = [[0, 0], [2, 0], [4, 0], [1, 1], [3, 1], [0, 2], [2, 2], [4, 2], [1, 3], [4, 3], [1, 4], [2, 4]]
        state = self.play(player)
        self.assertEqual((state["status"], len(state["moves"])), ("playing", 24))
        state = self.play([[4, 4]])
        self.assertEqual((state["status"], state["winner"], state["five"]), ("over", 0, []))
        self.assertIn("Draw", state["verdict"])
        self.assertEqual(self.server.request("POST", "/api/save")[0], 200)
        status, text = self.server.request("GET", "/api/game.sgf")
        self.assertIn("RE[0]", text)

    def test_renju_forbidden_points_are_marked_and_refused_for_black_only(self):
        threes = [[7, 5], [7, 6], [5, 7], [6, 7]]
        overline = [[1, 2], [2, 2], [4, 2], [5, 2], [6, 2]]
        cases = [
            # rule, stones, point, kind (0: allowed)
            (2, threes, [7, 7], 1),
            (0, threes, [7, 7], 0),
            (2, overline, [3, 2], 3),
        ]
        kinds = {1: "double three", 3: "overline"}
        for rule, stones, point, kind in cases:
            with self.subTest(rule=rule, point=point):
                new_game(self.server, rule=rule)
                state = self.play(stones)
                self.assertEqual(point + [kind] in state["forbidden"], kind != 0, state["forbidden"])
                status, answer = self.server.request("POST", "/api/move", {"x": point[0], "y": point[1]})
                if kind:
                    self.assertEqual(status, 400)
                    self.assertIn("forbidden", answer["error"])
                    self.assertIn(kinds[kind], answer["error"])
                    self.assertEqual(self.server.request("GET", "/api/state")[1]["moves"], state["moves"])
                else:
                    self.assertEqual(status, 200, answer)
        # White has no forbidden points: the same shape is allowed to the second player.
        new_game(self.server, rule=2, first="engine")
        state = self.play(threes + [[7, 7]])
        self.assertEqual(state["status"], "playing")

    def test_renju_forbidden_points_of_any_position_shown_and_its_moves_refused_as_in_the_game(self):
        # Black's open twos cross at h8 (7, 7), Black to move; White far away.
        black = [[7, 5], [7, 6], [5, 7], [6, 7]]
        white = [[14, 14], [13, 14], [12, 14], [11, 14]]
        game = [p for pair in zip(black, white) for p in pair]
        forbidden = lambda body: post_json(self.server, "/api/forbidden", body)
        cases = [
            # what is asked, whether h8 is forbidden there
            ({"size": 15, "rule": 2, "moves": game}, True),
            ({"size": 15, "rule": 0, "moves": game}, False),
            ({"size": 15, "rule": 1, "moves": game}, False),
            ({"size": 15, "rule": 2, "moves": game[:-1]}, False),  # White to move
            ({"size": 15, "rule": 2, "black": black, "white": white}, True),  # a position being set up
            ({"size": 15, "rule": 2, "black": black, "white": []}, True),
            ({"size": 15, "rule": 0, "black": black, "white": white}, False),
        ]
        for body, marked in cases:
            with self.subTest(body=body):
                status, answer = forbidden(body)
                self.assertEqual(status, 200, answer)
                self.assertEqual([7, 7, 1] in answer["forbidden"], marked, answer)
        # Black's move on h8 after the set-up is refused wherever a game is
        # asked for, with the live game's reason; as a set-up stone it stands.
        played = game + [[7, 7]]
        reason = "Move 9: h8 is forbidden to Black under Renju: it makes a double three."
        for path, extra in (("/api/forbidden", {}), ("/api/hint", {"ms": 200}), ("/api/analysis", {"ms": 200}),
                            ("/api/analysis/save", {"findings": []})):
            with self.subTest(path=path):
                status, answer = post_json(self.server, path, dict({"size": 15, "rule": 2, "moves": played}, **extra))
                self.assertEqual((status, answer.get("error")), (400, reason))
        status, answer = forbidden({"size": 15, "rule": 2, "moves": played, "setup": 9})
        self.assertEqual((status, answer), (200, {"forbidden": []}))
        # Moves tried from a position shown (a click, a line) are judged as the game judges them.
        refused = "h8 is forbidden to Black under Renju: it makes a double three."
        for moves, play, error in ((game, [[7, 7]], refused), (game[:-1], [[11, 14], [7, 7]], refused),
                                   (game, [[10, 10], [7, 7]], None), (game, [[7, 5]], "That point is already taken.")):
            with self.subTest(play=play):
                status, answer = forbidden({"size": 15, "rule": 2, "moves": moves, "play": play})
                self.assertEqual((status, answer.get("error")), (400, error) if error else (200, None), answer)
        tree = {"children": [{"move": [7, 7], "children": []}]}
        status, answer = post_json(self.server, "/api/records", {"size": 15, "rule": 2, "moves": game, "tree": tree})
        self.assertEqual(status, 400, answer)
        self.assertIn("h8 is forbidden to Black under Renju: it makes a double three", answer["error"])
        self.assertEqual(post_json(self.server, "/api/records", {"size": 15, "rule": 0, "moves": game, "tree": tree})[0], 200)
        # The game marks them only while Black is to move: the scripted engine's
        # Black stones a15 c15 e15 g15 make d15 a double four, White (the player) to move.
        new_game(self.server, rule=2, first="engine")
        self.play([[7, 7], [7, 8], [9, 9]])
        state = self.server.request("GET", "/api/state")[1]
        while state["engineBusy"]:
            time.sleep(0.05)
            state = self.server.request("GET", "/api/state")[1]
        self.assertEqual((len(state["moves"]), state["toMove"], state["forbidden"]), (7, 2, []))
        engine = [p for k, p in enumerate(state["moves"]) if k % 2 == 0]
        status, answer = forbidden({"size": 15, "rule": 2, "black": engine, "white": [[7, 7], [7, 8], [9, 9]]})
        self.assertIn([3, 14, 2], answer["forbidden"])

    def test_take_back_after_a_win_keeps_the_engine_in_step(self):
        new_game(self.server, rule=0)
        state = self.play([[1, 2], [2, 2], [3, 2], [4, 2], [5, 2]])
        self.assertEqual(state["status"], "over")
        status, state = self.server.request("POST", "/api/takeback")
        self.assertEqual(status, 200, state)
        # Only the winning stone goes: the engine never saw it.
        self.assertEqual((state["status"], len(state["moves"]), state["five"]), ("playing", 8, []))
        # An engine out of step would answer on a point it believes empty but is not.
        state = self.play([[3, 4], [3, 5], [3, 6]])
        self.assertEqual((state["status"], len(state["moves"])), ("playing", 14))
        self.assertEqual(len({tuple(p) for p in state["moves"]}), 14)

    def test_engine_crash_and_hang_are_reported_and_a_new_game_gets_a_fresh_engine(self):
        def pid_of(state):
            return next(line for line in state["thinking"] if line.startswith("pid "))

        for cue, turn_ms, problem in (([0, 0], 500, "stopped"), ([0, 1], 100, "no answer within 3.1 s")):
            with self.subTest(cue=cue):
                new_game(self.server, turn_ms=turn_ms)
                before = pid_of(self.play([[7, 7]]))
                started = time.monotonic()
                state = self.play([cue])
                self.assertEqual(state["status"], "failed")
                self.assertIn(problem, state["engineProblem"])
                self.assertLess(time.monotonic() - started, 20)
                for path in ("/api/move", "/api/takeback"):
                    status, answer = self.server.request("POST", path, {"x": 9, "y": 9})
                    self.assertEqual(status, 400)
                    self.assertIn("new game", answer["error"])
                new_game(self.server, turn_ms=turn_ms)
                state = self.play([[7, 7]])
                self.assertEqual(state["status"], "playing")
                self.assertNotEqual(pid_of(state), before)

    def test_stopping_the_server_ends_its_engine(self):
        server = BoardServer(ARGS.board, ARGS.fake, self.records.name)
        try:
            new_game(server)
            status, state = server.request("POST", "/api/move", {"x": 7, "y": 7})
            pid = int(next(line for line in state["thinking"] if line.startswith("pid "))[4:])
        finally:
            self.assertEqual(server.stop(), 0)
        for _ in range(100):
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
        else:
            self.fail("the engine outlived the server")


class Guarded(unittest.TestCase):
    """What a hostile page, a hostile record or an impatient user sends; the
    scripted engine thinks for 5 s on the player's stone at 0,2."""

    def setUp(self):
        self.records = tempfile.TemporaryDirectory()
        self.server = BoardServer(ARGS.board, ARGS.fake, self.records.name)

    def tearDown(self):
        self.assertEqual(self.server.stop(), 0)
        self.records.cleanup()

    def request(self, *args, **kwargs):
        return self.server.request(*args, **kwargs)

    def test_hostile_records_are_refused_and_the_server_lives_on(self):
        deep = "(;GM[4]" + "(" * 5000 + ";B[aa]" + ")" * 5001
        cases = [
            # body, status, reason
            ("(;GM[4]B[oo]SZ[5])", 400, "after the first move"),
            ("(;GM[4]SZ[20];B[ss];SZ[5];W[aa])", 400, "after the first move"),
            ("(;GM[4];SZ[5];B[aa])", 400, "outside the root node"),
            ("(;GM[4]SZ[15]SZ[5])", 400, "twice"),
            ("(;GM[4]SZ[0])", 400, "not 5 to 20"),
            ("(;GM[4]SZ[21])", 400, "not 5 to 20"),
            ("(;GM[4]SZ[99999999999999999999])", 400, "not 5 to 20"),
            ("(;GM[4]SZ[-5])", 400, "not 5 to 20"),
            ("(;GM[4]SZ[5];B[ee];W[fa])", 400, "off the board"),
            ("(;GM[4]SZ[20];B[ua])", 400, "off the board"),
            ("(;GM[4];B[pp])", 400, "off the board"),
            ("(;GM[4]SZ[15];B[`a])", 400, "off the board"),
            (deep, 400, "nested deeper"),
            ("(;GM[4]C[" + "x" * (65 << 10) + "])", 400, "longer than 65536 bytes"),
            ("(;GM[4]SZ[15]" + "(;B[hh])" * 1000 + ")", 400, "1000 lines of play"),
            ("(;GM[4]" + ";C[x]" * 100001 + ")", 400, "more than 100000 nodes"),
            ("(;GM[4]SZ[15];B[hh]W[ii])", 400, "two moves"),
            ("(;GM[4]GC[" + "x" * (10 << 20) + "])", 413, "at most 1024 KiB"),
        ]
        for body, status, reason in cases:
            with self.subTest(body=body[:40]):
                answer = self.request("POST", "/api/sgf", body=body)
                self.assertEqual(answer[0], status, answer[1] if status != 413 else answer[0])
                self.assertIn(reason, answer[1]["error"])
        # Sizes and moves in the right order still read, on the smallest board too.
        status, record = self.request("POST", "/api/sgf", body="(;GM[4]SZ[5];B[ee];W[aa])")
        self.assertEqual((status, record["size"], record["moves"]), (200, 5, [[4, 4], [0, 0]]))
        self.assertEqual(self.request("GET", "/api/state")[0], 200)

    def test_every_save_reads_back_before_it_is_written(self):
        # Whatever a save answers 200 to opens; what would not open is refused with
        # the reader's reason, and no file is written.
        moves = [[x, y] for y in (0, 2, 4) for x in range(0, 15, 4)][:11]
        line = {}
        at = line
        for m in moves:
            at["children"] = [{"move": m, "comment": "]" * 65000}]
            at = at["children"][0]
        line["comment"] = "]" * 65000
        cases = [
            # what, route, body, status, reason
            ("a node holding B[zz]", "/api/analysis/save",
             {"moves": [[7, 7]], "findings": [{"score": 5}], "tree": {"children": [{"move": [7, 7], "properties": [["B", ["zz"]]]}]}},
             400, "holds two moves"),
            ("a node holding B[zz]", "/api/records",
             {"moves": [], "tree": {"children": [{"move": [7, 7], "properties": [["B", ["zz"]]]}]}}, 400, "holds two moves"),
            ("a root comment of 65536 bytes and a finding", "/api/analysis/save",
             {"moves": [[7, 7]], "comments": ["x" * 65536], "findings": [{"score": 5}]}, 400, "longer than 65536 bytes"),
            ("a root comment of 65536 bytes", "/api/records", {"moves": [], "tree": {"comment": "x" * 65536}}, 200, None),
            ("780 KB of ']' comments", "/api/analysis/save",
             {"moves": moves, "comments": ["]" * 65000] * 12, "findings": []}, 400, "longer than 1048576 bytes"),
            ("780 KB of ']' comments", "/api/records", {"moves": [], "tree": line}, 400, "longer than 1048576 bytes"),
        ]
        for what, route, body, status, reason in cases:
            with self.subTest(what=what, route=route):
                before = set(os.listdir(self.records.name)) if os.path.isdir(self.records.name) else set()
                answer = post_json(self.server, route, dict(body, size=15, rule=0))
                self.assertEqual(answer[0], status, str(answer)[:300])
                after = set(os.listdir(self.records.name)) if os.path.isdir(self.records.name) else set()
                if status == 200:
                    self.assertEqual(after - before, {answer[1]["name"]})
                    opened = self.request("GET", "/api/records/" + answer[1]["name"])
                    self.assertEqual(opened[0], 200, str(opened)[:300])
                else:
                    self.assertIn(reason, answer[1]["error"])
                    self.assertEqual(after, before)

    def test_methods_and_body_limits_are_answered_as_they_are(self):
        port = self.server.port

        def raw(method, path, body=None, headers=()):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            connection.request(method, path, body=body, headers=dict(headers))
            response = connection.getresponse()
            answer = (response.status, response.getheader("Allow"), response.getheader("Content-Type"), response.read())
            connection.close()
            return answer
        # A form is read only up to the library's limit, which the answer names.
        status, answer = self.request("POST", "/api/move", {"x": 1, "y": "1" * 9000})
        self.assertEqual(status, 413, answer)
        self.assertIn("at most 8 KiB", answer["error"])
        # HEAD is GET without its body.
        for path in ("/api/state", "/api/records", "/"):
            with self.subTest(head=path):
                status, allow, kind, body = raw("HEAD", path)
                self.assertEqual((status, body), (200, b""))
        self.assertEqual(raw("HEAD", "/api/state")[2], "application/json")
        # A path served by other methods: 405 and the methods it takes.
        cases = [
            ("PUT", "/api/state", b"", "GET, HEAD"),
            ("DELETE", "/api/records", None, "GET, HEAD, POST"),
            ("POST", "/api/state", b"", "GET, HEAD"),
            ("PATCH", "/api/analysis", b"", "GET, HEAD, POST"),
            ("OPTIONS", "/api/hint", None, "POST"),
            ("GET", "/api/hint/stop", None, "POST"),
            ("PUT", "/js/main.js", b"x", "GET, HEAD"),
            ("POST", "/", b"", "GET, HEAD"),
        ]
        for method, path, body, allow in cases:
            with self.subTest(method=method, path=path):
                status, allowed, kind, text = raw(method, path, body)
                self.assertEqual((status, allowed), (405, allow), text)
                self.assertIn(allow, json.loads(text)["error"])
        for method, path in (("PUT", "/nothing"), ("DELETE", "/api/nothing"), ("GET", "/api/nothing")):
            with self.subTest(method=method, path=path):
                self.assertEqual(raw(method, path)[:2], (404, None))
        # The host and origin checks come first, whatever the method.
        status, allowed, kind, text = raw("DELETE", "/api/records", headers={"Origin": "http://evil.example"})
        self.assertEqual(status, 403, text)

    def test_requests_from_other_pages_or_hosts_get_403_and_change_nothing(self):
        port = self.server.port
        new_game(self.server)
        status, state = self.request("POST", "/api/move", {"x": 7, "y": 7})
        self.assertEqual(status, 200, state)
        evil = {"Origin": "http://evil.example"}
        cases = [
            # method, path, params, headers, reason
            ("POST", "/api/move", {"x": 9, "y": 9}, evil, "other pages"),
            ("POST", "/api/move", {"x": 9, "y": 9}, {"Origin": "null"}, "other pages"),
            ("POST", "/api/move", {"x": 9, "y": 9}, {"Origin": "http://127.0.0.1:%d" % (port + 1)}, "other pages"),
            ("POST", "/api/move", {"x": 9, "y": 9}, {"Origin": "https://127.0.0.1:%d" % port}, "other pages"),
            ("POST", "/api/takeback", None, evil, "other pages"),
            ("POST", "/api/new", {"size": 15, "rule": 0, "first": "you", "turnMs": 500}, evil, "other pages"),
            ("POST", "/api/save", None, evil, "other pages"),
            ("GET", "/api/state", None, evil, "other pages"),
            # DNS rebinding: a page of another name that resolves to 127.0.0.1.
            ("GET", "/", None, {"Host": "evil.example:%d" % port}, "only requests for"),
            ("GET", "/api/state", None, {"Host": "127.0.0.1.evil.example:%d" % port}, "only requests for"),
            ("GET", "/api/records", None, {"Host": "127.0.0.1:%d" % (port + 1)}, "only requests for"),
            ("GET", "/api/state", None, {"Host": "127.0.0.1"}, "only requests for"),
            ("POST", "/api/save", None, {"Host": "evil.example:%d" % port,
                                         "Origin": "http://evil.example:%d" % port}, "only requests for"),
        ]
        for method, path, params, headers, reason in cases:
            with self.subTest(path=path, headers=headers):
                status, answer = self.request(method, path, params, headers=headers)
                self.assertEqual(status, 403, answer)
                self.assertIn(reason, answer["error"])
        self.assertEqual(self.request("GET", "/api/state")[1], state)
        self.assertEqual(os.listdir(self.records.name), [])
        # A body without its length is refused before it is read.
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        connection.request("POST", "/api/sgf", body=iter([b"(;GM[4]", b"SZ[15])"]), encode_chunked=True,
                           headers={"Transfer-Encoding": "chunked"})
        response = connection.getresponse()
        self.assertEqual(response.status, 411)
        self.assertIn(b"Content-Length", response.read())
        connection.close()
        # The board's own page, under either of its names.
        for name in ("127.0.0.1", "localhost"):
            own = {"Host": "%s:%d" % (name, port), "Origin": "http://%s:%d" % (name, port)}
            with self.subTest(own=name):
                status, state = self.request("POST", "/api/takeback", headers=own)
                self.assertEqual((status, state["moves"]), (200, []), state)
                status, state = self.request("POST", "/api/move", {"x": 7, "y": 7}, headers=own)
                self.assertEqual((status, len(state["moves"])), (200, 2), state)

    def test_saving_keeps_one_file_per_state_and_a_bounded_folder(self):
        new_game(self.server)
        self.request("POST", "/api/move", {"x": 7, "y": 7})
        first = self.request("POST", "/api/save")
        self.assertEqual(first[0], 200, first)
        self.assertEqual(self.request("POST", "/api/save"), first)
        self.assertEqual(os.listdir(self.records.name), [first[1]["name"]])
        self.request("POST", "/api/move", {"x": 7, "y": 6})
        second = self.request("POST", "/api/save")
        self.assertEqual(second[0], 200, second)
        self.assertNotEqual(second[1]["name"], first[1]["name"])
        # A full folder takes no more.
        for k in range(998):
            with open(os.path.join(self.records.name, "old-%04d.sgf" % k), "w") as record:
                record.write("(;GM[4])")
        self.request("POST", "/api/move", {"x": 7, "y": 5})
        status, answer = self.request("POST", "/api/save")
        self.assertEqual(status, 507, answer)
        self.assertIn("1000 saved games", answer["error"])
        self.assertIn("delete some to save more", answer["error"])
        self.assertEqual(len(os.listdir(self.records.name)), 1000)
        # An import stops there too, and says so for each game it could not keep.
        status, answer = self.request("POST", "/api/import", body="(;GM[4]SZ[15];B[aa])(;GM[4]SZ[15];B[bb])")
        self.assertEqual(status, 200, answer)
        self.assertEqual(answer["saved"], [])
        self.assertEqual([r["game"] for r in answer["refused"]], [1, 2])
        self.assertIn("1000 saved games", answer["refused"][0]["error"])

    def test_state_is_served_at_once_while_the_engine_thinks(self):
        new_game(self.server, turn_ms=5000)
        mover = threading.Thread(target=lambda: self.__dict__.update(moved=self.request("POST", "/api/move", {"x": 0, "y": 2})))
        started = time.monotonic()
        mover.start()
        while not self.request("GET", "/api/state")[1]["engineBusy"]:
            self.assertTrue(mover.is_alive(), "the move was answered before the engine thought")
            time.sleep(0.02)
        answers = []

        def ask(path):
            asked = time.monotonic()
            status, answer = self.request("GET", path)
            answers.append((path, status, time.monotonic() - asked, answer))

        askers = [threading.Thread(target=ask, args=(path,))
                  for path in ["/api/state"] * 20 + ["/", "/api/thinking"]]
        for asker in askers:
            asker.start()
        for asker in askers:
            asker.join()
        self.assertTrue(mover.is_alive(), "the engine answered too soon for the test: %.1f s" % (time.monotonic() - started))
        for path, status, seconds, answer in answers:
            self.assertEqual(status, 200, (path, answer))
            self.assertLess(seconds, 1.0, path)
            if path == "/api/state":
                self.assertEqual((answer["moves"], answer["engineBusy"], answer["toMove"]), ([[0, 2]], True, 2))
        # What needs the engine is refused at once, not queued behind it.
        for path, params in (("/api/move", {"x": 5, "y": 5}), ("/api/takeback", None),
                             ("/api/new", {"size": 15, "rule": 0, "first": "you", "turnMs": 500})):
            with self.subTest(path=path):
                asked = time.monotonic()
                status, answer = self.request("POST", path, params)
                self.assertEqual(status, 409, answer)
                self.assertIn("busy", answer["error"])
                self.assertLess(time.monotonic() - asked, 1.0)
        mover.join()
        status, state = self.moved
        self.assertEqual((status, state["status"], len(state["moves"]), state["engineBusy"]), (200, "playing", 2, False))
        self.assertEqual(self.request("GET", "/api/state")[1], state)

    def test_an_engine_killed_between_moves_is_replaced_by_the_next_move(self):
        for number in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(signal=number):
                new_game(self.server)
                status, state = self.request("POST", "/api/move", {"x": 7, "y": 7})
                pid = int(next(line for line in state["thinking"] if line.startswith("pid "))[4:])
                with open("/proc/%d/status" % pid) as status_file:
                    blocked = next(line.split()[1] for line in status_file if line.startswith("SigBlk:"))
                self.assertEqual(int(blocked, 16), 0)
                os.kill(pid, number)
                wait_until_gone(pid)
                # The game goes on: a fresh engine is sent the whole position.
                status, state = self.request("POST", "/api/move", {"x": 7, "y": 6})
                self.assertEqual((status, state["status"], len(state["moves"])), (200, "playing", 4), state)
                self.assertEqual(state["engineProblem"], "")
                fresh = int(next(line for line in state["thinking"] if line.startswith("pid "))[4:])
                self.assertNotEqual(fresh, pid)
                self.assertNotIn(state["moves"][-1], state["moves"][:-1])


class Swap2WithScriptedEngine(unittest.TestCase):
    """Every branch of the swap2 opening, the scripted engine's decisions set
    by the stones it is shown (see fake_engine.py), and the player's refused
    choices."""

    @classmethod
    def setUpClass(cls):
        cls.records = tempfile.TemporaryDirectory()
        cls.server = BoardServer(ARGS.board, ARGS.fake, cls.records.name)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.records.cleanup()

    def start(self, first, rule=1):
        status, state = self.server.request("POST", "/api/new", {"size": 15, "rule": rule, "first": first,
                                                                 "turnMs": 500, "opening": "swap2"})
        self.assertEqual(status, 200, state)
        return state

    def choose(self, choice):
        status, state = post_json(self.server, "/api/swap2", choice)
        self.assertEqual(status, 200, state)
        self.assertEqual(state["engineProblem"], "")
        return state

    def test_every_branch_settles_the_colours_and_play_goes_on(self):
        # (who proposes, the player's choices, then: the player's colour,
        # stones of the opening, stones when the player is to move, the
        # last note's words). The engine's stones come from its list: rows
        # 14, 12, 10 from the left; its proposal is 7,7 8,7 7,8.
        cases = [
            ("you", [{"stones": [[3, 3], [4, 4], [5, 3]]}], 2, 3, 3, "The engine swaps: it takes Black, you now play White"),
            ("you", [{"stones": [[4, 3], [4, 4], [5, 3]]}], 1, 4, 4, "The engine placed White's stone and plays White"),
            ("you", [{"stones": [[5, 3], [4, 4], [6, 3]]}, {"swap": True}], 1, 5, 6, "You swapped"),
            ("you", [{"stones": [[5, 3], [4, 4], [6, 3]]}, {"stones": [[9, 9]]}], 2, 6, 7, "You placed White's stone"),
            ("engine", [{"swap": True}], 1, 3, 4, "You swapped"),
            ("engine", [{"stones": [[3, 3]]}], 2, 4, 5, "You placed White's stone"),
            ("engine", [{"stones": [[3, 3], [4, 4]]}], 2, 5, 5, "The engine swaps"),
            ("engine", [{"stones": [[3, 3], [5, 4]]}], 1, 6, 6, "The engine placed White's stone"),
        ]
        for first, choices, you, opening, moves, note in cases:
            with self.subTest(first=first, choices=choices):
                state = self.start(first)
                self.assertEqual(state["swap2Step"], "propose" if first == "you" else "three")
                for choice in choices:
                    state = self.choose(choice)
                self.assertEqual((state["you"], state["openingStones"], len(state["moves"]), state["toMove"]),
                                 (you, opening, moves, you), state)
                self.assertEqual(state["swap2Step"], "")
                self.assertIn(note, state["swap2Notes"][-1])
                if first == "engine":
                    self.assertEqual(state["moves"][:3], [[7, 7], [8, 7], [7, 8]])
                # Play goes on: the engine answers the player's move with a
                # stone of its list, and a take-back stops at the opening.
                status, after = self.server.request("POST", "/api/move", {"x": 1, "y": 1})
                self.assertEqual((status, len(after["moves"]), after["toMove"]), (200, moves + 2, you), after)
                status, back = self.server.request("POST", "/api/takeback")
                self.assertEqual((status, back["moves"]), (200, state["moves"]), back)
                status, back = self.server.request("POST", "/api/takeback")
                self.assertEqual(status, 400, back)
                self.assertIn("no stone to take back", back["error"])
                status, sgf = self.server.request("GET", "/api/game.sgf")
                self.assertIn("PB[Player]PW[Quorvanta]" if you == 1 else "PB[Quorvanta]PW[Player]", sgf)
                self.assertIn("swap2 opening: ", sgf)
                self.assertNotIn("not settled", sgf)

    def test_refused_choices_get_400_and_change_nothing(self):
        cases = [
            # (who proposes, choices that lead there, the refused request, words of the reason)
            ("you", [], {"swap": True}, "Place three stones"),
            ("you", [], {"stones": [[1, 1], [2, 2]]}, "Place three stones"),
            ("you", [], {"stones": [[1, 1], [2, 2], [1, 1]]}, "already taken"),
            ("you", [], {"stones": [[1, 1], [2, 2], [15, 3]]}, "Member stones"),
            ("you", [], {"stones": [[1, 1], [2, 2], [3, 3]], "swap": True}, "not both"),
            ("you", [], {}, "Send"),
            ("you", [], {"stones": "1,1"}, "Member stones"),
            ("engine", [], {"stones": [[1, 1], [2, 2], [3, 3]]}, "Swap, or place one stone"),
            ("engine", [], {"stones": [[7, 7]]}, "already taken"),
            ("engine", [{"stones": [[3, 3], [4, 4]]}], {"swap": True}, "settled"),
            ("you", [{"stones": [[5, 3], [4, 4], [6, 3]]}], {"stones": [[1, 1], [2, 2]]}, "Swap, or place one stone (White's)."),
        ]
        for first, choices, refused, reason in cases:
            with self.subTest(first=first, choices=choices, refused=refused):
                state = self.start(first)
                for choice in choices:
                    state = self.choose(choice)
                status, answer = post_json(self.server, "/api/swap2", refused)
                self.assertEqual(status, 400, answer)
                self.assertIn(reason, answer["error"])
                self.assertEqual(self.server.request("GET", "/api/state")[1], state)
        # No stone of the game before the opening is settled; no swap2 in a
        # free opening, nor under Renju.
        state = self.start("engine")
        status, answer = self.server.request("POST", "/api/move", {"x": 1, "y": 1})
        self.assertEqual(status, 400, answer)
        self.assertIn("swap2 choice first", answer["error"])
        self.assertEqual(self.server.request("GET", "/api/state")[1], state)
        new_game(self.server)
        status, answer = post_json(self.server, "/api/swap2", {"swap": True})
        self.assertEqual(status, 400)
        self.assertIn("no swap2 opening", answer["error"])
        for params, reason in (({"opening": "swap2", "rule": 2}, "Renju keeps"), ({"opening": "swap3"}, "opening")):
            status, answer = self.server.request("POST", "/api/new", dict({"size": 15, "rule": 0, "first": "you",
                                                                           "turnMs": 500}, **params))
            self.assertEqual(status, 400, answer)
            self.assertIn(reason, answer["error"])

    def test_the_state_is_served_while_the_engine_decides(self):
        self.start("you")
        proposal = [[0, 2], [4, 4], [5, 3]]
        decider = threading.Thread(target=lambda: self.__dict__.update(
            decided=post_json(self.server, "/api/swap2", {"stones": proposal})))
        decider.start()
        while not self.server.request("GET", "/api/state")[1]["engineBusy"]:
            self.assertTrue(decider.is_alive(), "the engine decided before the test could look")
            time.sleep(0.02)
        asked = time.monotonic()
        status, state = self.server.request("GET", "/api/state")
        self.assertLess(time.monotonic() - asked, 1.0)
        self.assertEqual((status, state["moves"], state["engineBusy"]), (200, proposal, True))
        for path, body in (("/api/swap2", {"swap": True}), ("/api/move", None)):
            status, answer = (post_json(self.server, path, body) if body else
                              self.server.request("POST", path, {"x": 1, "y": 1}))
            self.assertEqual(status, 409, answer)
        self.assertTrue(decider.is_alive(), "the engine answered too soon for the test")
        decider.join()
        status, state = self.decided
        self.assertEqual((status, state["you"], state["toMove"], state["engineBusy"]), (200, 2, 2, False), state)

    def test_an_illegal_engine_decision_gives_up_the_engine(self):
        self.start("you")
        status, state = post_json(self.server, "/api/swap2", {"stones": [[0, 4], [4, 4], [5, 3]]})
        self.assertEqual((status, state["status"]), (200, "failed"), state)
        self.assertIn("no swap2 decision", state["engineProblem"])
        # A new game gets a fresh engine.
        state = self.start("engine")
        self.assertEqual((state["status"], len(state["moves"])), ("playing", 3))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--fake", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
