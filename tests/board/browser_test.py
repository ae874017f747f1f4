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


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--fake", required=True)
    parser.add_argument("--screenshot", default="")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
