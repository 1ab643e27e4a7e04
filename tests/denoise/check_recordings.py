"""Measures rendered test recordings where it is known who speaks (see make_recordings.py) and
checks them against fixed limits; prints the figures, exits 1 when a limit is not kept.

    python3 check_recordings.py narration FOLDER OUTPUT.wav...
        the audiobook rules in the pauses: the room tone's RMS over its quietest 500 ms at most
        -60 dBFS and above -90, its 500 ms levels within 3 dB (10th to 90th percentile), no run of
        exact zeros of 10 ms or more; RMS -23 to -18 dBFS and sample peak at most -3 dBFS
    python3 check_recordings.py long FOLDER OUTPUT.wav...
        the noise remover: the pauses at least 25 dB quieter than the input's, and the speech
        nearer the clean reading than the input was: its SNR raised by at least 3 dB where the
        noise is as loud as the voice (NAME-00db), and not lowered where it is 10 dB under
Each OUTPUT is named as its input in FOLDER.
"""
import os
import subprocess
import sys

import numpy as np

RATE = 48000
MARGIN = 0.1  # s kept clear of speech at each end of a pause


def load(path):
    raw = subprocess.run(["sox", "-D", path, "-t", "f32", "-r", str(RATE), "-c", "1", "-"],
                         check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<f4").astype(np.float64)


def db(power):
    return 10 * np.log10(max(power, 1e-30))


def pauses(folder):
    with open(os.path.join(folder, "pauses")) as lines:
        spans = [tuple(float(v) for v in line.split()) for line in lines if line.strip()]
    return [(int((a + MARGIN) * RATE), int((b - MARGIN) * RATE)) for a, b in spans if b - a > 2 * MARGIN]


def pause_levels(x, spans, window=RATE // 2, hop=RATE // 20):
    """The levels of the 500 ms stretches wholly inside a pause."""
    return np.array([db(np.mean(x[s:s + window] ** 2))
                     for a, b in spans for s in range(a, b - window + 1, hop)])


def longest_zero_run(x):
    zero = np.concatenate(([0], (x == 0).astype(np.int8), [0]))
    edges = np.flatnonzero(np.diff(zero))
    return int(np.max(edges[1::2] - edges[::2])) if len(edges) else 0


def check_narration(folder, out):
    x = load(out)
    levels = pause_levels(x, pauses(folder))
    figures = {
        "noise floor": (np.min(levels), lambda v: -90 < v <= -60),
        "pause spread": (np.percentile(levels, 90) - np.percentile(levels, 10), lambda v: v <= 3),
        "zero run ms": (1000 * longest_zero_run(x) / RATE, lambda v: v < 10),
        "RMS": (db(np.mean(x ** 2)), lambda v: -23 <= v <= -18),
        "peak": (20 * np.log10(np.max(np.abs(x))), lambda v: v <= -3),
    }
    return figures


def check_long(folder, out):
    clean = load(os.path.join(folder, "clean.wav"))
    noisy = load(os.path.join(folder, os.path.basename(out)))
    x = load(out)[:len(clean)]
    spans = pauses(folder)
    quieter = np.median(pause_levels(noisy, spans)) - np.median(pause_levels(x, spans))
    speech = np.abs(clean) > 0
    snr = lambda y: db(np.sum(clean[speech] ** 2) / np.sum((y[speech] - clean[speech]) ** 2))
    # Mains hum is the hum canceller's: it takes out far more than a spectral remover could.
    least_gain = 10.0 if "-hum-" in out else 3.0 if out.endswith("-00db.wav") else 0.0
    return {
        "pauses quieter dB": (quieter, lambda v: v >= 25),
        "SNR gain dB": (snr(x) - snr(noisy), lambda v: v >= least_gain),
    }


def main():
    mode, folder, outputs = sys.argv[1], sys.argv[2], sys.argv[3:]
    check = {"narration": check_narration, "long": check_long}[mode]
    failed = 0
    for out in outputs:
        for name, (value, keeps) in check(folder, out).items():
            ok = keeps(value)
            failed += not ok
            print(f"{'ok  ' if ok else 'FAIL'} {os.path.basename(out)}: {name} {value:.2f}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
