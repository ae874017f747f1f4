#!/usr/bin/python3
"""A scripted engine for the board's tests: it speaks the protocol, plays the
first free point of a fixed list (on boards of 15 lines and more, spread over
rows 14, 12 and 10 so that it never makes five and never blocks the player's
lines; on smaller boards, row by row), names its process in a MESSAGE line,
and misbehaves on cue: the opponent's stone at 0,0 makes it exit, at 0,1
makes it hang without answering, at 0,2 makes it think for 5 s before it
answers (on the larger boards). FAKE_TABLE_MIB in its environment makes it
tell of a smaller table first. Asked for lines (INFO show_pv, multi_pv) it
reports ranked lines of its next free points after each iteration; given a
turn of a minute or more it deepens an iteration every 0.2 s until a STOP
line, which it answers at once after the line of the depth it cuts short.

A stone at 14,0 to 14,4 of a position it is asked to search, or of
its game when it is to move, scripts its report (what the real engine writes for such positions): at 14,0 every
move loses (its ranks are losses with five=, the iteration line names no
move with -10000, then "Er..." and a point of no rank, as the engine's
heuristic gives one); at 14,1 the position is drawn (ranks score=0 draw=1);
at 14,2 the search is stopped before its first iteration names a move
(0 and no move, "Er...", the same unranked point); at 14,3 Black wins:
with Black to move a turn under a minute finds the whole line (seven of its
next free points, depth 3, five=4), a deep search (a minute or more) stops
at its first iteration with the first move alone (depth 1, score 9999), as
the engine's search stops on a decided root; with White to move the search
stops at once too, White's first free point lost in 10 plies (score -9990);
at 14,4 the side to move wins by fours found before the search ("Here it
is!", a score of 6500 that tells no length, and one line with five=3).

Its swap2 decisions are set by the stones it is shown: with none it places
the centre and the points right of and below it; with three, the first
stone's x picks SWAP (x % 3 == 0), one stone (1) or two stones (2), except
that a first stone at 0,4 gets a stone on an occupied point and one at 0,2
a SWAP after 3 s; with five, the
fifth stone's x picks SWAP (even) or one stone (odd). Its stones are the
first free points of its list."""
import os
import select
import sys
import time

# Every other point of rows 14, 12 and 10, away from the player's stones
# (which the tests place near the top left and the centre).
SPREAD = [(x, y) for y in (14, 12, 10) for x in range(0, 15, 2)]


def script_for(size):
    return SPREAD if size >= 15 else [(x, y) for y in range(size) for x in range(size)]


class Input:
    """Lines of standard input, read without Python's buffering so that a
    STOP can be looked for while the engine thinks."""

    def __init__(self):
        self.buffer = b""

    def line(self, timeout=None):
        while b"\n" not in self.buffer:
            if timeout is not None and not select.select([0], [], [], timeout)[0]:
                return None
            chunk = os.read(0, 4096)
            if not chunk:
                return ""
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode() + "\n"


def pv(rank, depth, score, line, extra=""):
    print("MESSAGE pv rank=%d depth=%d score=%d %snodes=%d ms=%d line=%s" % (
        rank, depth, score, extra, 100 * depth, 200 * depth, " ".join("%d,%d" % p for p in line)), flush=True)


def scripted_report(stones, free, ranks, deep=False):
    """The report of a lost, drawn, cut-short or won search, cued by a stone
    at 14,0, 14,1, 14,2, 14,3 or 14,4; returns the answer, or None for an ordinary
    search."""
    if (14, 3) in stones and len(stones) % 2 == 1:
        pv(1, 1, -9990, free[:1])
        print("MESSAGE 1;-9990;(%d,%d);1" % free[0], flush=True)
        return free[0]
    if (14, 3) in stones:
        if deep:
            pv(1, 1, 9999, free[:1])
            print("MESSAGE 1;9999;(%d,%d);1" % free[0], flush=True)
        else:
            pv(1, 3, 9993, free[:7], "five=4 ")
            print("MESSAGE 3;9993;(%d,%d);30" % free[0], flush=True)
        return free[0]
    if (14, 0) in stones:
        for rank in range(1, min(ranks, len(free) - 1) + 1):
            pv(rank, 4, -(9990 + rank), [free[rank - 1], free[-1]], "five=-%d " % (6 - rank))
        print("MESSAGE 4;-10000;(-1,0);12", flush=True)
        print("MESSAGE Nodes=400, Time=12ms, speed=33333, depth=4-6, Evaluation=-10000", flush=True)
        print("MESSAGE Er...", flush=True)
        return free[-1]
    if (14, 1) in stones:
        for rank in range(1, min(ranks, len(free)) + 1):
            pv(rank, 6, 0, [free[rank - 1], free[-1]], "draw=1 ")
        print("MESSAGE 6;0;(%d,%d);20" % free[0], flush=True)
        return free[0]
    if (14, 4) in stones:
        print("MESSAGE Here it is!", flush=True)
        if ranks:
            pv(1, 0, 6500, free[:5], "five=3 ")
        return free[0]
    if (14, 2) in stones:
        print("MESSAGE 1;0;(-1,0);0", flush=True)
        print("MESSAGE Nodes=0, Time=0ms, speed=0, depth=1-0, Evaluation=0", flush=True)
        print("MESSAGE Er...", flush=True)
        return free[-1]
    return None


