#!/usr/bin/python3
"""quorvanta-board --static DIR over loopback: a folder served as a static web
host serves the site, with the cross-origin isolation headers on every answer,
and nothing outside the folder reachable. Requests go out byte for byte
(http.client), so that paths like /../x reach the server as written."""
import argparse
import http.client
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None

SECRET = "not for the site\n"
ISOLATION = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Cross-Origin-Resource-Policy": "same-origin",
    "Cache-Control": "no-cache",
}

# name below the folder: (bytes, the Content-Type it must be served with)
FILES = {
    "index.html": (b"<!doctype html><title>site</title>", "text/html; charset=utf-8"),
    "quorvanta.js": (b"export const engine = 1;\n", "text/javascript; charset=utf-8"),
    "js/page.mjs": (b"import './x.js';\n", "text/javascript; charset=utf-8"),
    "board.css": (b"body { margin: 0 }\n", "text/css; charset=utf-8"),
    "quorvanta.wasm": (b"\0asm\1\0\0\0" + bytes(range(256)), "application/wasm"),
    "data/openings.json": (b'{"a": 1}', "application/json"),
    "icon.png": (b"\x89PNG\r\n\x1a\n", "image/png"),
    "icon.svg": (b"<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"),
    "games/one.sgf": (b"(;GM[4]SZ[15];B[hh])", "text/plain; charset=utf-8"),
    "quorvanta-web.zip": (b"PK\5\6" + bytes(18), "application/zip"),
    "sub/index.html": (b"<p>sub</p>", "text/html; charset=utf-8"),
}


class StaticSite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="quorvanta-static-")
        cls.site = os.path.join(cls.work.name, "site")
        for name, (data, _) in FILES.items():
            cls.write(name, data)
        outside = os.path.join(cls.work.name, "outside")
        os.mkdir(outside)
        with open(os.path.join(outside, "secret.txt"), "w") as f:
            f.write(SECRET)
        # Links out of the folder, to a file and to a folder, and one to a file
        # inside it: none is followed.
        os.symlink(os.path.join(outside, "secret.txt"), os.path.join(cls.site, "secret.txt"))
        os.symlink(outside, os.path.join(cls.site, "out"))
        os.symlink("index.html", os.path.join(cls.site, "again.html"))
        os.mkfifo(os.path.join(cls.site, "pipe.js"))
        cls.write(".hidden/key.txt", b"key")
        # The board alone in a folder of its own: no engine beside it.
        board = os.path.join(cls.work.name, "bin", "quorvanta-board")
        os.mkdir(os.path.dirname(board))
        shutil.copy2(ARGS.board, board)
        cls.process = subprocess.Popen([board, "--static", cls.site, "--port", "0"], stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True, cwd=cls.work.name)
        first = cls.process.stdout.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
        if not found:
            cls.process.kill()
            raise RuntimeError("quorvanta-board --static did not start: " + first + cls.process.stdout.read())
        cls.port = int(found.group(1))

    @classmethod
    def tearDownClass(cls):
        cls.process.terminate()
        cls.process.wait(timeout=30)
        cls.process.stdout.close()
        cls.work.cleanup()

    @classmethod
    def write(cls, name, data):
        path = os.path.join(cls.site, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def request(self, method, path, headers=None, body=None):
        """Sends the request line as given; returns (status, headers, body) and
        checks the headers every answer carries, refusals and errors too."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            headers = dict({"Host": "127.0.0.1:%d" % self.port}, **(headers or {}))
            if body is not None:
                headers["Content-Length"] = str(len(body))
            for name, value in headers.items():
                connection.putheader(name, value)
            connection.endheaders(body)
            response = connection.getresponse()
            answer = response.status, response.headers, response.read()
        finally:
            connection.close()
        for name, value in ISOLATION.items():
            self.assertEqual(answer[1].get(name), value, "%s %s: %s" % (method, path, name))
        return answer

    def test_files_with_their_types(self):
        for name, (data, kind) in FILES.items():
            with self.subTest(name=name):
                status, headers, body = self.request("GET", "/" + name)
                self.assertEqual((status, headers.get("Content-Type"), body), (200, kind, data))
        for path, name in [("/", "index.html"), ("/sub/", "sub/index.html"), ("/quorvanta.js?v=2", "quorvanta.js")]:
            with self.subTest(path=path):
                status, _, body = self.request("GET", path)
                self.assertEqual((status, body), (200, FILES[name][0]))
        status, headers, body = self.request("HEAD", "/quorvanta.wasm")
        self.assertEqual((status, headers.get("Content-Length"), body),
                         (200, str(len(FILES["quorvanta.wasm"][0])), b""))

    def test_nothing_outside_the_folder_nor_off_its_files(self):
        # path as sent: the status it must get; nothing here may show what is
        # outside the folder or list one.
        cases = [
            ("/../outside/secret.txt", 400),
            ("/%2e%2e/outside/secret.txt", 400),
            ("/sub/%2E%2E/%2e%2e/outside/secret.txt", 400),
            ("/sub/..%2f..%2foutside/secret.txt", 400),
            ("/./index.html", 400),
            ("//etc/passwd", 400),
            ("/sub//index.html", 400),
            ("/%2fetc%2fpasswd", 400),
            ("/..%5coutside%5csecret.txt", 400),
            ("/index.html%00.png", 400),
            ("/.hidden/key.txt", 400),
            ("/" + "a" * 2000, 400),
            ("http://127.0.0.1/etc/passwd", 400),
            ("/secret.txt", 404),
            ("/out/secret.txt", 404),
            ("/again.html", 404),
            ("/pipe.js", 404),
            ("/sub", 404),
            ("/data/", 404),
            ("/missing.js", 404),
            ("/api/state", 404),
        ]
        for path, want in cases:
            with self.subTest(path=path):
                status, _, body = self.request("GET", path)
                self.assertEqual(status, want, body)
                self.assertNotIn(SECRET.encode(), body)

    def test_refusals(self):
        host = "127.0.0.1:%d" % self.port
        cases = [
            ("GET", "/", {"Host": "attacker.example:%d" % self.port}, None, 403),
            ("GET", "/", {"Host": "127.0.0.1:1"}, None, 403),
            ("GET", "/", {"Origin": "http://attacker.example"}, None, 403),
            ("POST", "/index.html", {"Origin": "http://" + host}, b"x=1", 405),
            ("PUT", "/new.html", {}, b"<p>new</p>", 405),
            ("DELETE", "/index.html", {}, b"", 405),
            ("OPTIONS", "/", {}, b"", 405),
        ]
        for method, path, headers, body, want in cases:
            with self.subTest(method=method, headers=headers):
                status, _, _ = self.request(method, path, headers, body)
                self.assertEqual(status, want)
        self.assertFalse(os.path.exists(os.path.join(self.site, "new.html")))
        status, _, body = self.request("GET", "/", {"Host": "localhost:%d" % self.port, "Origin": "http://" + host.replace("127.0.0.1", "localhost")})
        self.assertEqual((status, body), (200, FILES["index.html"][0]))

    def test_folder_rebuilt_while_serving(self):
        # `make web` removes the folder and makes it again.
        moved = self.site + ".old"
        os.rename(self.site, moved)
        try:
            status, _, _ = self.request("GET", "/")
            self.assertEqual(status, 404)
            self.write("index.html", b"<p>rebuilt</p>")
            status, _, body = self.request("GET", "/")
            self.assertEqual((status, body), (200, b"<p>rebuilt</p>"))
        finally:
            shutil.rmtree(self.site)
            os.rename(moved, self.site)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--board", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
