#!/usr/bin/env python3
"""Writes a small project file straight from the layout of the .drux format, independently of
drux's own writer, so the tests can compare `druxtool pack` with it byte for byte.

The project: a Fill bitmap (Size 4, Color 0xFF336699) feeding a Blur whose X parameter has an
integer track (frame 0: 1, frame 30: 5) on time channel 2, an enabled script on the Fill, a
disabled one on the Blur, scripts "s=1", "s=2", "s=3", and the Blur as MAIN.
Usage: project_writer.py OUT.drux
"""
import struct
import sys


def i32(v):
    return struct.pack("<i", v)


def u32(v):
    return struct.pack("<I", v)


def field32(text):
    b = text.encode()
    assert len(b) < 32
    return b + b"\0" * (32 - len(b))


def record(label, cls, channel, values, string=b"", script=b"", enabled=True, tracks=(), links=()):
    out = field32(label) + field32(cls) + b"\0" * 12 + i32(channel) + b"\0" * 32
    out += i32(len(values)) + b"".join(u32(v) for v in values)
    out += i32(len(string)) + string
    out += i32(len(script) if enabled else -len(script)) + script
    anim = b""
    for kind, keys in tracks:
        anim += i32(kind) + i32(len(keys))
        for frame, vals in keys:
            vals = list(vals) + [0] * (4 - len(vals))
            anim += i32(frame) + b"".join(u32(v) for v in vals)
    out += i32(len(anim)) + anim
    out += i32(len(links)) + b"".join(i32(l) for l in links)
    return out


def project():
    body = i32(-3) + i32(2)
    # Fill: Size (int), Color (colour)
    body += record("fill", "Fill", 0, [4, 0xFF336699], script=b"Size = 4")
    # Blur: X, Y, Mul, Iterations, Boundary; an integer track (kind 1) on X
    body += record("blur", "Blur", 2, [3, 4, 32, 2, 1], script=b"-- later", enabled=False,
                   tracks=[(1, [(0, [1]), (30, [5])])], links=[0])
    for s in (b"s=1", b"s=2", b"s=3"):
        body += i32(len(s)) + s
    body += b"MAIN" + i32(1)
    return bytes(255 - b for b in body)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(project())
