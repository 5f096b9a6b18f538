#!/usr/bin/env python3
"""Kills a process with SIGKILL a given number of milliseconds after it reached a point that can
be seen from outside, as a crash or a power cut would meet it there.

    killwatch.py PID DELAY_MS replaced PATH INODE   PATH no longer names the file INODE
    killwatch.py PID DELAY_MS opened PATH           the process holds PATH open

Prints "watching" once it watches, then "killed" or, when the process ended first, "ended".
Exits 1 when the point was not reached within a minute."""
import os
import signal
import sys
import time


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def replaced(path, inode):
    try:
        return os.stat(path).st_ino != inode
    except FileNotFoundError:
        return True


def holds_open(pid, path):
    wanted = os.path.realpath(path)
    folder = "/proc/%d/fd" % pid
    try:
        for fd in os.listdir(folder):
            try:
                if os.readlink(os.path.join(folder, fd)) == wanted:
                    return True
            except OSError:
                pass
    except OSError:
        pass
    return False


def main():
    pid, delay, point = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    if point == "replaced":
        reached = lambda: replaced(sys.argv[4], int(sys.argv[5]))
    else:
        reached = lambda: holds_open(pid, sys.argv[4])
    deadline = time.monotonic() + 60
    print("watching", flush=True)
    while not reached():
        if not running(pid):
            print("ended")
            return 0
        if time.monotonic() > deadline:
            print("the point was not reached")
            return 1
        time.sleep(0.0005)
    time.sleep(delay / 1000)
    if not running(pid):
        print("ended")
        return 0
    os.kill(pid, signal.SIGKILL)
    print("killed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
