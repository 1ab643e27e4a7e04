"""Writes to standard output a stereo 64-bit float WAV of SECONDS at 8 kHz with its sizes unknown
(0xFFFFFFFF), as programs write into pipes: a 440 Hz tone, one second repeated.

    write_long_wav.py SECONDS
"""
import math
import struct
import sys

RATE = 8000
CHANNELS = 2


def header():
    fmt = struct.pack("<HHIIHH", 3, CHANNELS, RATE, RATE * CHANNELS * 8, CHANNELS * 8, 64)
    return (b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"data" + struct.pack("<I", 0xFFFFFFFF))


def main():
    seconds = int(sys.argv[1])
    tone = [0.25 * math.sin(2 * math.pi * 440 * i / RATE) for i in range(RATE)]
    second = struct.pack(f"<{RATE * CHANNELS}d", *[x for x in tone for _ in range(CHANNELS)])
    out = sys.stdout.buffer
    written = 0
    try:
        out.write(header())
        for written in range(seconds):
            out.write(second)
    except BrokenPipeError:
        sys.stderr.write(f"the reader stopped reading after {written} of {seconds} s\n")
        sys.exit(1)


if __name__ == "__main__":
    main()
