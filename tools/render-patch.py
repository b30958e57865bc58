#!/usr/bin/env python3
"""Renders factory patches through the test phrase and measures their levels.

Each patch file holds {"name", "category", "description", "parameters"}, its values raw or
in units; tesslo's --patch reads it as it stands and checks every value.
The phrase (tools/patch-phrase.song) rests two seconds while the patch's values
settle, holds a four-voice chord at velocity 100 from 2 s to 4 s and plays a line
from 5 s. Levels are taken after a 5 Hz high-pass, as the hosts remove DC before
writing: the peak over the whole render, the RMS of the held chord, the RMS of the
chord's loudest 400 ms and the RMS of the line.

    tools/render-patch.py patches/*.json [--out DIR] [--spectrogram] [--tesslo PATH]
"""

import argparse
import array
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATEGORIES = ["Bass", "Lead", "Pad", "Pluck", "Keys", "Brass", "Strings", "Bell",
              "Percussion", "Effect"]
CHORD_START, CHORD_END = 2.0, 4.0  # seconds of the held chord in the phrase
PEAK_LIMIT_DB = -1.0


def kebab(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def global_parameters(tesslo):
    """Names and ranges of the machine's global parameters, from `tesslo info`."""
    if not os.access(tesslo, os.X_OK):
        sys.exit(f"render-patch: no tesslo program at {tesslo} (build the native preset)")
    info = subprocess.run([tesslo, "info"], check=True, capture_output=True, text=True).stdout
    counted = re.search(r"^\d+ parameters: (\d+) global", info, re.MULTILINE)
    if not counted:
        sys.exit("render-patch: `tesslo info` does not say how many global parameters there are")
    global_count = int(counted.group(1))
    ranges = {}
    for line in info.splitlines():
        m = re.match(r"\s*(\d+)\s+(\w+)\s+(byte|word)\s+(\d+)\s+(\d+)", line)
        if m and int(m.group(1)) < global_count:
            ranges[m.group(2)] = (int(m.group(4)), int(m.group(5)))
    return ranges


def check_patch(path, patch, ranges):
    """Answers the faults of one patch file's shape, as texts."""
    faults = []
    if set(patch) != {"name", "category", "description", "parameters"}:
        faults.append("keys must be name, category, description, parameters")
    name = patch.get("name", "")
    if os.path.basename(path) != kebab(name) + ".json":
        faults.append(f"file name should be {kebab(name)}.json")
    if patch.get("category") not in CATEGORIES:
        faults.append(f"unknown category {patch.get('category')!r}")
    params = patch.get("parameters", {})
    if not isinstance(params, dict):
        return faults + ["parameters must be an object of names and values"]
    missing = sorted(set(ranges) - set(params))
    unknown = sorted(set(params) - set(ranges))
    if missing:
        faults.append("missing " + ", ".join(missing))
    if unknown:
        faults.append("unknown " + ", ".join(unknown))
    for key, value in params.items():
        # tesslo reads the values in units and checks every range when it renders.
        if key in ranges and isinstance(value, int) and not isinstance(value, bool) and \
                not ranges[key][0] <= value <= ranges[key][1]:
            faults.append(f"{key}={value} outside {ranges[key][0]}..{ranges[key][1]}")
    return faults


def read_float_wav(path):
    """Mono 32-bit float samples and the rate of a WAV file that tesslo wrote."""
    with open(path, "rb") as f:
        data = f.read()
    pos, rate, samples = 12, 0, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if channels != 1 or bits != 32 or fmt not in (3, 0xFFFE):
                raise ValueError(f"{path}: expected mono 32-bit float")
        elif tag == b"data":
            samples = array.array("f")
            samples.frombytes(body[:len(body) // 4 * 4])
            if sys.byteorder != "little":
                samples.byteswap()
        pos += 8 + size + (size & 1)
    if samples is None:
        raise ValueError(f"{path}: no data chunk")
    return samples, rate


def highpass(samples, rate, cutoff=5.0):
    """A Butterworth biquad high-pass, the DC removal of the hosts."""
    w = 2 * math.pi * cutoff / rate
    alpha = math.sin(w) / (2 * math.sqrt(0.5))
    cw = math.cos(w)
    a0 = 1 + alpha
    b0, b1, b2 = (1 + cw) / 2 / a0, -(1 + cw) / a0, (1 + cw) / 2 / a0
    a1, a2 = -2 * cw / a0, (1 - alpha) / a0
    out = array.array("d", bytes(8 * len(samples)))
    x1 = x2 = y1 = y2 = 0.0
    for i, x in enumerate(samples):
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, x, y1, y
        out[i] = y
    return out


def db(x):
    return 20 * math.log10(x) if x > 0 else -math.inf


def measure(wav):
    raw, rate = read_float_wav(wav)
    finite = all(math.isfinite(x) for x in raw)
    y = highpass(raw, rate) if finite else raw
    peak = max((abs(v) for v in y), default=0.0)
    a, b = int(CHORD_START * rate), int(CHORD_END * rate)
    chord = y[a:b]
    rms = math.sqrt(sum(v * v for v in chord) / max(len(chord), 1))
    # The loudest 400 ms of the chord, its attack and release included: a loudness
    # that plucks and pads share, where the RMS of the whole hold favours the pads.
    window, hop = int(0.4 * rate), int(0.05 * rate)
    squares = [v * v for v in y[a:int(CHORD_END * rate) + rate]]
    loudest = max((sum(squares[i:i + window]) for i in range(0, len(squares) - window, hop)),
                  default=0.0)
    line = y[int(5.0 * rate):]
    line_rms = math.sqrt(sum(v * v for v in line) / max(len(line), 1))
    return {"finite": finite, "peak_db": db(peak), "chord_rms_db": db(rms),
            "loudest_db": db(math.sqrt(loudest / window)), "line_rms_db": db(line_rms)}


def render(tesslo, song, path, wav):
    """Renders the song with the patch file; answers tesslo's error text, or None."""
    # A path with a folder in it, so that tesslo takes it for a file, not a patch's name.
    run = subprocess.run([tesslo, "render", song, "-o", wav, "--bits", "32f", "--tail", "4",
                          "--patch", os.path.abspath(path), "-q"], capture_output=True, text=True)
    return (run.stderr.strip() or f"tesslo exited with {run.returncode}") if run.returncode else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("patches", nargs="+")
    parser.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "tesslo-patches"))
    parser.add_argument("--song", default=os.path.join(ROOT, "tools", "patch-phrase.song"))
    parser.add_argument("--tesslo", default=os.path.join(ROOT, "build", "native", "src", "cli",
                                                         "tesslo"))
    parser.add_argument("--spectrogram", action="store_true",
                        help="also draw OUT/NAME.png with sox")
    args = parser.parse_args()
    if args.spectrogram and shutil.which("sox") is None:
        sys.exit("render-patch: --spectrogram needs sox")
    os.makedirs(args.out, exist_ok=True)
    ranges = global_parameters(args.tesslo)

    failed = False
    seen = {}
    print(f"{'patch':<26}{'category':<12}{'peak dB':>9}{'chord RMS':>11}{'loudest':>9}"
          f"{'line RMS':>10}")
    for path in args.patches:
        try:
            with open(path) as f:
                patch = json.load(f)
        except (OSError, ValueError) as e:
            print(f"{path}: cannot read the patch: {e}", file=sys.stderr)
            failed = True
            continue
        if not isinstance(patch, dict):
            print(f"{path}: a patch is a JSON object", file=sys.stderr)
            failed = True
            continue
        faults = check_patch(path, patch, ranges)
        key = json.dumps(patch.get("parameters"), sort_keys=True)
        if key in seen:
            faults.append(f"same parameters as {seen[key]}")
        seen[key] = path
        if faults:
            print(f"{path}: " + "; ".join(faults), file=sys.stderr)
            failed = True
            continue
        stem = kebab(patch["name"])
        wav = os.path.join(args.out, stem + ".wav")
        error = render(args.tesslo, args.song, path, wav)
        if error:
            print(f"{path}: {error}", file=sys.stderr)
            failed = True
            continue
        m = measure(wav)
        if args.spectrogram:
            subprocess.run(["sox", wav, "-n", "highpass", "5", "spectrogram", "-t", patch["name"],
                            "-o", os.path.join(args.out, stem + ".png")], check=True)
        verdict = ""
        if not m["finite"]:
            verdict = "  NOT FINITE"
        elif m["peak_db"] >= PEAK_LIMIT_DB:
            verdict = "  TOO LOUD"
        elif min(m["chord_rms_db"], m["line_rms_db"]) < -60:
            verdict = "  SILENT"
        failed = failed or bool(verdict)
        print(f"{patch['name']:<26}{patch['category']:<12}{m['peak_db']:9.2f}"
              f"{m['chord_rms_db']:11.2f}{m['loudest_db']:9.2f}{m['line_rms_db']:10.2f}{verdict}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
