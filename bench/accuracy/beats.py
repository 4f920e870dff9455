#!/usr/bin/python3
"""Beat tracking accuracy of lumelo-analyze --beats beside aubio's aubiotrack.

Generates a seeded corpus whose beat grids are exact (straight four on the
floor, a kick-led mix with an off-beat bass line 6 dB under the kick,
syncopated, swung and half-time patterns, +-5 % tempo ramps, sudden tempo
changes, a break of a few bars, drum-less pads and straight tracks in pink
noise at several signal-to-noise ratios; 80 to 170 BPM), runs both trackers on
the same 48 kHz files and scores each against the grid:

  * F-measure of one-to-one matches within +-70 ms, the first 5 s ignored
    (and, on the break tracks, the bars without drums: neither the grid there
    nor what a tracker says there counts);
  * the median offset of matched beats (reported minus true; negative is early);
  * tempo-octave errors: tracks whose reported beats run at half or double the
    true rate (the median ratio of reported to true beat period);
  * on drum-less pads, where the right answer is nothing, false beats a minute;
  * CPU: user + system time per second of audio, in % of one core, for each
    program as a whole (file decoding included).

lumelo-analyze runs with --beats --emit-time when it has them, which also
gives the median lead of each prediction (emit time minus beat time; negative
means the beat was announced before it sounded). A lumelo-analyze without
--beats is scored on what it prints by default (its kicks).

Needs python3-numpy and aubio-tools (Debian). The audio is generated in a
temporary folder and removed afterwards; --keep DIR keeps it, with the true
grid of each track beside it (NAME.beats, one time a line; NAME.ignore holds
the ignored spans).

usage: bench/accuracy/run.py beats [--analyze PATH] [--seconds S] [--keep DIR]
                                   [--only WORD]
"""

import argparse
import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 48000
WINDOW_S = 0.07
SKIP_S = 5.0


# --- sounds ------------------------------------------------------------------

def kick_sound(rng):
    n = int(0.35 * RATE)
    t = np.arange(n) / RATE
    frequency = 50 + 100 * np.exp(-t / 0.03)
    phase = 2 * np.pi * np.cumsum(frequency) / RATE
    body = np.exp(-t / 0.12) * (1 - np.exp(-t / 0.001)) * np.sin(phase)
    m = int(0.003 * RATE)
    click = np.zeros(n)
    click[:m] = np.diff(rng.standard_normal(m + 1)) * np.linspace(1, 0, m) * 0.15
    return body + click


def snare_sound(rng):
    n = int(0.25 * RATE)
    t = np.arange(n) / RATE
    tone = np.sin(2 * np.pi * 185 * t) * np.exp(-t / 0.04)
    noise = np.diff(rng.standard_normal(n + 1)) * np.exp(-t / 0.07) * 0.5
    return (tone + noise) * (1 - np.exp(-t / 0.0005))


def hat_sound(rng, decay_s):
    n = int(6 * decay_s * RATE)
    noise = np.diff(rng.standard_normal(n + 2), 2)
    return noise * np.exp(-np.arange(n) / RATE / decay_s)


def bass_note(frequency, length_s):
    n = max(1, int(length_s * RATE))
    t = np.arange(n) / RATE
    tone = sum(np.sin(2 * np.pi * k * frequency * t) / k for k in range(1, 5))
    attack = np.minimum(1, t / 0.008)
    release = np.maximum(0, np.minimum(1, (length_s - t) / 0.02))
    return tone * attack * release


def pad_chord(root, minor, length_s, attack_s=0.15):
    n = int(length_s * RATE)
    t = np.arange(n) / RATE
    third = root * 2 ** ((3 if minor else 4) / 12)
    fifth = root * 2 ** (7 / 12)
    chord = sum(np.sin(2 * np.pi * f * t) + np.sin(2 * np.pi * f * 1.003 * t)
                for f in (root, third, fifth))
    return chord * np.minimum(1, t / attack_s) * np.minimum(1, np.maximum(0, (length_s - t) / attack_s))


def pink_noise(rng, n):
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1 / RATE)
    spectrum[1:] /= np.sqrt(f[1:])
    spectrum[0] = 0
    return np.fft.irfft(spectrum, n)