def think(source, stones, script, settings):
    """Writes the iterations and their lines, deepening until a STOP when the
    turn is long, and returns the move."""
    free = [p for p in script if p not in stones]
    ranks = settings["multi_pv"] if settings["multi_pv"] > 1 or settings["show_pv"] else 0
    deep = settings["timeout_turn"] >= 60000
    scripted = scripted_report(stones, free, ranks, deep)
    if scripted is not None:
        return scripted
    depth = 0
    while True:
        depth += 1
        print("MESSAGE %d;%d;(%d,%d);%d" % ((depth, 5) + free[0] + (depth,)), flush=True)
        for rank in range(1, min(ranks, len(free)) + 1):
            line = [free[rank - 1]] + [p for p in free if p != free[rank - 1]][:depth + 1]
            pv(rank, depth, 40 - 10 * rank, line)
        if not deep or depth >= 50:
            return free[0]
        started = time.monotonic()
        while time.monotonic() - started < 0.2:
            line = source.line(0.2 - (time.monotonic() - started))
            if line is None:
                break
            if line == "" or line.strip().upper().startswith("STOP"):
                # As the real engine does, the depth cut short writes its
                # iteration line (the same move) and no ranked lines.
                print("MESSAGE %d;%d;(%d,%d);%d" % ((depth + 1, 5) + free[0] + (depth + 1,)), flush=True)
                return free[0]


def main():
    # Told to have less memory, it says so first, as the WebAssembly engine
    # does when a browser refuses its table.
    if os.environ.get("FAKE_TABLE_MIB"):
        print("MESSAGE Hash table: %s MiB, not 256 MiB, as no more memory was given." % os.environ["FAKE_TABLE_MIB"],
              flush=True)
    stones = []
    script = SPREAD
    source = Input()
    settings = {"show_pv": 0, "multi_pv": 1, "timeout_turn": 1000}
    while True:
        line = source.line()
        if not line:
            return 0
        words = line.strip().split(" ", 1)
        command = words[0].upper()
        if command in ("START", "RESTART"):
            if command == "START":
                script = script_for(int(words[1]))
            stones = []
            print("OK", flush=True)
        elif command == "TAKEBACK":
            if stones:
                stones.pop()
            print("OK", flush=True)
        elif command in ("BEGIN", "TURN"):
            if command == "TURN":
                x, y = (int(v) for v in words[1].split(","))
                if (x, y) == (0, 0) and script is SPREAD:
                    return 3
                if (x, y) == (0, 1) and script is SPREAD:
                    time.sleep(3600)
                if (x, y) == (0, 2) and script is SPREAD:
                    time.sleep(5)
                stones.append((x, y))
            print("MESSAGE pid %d" % os.getpid(), flush=True)
            # A game's turn is scripted by the same stones as a search of a position.
            move = scripted_report(stones, [p for p in script if p not in stones], 0)
            if move is None:
                move = next(p for p in script if p not in stones)
                print("MESSAGE 1;5;(%d,%d);1" % move, flush=True)
            stones.append(move)
            print("%d,%d" % move, flush=True)
        elif command == "BOARD":
            # A whole position, as a fresh engine is sent the game so far.
            stones = []
            for entry in iter(source.line, ""):
                if entry.strip().upper() == "DONE":
                    break
                x, y, _ = (int(v) for v in entry.strip().split(","))
                stones.append((x, y))
            print("MESSAGE pid %d" % os.getpid(), flush=True)
            move = think(source, stones, script, settings)
            stones.append(move)
            print("%d,%d" % move, flush=True)
        elif command == "SWAP2BOARD":
            placed = []
            for entry in iter(source.line, ""):
                if entry.strip().upper() == "DONE":
                    break
                x, y = (int(v) for v in entry.strip().split(",")[:2])
                placed.append((x, y))
            free = [p for p in script if p not in placed]
            print("MESSAGE pid %d" % os.getpid(), flush=True)
            if not placed:
                c = 7 if script is SPREAD else int(len(script) ** 0.5) // 2
                answer = [(c, c), (c + 1, c), (c, c + 1)]
            elif len(placed) == 3 and placed[0] == (0, 4):
                answer = [placed[1]]
            elif len(placed) == 3:
                if placed[0] == (0, 2):
                    time.sleep(3)
                answer = [None, free[:1], free[:2]][placed[0][0] % 3]
            else:
                answer = None if placed[4][0] % 2 == 0 else free[:1]
            print("SWAP" if answer is None else " ".join("%d,%d" % p for p in answer), flush=True)
        elif command == "INFO":
            key, _, value = words[1].partition(" ") if len(words) > 1 else ("", "", "")
            if key in settings and value.strip().lstrip("-").isdigit():
                settings[key] = int(value)
        elif command == "END":
            return 0


if __name__ == "__main__":
    sys.exit(main())
