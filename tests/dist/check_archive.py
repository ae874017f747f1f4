#!/usr/bin/env python3
"""Checks a release archive as a user gets it: its SHA-256 file, its file list,
the version in its name against the one the engine reports in ABOUT, and that
the programs start from the unpacked folder.

    check_archive.py ARCHIVE [--build DIR] [--unpack DIR]
    check_archive.py --pack CPACK-CONFIG [--build DIR]

--pack runs CPack on a build tree's CPackConfig.cmake into a temporary folder
and checks the archive it writes. --build names the build tree whose programs
the archive must carry unchanged, so that every test run on them holds for the
archive too; for the web archive it names the static folder (dist/web) that
was packed, whose files the archive must hold unchanged, all but the Node.js
launcher. The Windows engine is not started here: scripts/test-windows runs
the end-to-end suite on the one from the archive.
"""
import argparse
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "board"))
from boardserver import BoardServer  # noqa: E402

NAME = re.compile(r"^quorvanta-(\d+(?:\.\d+)*)-(linux-x86_64|windows-x86_64|web)\.(tar\.gz|zip)$")
# Files of each archive below its top folder; the board's web server library
# keeps the name (and version) of the build machine's.
EXPECTED = {
    "linux": ["README.txt", "bin/pbrain-quorvanta", "bin/quorvanta", "bin/quorvanta-board",
              "bin/quorvanta-soak", re.compile(r"lib/libcpp-httplib\.so\.[0-9.]+")],
    "windows": ["README.txt", "pbrain-quorvanta.exe"],
}
# The web archive holds the static site, whose page will add files of its own:
# the engine's must be there, the launcher for managers must not.
WEB_ENGINE = ["quorvanta.js", "quorvanta.wasm", "quorvanta.worker.js"]
WEB_LEFT_OUT = ["quorvanta-node"]
PROGRAMS = {"linux": ["bin/quorvanta", "bin/quorvanta-board", "bin/quorvanta-soak"],
            "windows": ["pbrain-quorvanta.exe"]}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)
    return condition


def members(archive):
    """Returns {name: (kind, link target, mode)} of the files (not folders) in the archive."""
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            return {i.filename: ("file", None, i.external_attr >> 16) for i in z.infolist() if not i.is_dir()}
    with tarfile.open(archive) as t:
        found = {}
        for m in t.getmembers():
            if m.isdir():
                continue
            kind = "link" if m.issym() else "file" if m.isfile() else "other"
            found[m.name] = (kind, m.linkname if m.issym() else None, m.mode)
        return found


def matches(expected, names):
    left = set(names)
    for want in expected:
        hits = [n for n in left if (want.fullmatch(n) if isinstance(want, re.Pattern) else n == want)]
        if not check(len(hits) == 1, "expected one file %s, found %s" % (getattr(want, "pattern", want), hits)):
            continue
        left.discard(hits[0])
    check(not left, "unexpected files in the archive: %s" % sorted(left))


def engine_version(command):
    """Returns the versions in the ready line and in ABOUT of the engine."""
    out = subprocess.run(command, input="ABOUT\nEND\n", capture_output=True, text=True, timeout=120).stdout
    lines = out.splitlines()
    ready = re.fullmatch(r"MESSAGE Quorvanta (\S+) is ready\.", lines[0]) if lines else None
    about = re.search(r'^name="Quorvanta", version="([^"]*)"', out, re.M)
    return ready and ready.group(1), about and about.group(1)


