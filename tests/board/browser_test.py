#!/usr/bin/python3
"""The board in a real browser: headless Chromium, driven through
chromedriver by Selenium, plays a whole game against the engine by clicking
points, sees the engine's stones and the highlighted five, takes back, saves
the game and replays it, and opens an SGF file and steps through it. It saves
a screenshot of the finished game."""
import argparse
import json
import os
import re
import struct
import shutil
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from boardserver import BoardServer  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.actions import interaction  # noqa: E402
from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
from selenium.webdriver.common.actions.pointer_input import PointerInput  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

ARGS = None
# The engine thinks for at most its per-move time (0.5 s here); the sanitized
# build and a busy machine make it several times slower.
WAIT_S = 60


def chromium_options(profile, phone=False):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1120,800", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if phone:
        # A phone 390 px wide that sends touch events, as Chromium's device mode emulates one.
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": 390, "height": 844, "pixelRatio": 3.0, "touch": True},
            "userAgent": "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/120.0 Mobile Safari/537.36"})
    return options


def write_record(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


# A 20-move game in which White ignores Black's open three at move 18.
BLUNDER = [(3, 3), (1, 1), (11, 11), (13, 13), (3, 11), (1, 13), (11, 3), (13, 1), (9, 13), (0, 7),
           (12, 7), (14, 7), (7, 6), (7, 0), (7, 7), (10, 0), (7, 8), (0, 14), (7, 9), (7, 10)]
BLUNDER_SGF = ("(;FF[4]GM[4]SZ[15]PB[Keen]PW[Careless]" +
               "".join(";%s[%s%s]" % ("BW"[k % 2], chr(97 + x), chr(97 + y)) for k, (x, y) in enumerate(BLUNDER)) + ")\n")


class BrowserGame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        records = os.path.join(cls.scratch.name, "records")
        cls.server = BoardServer(ARGS.board, ARGS.engine, records)
        service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        cls.driver = webdriver.Chrome(service=service, options=chromium_options(os.path.join(cls.scratch.name, "profile")))
        cls.driver.set_page_load_timeout(WAIT_S)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        cls.scratch.cleanup()

    def wait(self, condition, what):
        try:
            return WebDriverWait(self.driver, WAIT_S, poll_frequency=0.1).until(lambda d: condition(), what)
        except TimeoutException:
            self.fail("no %s; the page shows: %r" % (what, self.driver.find_element(By.ID, "error").text))

    def board(self):
        return self.driver.find_element(By.ID, "board")

    def stones(self, colour=None):
        selector = "#stones .stone" + ("" if colour is None else "[data-colour='%d']" % colour)
        return self.driver.find_elements(By.CSS_SELECTOR, selector)

    def settled(self):
        """The page is not waiting for the server, and shows the game's state."""
        board = self.board()
        return board.get_attribute("data-mode") == "game" and board.get_attribute("data-status") in ("playing", "over", "failed") \
            and self.driver.find_element(By.ID, "newGame").is_enabled() and "thinking" not in self.status_text()

    def status_text(self):
        return self.driver.find_element(By.ID, "status").text

    def start_game(self, size="15", rule="0", first="you", turn_ms="500"):
        for field, value in (("size", size), ("rule", rule), ("first", first), ("turnMs", turn_ms)):
            Select(self.driver.find_element(By.ID, field)).select_by_value(value)
        self.driver.find_element(By.ID, "newGame").click()
        self.wait(lambda: self.settled() and len(self.stones()) == (0 if first == "you" else 1), "a new game")

    def board_click(self, x, y):
        """Clicks the point (x, y) wherever it is, under a stone too."""
        stone = self.driver.find_elements(By.CSS_SELECTOR, "#stones .stone[data-x='%d'][data-y='%d']" % (x, y))
        (stone[0] if stone else self.driver.find_element(By.CSS_SELECTOR, ".hit[data-x='%d'][data-y='%d']" % (x, y))).click()

    def click_point(self, x, y):
        # The board is drawn anew when an answer comes (the forbidden points of a
        # set-up, say), which can replace the point between finding and clicking it:
        # a stale point was never clicked, so it is found again.
        for attempt in range(5):
            try:
                self.driver.find_element(By.CSS_SELECTOR, ".hit[data-x='%d'][data-y='%d']" % (x, y)).click()
                return
            except StaleElementReferenceException:
                if attempt == 4:
                    raise
                time.sleep(0.05)

    def test_1_play_a_game_to_its_end(self):
        self.driver.get(self.server.url + "/")
        # A first visit starts a game with the default settings at once.
        self.wait(lambda: self.settled() and self.board().get_attribute("data-status") == "playing", "the first game")
        self.assertIn("Your move", self.status_text())
        self.start_game(turn_ms="500")
        # The player starts in the centre, then plays next to the engine's
        # last stone; the engine answers every stone until someone has five.
        last = (7, 7)
        for turn in range(1, 100):
            taken = {(int(s.get_attribute("data-x")), int(s.get_attribute("data-y"))) for s in self.stones()}
            x, y = min(((x, y) for x in range(15) for y in range(15) if (x, y) not in taken),
                       key=lambda p: (max(abs(p[0] - last[0]), abs(p[1] - last[1])), abs(p[0] - 7) + abs(p[1] - 7), p))
            self.click_point(x, y)
            self.wait(lambda: self.settled() and (len(self.stones()) == 2 * turn
                                                  or self.board().get_attribute("data-status") != "playing"),
                      "the engine's answer to move %d" % turn)
            self.assertNotEqual(self.board().get_attribute("data-status"), "failed", self.status_text())
            self.assertEqual(len(self.stones(1)), turn)
            if self.board().get_attribute("data-status") == "over":
                break
            self.assertEqual(len(self.stones(2)), turn, "the engine's stone is on the board")
            newest = self.stones()[-1]
            last = (int(newest.get_attribute("data-x")), int(newest.get_attribute("data-y")))
            # The last stone carries the marker, and only it.
            markers = self.driver.find_elements(By.CSS_SELECTOR, "#stones .last")
            self.assertEqual(len(markers), 1)
        self.assertEqual(self.board().get_attribute("data-status"), "over")
        winners = self.driver.find_elements(By.CSS_SELECTOR, "#stones .stone.win")
        self.assertGreaterEqual(len(winners), 5)
        self.assertEqual(len({w.get_attribute("data-colour") for w in winners}), 1)
        self.assertIn("wins with five in a row", self.status_text())
        self.assertTrue(self.driver.find_element(By.ID, "overlay").is_displayed())
        # Move numbers on request.
        self.driver.find_element(By.ID, "numbers").click()
        numbers = [t.text for t in self.driver.find_elements(By.CSS_SELECTOR, "#stones text")]
        self.assertEqual(sorted(map(int, numbers)), list(range(1, len(self.stones()) + 1)))
        self.assertTrue(self.wait(lambda: "depth" in self.driver.find_element(By.ID, "thinking").text or
                                  "forced win" in self.driver.find_element(By.ID, "thinking").text, "the engine's thinking"))
        if ARGS.screenshot:
            self.driver.save_screenshot(ARGS.screenshot)
        self.driver.find_element(By.ID, "numbers").click()

        # Save it, then replay it from the list.
        stones = len(self.stones())
        self.driver.find_element(By.ID, "save").click()
        note = self.wait(lambda: next(iter(self.driver.find_elements(By.ID, "savedNote")), None), "the saved note")
        self.driver.find_element(By.CSS_SELECTOR, "#recordList li[data-name='%s']" % note.text.split()[-1]).click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay", "the replay")
        self.assertEqual(len(self.stones()), 0)
        for step in (1, 2, 3):
            self.driver.find_element(By.ID, "next").click()
            self.assertEqual(len(self.stones()), step)
        self.driver.find_element(By.ID, "last").click()
        self.assertEqual(len(self.stones()), stones)
        self.assertGreaterEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#stones .stone.win")), 5)
        self.driver.find_element(By.ID, "backToGame").click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "game", "the game again")

        # Take back: the player's last stone and the engine's answer go.
        self.driver.find_element(By.ID, "takeBack").click()
        self.wait(lambda: self.settled() and self.board().get_attribute("data-status") == "playing", "the take back")
        self.assertEqual(len(self.stones()), stones - 2 if stones % 2 == 0 else stones - 1)

    def test_2_open_an_sgf_file_and_step_through_it(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        path = os.path.join(self.scratch.name, "five.sgf")
        with open(path, "w") as f:
            f.write("(;FF[4]GM[4]SZ[15]PB[North]PW[South]RE[B+];B[hh];W[ih];B[hi];W[ii];B[hj];W[ij];B[hk];W[ik];B[hl])\n")
        self.driver.find_element(By.ID, "sgfFile").send_keys(path)
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay", "the record")
        self.assertIn("North", self.driver.find_element(By.ID, "replayTitle").text)
        for step in range(1, 10):
            self.driver.find_element(By.ID, "next").click()
            stones = self.stones()
            self.assertEqual(len(stones), step)
            newest = [s for s in stones if s.get_attribute("data-colour") == ("1" if step % 2 else "2")]
            self.assertTrue(newest)
            self.assertEqual(self.driver.find_element(By.ID, "replayInfo").text, "move %d of 9" % step)
        self.assertEqual({(s.get_attribute("data-x"), s.get_attribute("data-y")) for s in self.driver.find_elements(By.CSS_SELECTOR, "#stones .win")},
                         {("7", str(y)) for y in range(7, 12)})
        self.driver.find_element(By.ID, "prev").click()
        self.assertEqual(len(self.stones()), 8)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#stones .win")), 0)
        # A broken file is refused with the reader's reason on the page.
        with open(path, "w") as f:
            f.write("(;FF[4]GM[4]SZ[15];B[hh];B[hi])\n")
        self.driver.find_element(By.ID, "sgfFile").clear()
        self.driver.find_element(By.ID, "sgfFile").send_keys(path)
        error = self.driver.find_element(By.ID, "error")
        self.wait(error.is_displayed, "the error message")
        self.assertIn("white is to play", error.text)

    def test_3_forbidden_points_and_engine_failures_are_shown(self):
        # A scripted engine that plays far away and exits when the player takes 0,0.
        server = BoardServer(ARGS.board, ARGS.fake, os.path.join(self.scratch.name, "records"))
        try:
            self.driver.get(server.url + "/")
            self.wait(self.settled, "the page")
            self.start_game(rule="2")
            for turn, (x, y) in enumerate(((7, 5), (7, 6), (5, 7), (6, 7)), 1):
                self.click_point(x, y)
                self.wait(lambda: self.settled() and len(self.stones()) == 2 * turn, "the engine's answer")
            mark = self.driver.find_elements(By.CSS_SELECTOR, ".forbidden[data-x='7'][data-y='7']")
            self.assertEqual(len(mark), 1, "the double-three point is marked")
            self.click_point(7, 7)
            error = self.driver.find_element(By.ID, "error")
            self.wait(lambda: error.is_displayed() and self.settled(), "the refusal")
            self.assertIn("forbidden to Black", error.text)
            self.assertIn("double three", error.text)
            self.assertEqual(len(self.stones()), 8)
            if ARGS.screenshot:
                self.driver.save_screenshot(ARGS.screenshot.replace(".png", "-renju.png"))
            # The engine dies: the page says so, and a new game plays again.
            self.click_point(0, 0)
            self.wait(lambda: self.board().get_attribute("data-status") == "failed", "the engine failure")
            self.assertIn("engine stopped", error.text)
            self.start_game()
            self.click_point(7, 7)
            self.wait(lambda: self.settled() and len(self.stones()) == 2, "a fresh engine's answer")
            self.assertFalse(error.is_displayed())
        finally:
            server.stop()

    def test_4_hint_and_analysis_of_a_game(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.start_game(turn_ms="500")
        self.click_point(7, 7)
        self.wait(lambda: self.settled() and len(self.stones()) == 2, "the engine's answer")
        self.driver.find_element(By.ID, "hint").click()
        mark = self.wait(lambda: next(iter(self.driver.find_elements(By.CSS_SELECTOR, ".hintMark")), None), "the hint")
        hinted = (int(mark.get_attribute("data-x")), int(mark.get_attribute("data-y")))
        taken = {(int(s.get_attribute("data-x")), int(s.get_attribute("data-y"))) for s in self.stones()}
        self.assertNotIn(hinted, taken)
        self.assertTrue(any(max(abs(hinted[0] - x), abs(hinted[1] - y)) <= 2 for x, y in taken), hinted)
        self.assertEqual(len(self.stones()), 2, "a hint is not played")
        self.assertIn("depth", self.driver.find_element(By.ID, "hintText").text)
        self.assertNotEqual(self.driver.find_element(By.ID, "evalText").text, "")

        moves = BLUNDER
        # The record holds a second try at White's last move, which saving its analysis keeps.
        assert BLUNDER_SGF.endswith(";W[hk])\n")
        branched = BLUNDER_SGF[:-len(";W[hk])\n")] + "(;W[hk])(;W[ab]C[another try]))\n"
        path = write_record(self.scratch.name, "blunder.sgf", branched)
        self.driver.find_element(By.ID, "sgfFile").send_keys(path)
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay", "the record")
        Select(self.driver.find_element(By.ID, "analysisMs")).select_by_value("500")
        self.driver.find_element(By.ID, "analyse").click()
        self.wait(lambda: self.driver.find_element(By.ID, "progressBox").is_displayed(), "the progress bar")
        WebDriverWait(self.driver, 300, poll_frequency=0.2).until(
            lambda d: d.find_element(By.ID, "analyse").is_enabled() and len(d.find_elements(By.CSS_SELECTOR, "#graph .gpoint")) == 20,
            "the analysis")
        marked = {int(p.get_attribute("data-move")) for p in self.driver.find_elements(By.CSS_SELECTOR, "#graph .gpoint.mistake")}
        self.assertIn(18, marked)
        rows = {int(r.get_attribute("data-move")) for r in self.driver.find_elements(By.CSS_SELECTOR, "#moveList div.mistake")}
        self.assertEqual(rows, marked)
        # A graph point shows its position, a mistake with the engine's choice.
        self.driver.find_element(By.CSS_SELECTOR, "#graph .gpoint[data-move='18']").click()
        self.assertEqual((self.board().get_attribute("data-step"), len(self.stones())), ("18", 18))
        best = self.driver.find_element(By.CSS_SELECTOR, ".bestMark")
        self.assertNotIn((int(best.get_attribute("data-x")), int(best.get_attribute("data-y"))), moves[:18])
        self.assertIn("wins", self.driver.find_element(By.ID, "evalText").text)
        self.driver.find_element(By.CSS_SELECTOR, "#graph .gpoint[data-move='5']").click()
        self.assertEqual((self.board().get_attribute("data-step"), len(self.stones())), ("5", 5))
        if ARGS.screenshot:
            self.driver.find_element(By.CSS_SELECTOR, "#moveList div[data-move='18']").click()
            self.driver.save_screenshot(ARGS.screenshot.replace(".png", "-analysis.png"))
        # Saved with the analysis, read back with its graph.
        self.driver.find_element(By.ID, "saveAnalysis").click()
        note = self.wait(lambda: next(iter(self.driver.find_elements(By.ID, "savedNote")), None), "the saved note")
        name = note.text.split()[-1]
        status, saved = self.server.request("GET", "/api/records/" + name)
        self.assertEqual(status, 200, saved)
        last = saved["tree"]
        for _ in range(19):
            last = last["children"][0]
        self.assertEqual([(c["move"], c.get("comment", "")) for c in last["children"]][1], ([0, 1], "another try"))
        self.driver.find_element(By.ID, "backToGame").click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "game", "the game")
        self.driver.find_element(By.CSS_SELECTOR, "#recordList li[data-name='%s']" % name).click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay" and
                  self.driver.find_element(By.ID, "analysisBody").is_displayed() and
                  len(self.driver.find_elements(By.CSS_SELECTOR, "#graph .gpoint")) == 20, "the analysis read back")
        self.assertIn(18, {int(p.get_attribute("data-move")) for p in self.driver.find_elements(By.CSS_SELECTOR, "#graph .gpoint.mistake")})
        self.driver.find_element(By.ID, "backToGame").click()

    def test_5_set_up_a_position_and_play_it(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.start_game(turn_ms="500")
        self.driver.find_element(By.ID, "editStart").click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "edit", "edit mode")

        def place(colour, points):
            self.driver.find_element(By.CSS_SELECTOR, "input[name=editColour][value='%d']" % colour).click()
            for x, y in points:
                self.click_point(x, y)

        # Three black stones and no white one cannot arise: refused with the reason.
        place(1, [(7, 7), (7, 8), (6, 6)])
        self.driver.find_element(By.ID, "editPlay").click()
        error = self.driver.find_element(By.ID, "error")
        self.wait(error.is_displayed, "the refusal")
        self.assertIn("Black has 3 stones and White 0", error.text)
        self.assertEqual(self.board().get_attribute("data-mode"), "edit")
        # A stone clicked again goes; two white stones make it a position with White to move.
        self.driver.find_element(By.CSS_SELECTOR, "#stones .stone[data-x='6'][data-y='6']").click()
        self.assertEqual(len(self.stones()), 2)
        place(1, [(8, 8)])
        place(2, [(9, 9), (6, 6)])
        Select(self.driver.find_element(By.ID, "editToMove")).select_by_value("2")
        Select(self.driver.find_element(By.ID, "editYou")).select_by_value("1")
        self.driver.find_element(By.ID, "editPlay").click()
        # The engine plays White at once.
        self.wait(lambda: self.settled() and len(self.stones()) == 6, "the engine's move in the set-up position")
        self.assertEqual(len(self.stones(1)), 3)
        self.assertEqual(len(self.stones(2)), 3)
        self.assertFalse(error.is_displayed())
        taken = {(int(s.get_attribute("data-x")), int(s.get_attribute("data-y"))) for s in self.stones()}
        x, y = next((x, 2) for x in range(15) if (x, 2) not in taken)
        self.click_point(x, y)
        self.wait(lambda: self.settled() and len(self.stones()) == 8, "the engine's answer from the set-up position")

    # Helpers of the tests below.
    def open_record(self, name, text):
        self.driver.find_element(By.ID, "sgfFile").clear()
        self.driver.find_element(By.ID, "sgfFile").send_keys(write_record(self.scratch.name, name, text))
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay" and
                  self.driver.find_element(By.ID, "newGame").is_enabled(), "the record " + name)

    def points(self):
        return {(int(s.get_attribute("data-x")), int(s.get_attribute("data-y")), int(s.get_attribute("data-colour")))
                for s in self.stones()}

    def press(self, key):
        self.driver.find_element(By.TAG_NAME, "body").send_keys(key)

    def step(self):
        return int(self.board().get_attribute("data-step"))

    def test_6_every_board_size_and_a_19x19_record_set_up_and_played(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        sizes = [o.get_attribute("value") for o in Select(self.driver.find_element(By.ID, "size")).options]
        self.assertEqual(sizes, [str(n) for n in range(5, 21)])
        self.start_game(size="7")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, ".hit")), 49)
        self.open_record("nineteen.sgf", "(;FF[4]GM[4]SZ[19];B[jj];W[kk];B[jk];W[ss])")
        self.driver.find_element(By.ID, "last").click()
        self.driver.find_element(By.ID, "editStart").click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "edit", "edit mode")
        # The set-up keeps the record's size: its stones, and a point to click on every free one.
        self.assertEqual(Select(self.driver.find_element(By.ID, "size")).first_selected_option.get_attribute("value"), "19")
        self.assertEqual(len(self.stones()), 4)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, ".hit")), 19 * 19 - 4)
        self.click_point(0, 0)
        self.assertEqual(len(self.stones()), 5)
        self.driver.find_element(By.CSS_SELECTOR, "input[name=editColour][value='2']").click()
        self.click_point(1, 0)
        Select(self.driver.find_element(By.ID, "editToMove")).select_by_value("1")
        Select(self.driver.find_element(By.ID, "editYou")).select_by_value("1")
        self.driver.find_element(By.ID, "editPlay").click()
        self.wait(lambda: self.settled() and len(self.stones()) == 6, "the game from the set-up")
        self.assertIn("19 × 19", self.status_text())
        self.click_point(18, 0)
        self.wait(lambda: self.settled() and len(self.stones()) == 8, "the engine's answer on 19 lines")
        self.assertFalse(self.driver.find_element(By.ID, "error").is_displayed())

    def test_7_set_up_stones_of_a_record_are_shown_before_its_moves(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.open_record("setup.sgf", "(;GM[4]FF[4]SZ[15]AB[hh][ig]AW[hg][ih];B[jf];W[kg])")
        setup = {(7, 7, 1), (8, 6, 1), (7, 6, 2), (8, 7, 2)}
        self.assertEqual(self.points(), setup)
        self.assertEqual(self.driver.find_element(By.ID, "replayInfo").text, "move 0 of 2")
        self.driver.find_element(By.ID, "next").click()
        self.assertEqual(self.points(), setup | {(9, 5, 1)})
        self.driver.find_element(By.ID, "next").click()
        self.assertEqual(self.points(), setup | {(9, 5, 1), (10, 6, 2)})
        # White to move after the set-up: the first move is White's.
        self.open_record("white-first.sgf", "(;GM[4]FF[4]SZ[15]AB[hh]PL[W]C[White to play];W[ii];B[jj])")
        self.assertIn("White to play", self.driver.find_element(By.ID, "nodeComment").text)
        self.driver.find_element(By.ID, "next").click()
        self.assertEqual(self.points(), {(7, 7, 1), (8, 8, 2)})

    def test_8_readings_belong_to_the_position_they_were_made_for(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.start_game(turn_ms="500")
        self.click_point(7, 7)
        self.wait(lambda: self.settled() and len(self.stones()) == 2, "the engine's answer")
        self.driver.find_element(By.ID, "hint").click()
        self.wait(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".hintMark"), "the hint")
        hint = self.driver.find_element(By.ID, "hintText").text
        self.assertRegex(hint, r"^Hint for Black: [a-o]\d+ \((\+\d+ for (Black|White)|Even|(Black|White) wins( in \d+)?)(, depth \d+)?\)$")
        # A later move takes the hint's text away with its mark.
        mark = self.driver.find_element(By.CSS_SELECTOR, ".hintMark")
        taken = {(x, y) for x, y, _ in self.points()} | {(int(mark.get_attribute("data-x")), int(mark.get_attribute("data-y")))}
        self.click_point(*next((x, 0) for x in range(15) if (x, 0) not in taken))
        self.wait(lambda: self.settled() and len(self.stones()) == 4, "the engine's answer")
        self.assertEqual(self.driver.find_element(By.ID, "hintText").text, "")
        # A decided score on the bar goes when another position is set up.
        self.open_record("blunder.sgf", BLUNDER_SGF)
        self.driver.find_element(By.ID, "last").click()
        self.driver.find_element(By.ID, "prev").click()
        self.driver.find_element(By.ID, "hint").click()
        self.wait(lambda: "Black wins" in self.driver.find_element(By.ID, "evalText").text, "a winning hint")
        self.assertNotIn("depth 0", self.driver.find_element(By.ID, "hintText").text)
        self.assertNotIn("wins for Black", self.driver.find_element(By.ID, "hintText").text)
        self.driver.find_element(By.ID, "editStart").click()
        self.driver.find_element(By.ID, "editClear").click()
        self.assertEqual(self.driver.find_element(By.ID, "evalText").text, "")
        self.assertEqual(self.driver.find_element(By.ID, "hintText").text, "")
        self.driver.find_element(By.ID, "editCancel").click()
        # A page loaded while another request searches another position (a
        # hint from elsewhere) does not take that search for its own.
        self.server.request("POST", "/api/new", {"size": 15, "rule": 0, "first": "you", "turnMs": 500})
        other = threading.Thread(target=self.server.request, args=(
            "POST", "/api/hint"), kwargs={"body": json.dumps({"size": 15, "rule": 0, "moves": [[0, 0]], "ms": 2000})})
        other.start()
        try:
            self.driver.get(self.server.url + "/")
            self.wait(self.settled, "the page again")
        finally:
            other.join()
        self.assertNotIn("…", self.driver.find_element(By.ID, "evalText").text)

    def test_9_small_things(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        card = self.driver.find_element(By.ID, "analysisCard").rect
        button = self.driver.find_element(By.ID, "saveAnalysis").rect
        self.assertLessEqual(button["x"] + button["width"], card["x"] + card["width"], "Save with analysis inside its card")
        # The replay buttons are drawn, not font glyphs.
        for name in ("first0", "prev", "next", "last"):
            button = self.driver.find_element(By.ID, name)
            self.assertEqual(button.get_attribute("textContent").strip(), "", name)
            self.assertEqual(len(button.find_elements(By.CSS_SELECTOR, "svg path")), 1, name)
        # Home and End in replay.
        self.open_record("blunder.sgf", BLUNDER_SGF)
        self.press(Keys.END)
        self.assertEqual(self.step(), 20)
        self.press(Keys.HOME)
        self.assertEqual(self.step(), 0)
        for _ in range(14):
            self.press(Keys.ARROW_RIGHT)
        # During the analysis of an opened record the board shows the position searched.
        Select(self.driver.find_element(By.ID, "analysisMs")).select_by_value("500")
        self.driver.find_element(By.ID, "analyse").click()
        steps = set()
        WebDriverWait(self.driver, 300, poll_frequency=0.2).until(
            lambda d: steps.add(self.step()) or d.find_element(By.ID, "analyse").is_enabled(), "the analysis")
        self.assertGreater(len(steps - {0, 14, 20}), 3, steps)
        # Done, the board is back on the move the player was on, its score on the bar as in the list.
        self.assertEqual(self.step(), 14)
        score = self.driver.find_element(By.ID, "evalText").text
        row = self.driver.find_element(By.CSS_SELECTOR, "#moveList div[data-move='14']").text
        self.assertNotEqual(score, "")
        self.assertTrue(row.endswith(" " + score), (row, score))

    def test_10_branches_made_by_clicks_walked_by_keys_saved_and_read_back(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.open_record("tree.sgf", "(;GM[4]FF[4]SZ[15]PB[North]C[root note];B[hh];W[ii]C[main];B[jj];W[kk])")
        self.assertEqual(self.driver.find_element(By.ID, "nodeComment").text, "root note")
        for _ in range(2):
            self.press(Keys.ARROW_RIGHT)
        self.assertEqual(self.driver.find_element(By.ID, "nodeComment").text, "main")
        # A click at move 2 plays a branch: Black's third stone elsewhere.
        self.click_point(3, 3)
        self.assertEqual(self.step(), 3)
        self.assertIn("branch", self.driver.find_element(By.ID, "replayInfo").text)
        self.click_point(4, 4)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#branches button")), 0)
        self.press(Keys.ARROW_LEFT)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#branches button")), 2)
        # Up goes to the main line at the same move, down back into the branch.
        self.press(Keys.ARROW_UP)
        self.assertEqual(self.points(), {(7, 7, 1), (8, 8, 2), (9, 9, 1)})
        self.press(Keys.ARROW_DOWN)
        self.assertEqual(self.points(), {(7, 7, 1), (8, 8, 2), (3, 3, 1)})
        self.press(Keys.END)
        self.assertEqual(self.step(), 4)
        self.assertIn((4, 4, 2), self.points())
        # Saved with its branches, read back with the same tree.
        self.driver.find_element(By.ID, "saveRecord").click()
        note = self.wait(lambda: next(iter(self.driver.find_elements(By.ID, "savedNote")), None), "the saved note")
        name = note.text.split()[-1]
        status, saved = self.server.request("GET", "/api/records/" + name)
        self.assertEqual(status, 200, saved)
        main, branch = saved["tree"]["children"][0]["children"][0]["children"]
        self.assertEqual((main["move"], branch["move"], branch["children"][0]["move"]), ([9, 9], [3, 3], [4, 4]))
        self.assertEqual((saved["black"], saved["tree"]["comment"]), ("North", "root note"))
        # Made the main line, the branch comes first; deleted, it is gone.
        self.driver.find_element(By.CSS_SELECTOR, "#recordList li[data-name='%s']" % name).click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay" and self.step() == 0, "the saved record")
        for key in (Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_DOWN):
            self.press(key)
        self.assertIn((3, 3, 1), self.points())
        self.driver.find_element(By.ID, "promoteBranch").click()
        self.assertNotIn("branch", self.driver.find_element(By.ID, "replayInfo").text)
        self.driver.find_element(By.ID, "deleteBranch").click()
        self.assertEqual(self.step(), 2)
        self.press(Keys.END)
        self.assertEqual(self.points(), {(7, 7, 1), (8, 8, 2), (9, 9, 1), (10, 10, 2)})

    def test_11_rows_count_from_the_bottom_unless_switched(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.open_record("corner.sgf", "(;GM[4]FF[4]SZ[15];B[ao];W[aa])")
        label = lambda y: self.driver.find_element(By.CSS_SELECTOR, ".rowLabel[data-y='%d']" % y).text
        self.assertEqual((label(14), label(0)), ("1", "15"))
        self.press(Keys.END)
        self.driver.find_element(By.ID, "hint").click()
        mark = self.wait(lambda: next(iter(self.driver.find_elements(By.CSS_SELECTOR, ".hintMark")), None), "the hint")
        x, y = int(mark.get_attribute("data-x")), int(mark.get_attribute("data-y"))
        self.assertIn(": %s%d " % (chr(97 + x), 15 - y), self.driver.find_element(By.ID, "hintText").text)
        self.driver.find_element(By.ID, "rowsFromTop").click()
        self.assertEqual((label(14), label(0)), ("15", "1"))
        self.assertIn(": %s%d " % (chr(97 + x), y + 1), self.driver.find_element(By.ID, "hintText").text)
        self.driver.find_element(By.ID, "rowsFromTop").click()

    def test_21_the_board_turned_and_mirrored_reads_and_plays_as_shown_and_saves_as_recorded(self):
        d = self.driver
        d.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.open_record("turned.sgf", "(;GM[4]FF[4]SZ[15];B[ao];W[aa])")
        self.press(Keys.END)

        def drawn(x, y):
            """Where the stone of the record's point (x, y) is drawn, in cells from the board's upper left."""
            return tuple(d.execute_script(
                "const c = document.querySelector(`#stones .stone[data-x='${arguments[0]}'][data-y='${arguments[1]}'] circle:nth-child(2)`);"
                "return [Math.round((+c.getAttribute('cx') - 600 / 16) / (600 / 16)), Math.round((+c.getAttribute('cy') - 600 / 16) / (600 / 16))];",
                x, y))
        title = lambda x, y: d.find_element(By.CSS_SELECTOR, ".hit[data-x='%d'][data-y='%d'] title" % (x, y)).get_attribute("textContent")
        # view, where Black's a1 and White's a15 are drawn, the name of the record's c1 as drawn.
        cases = [("viewRotate", (0, 0), (14, 0), "a13"), ("viewRotate", (14, 0), (14, 14), "m15"),
                 ("viewFlip", (0, 0), (0, 14), "c15"), ("viewReset", (0, 14), (0, 0), "c1")]
        for button, black, white, name in cases:
            d.find_element(By.ID, button).click()
            self.assertEqual((drawn(0, 14), drawn(0, 0)), (black, white), button)
            self.assertEqual(title(2, 14), name, button)
            # The labels stay where a player reads them: a to o from the left, 1 at the bottom.
            self.assertEqual(d.find_element(By.CSS_SELECTOR, ".rowLabel[data-y='14']").text, "1")
            self.assertEqual(d.find_elements(By.CSS_SELECTOR, ".colLabel")[0].text, "a")
        # Turned a quarter, a click on the point drawn at c13 plays the record's c1 (2, 14).
        d.find_element(By.ID, "viewRotate").click()
        self.assertEqual(self.board().get_attribute("data-view"), "5")
        self.click_point(2, 14)
        self.assertIn((2, 14, 1), self.points())
        self.assertEqual(drawn(2, 14), (0, 2))
        # Saved, the record keeps its own points; the view is kept over a reload.
        d.find_element(By.ID, "saveRecord").click()
        note = self.wait(lambda: next(iter(d.find_elements(By.ID, "savedNote")), None), "the saved note")
        status, saved = self.server.request("GET", "/api/records/" + note.text.split()[-1])
        self.assertEqual(status, 200, saved)
        line = saved["tree"]["children"][0]
        self.assertEqual((line["move"], line["children"][0]["move"]), ([0, 14], [0, 0]))
        self.assertEqual([c["move"] for c in line["children"][0]["children"]], [[2, 14]])
        d.get(self.server.url + "/")
        self.wait(self.settled, "the page reloaded")
        self.assertEqual(self.board().get_attribute("data-view"), "5")
        d.find_element(By.ID, "viewReset").click()
        self.assertEqual(self.board().get_attribute("data-view"), "0")

    def test_22_pictures_of_the_position_numbered_and_turned_as_shown(self):
        d = self.driver
        d.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        folder = tempfile.mkdtemp(dir=self.scratch.name)
        d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        self.open_record("picture.sgf", "(;GM[4]FF[4]SZ[15];B[hh];W[ih];B[ao])")
        self.press(Keys.END)
        d.find_element(By.ID, "viewRotate").click()

        def downloaded(name):
            path = os.path.join(folder, name)
            self.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the download " + name)
            with open(path, "rb") as f:
                return f.read()
        try:
            d.find_element(By.ID, "pictureSvg").click()
            svg = ET.fromstring(downloaded("quorvanta-position.svg"))
            ns = "{http://www.w3.org/2000/svg}"
            stones = svg.findall(".//%sg[@class='stone']" % ns)
            numbers = {(g.get("data-x"), g.get("data-y")): g.find(ns + "text").text for g in stones}
            self.assertEqual(numbers, {("7", "7"): "1", ("8", "7"): "2", ("0", "14"): "3"})
            # Turned a quarter clockwise: the record's a1 is drawn at the upper left.
            corner = [g for g in stones if g.get("data-x") == "0"][0].findall(ns + "circle")[1]
            self.assertEqual((float(corner.get("cx")), float(corner.get("cy"))), (600 / 16, 600 / 16))
            labels = [t.text for t in svg.iter(ns + "text") if t.get("class") == "colLabel"]
            self.assertEqual(labels[:4], ["a", "a", "b", "b"])
            self.assertEqual(svg.findall(".//%scircle[@class='hit']" % ns), [])
            self.assertEqual(svg.get("width"), "640")

            d.find_element(By.ID, "picturePng").click()
            png = downloaded("quorvanta-position.png")
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", png[16:24]), (1280, 1280))
            # The PNG holds the drawing: Black's stone dark at the upper left, the wood on an empty point.
            pixels = d.execute_async_script("""
                const done = arguments[arguments.length - 1];
                import("/js/picture.js").then((p) => p.picturePng(document.getElementById("board"))).then(async (blob) => {
                  const image = await createImageBitmap(blob);
                  const canvas = new OffscreenCanvas(image.width, image.height);
                  const g = canvas.getContext("2d");
                  g.drawImage(image, 0, 0);
                  // 2 pixels per unit, the board's first crossing at unit 37.5 from a margin of 20.
                  const at = (u) => Math.round((u + 20) * 2);
                  const cell = 600 / 16;
                  done([Array.from(g.getImageData(at(cell * 1.3), at(cell * 1.3), 1, 1).data),
                        Array.from(g.getImageData(at(cell * 6.5), at(cell * 11.5), 1, 1).data)]);
                }, (e) => done(String(e)));""")
            stone, wood = pixels
            self.assertLess(max(stone[:3]), 90, pixels)
            self.assertEqual([c > 150 for c in wood[:3]], [True, True, False], pixels)
        finally:
            d.find_element(By.ID, "viewReset").click()

    def test_23_links_hold_a_game_or_a_position_and_open_it_for_replay(self):
        d = self.driver
        d.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.open_record("linked.sgf", "(;GM[4]FF[4]SZ[15]RU[renju];B[hh];W[ih];B[jj];W[ii])")
        self.press(Keys.ARROW_RIGHT)
        self.press(Keys.ARROW_RIGHT)
        field = d.find_element(By.ID, "shareLink")
        d.find_element(By.ID, "linkGame").click()
        self.assertEqual(field.get_attribute("value"), self.server.url + "/#g=15.2.hhihjjii.n2")
        d.find_element(By.ID, "linkPosition").click()
        self.assertEqual(field.get_attribute("value"), self.server.url + "/#g=15.2.hhih")

        def opened(fragment):
            d.get("about:blank")
            d.get(self.server.url + "/" + fragment)
            self.wait(lambda: self.board().get_attribute("data-mode") == "replay" and
                      d.find_element(By.ID, "newGame").is_enabled(), "the game linked by " + fragment)
        # link, the move shown, the stones then, the stones at the end
        cases = [("#g=15.2.hhihjjii.n2", 2, {(7, 7, 1), (8, 7, 2)}, 4),
                 ("#g=15.2.hhih", 2, {(7, 7, 1), (8, 7, 2)}, 2),
                 ("#g=15.0.hhggii.s2", 3, {(7, 7, 1), (6, 6, 2), (8, 8, 1)}, 3)]
        for fragment, step, stones, total in cases:
            opened(fragment)
            self.assertEqual((self.step(), self.points()), (step, stones), fragment)
            self.press(Keys.END)
            self.assertEqual(len(self.stones()), total, fragment)
        self.assertIn("free style", d.find_element(By.ID, "replayTitle").text)
        # A link changed on the open page opens its game.
        d.execute_script("location.hash = 'g=9.1.ee'")
        self.wait(lambda: self.points() == {(4, 4, 1)}, "the game of the changed link")
        self.assertIn("9 × 9, exactly five", d.find_element(By.ID, "replayTitle").text)
        # Anything else is refused: the page says so and shows its own game; nothing in it runs.
        for junk in ("#g=15.0.hhhh", "#g=15.0.hh');window.ran=1;//", "#g=15.0." + "ab" * 500):
            d.get("about:blank")
            d.get(self.server.url + "/" + junk)
            self.wait(lambda: d.find_element(By.ID, "error").text == "This link holds no game the board can show.",
                      "the refusal of " + junk[:30])
            self.assertEqual(self.board().get_attribute("data-mode"), "game")
            self.assertIsNone(d.execute_script("return window.ran"))
        d.get(self.server.url + "/")

    def test_12_lines_and_candidates_played_and_a_position_searched_until_stopped(self):
        # The scripted engine ranks its next free points (row 14 from the left) and deepens until STOP.
        server = BoardServer(ARGS.board, ARGS.fake, os.path.join(self.scratch.name, "records"))
        try:
            self.driver.get(server.url + "/")
            self.wait(self.settled, "the page")
            self.start_game()
            Select(self.driver.find_element(By.ID, "multiPv")).select_by_value("3")
            self.driver.find_element(By.ID, "hint").click()
            self.wait(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, ".candidate")) == 3, "three candidates")
            line = sorted((int(s.get_attribute("data-n")), int(s.get_attribute("data-x")), int(s.get_attribute("data-y")))
                          for s in self.driver.find_elements(By.CSS_SELECTOR, ".lineStone"))
            self.assertEqual(line, [(1, 0, 14), (2, 2, 14), (3, 4, 14)])
            rows = self.driver.find_elements(By.CSS_SELECTOR, "#candidates tr[data-rank]")
            self.assertEqual([r.find_elements(By.TAG_NAME, "td")[1].text for r in rows], ["a1", "c1", "e1"])
            self.assertIn("a1 c1 e1", rows[0].text)
            # The line hides on request; the candidates stay.
            self.driver.find_element(By.ID, "showLine").click()
            self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, ".lineStone")), 0)
            self.driver.find_element(By.ID, "showLine").click()
            # A click on a candidate plays it.
            self.click_point(2, 14)
            self.wait(lambda: self.settled() and len(self.stones()) == 2, "the engine's answer")
            self.assertIn((2, 14, 1), self.points())
            # Analyse this position: deeper and deeper until Stop, which ends it at once.
            self.driver.find_element(By.ID, "ponder").click()
            depth = lambda: self.driver.execute_script(  # the list is drawn anew as lines come in
                "return Math.max(0, ...Array.from(document.querySelectorAll('#candidates tr[data-rank]'), r => +r.children[3].textContent))")
            self.wait(lambda: depth() >= 4, "a search four iterations deep")
            stop = self.driver.find_element(By.ID, "ponderStop")
            self.assertTrue(stop.is_enabled())
            # The search is the player's, not the engine thinking of a move.
            self.assertIn("Analysing this position", self.status_text())
            self.assertNotIn("thinking", self.status_text())
            stop.click()
            started = time.monotonic()
            self.wait(lambda: self.driver.find_element(By.ID, "ponder").is_enabled(), "the end of the search")
            self.assertLess(time.monotonic() - started, 3.0)
            self.assertRegex(self.driver.find_element(By.ID, "ponderNote").text, r"^Searched to depth \d+\.$")
            self.assertGreaterEqual(depth(), 4)
            # The depth the stop cut short is no depth searched: the note says the lines' own.
            self.assertEqual(self.driver.find_element(By.ID, "ponderNote").text, "Searched to depth %d." % depth())
            # In a replay, a click on the line's third stone plays the line up to it.
            self.driver.find_element(By.ID, "analyse").click()
            WebDriverWait(self.driver, 120, poll_frequency=0.2).until(
                lambda d: d.find_element(By.ID, "analyse").is_enabled() and self.board().get_attribute("data-mode") == "replay")
            Select(self.driver.find_element(By.ID, "multiPv")).select_by_value("1")
            self.driver.find_element(By.ID, "hint").click()
            # The analysis's own line shows at once; the hint's comes when the hint is done.
            self.wait(lambda: self.driver.find_element(By.ID, "hint").is_enabled() and
                      len(self.driver.find_elements(By.CSS_SELECTOR, ".candidate")) == 1, "the hint")
            third = self.wait(lambda: next(iter(self.driver.find_elements(By.CSS_SELECTOR, ".lineStone[data-n='3']")), None), "the line")
            x, y = int(third.get_attribute("data-x")), int(third.get_attribute("data-y"))
            before = self.step()
            self.click_point(x, y)
            self.assertEqual(self.step(), before + 3)
            self.assertIn((x, y, 1 if before % 2 == 0 else 2), self.points())
        finally:
            self.driver.get("about:blank")
            server.stop()

    def test_24_analysis_of_the_position_follows_the_moves_shown_and_keeps_what_it_found(self):
        # The scripted engine deepens an iteration every 0.2 s until it is stopped.
        server = BoardServer(ARGS.board, ARGS.fake, os.path.join(self.scratch.name, "records"))
        d = self.driver
        try:
            d.get(server.url + "/")
            self.wait(self.settled, "the page")
            self.open_record("follow.sgf", "(;GM[4]FF[4]SZ[15];B[hh];W[ih];B[jj])")
            self.press(Keys.END)
            depth = lambda: d.execute_script(
                "return Math.max(0, ...Array.from(document.querySelectorAll('#candidates tr[data-rank]'), r => +r.children[3].textContent))")
            searching = lambda: server.request("GET", "/api/thinking")[1]["colour"]  # the side to move of the search
            note = lambda: d.find_element(By.ID, "ponderNote").text
            d.find_element(By.ID, "ponder").click()
            self.wait(lambda: depth() >= 4, "a search four iterations deep at move 3")
            self.assertEqual(searching(), 2)
            # A step back: that search stops, one starts on the position shown (Black to move).
            self.press(Keys.ARROW_LEFT)
            started = time.monotonic()
            self.wait(lambda: searching() == 1 and depth() >= 1, "the search at move 2")
            self.assertLess(time.monotonic() - started, 5.0)
            self.assertTrue(d.find_element(By.ID, "ponderStop").is_enabled())
            self.assertEqual(self.step(), 2)
            # Back at move 3: what was found there shows at once (read in the same turn as the key,
            # before the search at move 2 has answered its stop), and the search starts again.
            shown = d.execute_script("""
                document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
                return [document.getElementById("board").dataset.step, document.getElementById("ponderNote").textContent,
                        document.getElementById("evalBar").dataset.score || null,
                        Math.max(0, ...Array.from(document.querySelectorAll("#candidates tr[data-rank]"), r => +r.children[3].textContent))];""")
            self.assertEqual(shown[0], "3", shown)
            self.assertRegex(shown[1], r"^Depth \d+ found before; searching again", shown)
            self.assertIsNotNone(shown[2], shown)
            self.assertGreaterEqual(shown[3], 4, shown)
            self.wait(lambda: searching() == 2, "the search at move 3 again")
            # Stop ends it: stepping on starts nothing.
            d.find_element(By.ID, "ponderStop").click()
            self.wait(lambda: d.find_element(By.ID, "ponder").is_enabled(), "the end of the search")
            self.assertFalse(d.find_element(By.ID, "ponderStop").is_enabled())
            self.assertRegex(note(), r"^Searched to depth \d+\.$")
            self.press(Keys.ARROW_LEFT)
            time.sleep(0.5)
            self.assertTrue(d.find_element(By.ID, "ponder").is_enabled(), "no search after Stop")
            # On, at a five it waits (nothing to search); a new game turns it off.
            self.open_record("five.sgf", "(;GM[4]FF[4]SZ[15];B[aa];W[ao];B[ba];W[bo];B[ca];W[co];B[da];W[do];B[ea])")
            self.press(Keys.END)
            self.press(Keys.ARROW_LEFT)
            d.find_element(By.ID, "ponder").click()
            self.wait(lambda: searching() == 1 and depth() >= 1, "the search at move 8")
            self.press(Keys.END)
            self.wait(lambda: not self.driver.find_element(By.ID, "newGame").get_attribute("disabled"), "the search stopped at the five")
            time.sleep(0.5)
            self.assertTrue(d.find_element(By.ID, "ponderStop").is_enabled(), "still on")
            self.assertFalse(d.find_element(By.ID, "ponder").is_enabled())
            self.start_game()
            time.sleep(0.5)
            self.assertEqual((d.find_element(By.ID, "ponder").is_enabled(), d.find_element(By.ID, "ponderStop").is_enabled()),
                             (True, False), "no search in the new game")
        finally:
            self.driver.get("about:blank")
            server.stop()

    def test_15_lost_drawn_and_unscored_hints_read_as_they_are(self):
        # The scripted engine's stone at 14,0 makes every move lost, at 14,1 the
        # position drawn, at 14,2 a search that named no move, at 14,4 a win by
        # fours whose length its line tells and its score does not. The hint,
        # the bar and the list say a score the same way, for White to move too.
        server = BoardServer(ARGS.board, ARGS.fake, os.path.join(self.scratch.name, "records"))
        cases = [
            (";B[hh];W[oa]", "Black is lost: White wins in 5, depth 4. The engine's best defences are marked.", "White wins in 5",
             ["L5", "L4", "L3"], False),
            (";B[hh];W[ob]", "Hint for Black: a1 (Draw, depth 6)", "Draw", ["D", "D", "D"], True),
            (";B[hh];W[oc]", "The engine's search named no move for Black.", "", [], False),
            (";B[hh];W[oe]", "Hint for Black: a1 (Black wins in 3)", "Black wins in 3", ["W3"], True),
            (";B[hh]", "Hint for White: a1 (+5 for White, depth 1)", "+5 for White", ["+30", "+20", "+10"], True),
        ]
        try:
            self.driver.get(server.url + "/")
            self.wait(self.settled, "the page")
            Select(self.driver.find_element(By.ID, "multiPv")).select_by_value("3")
            for k, (moves, hint, score, labels, marked) in enumerate(cases):
                with self.subTest(moves=moves):
                    self.open_record("scripted-%d.sgf" % k, "(;FF[4]GM[4]SZ[15]%s)" % moves)
                    self.driver.find_element(By.ID, "last").click()
                    self.driver.find_element(By.ID, "hint").click()
                    self.wait(lambda: self.driver.find_element(By.ID, "hintText").text not in ("", "The engine is looking for a hint…")
                              and self.driver.find_element(By.ID, "hint").is_enabled(), "the hint")
                    self.assertEqual(self.driver.find_element(By.ID, "hintText").text, hint)
                    self.assertEqual(self.driver.find_element(By.ID, "evalText").text, score)
                    self.assertEqual([c.text for c in self.driver.find_elements(By.CSS_SELECTOR, ".candidate text")], labels)
                    if labels and labels[0][0] == "+":
                        rows = self.driver.find_elements(By.CSS_SELECTOR, "#candidates tr[data-rank]")
                        self.assertEqual([r.find_elements(By.TAG_NAME, "td")[2].text for r in rows],
                                         ["+30 for White", "+20 for White", "+10 for White"])
                    # The engine's answer after "Er..." (14,10) is no hint.
                    self.assertEqual(bool(self.driver.find_elements(By.CSS_SELECTOR, ".hintMark")), marked)
        finally:
            self.driver.get("about:blank")
            server.stop()

    def test_16_the_thinking_card_reads_in_the_boards_words(self):
        # The player's stone at 14,2 makes the scripted engine's search stop
        # before a depth names a move, at 14,0 every move of its lost.
        server = BoardServer(ARGS.board, ARGS.fake, os.path.join(self.scratch.name, "records"))
        note = "The search named no move: the engine's answer is its quick choice, not a searched one."
        cases = [
            ((14, 2), [], ["Searched 0 positions in 0.00 s.", note]),
            ((14, 0), [["4", "Black wins", "none", "0.01 s"]], ["Searched 400 positions in 0.01 s.", note]),
        ]
        try:
            self.driver.get(server.url + "/")
            self.wait(self.settled, "the page")
            self.start_game()
            for turn, (point, rows, notes) in enumerate(cases, 1):
                with self.subTest(point=point):
                    self.click_point(*point)
                    self.wait(lambda: self.settled() and len(self.stones()) == 2 * turn, "the engine's answer")
                    card = self.driver.find_element(By.ID, "thinkingBody")
                    shown = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
                             for tr in card.find_elements(By.CSS_SELECTOR, "tr") if tr.find_elements(By.TAG_NAME, "td")]
                    self.assertEqual(shown, rows)
                    self.assertEqual(self.driver.find_element(By.ID, "thinkingNote").text.split("\n"), notes)
                    self.assertNotRegex(card.text, r"[;=]|-10000|Er\.\.\.")
        finally:
            self.driver.get("about:blank")
            server.stop()

    def test_17_labels_set_up_stones_and_the_replay_on_a_desktop_screen(self):
        server = BoardServer(ARGS.board, ARGS.fake, os.path.join(self.scratch.name, "records"))
        try:
            self.driver.set_window_size(1280, 800)
            self.driver.get(server.url + "/")
            self.wait(self.settled, "the page")
            self.start_game()
            # Each best move's label keeps within its own point's cell (in cells from the point).
            Select(self.driver.find_element(By.ID, "multiPv")).select_by_value("3")
            self.driver.find_element(By.ID, "hint").click()
            self.wait(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, ".candidate")) == 3, "three candidates")
            boxes = self.driver.execute_script("""
                const cell = 600 / 16;
                return Array.from(document.querySelectorAll('#board .candidate rect'), (r) => {
                  const g = r.parentNode, b = r.getBBox(), cx = cell * (+g.dataset.x + 1), cy = cell * (+g.dataset.y + 1);
                  return [b.x - cx, b.y - cy, b.x + b.width - cx, b.y + b.height - cy].map((v) => v / cell);
                });""")
            for left, top, right, bottom in boxes:
                self.assertTrue(-0.5 <= left and -0.5 <= top and right <= 0.5 and bottom <= 0.5, boxes)
            # Set-up stones are no moves: none carries the last move's dot until a move is played.
            self.driver.find_element(By.ID, "editStart").click()
            self.driver.find_element(By.ID, "editClear").click()
            self.click_point(7, 7)
            self.driver.find_element(By.CSS_SELECTOR, "input[name=editColour][value='2']").click()
            self.click_point(8, 8)
            Select(self.driver.find_element(By.ID, "editToMove")).select_by_value("1")
            Select(self.driver.find_element(By.ID, "editYou")).select_by_value("1")
            self.driver.find_element(By.ID, "editPlay").click()
            self.wait(lambda: self.settled() and len(self.stones()) == 2, "the set-up game")
            self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#stones .last"), [])
            self.click_point(3, 3)
            self.wait(lambda: self.settled() and len(self.stones()) == 4, "the engine's answer")
            last = self.driver.find_elements(By.CSS_SELECTOR, "#stones .last")
            self.assertEqual([(m.find_element(By.XPATH, "..").get_attribute("data-colour")) for m in last], ["2"])
            # A replay's buttons and comment show on the first screen of a desktop window.
            self.open_record("noted.sgf", "(;FF[4]GM[4]SZ[15]C[A note on the opening];B[hh];W[ii])")
            self.driver.execute_script("window.scrollTo(0, 0)")
            height = self.driver.execute_script("return window.innerHeight")
            for name in ("first0", "next", "last", "nodeComment", "backToGame"):
                rect = self.driver.find_element(By.ID, name).rect
                self.assertLessEqual(rect["y"] + rect["height"], height, name)
            self.assertEqual(self.driver.find_element(By.ID, "nodeComment").text, "A note on the opening")
        finally:
            self.driver.set_window_size(1120, 800)
            self.driver.get("about:blank")
            server.stop()

    def test_18_sgf_files_in_latin1_of_several_games_and_with_marks(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        # The file's own bytes go to the board, which reads them as its CA[] says.
        path = os.path.join(self.scratch.name, "latin.sgf")
        with open(path, "wb") as f:
            f.write("(;FF[4]GM[4]CA[ISO-8859-1]SZ[15]PB[J\xf6rg]PW[Ren\xe9e]C[\xc9tude];B[hh])".encode("latin-1"))
        self.driver.find_element(By.ID, "sgfFile").send_keys(path)
        self.wait(lambda: "J\u00f6rg \u2013 Ren\u00e9e" in self.driver.find_element(By.ID, "replayTitle").text, "the names")
        self.assertEqual(self.driver.find_element(By.ID, "nodeComment").text, "\u00c9tude")
        self.assertFalse(self.driver.find_element(By.ID, "sgfGame").is_displayed())
        # A file of several games: the first opens, the others are a choice away.
        self.open_record("three.sgf", "(;GM[4]SZ[15]PB[North]PW[South]RE[B+];B[hh];W[ii])\n(;GM[4]SZ[19]PB[East];B[jj])\n"
                                      "(;GM[4]SZ[15];B[aa];B[bb])")
        games = Select(self.driver.find_element(By.ID, "sgfGame"))
        self.assertTrue(self.driver.find_element(By.ID, "sgfGame").is_displayed())
        self.assertEqual([o.text for o in games.options][:2], ["1. North \u2013 South, B+, 2 moves", "2. East \u2013 ?, 1 moves"])
        self.assertIn("cannot be read", games.options[2].text)
        self.assertIn("three.sgf, game 1", self.driver.find_element(By.ID, "replayTitle").text)
        games.select_by_value("2")
        self.wait(lambda: "game 2" in self.driver.find_element(By.ID, "replayTitle").text and
                  self.driver.find_element(By.ID, "newGame").is_enabled(), "the second game")
        self.assertIn("19 \u00d7 19", self.driver.find_element(By.ID, "replayTitle").text)
        self.press(Keys.END)
        self.assertEqual(self.points(), {(9, 9, 1)})
        # The record's marks are drawn on the position they belong to.
        self.open_record("marks.sgf", "(;GM[4]SZ[15]LB[hh:A]TR[aa];B[hh]MA[ii]SQ[jj:kk]CR[ab]LB[cc:note];W[dd])")
        self.assertFalse(self.driver.find_element(By.ID, "sgfGame").is_displayed())
        drawn = lambda: sorted((m.get_attribute("data-kind"), int(m.get_attribute("data-x")), int(m.get_attribute("data-y")), m.text)
                               for m in self.driver.find_elements(By.CSS_SELECTOR, "#sgfMarks .sgfMark"))
        self.assertEqual(drawn(), [("LB", 7, 7, "A"), ("TR", 0, 0, "")])
        self.press(Keys.ARROW_RIGHT)
        self.assertEqual(drawn(), sorted([("MA", 8, 8, ""), ("SQ", 9, 9, ""), ("SQ", 10, 9, ""), ("SQ", 9, 10, ""), ("SQ", 10, 10, ""),
                                          ("CR", 0, 1, ""), ("LB", 2, 2, "note")]))
        self.press(Keys.ARROW_RIGHT)
        self.assertEqual(drawn(), [])

    def test_19_saved_games_downloaded_deleted_and_imported_and_the_record_shown_downloaded(self):
        downloads = os.path.join(self.scratch.name, "downloads")
        os.makedirs(downloads, exist_ok=True)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        def fetched(name):
            def text():
                if not os.path.exists(os.path.join(downloads, name)):
                    return ""
                with open(os.path.join(downloads, name)) as f:
                    return f.read()
            return self.wait(text, "the download " + name)
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        for name in self.server.request("GET", "/api/records")[1]["records"]:
            self.server.request("POST", "/api/delete/" + name)
        # Download SGF while a record is shown gives that record, with the branch just played, not the game.
        self.open_record("tree.sgf", "(;GM[4]FF[4]SZ[15]PB[North];B[hh];W[ii])")
        self.press(Keys.ARROW_RIGHT)
        self.click_point(3, 3)
        self.driver.find_element(By.CSS_SELECTOR, "#download button").click()
        shown = fetched("tree.sgf")
        self.assertIn("PB[North]", shown)
        self.assertEqual(self.server.request("POST", "/api/sgf", body=shown)[1]["tree"]["children"][0]["children"][1]["move"], [3, 3])
        # Imported, a file's games are saved games; each downloads and deletes on its own, and all download as one file.
        path = write_record(self.scratch.name, "two.sgf", "(;GM[4]SZ[15]PB[East];B[hh])\n(;GM[4]SZ[15]PB[West];B[aa];W[bb])")
        self.driver.find_element(By.ID, "importFile").send_keys(path)
        note = self.wait(lambda: next(iter(self.driver.find_elements(By.ID, "savedNote")), None), "the import's note")
        self.assertEqual(note.text, "Imported 2 of 2 games from two.sgf")
        # Read at once: the list is drawn anew as it changes.
        listed = lambda: self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#recordList li[data-name]'), (li) => li.dataset.name)")
        names = listed()
        self.assertEqual(len(names), 2)
        self.driver.find_element(By.CSS_SELECTOR, "#recordList li[data-name='%s'] .recordDownload" % names[0]).click()
        self.assertRegex(fetched(names[0]), r"PB\[(East|West)\]")
        self.assertEqual(self.board().get_attribute("data-mode"), "replay", "a download opens nothing")
        self.driver.find_element(By.ID, "exportAll").click()
        both = fetched("quorvanta-games.sgf")
        self.assertEqual(len(self.server.request("POST", "/api/sgf", body=both)[1]["games"]), 2)
        self.driver.find_element(By.CSS_SELECTOR, "#recordList li[data-name='%s'] .recordDelete" % names[0]).click()
        self.driver.switch_to.alert.accept()
        self.wait(lambda: listed() == names[1:], "the list without the deleted game")
        self.assertEqual(self.server.request("GET", "/api/records")[1]["records"], names[1:])
        self.server.request("POST", "/api/delete/" + names[1])
        self.driver.find_element(By.ID, "backToGame").click()

    def comment_box(self):
        return self.driver.find_element(By.ID, "nodeComment")

    def type_comment(self, text, replace=True):
        box = self.comment_box()
        box.click()
        if replace:
            box.send_keys(Keys.CONTROL, "a")
        else:
            box.send_keys(Keys.CONTROL, Keys.END)
        box.send_keys(text)

    def save_record(self):
        """Saves the record shown with its branches; returns the saved file's name and text."""
        self.driver.find_element(By.ID, "saveRecord").click()
        note = self.wait(lambda: next((n for n in self.driver.find_elements(By.ID, "savedNote")
                                       if "branches" in n.text), None), "the saved note")
        name = note.text.split()[-1]
        with open(os.path.join(self.scratch.name, "records", name), encoding="utf-8") as f:
            return name, f.read()

    def test_21_comments_edited_on_moves_and_the_root_are_kept_and_saved_escaped(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.open_record("notes.sgf", "(;GM[4]FF[4]SZ[15]C[root note];B[hh];W[ii]C[main];B[jj])")
        self.assertEqual(self.comment_box().get_property("value"), "root note")
        # SGF's two special characters, a new line and a letter beyond ASCII.
        self.type_comment("opening] with \\ slash\nand \u00e9")
        self.driver.find_element(By.ID, "next").click()
        self.assertEqual(self.comment_box().get_property("value"), "")
        self.type_comment("a first stone")
        self.driver.find_element(By.ID, "next").click()
        self.type_comment(" line", replace=False)
        # Keys typed in the box stay in it: the arrows move the caret, not the record.
        self.comment_box().send_keys(Keys.ARROW_LEFT, Keys.HOME)
        self.assertEqual(self.step(), 2)
        # Stepping away and back shows each move's own comment.
        for button, step, text in (("first0", 0, "opening] with \\ slash\nand \u00e9"), ("last", 3, ""),
                                   ("prev", 2, "main line"), ("prev", 1, "a first stone")):
            self.driver.find_element(By.ID, button).click()
            self.assertEqual((self.step(), self.comment_box().get_property("value")), (step, text))
        name, text = self.save_record()
        self.assertIn("C[opening\\] with \\\\ slash\nand \u00e9]", text)
        self.assertIn(";B[hh]C[a first stone]", text)
        self.assertIn(";W[ii]C[main line]", text)
        # Read back, the comments are the record's.
        status, saved = self.server.request("GET", "/api/records/" + name)
        self.assertEqual(status, 200, saved)
        self.assertEqual(saved["tree"]["comment"], "opening] with \\ slash\nand \u00e9")
        self.assertEqual(saved["tree"]["children"][0]["children"][0]["comment"], "main line")

    def tree_moves(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#moveTree .treeMove")

    def tree_move(self, text):
        return next(m for m in self.tree_moves() if m.text == text)

    def shown_in_tree(self):
        return [m.text for m in self.driver.find_elements(By.CSS_SELECTOR, "#moveTree .treeMove.current")]

    def test_22_the_move_tree_shows_variations_inline_follows_the_move_shown_and_goes_where_clicked(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.open_record("variations.sgf", "(;GM[4]FF[4]SZ[15];B[hh];W[ii];B[jj](;W[kk];B[ll])(;W[gg]C[tried];B[ff]))")
        rows = [r.text for r in self.driver.find_elements(By.CSS_SELECTOR, "#moveTree .treeRow")]
        self.assertEqual(rows, ["1. h8 2. i7 3. j6 4. k5", "(4. g9 5. f10)", "5. l4"])
        self.assertEqual(self.shown_in_tree(), [])
        # A click on a move of the variation shows it, marked in the tree.
        self.tree_move("5. f10").click()
        self.assertEqual(self.step(), 5)
        self.assertIn((5, 5, 1), self.points())
        self.assertIn("branch", self.driver.find_element(By.ID, "replayInfo").text)
        self.assertEqual(self.shown_in_tree(), ["5. f10"])
        # Stepping by keys and buttons moves the mark along.
        for act, shown in ((lambda: self.press(Keys.ARROW_LEFT), "4. g9"), (lambda: self.press(Keys.ARROW_UP), "4. k5"),
                           (lambda: self.driver.find_element(By.ID, "last").click(), "5. l4"),
                           (lambda: self.tree_move("2. i7").click(), "2. i7")):
            act()
            self.assertEqual(self.shown_in_tree(), [shown])
        self.assertEqual(self.points(), {(7, 7, 1), (8, 8, 2)})
        self.assertEqual(self.tree_move("4. g9").get_attribute("title"), "tried")
        # A move tried on the board joins the tree at once.
        self.click_point(3, 3)
        self.assertEqual(self.shown_in_tree(), ["3. d12"])
        rows = [r.text for r in self.driver.find_elements(By.CSS_SELECTOR, "#moveTree .treeRow")]
        self.assertEqual(rows, ["1. h8 2. i7 3. j6", "(3. d12)", "4. k5", "(4. g9 5. f10)", "5. l4"])

    def test_23_a_deleted_branch_comes_back_with_undo(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.open_record("undo.sgf", "(;GM[4]FF[4]SZ[15];B[hh];W[ii](;B[jj];W[kk])(;B[gg]C[a try](;W[ff]C[answer])(;W[ee])))")
        undo = self.driver.find_element(By.ID, "undoDelete")
        self.assertFalse(undo.is_displayed())
        rows = [r.text for r in self.driver.find_elements(By.CSS_SELECTOR, "#moveTree .treeRow")]
        self.tree_move("3. g9").click()
        self.driver.find_element(By.ID, "deleteBranch").click()
        self.assertEqual(self.step(), 2)
        self.assertEqual([m.text for m in self.tree_moves()], ["1. h8", "2. i7", "3. j6", "4. k5"])
        self.assertEqual(self.driver.find_element(By.ID, "undoText").text, "Deleted 3. g9 and what followed.")
        undo.click()
        # Back where it was: second at its fork, its own branches and comments with it, shown again.
        self.assertEqual([r.text for r in self.driver.find_elements(By.CSS_SELECTOR, "#moveTree .treeRow")], rows)
        self.assertEqual(self.step(), 3)
        self.assertEqual(self.shown_in_tree(), ["3. g9"])
        self.assertEqual(self.comment_box().get_property("value"), "a try")
        self.assertFalse(undo.is_displayed())
        self.press(Keys.ARROW_RIGHT)
        self.assertEqual(self.comment_box().get_property("value"), "answer")
        name, text = self.save_record()
        self.assertIn("(;B[jj];W[kk])(;B[gg]C[a try](;W[ff]C[answer])(;W[ee]))", text.replace("\n", ""))

    def marks_shown(self):
        return {(m.get_attribute("data-kind"), int(m.get_attribute("data-x")), int(m.get_attribute("data-y")), m.text)
                for m in self.driver.find_elements(By.CSS_SELECTOR, "#sgfMarks .sgfMark")}

    def test_24_marks_placed_on_the_move_shown_are_kept_and_saved(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.open_record("marks.sgf", "(;GM[4]FF[4]SZ[15];B[hh];W[ii]CR[aa];B[jj])")
        self.driver.find_element(By.ID, "next").click()
        self.driver.find_element(By.ID, "next").click()
        self.assertEqual(self.marks_shown(), {("CR", 0, 0, "")})
        tool = Select(self.driver.find_element(By.ID, "markTool"))
        # Letters on free points, a triangle on a stone, the record's own circle taken away.
        for kind, points in (("LB", [(3, 3), (4, 4), (3, 3), (5, 5)]), ("TR", [(7, 7)]), ("CR", [(0, 0)])):
            tool.select_by_value(kind)
            for x, y in points:
                self.board_click(x, y)
        marked = {("LB", 4, 4, "B"), ("LB", 5, 5, "A"), ("TR", 7, 7, "")}
        self.assertEqual(self.marks_shown(), marked)
        self.assertEqual(self.step(), 2)
        self.assertEqual(len(self.stones()), 2, "a click with a mark chosen plays nothing")
        # Kept with that move: gone on the next, back on return.
        self.driver.find_element(By.ID, "next").click()
        self.assertEqual(self.marks_shown(), set())
        self.driver.find_element(By.ID, "prev").click()
        self.assertEqual(self.marks_shown(), marked)
        tool.select_by_value("")
        self.click_point(6, 6)
        self.assertEqual(self.step(), 3)
        name, text = self.save_record()
        self.assertIn(";W[ii]LB[ee:B][ff:A]TR[hh]", text.replace("\n", ""))
        self.assertNotIn("CR[", text)

    def test_13_swap2_in_each_role_then_the_game_goes_on(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        swap2 = lambda: self.board().get_attribute("data-swap2")
        notes = lambda: self.driver.find_element(By.ID, "swap2Notes").text

        def swap2_game(first):
            for field, value in (("opening", "swap2"), ("rule", "1"), ("first", first), ("turnMs", "500")):
                Select(self.driver.find_element(By.ID, field)).select_by_value(value)
            self.driver.find_element(By.ID, "newGame").click()

        def play_on(moves):
            """The player's turn: the player plays free points of the top row, the engine answers each."""
            self.assertIn("Your move", self.status_text())
            for _ in range(moves):
                taken = {(x, y) for x, y, _ in self.points()}
                count = len(taken)
                self.click_point(*next((x, 0) for x in range(15) if (x, 0) not in taken))
                self.wait(lambda: self.settled() and len(self.stones()) == count + 2, "the engine's answer")
                self.assertEqual(self.board().get_attribute("data-status"), "playing", self.status_text())

        # The player proposes: three stones picked on the board (a first
        # pick cleared), then the engine chooses.
        swap2_game("you")
        self.wait(lambda: self.settled() and swap2() == "propose", "the call for three stones")
        self.assertIn("place three stones", self.status_text())
        # A record replayed meanwhile is no swap2 opening: the card waits for the game.
        card = self.driver.find_element(By.ID, "swap2Card")
        self.driver.find_element(By.ID, "sgfFile").send_keys(write_record(self.scratch.name, "aside.sgf", "(;FF[4]GM[4]SZ[15];B[hh];W[ii])"))
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay", "the record")
        self.assertFalse(card.is_displayed())
        self.driver.find_element(By.ID, "backToGame").click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "game", "the game")
        self.assertTrue(card.is_displayed())
        place = self.driver.find_element(By.ID, "swap2Place")
        self.click_point(9, 9)
        self.assertEqual(self.points(), {(9, 9, 1)})
        self.driver.find_element(By.ID, "swap2Clear").click()
        self.assertEqual(self.points(), set())
        for x, y in ((7, 7), (8, 8), (6, 9)):
            self.click_point(x, y)
        self.assertEqual(sorted(self.points()), [(6, 9, 1), (7, 7, 1), (8, 8, 2)])
        self.assertFalse(self.driver.find_element(By.ID, "swap2Swap").is_enabled())
        place.click()
        self.wait(lambda: self.settled() and swap2() != "propose", "the engine's choice")
        self.assertIn("the engine chooses its colour", notes())
        # Its searches were of other positions than the one it leaves: the bar reads nothing.
        self.assertIsNone(self.driver.find_element(By.ID, "evalBar").get_attribute("data-score"))
        if swap2() == "five":
            # Two stones more: the player takes White's sixth stone and plays White.
            self.assertIn("The engine placed two stones: choose your colour", notes())
            self.click_point(0, 14)
            self.driver.find_element(By.ID, "swap2Place").click()
            self.wait(lambda: self.settled() and swap2() == "" and len(self.stones()) == 7, "the engine's seventh stone")
            self.assertIn("You placed White's stone", notes())
        else:
            self.assertRegex(notes(), "The engine swaps: it takes Black, you now play White|"
                                      "The engine placed White's stone and plays White: you play Black")
        play_on(2)

        # The engine proposes; the player swaps and plays Black against its fourth stone.
        swap2_game("engine")
        self.wait(lambda: self.settled() and swap2() == "three" and len(self.stones()) == 3, "the engine's three stones")
        self.assertIn("The engine placed three stones", notes())
        self.assertIn("Swap2: swap to play Black", self.status_text())
        self.driver.find_element(By.ID, "swap2Swap").click()
        self.wait(lambda: self.settled() and swap2() == "" and len(self.stones()) == 4, "the engine's White stone")
        self.assertIn("You swapped: you play Black", notes())
        self.assertIn("Your move (Black)", self.status_text())
        play_on(2)
        status, sgf = self.server.request("GET", "/api/game.sgf")
        self.assertIn("PB[Player]PW[Quorvanta]", sgf)
        self.assertIn("swap2 opening: Quorvanta placed three stones; Player swapped and took Black.", sgf)

        # Back to the free opening for the tests that follow.
        Select(self.driver.find_element(By.ID, "opening")).select_by_value("free")
        self.start_game()
        self.assertFalse(self.driver.find_element(By.ID, "swap2Card").is_displayed())


    def test_16_a_hint_during_swap2_points_at_stones_to_pick(self):
        # The scripted engine answers three stones whose first is at x = 8 with two
        # stones more; its hint ranks the free points of row 14 (a1, c1, e1, ...).
        server = BoardServer(ARGS.board, ARGS.fake, os.path.join(self.scratch.name, "records"))
        swap2 = lambda: self.board().get_attribute("data-swap2")
        card = lambda: self.driver.find_element(By.ID, "swap2Card")
        try:
            self.driver.get(server.url + "/")
            self.wait(self.settled, "the page")
            for field, value in (("opening", "swap2"), ("rule", "0"), ("first", "you"), ("turnMs", "500")):
                Select(self.driver.find_element(By.ID, field)).select_by_value(value)
            self.driver.find_element(By.ID, "newGame").click()
            self.wait(lambda: self.settled() and swap2() == "propose", "the call for three stones")
            for x, y in ((8, 8), (7, 7), (6, 6)):
                self.click_point(x, y)
            self.driver.find_element(By.ID, "swap2Place").click()
            self.wait(lambda: self.settled() and swap2() == "five" and len(self.stones()) == 5, "the engine's two stones")
            self.driver.find_element(By.ID, "hint").click()
            self.wait(lambda: self.driver.find_element(By.ID, "hint").is_enabled() and len(self.candidates()) == 3, "the hint")
            found = self.candidates()
            line = self.line_stones()
            # Each of the hint's points is a stone to pick, here White's sixth, on the game's board.
            for point in (found[1], found[2], line[-1][1:]):
                with self.subTest(point=point):
                    self.click_point(*point)
                    self.assertEqual(self.board().get_attribute("data-mode"), "game")
                    self.assertTrue(card().is_displayed())
                    self.assertIn(point + (2,), self.points())
                    self.assertTrue(self.driver.find_element(By.ID, "swap2Place").is_enabled())
                    self.driver.find_element(By.ID, "swap2Clear").click()
                    self.assertNotIn(point + (2,), self.points())
            # A candidate picked from the list is placed as the board's pick is.
            self.driver.find_element(By.CSS_SELECTOR, "#candidates tr[data-rank='1']").click()
            self.assertIn(found[1] + (2,), self.points())
            self.driver.find_element(By.ID, "swap2Place").click()
            self.wait(lambda: self.settled() and swap2() == "" and len(self.stones()) == 7, "the engine's seventh stone")
            self.assertIn(found[1] + (2,), self.points())
            self.assertIn("You placed White's stone", self.driver.find_element(By.ID, "swap2Notes").text)
        finally:
            self.driver.get("about:blank")
            server.stop()

    def set_up_and_play(self, server, rule):
        """A position of four stones set up from the game shown under the New game
        card's rule (chosen here, after the game began), Black to move; the
        player's Black stone and the engine's answer follow."""
        Select(self.driver.find_element(By.ID, "rule")).select_by_value(rule)
        self.driver.find_element(By.ID, "editStart").click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "edit", "edit mode")
        self.driver.find_element(By.ID, "editClear").click()
        for colour, points in ((1, [(7, 7), (10, 4)]), (2, [(8, 8), (3, 3)])):
            self.driver.find_element(By.CSS_SELECTOR, "input[name=editColour][value='%d']" % colour).click()
            for x, y in points:
                self.click_point(x, y)
        Select(self.driver.find_element(By.ID, "editToMove")).select_by_value("1")
        Select(self.driver.find_element(By.ID, "editYou")).select_by_value("1")
        self.driver.find_element(By.ID, "editPlay").click()
        self.wait(lambda: self.settled() and len(self.stones()) == 4, "the set-up game")
        self.click_point(5, 2)
        self.wait(lambda: self.settled() and len(self.stones()) == 6, "the engine's answer")
        return server.request("GET", "/api/state")[1]

    def test_17_a_position_set_up_is_played_under_the_rule_chosen_for_the_next_game(self):
        server = BoardServer(ARGS.board, ARGS.fake, os.path.join(self.scratch.name, "records"))
        rule = lambda: Select(self.driver.find_element(By.ID, "rule")).first_selected_option.get_attribute("value")
        try:
            self.driver.get(server.url + "/")
            self.wait(self.settled, "the page")
            for chosen, shown, name in (("2", "0", "Renju"), ("0", "2", "free style")):
                with self.subTest(chosen=chosen):
                    self.start_game(rule=shown)
                    Select(self.driver.find_element(By.ID, "rule")).select_by_value(chosen)
                    self.driver.find_element(By.ID, "editStart").click()
                    self.assertEqual(rule(), chosen)
                    self.assertIn(name, self.status_text())
                    self.driver.find_element(By.ID, "editCancel").click()
                    state = self.set_up_and_play(server, chosen)
                    self.assertEqual((state["rule"], state["setupStones"]), (int(chosen), 4))
                    self.assertIn(name, self.status_text())
        finally:
            self.driver.get("about:blank")
            server.stop()

    def test_18_renju_forbidden_points_in_replay_and_set_up_are_marked_and_refused_as_in_the_game(self):
        # Black's open twos cross at h8 (7, 7); Black is to move after the record's eight moves.
        moves = "".join(";%s[%s]" % ("BW"[k % 2], p) for k, p in enumerate(["hf", "oo", "hg", "no", "fh", "mo", "gh", "lo"]))
        forbidden = lambda: {(int(f.get_attribute("data-x")), int(f.get_attribute("data-y")))
                             for f in self.driver.find_elements(By.CSS_SELECTOR, ".forbidden")}
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.open_record("renju.sgf", "(;FF[4]GM[4]SZ[15]RU[renju]%s)" % moves)
        self.press(Keys.END)
        self.wait(lambda: (7, 7) in forbidden(), "the forbidden point marked in the replay")
        self.click_point(7, 7)
        error = self.driver.find_element(By.ID, "error")
        self.wait(lambda: error.is_displayed() and self.driver.find_element(By.ID, "newGame").is_enabled(), "the refusal")
        self.assertEqual(error.text, "h8 is forbidden to Black under Renju: it makes a double three.")
        self.assertEqual((self.step(), len(self.stones())), (8, 8))
        self.assertEqual(self.driver.find_element(By.ID, "replayInfo").text, "move 8 of 8")
        # White to move: nothing is forbidden.
        self.press(Keys.LEFT)
        self.assertEqual(forbidden(), set())
        # A point Black may take makes a branch as before.
        self.press(Keys.END)
        self.click_point(10, 10)
        self.wait(lambda: self.step() == 9, "Black's move")
        self.assertEqual((len(self.stones()), self.driver.find_element(By.ID, "error").is_displayed()), (9, False))
        self.press(Keys.LEFT)
        # Set up from here under Renju: marked while Black is to move.
        Select(self.driver.find_element(By.ID, "rule")).select_by_value("2")
        self.driver.find_element(By.ID, "editStart").click()
        self.wait(lambda: (7, 7) in forbidden(), "the forbidden point marked in the set-up")
        Select(self.driver.find_element(By.ID, "editToMove")).select_by_value("2")
        self.assertEqual(forbidden(), set())
        Select(self.driver.find_element(By.ID, "editToMove")).select_by_value("1")
        Select(self.driver.find_element(By.ID, "rule")).select_by_value("0")
        self.assertEqual(forbidden(), set())
        self.driver.find_element(By.ID, "editCancel").click()

    def test_19_a_set_up_game_is_analysed_and_saved_from_its_set_up_with_its_own_data(self):
        records = os.path.join(self.scratch.name, "records19")
        server = BoardServer(ARGS.board, ARGS.fake, records)
        try:
            self.driver.get(server.url + "/")
            self.wait(self.settled, "the page")
            self.start_game()
            self.set_up_and_play(server, "0")
            expected = server.request("GET", "/api/game.sgf")[1]
            # The analysis reads the game from its set-up: its two moves are moves 1 and 2.
            Select(self.driver.find_element(By.ID, "analysisMs")).select_by_value("500")
            self.driver.find_element(By.ID, "analyse").click()
            WebDriverWait(self.driver, 120, poll_frequency=0.2).until(
                lambda d: d.find_element(By.ID, "analyse").is_enabled() and d.find_element(By.ID, "saveAnalysis").is_enabled(),
                "the analysis")
            rows = self.driver.find_elements(By.CSS_SELECTOR, "#moveList div[data-move]")
            self.assertEqual([(r.get_attribute("data-move"), r.text.split()[:2]) for r in rows],
                             [("5", ["1.", "B"]), ("6", ["2.", "W"])])
            self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#moveList div.mistake"), [])
            # Saved with its analysis: the set-up as set-up stones, and the game's own
            # players, date and comment, as Save game writes them.
            self.driver.find_element(By.ID, "saveAnalysis").click()
            name = self.wait(lambda: next(iter(self.driver.find_elements(By.ID, "savedNote")), None), "the saved note").text.split()[-1]
            status, saved = server.request("GET", "/api/records/" + name)
            self.assertEqual(status, 200, saved)
            self.assertEqual((saved["setup"], len(saved["moves"]), len(saved["analysis"]["findings"])), (4, 6, 7))
            with open(os.path.join(records, name)) as f:
                text = f.read()
            self.assertIn("AB[hh][ke]AW[ii][dd]", text)
            for prop in ("PB", "PW", "DT", "GC"):
                with self.subTest(prop=prop):
                    value = re.search(prop + r"\[[^]]+\]", expected)
                    self.assertTrue(value, expected)
                    self.assertIn(value.group(0), text)
        finally:
            self.driver.get("about:blank")
            server.stop()

    def test_20_a_won_position_keeps_its_longest_line_and_the_wins_length_along_it(self):
        # The scripted engine's stone at 14,3 makes Black's position won: a search
        # of Black's finds the whole line (a1 c1 e1 g1 i1 k1 m1, Black's four stones
        # to its five), a deep one stops at its first move, and one of White's
        # stops at once, counting plies of its own (10: five Black moves).
        server = BoardServer(ARGS.board, ARGS.fake, os.path.join(self.scratch.name, "records"))
        eval_text = lambda: self.driver.find_element(By.ID, "evalText").text
        try:
            self.driver.get(server.url + "/")
            self.wait(self.settled, "the page")
            Select(self.driver.find_element(By.ID, "multiPv")).select_by_value("1")
            # Analysed, the game reads the win counting down along the line.
            self.open_record("won-on.sgf", "(;FF[4]GM[4]SZ[15];B[hh];W[od];B[ao])")
            Select(self.driver.find_element(By.ID, "analysisMs")).select_by_value("500")
            self.driver.find_element(By.ID, "analyse").click()
            WebDriverWait(self.driver, 120, poll_frequency=0.2).until(
                lambda d: d.find_element(By.ID, "analyse").is_enabled() and len(d.find_elements(By.CSS_SELECTOR, "#moveList div")) == 3,
                "the analysis")
            rows = [r.text for r in self.driver.find_elements(By.CSS_SELECTOR, "#moveList div")]
            self.assertTrue("Black wins in 4" in rows[1] and rows[2].endswith("Black wins in 3"), rows)
            self.driver.find_element(By.CSS_SELECTOR, "#moveList div[data-move='3']").click()
            self.assertEqual(eval_text(), "Black wins in 3")

            # A deep search after a hint keeps the hint's whole line and its length.
            self.driver.get(server.url + "/")
            self.wait(self.settled, "the page again")
            self.open_record("won.sgf", "(;FF[4]GM[4]SZ[15];B[hh];W[od])")
            self.press(Keys.END)
            self.driver.find_element(By.ID, "hint").click()
            self.wait(lambda: self.driver.find_element(By.ID, "hint").is_enabled() and len(self.line_stones()) == 7, "the hint's line")
            line = self.line_stones()
            self.assertEqual(eval_text(), "Black wins in 4")
            self.driver.find_element(By.ID, "ponder").click()
            self.wait(lambda: self.driver.find_element(By.ID, "ponder").is_enabled() and
                      self.driver.find_element(By.ID, "ponderNote").text, "the deep search's end")
            self.assertEqual(self.driver.find_element(By.ID, "ponderNote").text, "Searched to depth 1.")
            self.assertEqual((self.line_stones(), eval_text()), (line, "Black wins in 4"))
            self.assertIn("Black wins in 4", self.driver.find_element(By.ID, "candidates").text)
            # One move along the line: its rest is this position's line, one Black stone shorter.
            self.click_point(*line[0][1:])
            self.wait(lambda: self.step() == 3, "the line's first move")
            self.assertEqual(self.line_stones(), [(n - 1, x, y) for n, x, y in line[1:]])
            self.assertIn("Black wins in 3", self.driver.find_element(By.ID, "candidates").text)
        finally:
            self.driver.get("about:blank")
            server.stop()

    def candidates(self):
        """The candidates on the board, by rank: {rank: (x, y)}."""
        return {int(c.get_attribute("data-rank")): (int(c.get_attribute("data-x")), int(c.get_attribute("data-y")))
                for c in self.driver.find_elements(By.CSS_SELECTOR, ".candidate")}

    def line_stones(self):
        return sorted((int(s.get_attribute("data-n")), int(s.get_attribute("data-x")), int(s.get_attribute("data-y")))
                      for s in self.driver.find_elements(By.CSS_SELECTOR, ".lineStone"))

    def test_14_the_real_engines_line_and_candidates_for_a_hint_and_an_analysed_game(self):
        self.driver.get(self.server.url + "/")
        self.wait(self.settled, "the page")
        self.start_game(turn_ms="500")
        self.click_point(7, 7)
        self.wait(lambda: self.settled() and len(self.stones()) == 2, "the engine's answer")
        taken = {(x, y) for x, y, _ in self.points()}
        self.click_point(*next(p for p in ((8, 8), (6, 6), (8, 6)) if p not in taken))
        self.wait(lambda: self.settled() and len(self.stones()) == 4, "the engine's answer")
        taken = {(x, y) for x, y, _ in self.points()}
        Select(self.driver.find_element(By.ID, "multiPv")).select_by_value("3")
        self.driver.find_element(By.ID, "hint").click()
        self.wait(lambda: self.driver.find_element(By.ID, "hint").is_enabled() and len(self.candidates()) == 3,
                  "three candidates")
        found = self.candidates()
        self.assertEqual(len(set(found.values())), 3, found)
        self.assertFalse(set(found.values()) & taken, found)
        mark = self.driver.find_element(By.CSS_SELECTOR, ".hintMark")
        self.assertEqual((int(mark.get_attribute("data-x")), int(mark.get_attribute("data-y"))), found[1])
        line = self.line_stones()
        self.assertGreaterEqual(len(line), 2, "the real engine sees further than one move")
        self.assertEqual(line[0], (1,) + found[1])
        self.assertEqual(len({(x, y) for _, x, y in line}), len(line))
        self.assertFalse({(x, y) for _, x, y in line} & taken)
        # The list names the same points, rows counted from the bottom, each score for the side ahead.
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#candidates tr[data-rank]")
        name = lambda x, y: chr(97 + x) + str(15 - y)
        cells = [[td.text for td in r.find_elements(By.TAG_NAME, "td")] for r in rows]
        self.assertEqual([c[1] for c in cells], [name(*found[rank]) for rank in (1, 2, 3)])
        self.assertEqual(cells[0][4].split(), [name(x, y) for _, x, y in line])
        self.assertTrue(all(re.fullmatch(r"\+\d+ for (Black|White)|Even|(Black|White) wins( in \d+)?", c[2]) for c in cells), cells)

        # An analysed game shows each position's line and best moves.
        self.open_record("club-game.sgf", BLUNDER_SGF)
        Select(self.driver.find_element(By.ID, "analysisMs")).select_by_value("500")
        self.driver.find_element(By.ID, "analyse").click()
        self.wait(lambda: self.driver.find_element(By.ID, "progressBox").is_displayed(), "the progress bar")
        WebDriverWait(self.driver, 300, poll_frequency=0.2).until(
            lambda d: d.find_element(By.ID, "analyse").is_enabled() and len(d.find_elements(By.CSS_SELECTOR, "#graph .gpoint")) == 20,
            "the analysis")
        # After move 18 Black's open three wins by fours: the engine counts two more Black stones.
        self.assertIn("Black wins in 2", self.driver.find_element(By.CSS_SELECTOR, "#moveList div[data-move='18']").text)
        self.driver.find_element(By.CSS_SELECTOR, "#moveList div[data-move='16']").click()
        self.assertEqual(self.step(), 16)
        found = self.candidates()
        self.assertEqual(len(found), 3, found)
        self.assertFalse(set(found.values()) & set(BLUNDER[:16]))
        self.assertEqual(self.line_stones()[0], (1,) + found[1])
        if ARGS.screenshot:
            # Tall enough for the board, the list of best moves and the graph together.
            self.driver.set_window_size(1180, 1050)
            self.driver.execute_script("window.scrollTo(0, 0)")
            self.driver.save_screenshot(ARGS.screenshot.replace(".png", "-lines.png"))
            self.driver.set_window_size(1120, 800)
        Select(self.driver.find_element(By.ID, "multiPv")).select_by_value("1")
        self.driver.find_element(By.ID, "backToGame").click()


class PhoneLayout(unittest.TestCase):
    """The page on a phone 390 px wide, tapped with a finger."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.server = BoardServer(ARGS.board, ARGS.engine, os.path.join(cls.scratch.name, "records"))
        service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        cls.driver = webdriver.Chrome(service=service, options=chromium_options(os.path.join(cls.scratch.name, "profile"), phone=True))
        cls.driver.set_page_load_timeout(WAIT_S)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        cls.scratch.cleanup()

    def test_the_board_fits_the_width_and_a_tap_plays_the_point_under_it(self):
        d = self.driver
        d.get(self.server.url + "/")
        board = d.find_element(By.ID, "board")
        WebDriverWait(d, WAIT_S).until(lambda _: board.get_attribute("data-status") == "playing" and
                                       d.find_elements(By.CSS_SELECTOR, ".hit"), "the first game")
        self.assertEqual(d.execute_script("return window.innerWidth"), 390)
        self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth"), 390, "no sideways scrolling")
        box = d.execute_script("const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height];", board)
        self.assertGreaterEqual(box[0], 0)
        self.assertLessEqual(box[0] + box[2], 390)
        card = d.find_element(By.ID, "analysisCard").rect
        button = d.find_element(By.ID, "saveAnalysis").rect
        self.assertLessEqual(button["x"] + button["width"], card["x"] + card["width"])
        # A finger a little off the crossing of column m (x 12), row 3 from the top.
        # The drawing is 640 units wide (a margin of 20 around 16 cells of 600 / 16).
        scale = box[2] / 640
        cell = 600 / 16 * scale
        tap_x = box[0] + (20 + (12 + 1) * 600 / 16) * scale + 0.3 * cell
        tap_y = box[1] + (20 + (2 + 1) * 600 / 16) * scale - 0.25 * cell
        if ARGS.screenshot:
            d.save_screenshot(ARGS.screenshot.replace(".png", "-phone.png"))
        actions = ActionBuilder(d, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        actions.pointer_action.move_to_location(int(tap_x), int(tap_y)).pointer_down().pointer_up()
        actions.perform()
        WebDriverWait(d, WAIT_S).until(lambda _: len(d.find_elements(By.CSS_SELECTOR, "#stones .stone")) == 2 and
                                       "thinking" not in d.find_element(By.ID, "status").text, "the engine's answer")
        first = d.find_elements(By.CSS_SELECTOR, "#stones .stone[data-colour='1']")
        self.assertEqual([(s.get_attribute("data-x"), s.get_attribute("data-y")) for s in first], [("12", "2")])


    def test_a_record_with_its_move_tree_and_comment_fits_the_width(self):
        d = self.driver
        d.get(self.server.url + "/")
        WebDriverWait(d, WAIT_S).until(lambda _: d.find_element(By.ID, "board").get_attribute("data-status") == "playing",
                                       "the first game")
        moves = "".join(";%s[%s%s]" % ("BW"[k % 2], chr(97 + k), chr(97 + (k * 7) % 15)) for k in range(15))
        path = write_record(self.scratch.name, "long.sgf", "(;GM[4]FF[4]SZ[15]C[%s]%s(;W[ao];B[bo])(;W[an]))" % ("word " * 60, moves))
        d.find_element(By.ID, "sgfFile").send_keys(path)
        WebDriverWait(d, WAIT_S).until(lambda _: d.find_element(By.ID, "board").get_attribute("data-mode") == "replay",
                                       "the record")
        self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth"), 390, "no sideways scrolling")
        for part in ("moveTree", "nodeComment", "undoRow", "replay"):
            box = d.find_element(By.ID, part).rect
            self.assertLessEqual(box["x"] + box["width"], 390, part)
        self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#moveTree .treeRow")), 3)

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--fake", required=True)
    parser.add_argument("--screenshot", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
