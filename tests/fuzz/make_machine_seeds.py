#!/usr/bin/env python3
"""Writes the machine target's seed corpus: host sessions in the stream that machine_session.h describes."""
import os
import struct
import sys

WRITE_GLOBAL_BLOCK, WRITE_PARAMETER, WRITE_TRACK_ROW, TICK, RENDER, RENDER_REPEATED, \
    SET_TRACK_COUNT, STOP, INITIALISE, SET_TICK_LENGTH, DESCRIBE_VALUE, RUN_COMMAND = range(12)

# Parameter indexes of the global block.
OSC1_MODE, OSC1_SHAPE, OSC1_STRENGTH, OSC1_WIDTH, OSC1_SHIFT = 0, 1, 2, 3, 4
OSC1_MIX, OSC2_MODE, OSC2_SHAPE, OSC2_WIDTH, OSC2_DOUBLE = 10, 11, 12, 14, 17
OSC2_MIX, FILTER_CUT, FILTER_EMPH, FILTER_ENV, FILTER_MODE = 24, 25, 26, 27, 29
SUSTAIN, RELEASE = 36, 37

NO_VALUE, IN_RANGE, RAW, AN_END = range(4)
ROW_RAW, ROW_NOTE, ROW_END = range(3)


def u24(n):
    return struct.pack('<I', n)[:3]


def header(tracks, rate, tick):
    # in_range(lo, hi) takes the number modulo the span, so lo + n is written as n.
    return bytes([tracks]) + u24(rate - 1) + u24(tick - 1)


def param(index, form, value):
    return bytes([WRITE_PARAMETER, index, form]) + struct.pack('<H', value)


def note(track, octave, semitone, velocity=128, delay=0):
    # The note form reads octave a % 10 and semitone a / 10 % 12 + 1.
    a = octave + 10 * (semitone - 1)
    return bytes([WRITE_TRACK_ROW, track, ROW_NOTE, a, velocity, delay])


def note_end(track):
    return bytes([WRITE_TRACK_ROW, track, ROW_END, 0, 0, 0])


def tick(clear=True):
    return bytes([TICK, 1 if clear else 0])


def render(count, repeats=1):
    if repeats == 1:
        return bytes([RENDER]) + struct.pack('<H', count)
    return bytes([RENDER_REPEATED]) + struct.pack('<H', count) + bytes([repeats - 1])


def seeds():
    out = {}
    out['one-note'] = header(1, 44100, 5512) + note(0, 4, 10) + tick() + render(256, 40)

    s = header(16, 48000, 6000)
    for t in range(16):
        s += note(t, t % 8 + 1, t % 12 + 1, velocity=100, delay=t * 8)
    s += tick()
    for step in range(6):
        s += param(OSC1_SHAPE, IN_RANGE, step * 5000) + param(OSC2_WIDTH, IN_RANGE, 32767 - step * 4000)
        s += param(OSC1_MODE, IN_RANGE, step & 1) + param(OSC2_MODE, IN_RANGE, (step + 1) & 1)
        s += tick() + render(512, 8)
    out['sixteen-voices-glides'] = s

    s = header(4, 44100, 5512)
    s += param(FILTER_EMPH, AN_END, 1) + param(FILTER_CUT, AN_END, 1) + param(FILTER_MODE, IN_RANGE, 0)
    for t in range(4):
        s += note(t, 2 + t, 1)
    s += tick() + render(1024, 20)
    s += param(FILTER_MODE, IN_RANGE, 2) + tick() + render(333, 20)
    out['resonant-filter'] = s

    s = header(2, 1, 1) + note(0, 9, 12) + note(1, 0, 1) + tick() + render(4096, 4)
    s += bytes([INITIALISE]) + u24(768000 - 1) + u24(1000000 - 1) + note(0, 5, 5, delay=127) + tick()
    s += render(4096, 8) + bytes([SET_TICK_LENGTH]) + u24(0) + note(1, 3, 3, delay=127) + tick() + render(31, 20)
    out['extreme-timing'] = s

    s = header(1, 44100, 5512)
    for index in range(0, 48):
        for value in (0, 1, 127, 128, 32767, 32768):
            s += bytes([DESCRIBE_VALUE, 2]) + struct.pack('<I', index) + struct.pack('<i', value)
    s += bytes([DESCRIBE_VALUE, 3]) + struct.pack('<I', 0xFFFFFFFF) + struct.pack('<i', -2**31)
    out['describe-values'] = s

    s = header(3, 44100, 5512)
    for index in (OSC1_MIX, OSC2_MIX, OSC2_DOUBLE, SUSTAIN, FILTER_ENV):
        s += param(index, RAW, 0xFFFE if index != SUSTAIN else 254)
    s += bytes([WRITE_TRACK_ROW, 0, ROW_RAW, 0xFE, 0xFE, 0xFE]) + note(1, 4, 1) + note(2, 7, 7)
    s += tick(clear=False) + render(700, 10) + tick() + render(64, 30)
    out['out-of-range-values'] = s

    s = header(8, 44100, 5512)
    for t in range(8):
        s += note(t, 3, t + 1)
    s += tick() + render(128, 10) + bytes([SET_TRACK_COUNT]) + struct.pack('<i', 3) + bytes([STOP])
    s += render(256, 10) + bytes([SET_TRACK_COUNT]) + struct.pack('<i', -5) + tick() + render(0)
    s += bytes([SET_TRACK_COUNT]) + struct.pack('<i', 1000) + param(RELEASE, IN_RANGE, 0) + note_end(0)
    s += tick() + render(96, 20) + bytes([RUN_COMMAND]) + struct.pack('<i', 0)
    s += bytes([WRITE_GLOBAL_BLOCK]) + bytes(range(57)) + tick() + render(4096, 2)
    out['track-counts-and-stop'] = s
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus', 'machine')
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