def place(track, sound, at_s, gain=1.0):
    start = int(round(at_s * RATE))
    if start < 0 or start >= len(track):
        return
    end = min(len(track), start + len(sound))
    track[start:end] += gain * sound[:end - start]


def rms(x):
    return float(np.sqrt(np.mean(x ** 2))) or 1.0


# --- grids and patterns ------------------------------------------------------

def grid(seconds, start_s, tempo_at):
    """Beat times from start_s to the end; tempo_at(t) gives BPM at time t."""
    times = [start_s]
    while True:
        t = times[-1]
        step = 60 / tempo_at(t)
        # the midpoint tempo keeps a ramp's beats where the integral puts them
        step = 60 / tempo_at(t + step / 2)
        if t + step >= seconds - 0.3:
            return np.array(times)
        times.append(t + step)


def at_position(beats, position):
    """Time of a fractional beat position (beat index plus fraction)."""
    i = int(math.floor(position))
    if i + 1 < len(beats):
        return beats[i] + (position - i) * (beats[i + 1] - beats[i])
    if i < len(beats):
        return beats[i] + (position - i) * (beats[i] - beats[i - 1])
    return math.inf


# One bar of each pattern: instrument -> [(beat position in the bar, gain)].
PATTERNS = {
    "straight": {
        "kick": [(0, 1), (1, 1), (2, 1), (3, 1)],
        "snare": [(1, 0.8), (3, 0.8)],
        "hat": [(k / 2, 1.0 if k % 2 else 0.5) for k in range(8)],
        "bass": [(0, 1), (1, 1), (2, 1), (3, 1)],
    },
    "kick-led": {
        "kick": [(0, 1), (1, 1), (2, 1), (3, 1)],
        "hat": [(k / 4, 1.0 if k % 4 == 2 else 0.4) for k in range(16)],
        "bass": [(0.5, 1), (1.5, 1), (2.5, 1), (3.5, 1)],
    },
    "syncopated": {
        "kick": [(0, 1), (1.5, 0.9), (2.5, 0.9), (3.75, 0.7)],
        "snare": [(1, 1), (3, 1)],
        "hat": [(k / 4, 1.0 if k % 2 == 0 else 0.5) for k in range(16)],
        "bass": [(0, 1), (0.75, 0.8), (1.5, 1), (2.5, 1), (3.25, 0.8)],
    },
    "swing": {
        "kick": [(0, 1), (2, 1)],
        "snare": [(1, 0.9), (3, 0.9)],
        "hat": [(b + s, 1.0 if s == 0 else 0.6) for b in range(4) for s in (0, 2 / 3)],
        "bass": [(0, 1), (1, 1), (2, 1), (3, 1), (3 + 2 / 3, 0.7)],
    },
    "half-time": {
        "kick": [(0, 1), (2.5, 0.8)],
        "snare": [(2, 1)],
        "hat": [(k / 2, 1.0 if k % 2 == 0 else 0.6) for k in range(8)],
        "bass": [(0, 1), (2.5, 1)],
    },
}

LEVELS_DB = {"kick": 0, "snare": -4, "hat": -14, "bass": -6, "pad": -12}
ROOTS = [55.0, 43.65, 49.0, 41.2]


def render(beats, seconds, pattern, rng, levels=LEVELS_DB, silent=(), pad=True):
    """Mixes the pattern over the beat grid; beats inside a silent span (start,
    end) get no drums or bass (the pad goes on)."""
    n = int(seconds * RATE)
    parts = {name: np.zeros(n) for name in ("kick", "snare", "hat", "bass", "pad")}
    bars = (len(beats) + 3) // 4
    for bar in range(bars):
        root = ROOTS[bar % 4]
        start = at_position(beats, 4 * bar)
        end = at_position(beats, 4 * bar + 4)
        if pad and start < seconds:
            length = min(end, seconds) - start + 0.15
            place(parts["pad"], pad_chord(4 * root, bar % 4 in (1, 3), length), start)
        for name, hits in pattern.items():
            for position, gain in hits:
                at = at_position(beats, 4 * bar + position)
                if at >= seconds or any(a <= at < b for a, b in silent):
                    continue
                gain *= 10 ** (rng.uniform(-0.75, 0.75) / 20)
                if name == "kick":
                    sound = kick_sound(rng)
                elif name == "snare":
                    sound = snare_sound(rng)
                elif name == "hat":
                    sound = hat_sound(rng, 0.05 if position % 1 else 0.015)
                else:
                    step = 60 / 120
                    i = min(int(4 * bar + position), len(beats) - 2)
                    if i >= 0:
                        step = beats[i + 1] - beats[i]
                    sound = bass_note(root * (2 if position % 1 else 1), 0.45 * step)
                place(parts[name], sound, at, gain)
    # Each part at its level relative to the kick, by loudness over the track.
    reference = rms(parts["kick"]) if np.any(parts["kick"]) else 1.0
    mix = np.zeros(n)
    for name, signal in parts.items():
        if np.any(signal):
            mix += signal / rms(signal) * reference * 10 ** (levels[name] / 20)
    return mix


