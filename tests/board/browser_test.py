#!/usr/bin/python3
"""The board in a real browser: headless Chromium, driven through
chromedriver by Selenium, plays a whole game against the engine by clicking
points, sees the engine's stones and the highlighted five, takes back, saves
the game and replays it, and opens an SGF file and steps through it. It saves
a screenshot of the finished game."""
import argparse
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from boardserver import BoardServer  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

ARGS = None
# The engine thinks for at most its per-move time (0.5 s here); the sanitized
# build and a busy machine make it several times slower.
WAIT_S = 60


def chromium_options(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1120,800", "--user-data-dir=" + profile):
        options.add_argument(flag)
    return options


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
        return WebDriverWait(self.driver, WAIT_S, poll_frequency=0.1).until(lambda d: condition(), what)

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

    def click_point(self, x, y):
        self.driver.find_element(By.CSS_SELECTOR, ".hit[data-x='%d'][data-y='%d']" % (x, y)).click()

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
        item = self.wait(lambda: next(iter(self.driver.find_elements(By.CSS_SELECTOR, "#recordList li[data-name]")), None),
                         "the saved game in the list")
        item.click()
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

        # A 20-move game in which White ignores Black's open three at move 18.
        moves = [(3, 3), (1, 1), (11, 11), (13, 13), (3, 11), (1, 13), (11, 3), (13, 1), (9, 13), (0, 7),
                 (12, 7), (14, 7), (7, 6), (7, 0), (7, 7), (10, 0), (7, 8), (0, 14), (7, 9), (7, 10)]
        path = os.path.join(self.scratch.name, "blunder.sgf")
        with open(path, "w") as f:
            f.write("(;FF[4]GM[4]SZ[15]PB[Keen]PW[Careless]" +
                    "".join(";%s[%s%s]" % ("BW"[k % 2], chr(97 + x), chr(97 + y)) for k, (x, y) in enumerate(moves)) + ")\n")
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
        self.driver.find_element(By.ID, "backToGame").click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "game", "the game")
        self.driver.find_element(By.CSS_SELECTOR, "#recordList li[data-name='%s']" % name).click()
        self.wait(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "#graph .gpoint")) == 20, "the analysis read back")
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


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--fake", required=True)
    parser.add_argument("--screenshot", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
