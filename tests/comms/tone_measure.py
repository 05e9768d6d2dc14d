#!/usr/bin/env python3
"""Measures a recorded tone: raw little-endian 32-bit float samples.

Usage: tone_measure.py FILE RATE CHANNELS SKIP_SECONDS
Prints one JSON object: "frequency" (Hz, the spectrum's peak refined by
parabolic interpolation on a Hann window), "rms" (of channel 0 after the
skipped start), "rest_db" (energy more than 50 Hz away from the peak,
relative to the whole, in dB) and "frames".
"""
import json
import sys

import numpy as np


def main():
    path, rate, channels, skip = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    data = np.fromfile(path, dtype="<f4")
    frames = len(data) // channels
    mono = data[: frames * channels].reshape(frames, channels)[:, 0].astype(np.float64)
    mono = mono[int(skip * rate):]
    if len(mono) < rate // 10:
        print(json.dumps({"frames": int(frames), "error": "too short"}))
        return
    window = np.hanning(len(mono))
    spectrum = np.abs(np.fft.rfft(mono * window)) ** 2
    freqs = np.fft.rfftfreq(len(mono), 1.0 / rate)
    peak = int(np.argmax(spectrum[1:]) + 1)
    a, b, c = np.log(spectrum[peak - 1: peak + 2] + 1e-300)
    offset = 0.5 * (a - c) / (a - 2 * b + c) if (a - 2 * b + c) != 0 else 0.0
    frequency = (peak + offset) * rate / len(mono)
    near = np.abs(freqs - frequency) <= 50.0
    total = float(np.sum(spectrum))
    rest = float(np.sum(spectrum[~near]))
    print(json.dumps({
        "frames": int(frames),
        "frequency": float(frequency),
        "rms": float(np.sqrt(np.mean(mono ** 2))),
        "rest_db": 10.0 * np.log10(max(rest, 1e-300) / total),
    }))


if __name__ == "__main__":
    main()
