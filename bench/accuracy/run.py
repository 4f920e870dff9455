#!/usr/bin/python3
"""Beat accuracy of lumelo-analyze beside aubio's aubioonset, on generated tracks.

Builds a small set of synthetic tracks whose kick times are known (kicks with a
bass line, hats and a pad at several tempos and kick-to-rest levels; kicks in
pink noise; pink noise alone), runs both detectors on the same files and scores
each against the kicks: precision, recall and F-measure with one-to-one
matching within +-50 ms, and the median offset of the reported times. For
lumelo-analyze it also reports the median offset of --emit-time, the moment the
analyzer decided (the decision latency).

Needs python3-numpy and aubio-tools (Debian). The audio is generated in a
temporary folder and removed afterwards.

usage: bench/accuracy/run.py [--analyze PATH] [--seconds S] [--keep DIR]
       bench/accuracy/run.py beats ...   beat tracking instead (see beats.py)
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
WINDOW_S = 0.05


# --- synthesis ---------------------------------------------------------------

def kick_sound(rng):
    n = int(0.35 * RATE)
    t = np.arange(n) / RATE
    frequency = 50 + 100 * np.exp(-t / 0.03)  # a pitch drop from 150 to 50 Hz
    phase = 2 * np.pi * np.cumsum(frequency) / RATE
    body = np.exp(-t / 0.12) * (1 - np.exp(-t / 0.001)) * np.sin(phase)
    click = np.zeros(n)
    m = int(0.003 * RATE)
    click[:m] = np.diff(rng.standard_normal(m + 1)) * np.linspace(1, 0, m) * 0.15
    return body + click


def bass_note(frequency, length_s):
    n = int(length_s * RATE)
    t = np.arange(n) / RATE
    wave_ = sum(np.sin(2 * np.pi * k * frequency * t) / k for k in range(1, 5))
    attack = np.minimum(1, t / 0.008)
    release = np.minimum(1, (length_s - t) / 0.02)
    return wave_ * attack * np.maximum(release, 0)


def hat_sound(rng, decay_s):
    n = int(6 * decay_s * RATE)
    noise = np.diff(rng.standard_normal(n + 2), 2)
    return noise * np.exp(-np.arange(n) / RATE / decay_s)


def pad_chord(root, minor, length_s):
    n = int(length_s * RATE)
    t = np.arange(n) / RATE
    third = root * (2 ** ((3 if minor else 4) / 12))
    fifth = root * (2 ** (7 / 12))
    chord = sum(np.sin(2 * np.pi * f * t) + np.sin(2 * np.pi * f * 1.003 * t)
                for f in (root, third, fifth))
    envelope = np.minimum(1, t / 0.15) * np.minimum(1, np.maximum(0, (length_s - t) / 0.15))
    return chord * envelope


def place(track, sound, at_s, gain=1.0):
    start = int(round(at_s * RATE))
    if start >= len(track):
        return
    end = min(len(track), start + len(sound))
    track[start:end] += gain * sound[:end - start]


def rms(x):
    return float(np.sqrt(np.mean(x ** 2)))


def pink_noise(rng, n):
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1 / RATE)
    spectrum[1:] /= np.sqrt(f[1:])
    spectrum[0] = 0
    return np.fft.irfft(spectrum, n)


def kick_times(tempo, seconds):
    """Four on the floor from 1 s on, plus a kick on the "and" of beat 3 in
    every second bar; the first second is an intro without kicks."""
    beat = 60 / tempo
    times = []
    bar = 0
    while True:
        start = 1.0 + bar * 4 * beat
        if start >= seconds - 0.5:
            return sorted(t for t in times if t < seconds - 0.5)
        for k in range(4):
            times.append(start + k * beat)
        if bar % 2 == 1:
            times.append(start + 2.5 * beat)
        bar += 1


def band(tempo, seconds, rng, with_bass=True, with_pad=True):
    """The rest of the mix: bass line on the off-beats, hats and a pad."""
    n = int(seconds * RATE)
    beat = 60 / tempo
    bass, hats, pad = np.zeros(n), np.zeros(n), np.zeros(n)
    roots = [55.0, 43.65, 49.0, 41.2]
    bars = int(seconds / (4 * beat)) + 1
    for bar in range(bars):
        start = bar * 4 * beat
        root = roots[bar % 4]
        place(pad, pad_chord(4 * root, bar % 4 in (1, 3), 4 * beat + 0.15), start)
        for k in range(8):
            at = start + k * beat / 2
            if k % 2 == 1 and start + k * beat / 2 >= 0.5:
                place(bass, bass_note(root * (2 if k == 7 else 1), beat / 2 * 0.9), at)
        for k in range(16):
            at = start + k * beat / 4
            place(hats, hat_sound(rng, 0.06 if k % 4 == 2 else 0.015), at,
                  1.0 if k % 2 == 0 else 0.5)
    rest = 0.3 * hats / rms(hats)
    if with_pad:
        rest = rest + 0.5 * pad / rms(pad)
    if with_bass:
        rest = rest + bass / rms(bass)
    return rest


def kick_track(times, seconds, rng):
    track = np.zeros(int(seconds * RATE))
    for t in times:
        place(track, kick_sound(rng), t, 10 ** (rng.uniform(-1, 1) / 20))
    return track


def write_wav(path, signal):
    signal = signal / np.max(np.abs(signal)) * 0.9
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes((signal * 32767).astype("<i2").tobytes())


def tracks(seconds):
    """(name, kick times, signal) of every condition."""
    for tempo in (90, 120, 150):
        for level_db in (6, 0, -6, -12):
            rng = np.random.default_rng(tempo * 100 + level_db + 50)
            times = kick_times(tempo, seconds)
            rest = band(tempo, seconds, rng)
            kicks = kick_track(times, seconds, rng)
            mix = rest + kicks / rms(kicks) * rms(rest) * 10 ** (level_db / 20)
            yield f"{tempo} BPM, kicks {level_db:+d} dB", times, mix
    for name, with_bass, with_pad in (("no bass line", False, True),
                                      ("hats only", False, False)):
        rng = np.random.default_rng(11)
        times = kick_times(120, seconds)
        rest = band(120, seconds, rng, with_bass=with_bass, with_pad=with_pad)
        kicks = kick_track(times, seconds, rng)
        yield f"120 BPM, kicks +0 dB, {name}", times, rest + kicks / rms(kicks) * rms(rest)
    for level_db in (0, -6):
        rng = np.random.default_rng(7 + level_db)
        times = kick_times(120, seconds)
        noise = pink_noise(rng, int(seconds * RATE))
        kicks = kick_track(times, seconds, rng)
        mix = noise + kicks / rms(kicks) * rms(noise) * 10 ** (level_db / 20)
        yield f"120 BPM in pink noise, kicks {level_db:+d} dB", times, mix
    rng = np.random.default_rng(3)
    yield "pink noise only", [], pink_noise(rng, int(seconds * RATE))


# --- scoring -------------------------------------------------------------------

def match(reference, estimated, window=WINDOW_S):
    """One-to-one matching of sorted event times within the window (a greedy
    pass gives a maximum matching for events on a line). Returns the pairs."""
    pairs = []
    i = j = 0
    while i < len(reference) and j < len(estimated):
        r, e = reference[i], estimated[j]
        if abs(e - r) <= window + 1e-9:
            pairs.append((r, e))
            i += 1
            j += 1
        elif e < r:
            j += 1
        else:
            i += 1
    return pairs


def score(reference, estimated):
    pairs = match(reference, estimated)
    precision = len(pairs) / len(estimated) if estimated else (1.0 if not reference else 0.0)
    recall = len(pairs) / len(reference) if reference else 1.0
    f = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
    offset = float(np.median([e - r for r, e in pairs])) if pairs else math.nan
    return precision, recall, f, offset, len(estimated)


def first_column(text):
    return sorted(float(line.split()[0]) for line in text.splitlines() if line.strip())


def lumelo(analyze, path, *options):
    out = subprocess.run([analyze, *options, path], check=True, capture_output=True, text=True)
    return first_column(out.stdout)


def aubio(path, *options):
    out = subprocess.run(["aubioonset", "-i", path, *options], check=True,
                         capture_output=True, text=True)
    return first_column(out.stdout)


def ms(seconds):
    return "–" if math.isnan(seconds) else f"{seconds * 1000:+.0f} ms"


def prf(result):
    p, r, f = result[:3]
    return f"{p:.2f} / {r:.2f} / **{f:.2f}**"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--analyze", default=os.path.join(root, "build", "tools", "analyze",
                                                          "lumelo-analyze"))
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--keep", help="write the tracks here and keep them")
    args = parser.parse_args()
    if not os.access(args.analyze, os.X_OK):
        sys.exit(f"run.py: no lumelo-analyze at {args.analyze} (build it or pass --analyze)")
    if not shutil.which("aubioonset"):
        sys.exit("run.py: aubioonset not found (Debian package aubio-tools)")

    folder = args.keep or tempfile.mkdtemp(prefix="lumelo-accuracy-")
    os.makedirs(folder, exist_ok=True)
    rows = []
    try:
        for index, (name, times, signal) in enumerate(tracks(args.seconds)):
            path = os.path.join(folder, f"track{index:02d}.wav")
            write_wav(path, signal)
            ours = score(times, lumelo(args.analyze, path))
            emitted = score(times, lumelo(args.analyze, path, "--emit-time"))
            aubio_default = score(times, aubio(path))
            aubio_gap = score(times, aubio(path, "-M", "0.2"))
            rows.append((name, len(times), ours, emitted, aubio_default, aubio_gap))
            print(f"{name}: lumelo F {ours[2]:.2f}, aubio F {aubio_default[2]:.2f}",
                  file=sys.stderr)
    finally:
        if not args.keep:
            shutil.rmtree(folder)

    print(f"{args.seconds:.0f} s per track at {RATE} Hz; P / R / F within ±50 ms; "
          "offsets are medians over matched kicks.\n")
    print("| Condition | Kicks | lumelo-analyze P / R / F | beat time offset | "
          "`--emit-time` offset | aubioonset P / R / F | aubioonset -M 0.2 P / R / F | "
          "aubioonset offset |")
    print("|---|---:|---|---:|---:|---|---|---:|")
    for name, kicks, ours, emitted, aubio_default, aubio_gap in rows:
        if kicks:
            print(f"| {name} | {kicks} | {prf(ours)} | {ms(ours[3])} | {ms(emitted[3])} | "
                  f"{prf(aubio_default)} | {prf(aubio_gap)} | {ms(aubio_default[3])} |")
        else:
            per_minute = 60 / args.seconds
            print(f"| {name} | 0 | {ours[4] * per_minute:.0f} false beats/min | – | – | "
                  f"{aubio_default[4] * per_minute:.0f} false onsets/min | "
                  f"{aubio_gap[4] * per_minute:.0f} false onsets/min | – |")


if __name__ == "__main__":
    if sys.argv[1:2] == ["beats"]:
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import beats
        beats.main(sys.argv[2:])
    else:
        main()