class Track:
    """A track of the corpus; its audio is made (once) when first asked for,
    so choosing tracks by name costs nothing."""

    def __init__(self, category, name, seconds, make, beats, ignore=()):
        self.category = category
        self.name = name
        self.seconds = seconds
        self._make = make
        self._signal = None
        self.ignore = [(0.0, SKIP_S), *ignore]
        self.grid = np.array(beats)
        self.beats = [b for b in beats if not self.ignored(b)]

    @property
    def signal(self):
        if self._signal is None:
            self._signal = self._make()
        return self._signal

    def ignored(self, t):
        return any(a <= t < b for a, b in self.ignore)


def corpus(seconds):
    """Every track of the corpus, each from its own seed."""
    def rng_for(i):
        return np.random.default_rng(1000 + i)

    def steady(tempo):
        return lambda t: tempo

    index = 0

    def next_rng():
        nonlocal index
        index += 1
        return rng_for(index)

    for category, tempos in (("straight", (80, 124, 170)),
                             ("kick-led", (100, 128, 150)),
                             ("syncopated", (96, 118, 140)),
                             ("swing", (84, 108, 132)),
                             ("half-time", (140, 160, 170))):
        for tempo in tempos:
            rng = next_rng()
            start = 0.2 + rng.uniform(0, 0.3)
            beats = grid(seconds, start, steady(tempo))
            yield Track(category, f"{category} {tempo} BPM", seconds,
                        lambda: render(beats, seconds, PATTERNS[category], rng), beats)

    for low, high in ((114, 120), (120, 114), (152, 160)):
        rng = next_rng()
        ramp = lambda t, low=low, high=high: low + (high - low) * min(1, t / seconds)
        beats = grid(seconds, 0.3, ramp)
        yield Track("ramp", f"ramp {low}→{high} BPM", seconds,
                    lambda: render(beats, seconds, PATTERNS["straight"], rng), beats)

    for before, after in ((124, 100), (100, 132), (90, 170)):
        rng = next_rng()
        switch = seconds / 2
        beats = grid(seconds, 0.3, lambda t, b=before, a=after, s=switch: b if t < s else a)
        yield Track("tempo change", f"change {before}→{after} BPM", seconds,
                    lambda: render(beats, seconds, PATTERNS["straight"], rng), beats)

    for tempo, pattern in ((122, "straight"), (140, "kick-led")):
        rng = next_rng()
        beats = grid(seconds, 0.3, steady(tempo))
        bar = 4 * 60 / tempo
        silent = [(beats[0] + 4 * bar - 0.05, beats[0] + 8 * bar - 0.05)]
        yield Track("break", f"break 4 bars, {tempo} BPM {pattern}", seconds,
                    lambda: render(beats, seconds, PATTERNS[pattern], rng, silent=silent), beats,
                    ignore=silent)

    for tempo, noisy in ((90, False), (120, True)):
        rng = next_rng()
        beats = grid(seconds, 0.3, steady(tempo))

        def pads(beats=beats, noisy=noisy, rng=rng):
            n = int(seconds * RATE)
            signal = np.zeros(n)
            for bar in range((len(beats) + 3) // 4):
                start = at_position(beats, 4 * bar)
                end = at_position(beats, 4 * bar + 4)
                if start < seconds:
                    place(signal, pad_chord(2 * ROOTS[bar % 4], bar % 2 == 1,
                                            min(end, seconds) - start + 0.6, attack_s=0.5), start)
            if noisy:
                noise = pink_noise(rng, n)
                signal += noise / rms(noise) * rms(signal) * 0.1
            return signal
        yield Track("pads", f"pads, {tempo} BPM chords" + (" + noise" if noisy else ""),
                    seconds, pads, [])

    for snr_db, tempo in ((20, 112), (10, 126), (5, 138), (0, 104)):
        rng = next_rng()
        beats = grid(seconds, 0.3, steady(tempo))

        def noisy(beats=beats, rng=rng, snr_db=snr_db):
            music = render(beats, seconds, PATTERNS["straight"], rng)
            noise = pink_noise(rng, len(music))
            return music + noise / rms(noise) * rms(music) * 10 ** (-snr_db / 20)
        yield Track("noise", f"{tempo} BPM in pink noise, SNR {snr_db} dB", seconds, noisy, beats)


def write_wav(path, signal):
    signal = signal / np.max(np.abs(signal)) * 0.9
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes((signal * 32767).astype("<i2").tobytes())


def write_track(base, track):
    """BASE.wav, and BASE.beats (the scored grid) and BASE.ignore (the spans
    left out, one "from to" a line) beside it."""
    write_wav(base + ".wav", track.signal)
    with open(base + ".beats", "w") as f:
        f.write("".join(f"{b:.4f}\n" for b in track.beats))
    with open(base + ".ignore", "w") as f:
        f.write("".join(f"{a:.4f} {b:.4f}\n" for a, b in track.ignore))


# --- scoring -------------------------------------------------------------------

def match(reference, estimated, window=WINDOW_S):
    """One-to-one matching of sorted times within the window (greedy along the
    line, which is a maximum matching for events on a line)."""
    pairs = []
    i = j = 0
    while i < len(reference) and j < len(estimated):
        r, e = reference[i], estimated[j]
        if abs(e - r) <= window + 1e-9:
            pairs.append((r, e, j))
            i += 1
            j += 1
        elif e < r:
            j += 1
        else:
            i += 1
    return pairs


def octave(track, estimated):
    """'ok', 'half' (reported beats every other true beat), 'double', 'other' or
    'none', from the median ratio of reported to local true beat period."""
    kept = [e for e in estimated if not track.ignored(e)]
    if len(kept) < 4:
        return "none"
    ratios = []
    for a, b in zip(kept, kept[1:]):
        if b - a > 3:  # a gap (a break or a dropout) is no period
            continue
        k = np.searchsorted(track.grid, (a + b) / 2)
        k = min(max(k, 1), len(track.grid) - 1)
        ratios.append((b - a) / (track.grid[k] - track.grid[k - 1]))
    if not ratios:
        return "none"
    r = float(np.median(ratios))
    if abs(r - 1) < 0.12:
        return "ok"
    if abs(r - 2) < 0.25:
        return "half"
    if abs(r - 0.5) < 0.06:
        return "double"
    return "other"


class Score:
    def __init__(self, track, output):
        estimated = sorted(output)
        kept = [e for e in estimated if not track.ignored(e[0])]
        times = [e[0] for e in kept]
        pairs = match(track.beats, times)
        self.reported = len(times)
        self.matched = len(pairs)
        self.precision = len(pairs) / len(times) if times else (1.0 if not track.beats else 0.0)
        self.recall = len(pairs) / len(track.beats) if track.beats else 1.0
        total = self.precision + self.recall
        self.f = 2 * self.precision * self.recall / total if total else 0.0
        self.offsets = [e - r for r, e, _ in pairs]
        self.leads = [kept[j][1] - r for r, _, j in pairs if len(kept[j]) > 1]
        self.octave = octave(track, [e[0] for e in estimated]) if track.beats else "–"
        # Locked on the off-beats: the grid shifted by half a beat fits better.
        between = [t for t in (track.grid[1:] + track.grid[:-1]) / 2 if not track.ignored(t)]
        shifted = len(match(between, times))
        self.off_beat = bool(track.beats) and shifted > max(self.matched, len(between) / 3)
        usable = track.seconds - sum(min(b, track.seconds) - a for a, b in track.ignore)
        self.per_minute = 60 * len(times) / usable


# --- the programs --------------------------------------------------------------

def timed(command):
    """Runs command; returns (stdout, CPU seconds of the child)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run(command, check=True, capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return out.stdout, cpu


def columns(text):
    return [tuple(float(v) for v in line.split()) for line in text.splitlines() if line.strip()]


def lumelo_has_beats(analyze):
    probe = subprocess.run([analyze, "--help"], capture_output=True, text=True)
    return "--beats" in probe.stdout + probe.stderr


def run_lumelo(analyze, path, beats_mode):
    if beats_mode:
        text, cpu = timed([analyze, "--beats", "--emit-time", path])
        return [row[:2] for row in columns(text)], cpu
    text, cpu = timed([analyze, path])
    return [row[:1] for row in columns(text)], cpu


def run_aubio(path):
    text, cpu = timed(["aubiotrack", "-i", path])
    return [row[:1] for row in columns(text)], cpu


# --- report --------------------------------------------------------------------

def ms(values):
    return "–" if not values else f"{float(np.median(values)) * 1000:+.0f} ms"


def octave_count(scores):
    wrong = [s.octave for s in scores if s.octave in ("half", "double")]
    other = sum(s.octave in ("other", "none") for s in scores)
    text = f"{len(wrong)}"
    if wrong:
        text += " (" + ", ".join(f"{wrong.count(k)} {k}" for k in ("half", "double")
                                 if wrong.count(k)) + ")"
    if other:
        text += f"; {other} off-tempo"
    off_beat = sum(s.off_beat for s in scores)
    if off_beat:
        text += f"; {off_beat} off-beat"
    return text


def report(rows, audio_s, cpu, label, seconds):
    lumelo_name = f"lumelo-analyze {label}"
    print(f"{len(rows)} tracks of {seconds:.0f} s at {RATE} Hz; F within ±{WINDOW_S * 1000:.0f} ms, "
          f"the first {SKIP_S:.0f} s ignored; offsets are medians over matched beats "
          "(reported minus true).\n")
    print(f"| Track | Beats | {lumelo_name} P / R / F | offset | octave | "
          "aubiotrack P / R / F | offset | octave |")
    print("|---|---:|---|---:|---|---|---:|---|")
    for track, ours, theirs in rows:
        if track.beats:
            cells = [f"{s.precision:.2f} / {s.recall:.2f} / **{s.f:.2f}** | {ms(s.offsets)} | "
                     f"{s.octave}{', off-beat' if s.off_beat else ''}" for s in (ours, theirs)]
        else:
            cells = [f"{s.per_minute:.0f} false beats/min | – | –" for s in (ours, theirs)]
        print(f"| {track.name} | {len(track.beats)} | {cells[0]} | {cells[1]} |")

    print(f"\n| Category | Tracks | {lumelo_name} mean F | offset | octave errors | "
          "aubiotrack mean F | offset | octave errors |")
    print("|---|---:|---:|---:|---|---:|---:|---|")
    categories = list(dict.fromkeys(track.category for track, _, _ in rows))
    for category in categories:
        chosen = [(t, o, a) for t, o, a in rows if t.category == category]
        if not chosen[0][0].beats:
            cells = [f"{np.mean([s.per_minute for s in ss]):.0f} false beats/min | – | –"
                     for ss in ([o for _, o, _ in chosen], [a for _, _, a in chosen])]
        else:
            cells = []
            for ss in ([o for _, o, _ in chosen], [a for _, _, a in chosen]):
                offsets = [x for s in ss for x in s.offsets]
                cells.append(f"**{np.mean([s.f for s in ss]):.2f}** | {ms(offsets)} | "
                             f"{octave_count(ss)}")
        print(f"| {category} | {len(chosen)} | {cells[0]} | {cells[1]} |")
    scored = [(o, a) for t, o, a in rows if t.beats]
    ours_f = float(np.mean([o.f for o, _ in scored])) if scored else math.nan
    theirs_f = float(np.mean([a.f for _, a in scored])) if scored else math.nan
    ours_offsets = [x for o, _ in scored for x in o.offsets]
    theirs_offsets = [x for _, a in scored for x in a.offsets]
    print(f"| **all with beats** | {len(scored)} | **{ours_f:.2f}** | {ms(ours_offsets)} | "
          f"{octave_count([o for o, _ in scored])} | **{theirs_f:.2f}** | "
          f"{ms(theirs_offsets)} | {octave_count([a for _, a in scored])} |")

    leads = [x for o, _ in scored for x in o.leads]
    print()
    if leads:
        print(f"lumelo-analyze decision time (emit minus true beat, matched beats): median "
              f"{ms(leads)}, p90 {np.percentile(leads, 90) * 1000:+.0f} ms")
    for name, used in (("lumelo-analyze", cpu[0]), ("aubiotrack", cpu[1])):
        print(f"CPU {name}: {used:.2f} s for {audio_s:.0f} s of audio, "
              f"{100 * used / audio_s:.2f} % of one core (whole program, decoding included)")

    print("\nTargets:")
    kick = [o.f for t, o, _ in rows if t.category in ("straight", "kick-led")]
    checks = [
        (f"F ≥ 0.95 on straight and kick-led (lowest {min(kick):.2f})", min(kick) >= 0.95),
        (f"mean F ≥ aubiotrack's + 0.10 ({ours_f:.2f} vs {theirs_f:.2f})",
         ours_f >= theirs_f + 0.10),
    ]
    if ours_offsets:
        median = float(np.median(ours_offsets)) * 1000
        checks.append((f"median offset within ±20 ms ({median:+.0f} ms)", abs(median) <= 20))
    checks.append((f"CPU ≤ 1 % of one core ({100 * cpu[0] / audio_s:.2f} %)",
                   cpu[0] / audio_s <= 0.01))
    for text, ok in checks:
        print(f"  {'met' if ok else 'NOT met'}: {text}")


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(prog="run.py beats",
                                     description=__doc__.splitlines()[0])
    parser.add_argument("--analyze", default=os.path.join(root, "build", "tools", "analyze",
                                                          "lumelo-analyze"))
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--keep", help="write the tracks (and their grids) here and keep them")
    parser.add_argument("--only", help="only the tracks whose category or name holds this word")
    parser.add_argument("--tracks-only", action="store_true",
                        help="with --keep: write the tracks and grids, print "
                        "\"WAV BEATS NAME\" for each, and run nothing")
    args = parser.parse_args(argv)
    if args.tracks_only:
        if not args.keep:
            sys.exit("run.py: --tracks-only needs --keep DIR")
        os.makedirs(args.keep, exist_ok=True)
        for index, track in enumerate(corpus(args.seconds)):
            if args.only and args.only not in track.category and args.only not in track.name:
                continue
            base = os.path.join(args.keep, f"beats{index:02d}")
            write_track(base, track)
            print(f"{base}.wav {base}.beats {track.name}")
        return
    if not os.access(args.analyze, os.X_OK):
        sys.exit(f"run.py: no lumelo-analyze at {args.analyze} (build it or pass --analyze)")
    if not shutil.which("aubiotrack"):
        sys.exit("run.py: aubiotrack not found (Debian package aubio-tools)")
    beats_mode = lumelo_has_beats(args.analyze)
    label = "--beats" if beats_mode else "(kicks: no --beats yet)"

    folder = args.keep or tempfile.mkdtemp(prefix="lumelo-beats-")
    os.makedirs(folder, exist_ok=True)
    rows = []
    audio_s = 0.0
    cpu = [0.0, 0.0]
    try:
        for index, track in enumerate(corpus(args.seconds)):
            if args.only and args.only not in track.category and args.only not in track.name:
                continue
            base = os.path.join(folder, f"beats{index:02d}")
            write_track(base, track)
            ours, ours_cpu = run_lumelo(args.analyze, base + ".wav", beats_mode)
            theirs, theirs_cpu = run_aubio(base + ".wav")
            audio_s += track.seconds
            cpu[0] += ours_cpu
            cpu[1] += theirs_cpu
            rows.append((track, Score(track, ours), Score(track, theirs)))
            print(f"{os.path.basename(base)} {track.name}: lumelo F {rows[-1][1].f:.2f}, "
                  f"aubiotrack F {rows[-1][2].f:.2f}", file=sys.stderr)
    finally:
        if not args.keep:
            shutil.rmtree(folder)
    if not rows:
        sys.exit("run.py: no track matched --only")
    report(rows, audio_s, cpu, label, args.seconds)


if __name__ == "__main__":
    main()
