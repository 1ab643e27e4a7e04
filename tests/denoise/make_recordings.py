"""Test recordings for the noise remover and the audiobook target, from Debian's speech samples:
narrations (a reading with pauses in a quiet room, room tone at a given level) and long files
(the same voice with steady noise at a given SNR). Each comes with its clean reading and the
times of its pauses, so that a check can measure the output where no one speaks.

    python3 make_recordings.py FOLDER
writes FOLDER/NAME.wav for each, and the reading they share: FOLDER/clean.wav and FOLDER/pauses
(a pause a line: its start and end in seconds).
"""
import os
import subprocess
import sys
import wave

import numpy as np

RATE = 48000
READINGS = [f"/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-{k}.wav"
            for k in ("0870", "0880", "0890", "0920", "0930")]
ANNOUNCEMENTS = [f"/usr/share/sounds/alsa/{n}.wav" for n in ("Front_Center", "Front_Left", "Rear_Right")]


def load(path):
    raw = subprocess.run(["sox", "-R", "-D", path, "-t", "f32", "-r", str(RATE), "-c", "1", "-"],
                         check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype="<f4").astype(np.float64)


def write(path, samples):
    pcm = np.clip(np.round(samples * 8388607.0), -8388608, 8388607).astype("<i4")
    packed = np.frombuffer(pcm.tobytes(), dtype=np.uint8).reshape(-1, 4)[:, :3].tobytes()
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(3)
        out.setframerate(RATE)
        out.writeframes(packed)


def reading(seconds, rng):
    """Phrases at -24 dBFS RMS with pauses of 0.7 to 1.5 s; the pauses' times."""
    phrases = [load(p) for p in READINGS + ANNOUNCEMENTS]
    parts, pauses, at = [np.zeros(RATE)], [(0.0, 1.0)], 1.0
    while at < seconds:
        phrase = phrases[rng.integers(len(phrases))]
        phrase = phrase * 10 ** (-24 / 20) / np.sqrt(np.mean(phrase ** 2))
        gap = rng.uniform(0.7, 1.5)
        parts += [phrase, np.zeros(int(gap * RATE))]
        at += len(phrase) / RATE
        pauses.append((at, at + gap))
        at += gap
    return np.concatenate(parts), pauses


def noise(kind, length, rng):
    white = rng.standard_normal(length)
    spectrum = np.fft.rfft(white)
    f = np.fft.rfftfreq(length, 1 / RATE)
    if kind == "white":
        shaped = white
    elif kind == "pink":
        shaped = np.fft.irfft(spectrum / np.sqrt(np.maximum(f, 20.0)), length)
    elif kind == "fan":
        shaped = np.fft.irfft(spectrum / (1 + (f / 400.0) ** 2), length)
        shaped = shaped / np.std(shaped) + 0.3 * np.sin(2 * np.pi * 97.0 * np.arange(length) / RATE)
    else:  # hum: mains a little off 50 Hz, and its harmonics, over a little hiss
        t = np.arange(length) / RATE
        shaped = sum(np.sin(2 * np.pi * 50.02 * k * t + k) / k for k in range(1, 8)) + 0.05 * white
    return shaped / np.sqrt(np.mean(shaped ** 2))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = np.random.default_rng(2026)
    clean, pauses = reading(80.0, rng)
    speech_rms = np.sqrt(np.mean(clean[clean != 0] ** 2))
    files = {f"narration-{kind}-{-floor}": (kind, 10 ** (floor / 20))
             for kind, floor in (("pink", -45), ("fan", -48), ("hum", -50), ("white", -52), ("pink", -55))}
    files.update({f"long-{kind}-{snr:02d}db": (kind, speech_rms * 10 ** (-snr / 20))
                  for kind in ("white", "fan", "hum") for snr in (0, 10)})
    for name, (kind, level) in files.items():
        write(os.path.join(folder, name + ".wav"), clean + level * noise(kind, len(clean), rng))
    write(os.path.join(folder, "clean.wav"), clean)
    with open(os.path.join(folder, "pauses"), "w") as out:
        out.writelines(f"{start:.4f} {end:.4f}\n" for start, end in pauses)


if __name__ == "__main__":
    main()
