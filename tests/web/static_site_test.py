#!/usr/bin/python3
"""The board's static site (make web's folder) in headless Chromium, its
engine the WebAssembly one in the page: served with the isolation headers
(quorvanta-board --static) and by a plain static host that sends none (the
page's service worker then isolates it), on a desktop and on a phone with
touch. Games are played to their end under free style and Renju; a hint shows
its line; a record is analysed, downloaded, opened again and kept over a
reload; nothing the page loads comes from another origin."""
import argparse
import http.server
import json
import os
import re
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "board"))
import browser_test  # noqa: E402
from browser_test import BLUNDER_SGF, chromium_options, write_record  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.actions import interaction  # noqa: E402
from selenium.webdriver.common.actions.action_builder import ActionBuilder  # noqa: E402
from selenium.webdriver.common.actions.pointer_input import PointerInput  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

ARGS = None


class StaticBoard:
    """quorvanta-board --static: the site with the isolation headers."""

    def __init__(self, board, folder):
        self.process = subprocess.Popen([board, "--static", folder, "--port", "0"],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        first = self.process.stdout.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
        if not found:
            self.process.kill()
            raise RuntimeError("quorvanta-board --static did not start: " + first)
        self.url = "http://127.0.0.1:" + found.group(1)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()


class PlainHost:
    """A static host that sends no isolation headers, as most free hosts do."""

    def __init__(self, folder):
        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                              ".js": "text/javascript", ".wasm": "application/wasm"}

            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass

        socketserver.ThreadingTCPServer.allow_reuse_address = True
        self.httpd = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def browser(profile, phone=False, downloads=None, host_name=None):
    options = chromium_options(profile, phone)
    if host_name:
        options.add_argument("--host-resolver-rules=MAP %s 127.0.0.1" % host_name)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(browser_test.WAIT_S)
    if downloads:
        driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


