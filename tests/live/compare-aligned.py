#!/usr/bin/python3
"""Compares a host's live recording with the renderer's output.

The recording has two channels: what the player sent (left) and what came out of the plug-in
(right). The player's input is found in the left channel, checked bit for bit, and the right channel
is compared with the renderer's output at the input's position plus the reported latency, in 100-ms
windows, from the first sound to where the input is known complete.

Usage: compare-aligned.py PLAYED RECORDING RENDERED LATENCY"""
import subprocess
import sys

import numpy as np

RATE = 48000
WINDOW = RATE // 10


def read(path):
    channels = int(subprocess.run(["soxi", "-c", path], capture_output=True, text=True, check=True).stdout)
    raw = subprocess.run(["sox", path, "-t", "f32", "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, dtype=np.float32).reshape(-1, channels)


def find_start(played, sent):
    """Where the played file begins in the recording's input channel, found by its first sound."""
    first = int(np.argmax(played != 0))
    for index in np.flatnonzero(sent == played[first]):
        start = int(index) - first
        if start >= 0 and np.array_equal(sent[start + first:start + first + WINDOW], played[first:first + WINDOW]):
            return start
    return None


def main():
    played, recording, rendered = (read(path)[:, 0:2] for path in sys.argv[1:4])
    latency = int(sys.argv[4])
    played, rendered = played[:, 0], rendered[:, 0]
    sent, received = recording[:, 0], recording[:, 1]

    start = find_start(played, sent)
    if start is None:
        print("FAIL: the played file is not in the recording's input channel")
        return 1
    # A player's last, partial block may be cut: compare where the input arrived whole.
    arrived = sent[start:start + len(played)]
    mismatch = np.flatnonzero(arrived != played[:len(arrived)])
    whole = int(mismatch[0]) if len(mismatch) else len(arrived)
    length = min(whole, len(received) - start - latency)
    print(f"input found at sample {start} of the recording; {whole} of {len(played)} samples arrived whole")
    if length < len(played) - 2 * RATE:
        print("FAIL: less than all but the last two seconds of the input can be compared")
        return 1

    # The silence before the recording's first sound is left out: it would flatter the median.
    first = int(np.argmax(played != 0))
    live = received[start + latency + first:start + latency + length]
    offline = rendered[first:length]
    levels = []
    for begin in range(0, len(offline) - WINDOW + 1, WINDOW):
        difference = (live[begin:begin + WINDOW] - offline[begin:begin + WINDOW]).astype(np.float64)
        levels.append(10 * np.log10(np.mean(difference ** 2) + 1e-30))
    levels = np.array(levels)
    median, worst = float(np.median(levels)), float(np.max(levels))
    print(f"difference from the renderer in {len(levels)} windows of 100 ms: "
          f"median {median:.1f} dB, worst {worst:.1f} dB (at {(first + np.argmax(levels) * WINDOW) / RATE:.1f} s)")
    if median > -90 or worst > -60:
        print("FAIL: the live output is not the renderer's (median must be -90 dB or better, every window -60 dB)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
