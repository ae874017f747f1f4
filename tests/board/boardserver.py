"""Starts quorvanta-board on a free loopback port for a test and talks to it."""
import json
import os
import re
import subprocess
import urllib.error
import urllib.parse
import urllib.request


class BoardServer:
    """One quorvanta-board process; --port 0 lets it pick a free port, which
    it prints on its first line."""

    def __init__(self, board, engine, records, env=None, options=()):
        self.process = subprocess.Popen(
            [board, "--port", "0", "--engine", engine, "--records", records, *options],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            env=dict(os.environ, **(env or {})))
        first = self.process.stdout.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
        if not found:
            self.process.kill()
            raise RuntimeError("quorvanta-board did not start: " + first + self.process.stdout.read())
        self.port = int(found.group(1))
        self.url = "http://127.0.0.1:%d" % self.port

    def request(self, method, path, params=None, body=None, headers=None):
        """Returns (HTTP status, decoded JSON or text); headers are added to
        the request's own (Host among them)."""
        data = None
        headers = dict(headers or {})
        if params is not None:
            data = urllib.parse.urlencode(params).encode()
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        elif body is not None:
            data = body if isinstance(body, bytes) else body.encode()
            headers["Content-Type"] = "text/plain"
        elif method == "POST":
            data = b""
        req = urllib.request.Request(self.url + path, data=data, method=method, headers=headers)
        try:
            with urllib.request.urlopen(req, timeout=120) as response:
                status, raw, kind = response.status, response.read(), response.headers.get_content_type()
        except urllib.error.HTTPError as error:
            status, raw, kind = error.code, error.read(), error.headers.get_content_type()
        text = raw.decode()
        return status, json.loads(text) if kind == "application/json" else text

    def stop(self):
        """Ends the server with SIGTERM; returns its exit status."""
        self.process.terminate()
        try:
            return self.process.wait(timeout=30)
        finally:
            self.process.stdout.close()