def check_archive(archive, build, unpack):
    base = os.path.basename(archive)
    found = NAME.match(base)
    if not check(found, "archive name %s is not quorvanta-VERSION-SYSTEM-x86_64.EXT nor quorvanta-VERSION-web.zip" % base):
        return
    version, system = found.group(1), found.group(2).split("-")[0]
    top = base[: -len("." + found.group(3))]
    print("archive %s: version %s, %s" % (base, version, system))

    # The checksum file is what `sha256sum -c` reads: the digest, two blanks
    # and the archive's file name.
    with open(archive + ".sha256") as f:
        line = f.read().strip()
    with open(archive, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    check(line == "%s  %s" % (digest, base), "checksum file says %r, the archive's digest is %s" % (line, digest))
    result = subprocess.run(["sha256sum", "-c", base + ".sha256"], cwd=os.path.dirname(archive) or ".",
                            capture_output=True, text=True)
    check(result.returncode == 0, "sha256sum -c: " + result.stdout + result.stderr)

    listed = members(archive)
    check(all(n.startswith(top + "/") for n in listed), "files outside the folder %s/: %s" % (top, sorted(listed)))
    unsafe = [n for n in listed if n.startswith("/") or "\\" in n or ".." in n.split("/")]
    check(not unsafe, "paths that could land outside the unpacked folder: %s" % unsafe)
    inside = {n[len(top) + 1:]: v for n, v in listed.items()}
    if system == "web":
        missing = [n for n in WEB_ENGINE if n not in inside]
        check(not missing, "the web archive lacks %s" % missing)
        check(not any(n in inside for n in WEB_LEFT_OUT), "the web archive holds %s" % WEB_LEFT_OUT)
    else:
        matches(EXPECTED[system], inside)
    if system == "linux":
        check(inside.get("bin/pbrain-quorvanta", ("",))[:2] == ("link", "quorvanta"),
              "bin/pbrain-quorvanta is not a link to quorvanta: %s" % (inside.get("bin/pbrain-quorvanta"),))
        for program in PROGRAMS[system]:
            mode = inside.get(program, ("", None, 0))[2]
            check(mode & stat.S_IXUSR, "%s is not executable (mode %o)" % (program, mode))

    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            z.extractall(unpack)
    else:
        with tarfile.open(archive) as t:
            # Newer Pythons check members on the way out; the archive holds
            # only plain files and one relative link.
            if hasattr(tarfile, "data_filter"):
                t.extractall(unpack, filter="data")
            else:
                t.extractall(unpack)
    root = os.path.join(unpack, top)

    if system == "web":
        check_web(root, inside, version, build)
        return

    with open(os.path.join(root, "README.txt"), "rb") as f:
        readme = f.read()
    check(("Quorvanta %s" % version).encode() in readme, "README.txt does not name version %s" % version)
    if system == "windows":
        check(readme.count(b"\n") == readme.count(b"\r\n"), "README.txt has lines not ended by CR LF")

    if build:
        for program in PROGRAMS[system]:
            built = os.path.join(build, os.path.basename(program))
            with open(built, "rb") as a, open(os.path.join(root, program), "rb") as b:
                check(a.read() == b.read(), "%s differs from the build's %s" % (program, built))

    if system != "linux":
        return
    for name in ["bin/quorvanta", "bin/pbrain-quorvanta"]:
        ready, about = engine_version([os.path.join(root, name)])
        check(ready == version and about == version,
              "%s reports version %s (ready line) and %s (ABOUT), the archive's name %s" % (name, ready, about, version))

    soak = subprocess.run([os.path.join(root, "bin/quorvanta-soak"), "--help"], capture_output=True, text=True)
    check(soak.returncode == 0 and "usage: quorvanta-soak" in soak.stdout, "quorvanta-soak --help: %s" % soak)

    # The board from the unpacked folder finds the engine beside it, serves
    # its page and loads the web server library the archive carries.
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    with tempfile.TemporaryDirectory() as records:
        server = BoardServer(os.path.join(root, "bin/quorvanta-board"), os.path.join(root, "bin/quorvanta"),
                             records)
        try:
            status, page = server.request("GET", "/")
            check(status == 200 and "<html" in page.lower(), "the board's page: HTTP %s" % status)
            with open("/proc/%d/maps" % server.process.pid) as f:
                maps = f.read()
            loaded = sorted({line.split()[-1] for line in maps.splitlines() if "libcpp-httplib" in line})
            lib = os.path.realpath(os.path.join(root, "lib"))
            check(loaded and all(os.path.realpath(p).startswith(lib + os.sep) for p in loaded),
                  "the board loaded %s, not the archive's library" % loaded)
        finally:
            server.stop()


def check_web(root, inside, version, folder):
    """The web archive unpacked: the folder's files unchanged, and the engine
    in it reporting the archive's version when run under Node.js."""
    if folder:
        packed = sorted(os.path.relpath(os.path.join(d, f), folder)
                        for d, _, files in os.walk(folder) for f in files)
        packed = [n for n in packed if n not in WEB_LEFT_OUT]
        check(sorted(inside) == packed, "the archive holds %s, the folder %s" % (sorted(inside), packed))
        for name in (n for n in packed if n in inside):
            with open(os.path.join(folder, name), "rb") as a, open(os.path.join(root, name), "rb") as b:
                check(a.read() == b.read(), "%s differs from the folder's" % name)
    node = shutil.which("node") or shutil.which("nodejs")
    if check(node, "Node.js is needed to start the web archive's engine"):
        ready, about = engine_version([node, os.path.join(root, "quorvanta.js")])
        check(ready == version and about == version,
              "quorvanta.js under Node.js reports version %s (ready line) and %s (ABOUT), the archive's name %s"
              % (ready, about, version))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("archive", nargs="?")
    parser.add_argument("--pack", metavar="CPACK-CONFIG")
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--build")
    parser.add_argument("--unpack")
    args = parser.parse_args()
    if (args.archive is None) == (args.pack is None):
        parser.error("give an archive or --pack")

    with tempfile.TemporaryDirectory(prefix="quorvanta-dist-") as work:
        archive = args.archive
        if args.pack:
            out = os.path.join(work, "out")
            subprocess.run([args.cpack, "--config", args.pack, "-B", os.path.join(work, "cpack"),
                            "-D", "CPACK_OUTPUT_FILE_PREFIX=" + out], check=True, stdout=subprocess.DEVNULL)
            made = sorted(n for n in os.listdir(out))
            archives = [n for n in made if not n.endswith(".sha256")]
            if not check(len(archives) == 1 and made == sorted(archives + [archives[0] + ".sha256"]),
                         "CPack wrote %s, not one archive and its checksum" % made):
                return 1
            archive = os.path.join(out, archives[0])
        unpack = args.unpack or os.path.join(work, "unpacked")
        check_archive(archive, args.build, unpack)

    print("%d failed checks" % len(failures) if failures else "archive ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
