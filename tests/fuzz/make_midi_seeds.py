#!/usr/bin/env python3
"""Writes the MIDI reader target's seed corpus: small Standard MIDI Files of formats 0 and 1."""
import os
import struct
import sys


def quantity(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def track(events):
    body = b''.join(quantity(delta) + bytes(data) for delta, data in events)
    return b'MTrk' + struct.pack('>I', len(body)) + body


def smf(fmt, division, tracks):
    return b'MThd' + struct.pack('>IHHH', 6, fmt, len(tracks), division) + b''.join(tracks)


END = [0xFF, 0x2F, 0x00]


def seeds():
    out = {}
    out['format0-notes'] = smf(0, 96, [track([
        (0, [0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20]),
        (0, [0x90, 60, 100]), (48, [0x90, 64, 90]), (48, [60, 0]), (0, [64, 0]),
        (0, [0xB0, 74, 64]), (96, END)])])
    out['format1-tempo-and-controllers'] = smf(1, 480, [
        track([(0, [0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0]), (1920, [0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90]), (0, END)]),
        track([(0, [0x91, 36, 127]), (240, [0x81, 36, 0]), (0, [0xB1, 1, 100]), (0, [0xE1, 0, 64]),
               (0, [0xC1, 5]), (0, [0xF0, 0x03, 0x7E, 0x7F, 0xF7]), (240, END)]),
        track([(0, [0x92, 127, 1]), (1, [0x92, 0, 1]), (1, [0x82, 127, 0]), (10, END)])])
    out['running-status'] = smf(0, 24, [track([(0, [0x90, 60, 100]), (10, [62, 100]), (10, [60, 0]),
                                                (0, [62, 0]), (0, END)])])
    out['truncated'] = smf(0, 96, [track([(0, [0x90, 60, 100]), (48, [0x80, 60, 0]), (0, END)])])[:-5]
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus', 'midi_file')
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