class SiteTest(unittest.TestCase):
    """What the tests of the site share: the board helpers of the server's
    browser test, and the network log."""
    wait = browser_test.BrowserGame.wait
    board = browser_test.BrowserGame.board
    stones = browser_test.BrowserGame.stones
    settled = browser_test.BrowserGame.settled
    status_text = browser_test.BrowserGame.status_text
    start_game = browser_test.BrowserGame.start_game
    click_point = browser_test.BrowserGame.click_point
    line_stones = browser_test.BrowserGame.line_stones
    phone = False
    plain_host = False
    host_name = None  # a name for 127.0.0.1, which the browser does not trust as it trusts loopback

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.downloads = os.path.join(cls.scratch.name, "downloads")
        os.mkdir(cls.downloads)
        if cls.plain_host:
            cls.server = PlainHost(ARGS.site)
        else:
            cls.server = StaticBoard(ARGS.board, ARGS.site)
        cls.driver = browser(os.path.join(cls.scratch.name, "profile"), cls.phone, cls.downloads, cls.host_name)
        cls.origin = cls.server.url
        if cls.host_name:
            cls.origin = cls.origin.replace("127.0.0.1", cls.host_name)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        cls.scratch.cleanup()

    def tearDown(self):
        # Every address the page, its workers or its service worker asked for.
        origin = self.origin
        foreign = set()
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                ours = url.startswith(origin + "/") or url.startswith("blob:" + origin) or url.startswith("data:")
                # Anything sent over the network, and anything the site's
                # documents and workers load (not the browser's own pages).
                if not ours and (url.split(":")[0] in ("http", "https", "ws", "wss")
                                 or message["params"].get("documentURL", "").startswith(origin)):
                    foreign.add(url)
        self.assertEqual(foreign, set(), "the page reached other addresses")

    def open_site(self):
        self.driver.get(self.origin + "/")
        self.wait(lambda: self.settled() and self.board().get_attribute("data-status") == "playing"
                  and self.driver.execute_script("return self.crossOriginIsolated"), "the first game")

    def tap_point(self, x, y):
        point = self.driver.find_element(By.CSS_SELECTOR, ".hit[data-x='%d'][data-y='%d']" % (x, y))
        box = self.driver.execute_script(
            "arguments[0].scrollIntoView({block: 'nearest'});"
            "const r = arguments[0].getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];", point)
        actions = ActionBuilder(self.driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
        actions.pointer_action.move_to_location(int(box[0]), int(box[1])).pointer_down().pointer_up()
        actions.perform()

    def play_point(self, x, y):
        """A click on a desktop, a tap on a phone."""
        (self.tap_point if self.phone else self.click_point)(x, y)

    def play_to_the_end(self, rule):
        """Plays next to the engine's last stone until the game is over;
        returns how long each of the engine's answers took on the page, in ms."""
        self.start_game(rule=rule, turn_ms="500")
        last = (7, 7)
        answers = []
        for turn in range(1, 113):
            taken = {(int(s.get_attribute("data-x")), int(s.get_attribute("data-y"))) for s in self.stones()}
            forbidden = {(int(f.get_attribute("data-x")), int(f.get_attribute("data-y")))
                         for f in self.driver.find_elements(By.CSS_SELECTOR, ".forbidden")}
            x, y = min(((x, y) for x in range(15) for y in range(15) if (x, y) not in taken | forbidden),
                       key=lambda p: (max(abs(p[0] - last[0]), abs(p[1] - last[1])), abs(p[0] - 7) + abs(p[1] - 7), p))
            started = time.monotonic()
            self.play_point(x, y)
            self.wait(lambda: self.settled() and (len(self.stones()) == 2 * turn
                                                  or self.board().get_attribute("data-status") != "playing"),
                      "the engine's answer to move %d" % turn)
            answers.append((time.monotonic() - started) * 1000)
            self.assertNotEqual(self.board().get_attribute("data-status"), "failed", self.status_text())
            self.assertEqual(len(self.stones(1)), turn, "the stone went where it was played")
            if self.board().get_attribute("data-status") == "over":
                break
            newest = self.stones()[-1]
            last = (int(newest.get_attribute("data-x")), int(newest.get_attribute("data-y")))
        self.assertEqual(self.board().get_attribute("data-status"), "over")
        self.assertIn("wins with five in a row", self.status_text())
        self.assertGreaterEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#stones .stone.win")), 5)
        return answers


class HeadersHost(SiteTest):
    """Served by quorvanta-board --static, with the isolation headers."""

    def test_1_games_to_their_end_under_free_style_and_renju(self):
        self.open_site()
        for rule in ("0", "2"):
            with self.subTest(rule=rule):
                self.play_to_the_end(rule)

    def test_2_a_hint_with_its_line_and_an_analysed_record(self):
        self.open_site()
        self.start_game(turn_ms="500")
        self.play_point(7, 7)
        self.wait(lambda: self.settled() and len(self.stones()) == 2, "the engine's answer")
        self.driver.find_element(By.ID, "hint").click()
        mark = self.wait(lambda: next(iter(self.driver.find_elements(By.CSS_SELECTOR, ".hintMark")), None), "the hint")
        hinted = (int(mark.get_attribute("data-x")), int(mark.get_attribute("data-y")))
        self.assertIn("depth", self.driver.find_element(By.ID, "hintText").text)
        line = self.wait(self.line_stones, "the hint's line")
        self.assertEqual(line[0], (1,) + hinted, "the line begins with the hinted move")
        self.assertEqual(len(self.stones()), 2, "a hint is not played")

        path = write_record(self.scratch.name, "blunder.sgf", BLUNDER_SGF)
        self.driver.find_element(By.ID, "sgfFile").send_keys(path)
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay", "the record")
        Select(self.driver.find_element(By.ID, "analysisMs")).select_by_value("500")
        self.driver.find_element(By.ID, "analyse").click()
        WebDriverWait(self.driver, 300, poll_frequency=0.2).until(
            lambda d: d.find_element(By.ID, "analyse").is_enabled() and len(d.find_elements(By.CSS_SELECTOR, "#graph .gpoint")) == 20,
            "the analysis")
        # White's blunder at move 18 ignored an open three.
        self.assertIn(18, {int(p.get_attribute("data-move")) for p in self.driver.find_elements(By.CSS_SELECTOR, "#graph .gpoint.mistake")})
        self.driver.find_element(By.ID, "backToGame").click()

    def test_3_a_record_downloaded_opened_again_and_kept_over_a_reload(self):
        self.open_site()
        self.start_game(turn_ms="500")
        for turn, (x, y) in enumerate(((7, 7), (0, 0), (14, 14)), 1):
            self.play_point(x, y)
            self.wait(lambda: self.settled() and len(self.stones()) == 2 * turn, "the engine's answer")
        played = sorted((s.get_attribute("data-colour"), s.get_attribute("data-x"), s.get_attribute("data-y")) for s in self.stones())
        # Downloaded as a file...
        self.driver.find_element(By.CSS_SELECTOR, "#download button").click()
        path = os.path.join(self.downloads, "quorvanta-game.sgf")
        self.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "the downloaded record")
        with open(path) as f:
            self.assertEqual(f.read().count(";B["), 3)
        # ... saved in the browser's storage, and both still there after a reload.
        self.driver.find_element(By.ID, "save").click()
        note = self.wait(lambda: next(iter(self.driver.find_elements(By.ID, "savedNote")), None), "the saved note")
        name = note.text.split()[-1]
        self.driver.refresh()
        self.open_site()
        saved = self.wait(lambda: next(iter(self.driver.find_elements(By.CSS_SELECTOR, "#recordList li[data-name='%s']" % name)), None),
                          "the saved game after the reload")
        saved.click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay", "the saved game")
        self.driver.find_element(By.ID, "last").click()
        self.assertEqual(len(self.stones()), 6)
        self.driver.find_element(By.ID, "backToGame").click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "game", "the game")
        self.driver.find_element(By.ID, "sgfFile").send_keys(path)
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay", "the downloaded record opened")
        self.driver.find_element(By.ID, "last").click()
        self.assertEqual(sorted((s.get_attribute("data-colour"), s.get_attribute("data-x"), s.get_attribute("data-y"))
                                for s in self.stones()), played)
        self.driver.find_element(By.ID, "backToGame").click()


