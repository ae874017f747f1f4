#!/usr/bin/python3
"""A scripted engine for the board's tests: it speaks the protocol, plays the
first free point of a fixed list (on boards of 15 lines and more, spread over
rows 14, 12 and 10 so that it never makes five and never blocks the player's
lines; on smaller boards, row by row), names its process in a MESSAGE line,
and misbehaves on cue: the opponent's stone at 0,0 makes it exit, at 0,1
makes it hang without answering, at 0,2 makes it think for 5 s before it
answers (on the larger boards)."""
import os
import sys
import time

# Every other point of rows 14, 12 and 10, away from the player's stones
# (which the tests place near the top left and the centre).
SPREAD = [(x, y) for y in (14, 12, 10) for x in range(0, 15, 2)]


def script_for(size):
    return SPREAD if size >= 15 else [(x, y) for y in range(size) for x in range(size)]


def main():
    stones = []
    script = SPREAD
    while True:
        line = sys.stdin.readline()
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
            move = next(p for p in script if p not in stones)
            stones.append(move)
            print("MESSAGE pid %d" % os.getpid(), flush=True)
            print("MESSAGE 1;5;(%d,%d);1" % move, flush=True)
            print("%d,%d" % move, flush=True)
        elif command == "BOARD":
            # A whole position, as a fresh engine is sent the game so far.
            stones = []
            for entry in iter(sys.stdin.readline, ""):
                if entry.strip().upper() == "DONE":
                    break
                x, y, _ = (int(v) for v in entry.strip().split(","))
                stones.append((x, y))
            move = next(p for p in script if p not in stones)
            stones.append(move)
            print("MESSAGE pid %d" % os.getpid(), flush=True)
            print("MESSAGE 1;5;(%d,%d);1" % move, flush=True)
            print("%d,%d" % move, flush=True)
        elif command == "END":
            return 0


if __name__ == "__main__":
    sys.exit(main())
