#!/usr/bin/python3
"""The WebAssembly engine in a browser's Web Worker, driven through
engine-channel.js as a page drives it: headless Chromium (Selenium and
chromedriver) opens tests/web/channel-page.html from a small static server on
127.0.0.1 that makes the page cross-origin isolated, and the test plays the
protocol through the page: the ready line, START, a searched move within its
time, thread_num, a long search ended by STOP, and END; and the end of
the page's input, which ends the engine as the end of standard input does.

    python3 tests/web/browser_channel_test.py --dist dist/web
"""
import argparse
import http.server
import os
import re
import shutil
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "board"))
from browser_test import chromium_options  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

ARGS = None
# Start-up (the module compiled, a worker per processor, the table zeroed)
# takes a second or two on a busy machine; nothing here should take this long.
WAIT_S = 60
PAGE_FILES = {"/": "channel-page.html", "/channel-page.js": "channel-page.js"}
ENGINE_FILES = ("engine-channel.js", "engine-worker.js", "quorvanta.js", "quorvanta.wasm", "quorvanta.worker.js")
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm"}
MOVE = re.compile(r"^(\d+),(\d+)$")


def serve(dist):
    """Serves the page and the engine's files (a fixed list, nothing else) on
    127.0.0.1, to this host and origin only, with the headers that make the
    page cross-origin isolated, which it needs to share memory with the
    engine's worker."""
    files = {path: os.path.join(HERE, name) for path, name in PAGE_FILES.items()}
    files.update({"/engine/" + name: os.path.join(dist, name) for name in ENGINE_FILES})

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            path = files.get(self.path.split("?", 1)[0])
            host = "127.0.0.1:%d" % self.server.server_port
            if self.headers.get("Host") != host or self.headers.get("Origin", "http://" + host) != "http://" + host:
                self.send_error(403)
            elif path is None:
                self.send_error(404)
            else:
                self.send_file(path)

        def send_file(self, path):
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", TYPES[os.path.splitext(path)[1]])
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cross-Origin-Resource-Policy", "same-origin")
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class EngineInWorker(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.server = serve(os.path.abspath(ARGS.dist))
        service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
        cls.driver = webdriver.Chrome(service=service, options=chromium_options(os.path.join(cls.scratch.name, "profile")))
        cls.driver.set_page_load_timeout(WAIT_S)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.shutdown()
        cls.server.server_close()
        cls.scratch.cleanup()

    def log(self):
        return self.driver.execute_script("return window.engineLog")

    def send(self, text):
        """Writes text to the engine; returns the index of its entry in the
        page's log, and the entry."""
        index = self.driver.execute_script("window.send(arguments[0]); return window.engineLog.length - 1", text)
        return index, self.log()[index]

    def wait_for(self, after, match, what):
        """The first entry of the page's log after entry number `after` for
        which match(entry) holds; fails on an error or exit before it."""
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            log = self.log()
            for index in range(after, len(log)):
                if match(log[index]):
                    return index, log[index]
                self.assertNotIn(log[index]["kind"], ("error", "exit"), "waiting for %s; the page's log: %r" % (what, log))
            time.sleep(0.02)
        self.fail("no %s in %d s; the page's log: %r" % (what, WAIT_S, self.log()))

    def wait_for_line(self, after, match, what):
        return self.wait_for(after, lambda e: e["kind"] == "line" and match(e["text"]), what)

    def legal_move(self, text, taken):
        found = MOVE.match(text)
        self.assertIsNotNone(found, "a move, not %r" % text)
        point = (int(found.group(1)), int(found.group(2)))
        self.assertTrue(0 <= point[0] < 15 and 0 <= point[1] < 15 and point not in taken, "%r is not a legal move" % text)
        return point

    def open_page(self, query=""):
        """Loads the page, which starts an engine; returns its first line."""
        self.driver.get("http://127.0.0.1:%d/%s" % (self.server.server_port, query))
        self.assertTrue(self.driver.execute_script("return window.started === true && window.isolated === true"),
                        "the page loaded and is cross-origin isolated: %r" % self.log())
        return self.wait_for_line(0, lambda t: True, "first line")[1]

    def test_the_protocol_through_the_channel_and_stop_during_a_search(self):
        d = self.driver
        ready = self.open_page()
        self.assertRegex(ready["text"], r"^MESSAGE Quorvanta \S+ is ready\.$")
        print("\nthe engine's first line %.0f ms after the page started" % ready["ms"], file=sys.stderr)

        at, sent = self.send("START 15\n")
        at, ok = self.wait_for_line(at + 1, lambda t: not t.startswith("MESSAGE"), "answer to START")
        self.assertEqual(ok["text"], "OK")
        print("START to OK: %.0f ms" % (ok["ms"] - sent["ms"]), file=sys.stderr)

        # The first move of a game needs no search; the second one searches
        # for as long as it may, and must answer within its time.
        at, _ = self.send("INFO timeout_turn 1000\nBEGIN\n")
        at, first = self.wait_for_line(at + 1, MOVE.match, "answer to BEGIN")
        taken = {self.legal_move(first["text"], set())}
        at, sent = self.send("TURN 8,8\n")
        at, second = self.wait_for_line(at + 1, MOVE.match, "answer to TURN")
        taken |= {(8, 8), self.legal_move(second["text"], taken)}
        took = second["ms"] - sent["ms"]
        print("TURN to move with timeout_turn 1000: %.0f ms" % took, file=sys.stderr)
        self.assertLess(took, 1000)

        # One thread more than the processors: the engine says it searches on
        # one per processor, its timer and helpers on the workers made for them.
        processors = d.execute_script("return window.processors")
        asked = processors + 1
        position = [(7, 7, 2), (8, 8, 1), (6, 8, 2), (8, 6, 1), (9, 6, 2), (6, 9, 1)]
        at, sent = self.send("INFO thread_num %d\nINFO timeout_turn 20000\nINFO timeout_match 0\nBOARD\n%sDONE\n" %
                         (asked, "".join("%d,%d,%d\n" % p for p in position)))
        at, _ = self.wait_for_line(at + 1, lambda t: t == "MESSAGE Searching on %d of the %d threads asked for: one per "
                                   "processor this process may run on." % (min(processors, 64), asked), "threads message")
        # The search runs well past a second without a STOP (13.8 s of its
        # 19.9 s under Node.js, where STOP is only read after the move).
        time.sleep(1.5)
        stopped, stop = self.send("STOP\n")
        at, move = self.wait_for_line(at + 1, MOVE.match, "answer to STOP")
        self.legal_move(move["text"], {(x, y) for x, y, _ in position})
        answered = move["ms"] - stop["ms"]
        print("searched %.0f ms, STOP to move: %.0f ms" % (stop["ms"] - sent["ms"], answered), file=sys.stderr)
        self.assertGreater(at, stopped, "the search was still running when STOP came")
        self.assertLess(answered, 1000)

        at, _ = self.send("END\n")
        _, end = self.wait_for(at + 1, lambda e: e["kind"] in ("exit", "error"), "exit")
        self.assertEqual((end["kind"], end["text"]), ("exit", "0"))

    def test_more_input_than_the_ring_holds_then_the_end_of_input(self):
        # 72 KiB written at once into the 64 KiB ring: the page copies what
        # fits, round the ring's end, and the rest when the engine has read
        # enough; then the end of the input, which must come after all of it
        # and end the engine as the end of standard input does.
        # START is written as the page loads, before the engine can read:
        # it waits for the channel. It is read before the rest, so that the
        # rest does not start at the ring's start.
        self.open_page("?first=START%2015")
        at, ok = self.wait_for_line(0, lambda t: not t.startswith("MESSAGE"), "answer to START")
        self.assertEqual(ok["text"], "OK")
        self.assertEqual([e["kind"] for e in self.log()[:at] if e["kind"] != "line"], ["sent", "ready"],
                         "START was written before the channel came")
        abouts = 12000
        at, _ = self.send("ABOUT\n" * abouts + "BEGIN\n")
        self.driver.execute_script("window.closeInput()")
        deadline = time.monotonic() + WAIT_S
        while not self.driver.execute_script("return window.engineLog.some((e) => e.kind === 'exit')"):
            self.assertLess(time.monotonic(), deadline, "no exit after the end of input")
            time.sleep(0.05)
        # What came from the engine after the write, runs of equal entries counted.
        runs = self.driver.execute_script("""
            const runs = [];
            for (const e of window.engineLog.slice(arguments[0] + 1).filter((e) => e.kind !== "sent")) {
              const last = runs[runs.length - 1];
              if (last && last[0] === e.kind && last[1] === e.text) last[2] += 1;
              else runs.push([e.kind, e.text, 1]);
            }
            return runs;""", at)
        self.assertEqual(len(runs), 3, runs)
        self.assertEqual((runs[0][0], runs[0][2]), ("line", abouts), runs)
        self.assertRegex(runs[0][1], r'^name="Quorvanta"')
        self.assertEqual(runs[1][0], "line")
        self.legal_move(runs[1][1], set())
        self.assertEqual(runs[2], ["exit", "0", 1])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True, help="the folder of the built engine (dist/web)")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
