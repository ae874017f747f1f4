#!/usr/bin/python3
"""A scripted engine for the board's tests: it speaks the protocol, plays the
first free point of a fixed list spread over the edge rows (so that it never
makes five and never blocks the player's lines), names its process in a
MESSAGE line, and misbehaves on cue: the opponent's stone at 0,0 makes it
exit, at 0,1 makes it hang without answering."""
import os
import sys
import time

# Every other point of rows 14, 12 and 10, away from the player's stones
# (which the tests place near the top left and the centre).
SCRIPT = [(x, y) for y in (14, 12, 10) for x in range(0, 15, 2)]


def main():
    stones = []
    while True:
        line = sys.stdin.readline()
        if not line:
            return 0
        words = line.strip().split(" ", 1)
        command = words[0].upper()
        if command in ("START", "RESTART"):
            stones = []
            print("OK", flush=True)
        elif command == "TAKEBACK":
            if stones:
                stones.pop()
            print("OK", flush=True)
        elif command in ("BEGIN", "TURN"):
            if command == "TURN":
                x, y = (int(v) for v in words[1].split(","))
                if (x, y) == (0, 0):
                    return 3
                if (x, y) == (0, 1):
                    time.sleep(3600)
                stones.append((x, y))
            move = next(p for p in SCRIPT if p not in stones)
            stones.append(move)
            print("MESSAGE pid %d" % os.getpid(), flush=True)
            print("MESSAGE 1;5;(%d,%d);1" % move, flush=True)
            print("%d,%d" % move, flush=True)
        elif command == "END":
            return 0


if __name__ == "__main__":
    sys.exit(main())