class SavedGames(SiteTest):
    """The saved games in the browser's storage: imported, downloaded one by
    one and all together, deleted, opened in the page's first seconds, and
    refused with the reason when there are as many as the board keeps."""

    def names(self):
        # Read at once: the list is drawn anew as it changes.
        return self.driver.execute_script("return Array.from(document.querySelectorAll('#recordList li[data-name]'), (li) => li.dataset.name)")

    def fetched(self, name):
        def text():
            path = os.path.join(self.downloads, name)
            if not os.path.exists(path):
                return ""
            with open(path, encoding="latin-1") as f:
                return f.read()
        return self.wait(text, "the download " + name)

    def test_imported_downloaded_deleted_and_opened_at_once(self):
        self.open_site()
        for name in self.names():
            self.driver.find_element(By.CSS_SELECTOR, "#recordList li[data-name='%s'] .recordDelete" % name).click()
            self.driver.switch_to.alert.accept()
            self.wait(lambda: name not in self.names(), "the deleted game gone")
        # A Latin-1 file's bytes reach the board in the page as they are.
        path = os.path.join(self.scratch.name, "two.sgf")
        with open(path, "wb") as f:
            f.write("(;FF[4]GM[4]CA[ISO-8859-1]SZ[15]PB[J\xf6rg];B[hh])\n(;GM[4]SZ[15]PB[West];B[aa];W[bb])".encode("latin-1"))
        self.driver.find_element(By.ID, "sgfFile").send_keys(path)
        self.wait(lambda: "J\u00f6rg" in self.driver.find_element(By.ID, "replayTitle").text, "the first game's names")
        # Download SGF gives the record shown.
        self.driver.find_element(By.CSS_SELECTOR, "#download button").click()
        self.assertIn("PB[J\u00f6rg]", self.fetched("two.sgf").encode("latin-1").decode())
        self.driver.find_element(By.ID, "importFile").send_keys(path)
        self.wait(lambda: len(self.names()) == 2, "the imported games")
        self.assertEqual(self.driver.find_element(By.ID, "savedNote").text, "Imported 2 of 2 games from two.sgf")
        names = self.names()
        self.driver.find_element(By.CSS_SELECTOR, "#recordList li[data-name='%s'] .recordDownload" % names[0]).click()
        self.assertIn("GM[4]", self.fetched(names[0]))
        self.driver.find_element(By.ID, "exportAll").click()
        self.assertEqual(self.fetched("quorvanta-games.sgf").count("(;"), 2)
        self.driver.find_element(By.CSS_SELECTOR, "#recordList li[data-name='%s'] .recordDelete" % names[0]).click()
        self.driver.switch_to.alert.accept()
        self.wait(lambda: self.names() == names[1:], "the list without the deleted game")
        # After a reload the deletion holds, and a saved game clicked while the page still starts opens when it is ready.
        self.driver.refresh()
        saved = self.wait(lambda: next(iter(self.driver.find_elements(By.CSS_SELECTOR, "#recordList li[data-name]")), None),
                          "the saved games listed")
        self.assertEqual(self.names(), names[1:])
        saved.click()
        self.wait(lambda: self.board().get_attribute("data-mode") == "replay", "the saved game opened")
        self.driver.find_element(By.ID, "backToGame").click()
        # At 1000 saved games (an import fills the storage) a save says why it is refused and what to do.
        many = os.path.join(self.scratch.name, "many.sgf")
        with open(many, "w") as f:
            f.write("".join("(;GM[4]SZ[15]PB[P%d];B[%s%s])\n" % (k, chr(97 + k % 15), chr(97 + k // 15 % 15)) for k in range(1000)))
        self.driver.find_element(By.ID, "importFile").send_keys(many)
        note = lambda: self.driver.execute_script("const n = document.getElementById('savedNote'); return n ? n.textContent : ''")
        self.wait(lambda: "many.sgf" in note(), "the import's note")
        self.assertEqual(note(), "Imported 999 of 1000 games from many.sgf")
        self.assertIn("Game 1000 was not imported: There are already 1000 saved games", self.driver.find_element(By.ID, "error").text)
        self.start_game(turn_ms="500")
        self.play_point(7, 7)
        self.wait(lambda: self.settled() and len(self.stones()) == 2, "the engine's answer")
        self.driver.find_element(By.ID, "save").click()
        error = self.driver.find_element(By.ID, "error")
        self.wait(lambda: "delete some to save more" in error.text, "the refusal")
        self.assertNotIn("/records", error.text)


class HeadersHostOnAPhone(HeadersHost):
    """The same on a phone 390 px wide, played with a finger."""
    phone = True


class HostWithoutHeaders(SiteTest):
    """A plain static host: the service worker makes the page isolated."""
    plain_host = True

    def test_the_page_isolates_itself_and_plays_a_game_to_its_end(self):
        self.open_site()
        self.assertTrue(self.driver.execute_script("return !!navigator.serviceWorker.controller"),
                        "the service worker serves the page")
        self.play_to_the_end("0")


class NoSharedMemory(SiteTest):
    """A page on a plain http address that is not this computer's: no
    isolation headers, and no service worker outside a secure context."""
    plain_host = True
    host_name = "quorvanta.test"

    def test_the_page_says_why_it_cannot_play_and_what_to_do(self):
        self.driver.get(self.origin + "/")
        error = self.driver.find_element(By.ID, "error")
        self.wait(lambda: "no shared memory" in error.text, "the page's explanation")
        self.assertIn("--static", error.text)
        self.assertFalse(self.driver.execute_script("return self.crossOriginIsolated"))


class Phone(SiteTest):
    """On a phone 390 px wide with touch, from the host with the headers."""
    phone = True

    def test_the_board_fits_a_tap_plays_and_the_engine_answers_in_time(self):
        self.open_site()
        d = self.driver
        self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth"), 390, "no sideways scrolling")
        box = self.board().rect
        self.assertGreaterEqual(box["x"], 0)
        self.assertLessEqual(box["x"] + box["width"], 390)
        self.assertGreater(box["width"], 300, "the board takes the width")
        # At 1 s per move the engine's answers come within the second and
        # what the page adds (a margin for a loaded test machine).
        self.start_game(turn_ms="1000")
        started = time.monotonic()
        self.tap_point(7, 7)
        self.wait(lambda: self.settled() and len(self.stones()) == 2, "the engine's first answer")
        first_ms = (time.monotonic() - started) * 1000
        self.assertEqual([(s.get_attribute("data-x"), s.get_attribute("data-y")) for s in self.stones(1)], [("7", "7")])
        print("phone: the engine's first answer at 1 s per move came after %.0f ms" % first_ms, file=sys.stderr)
        self.assertLess(first_ms, 1000 + 1500)
        if ARGS.screenshot:
            d.execute_script("window.scrollTo(0, 0)")
            d.save_screenshot(ARGS.screenshot)
        self.play_to_the_end("0")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True, help="quorvanta-board, which serves the site with --static")
    parser.add_argument("--site", required=True, help="the static folder (make web's dist/web)")
    parser.add_argument("--screenshot", default="", help="where to save the phone's screenshot")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
