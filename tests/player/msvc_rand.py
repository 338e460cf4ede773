#!/usr/bin/env python3
# Independent known answers for the empty player's clear colour: the classic C library
# generator (seed 1; x = x * 214013 + 2531011 mod 2^32; result bits 16..30), three draws per
# frame in the order r, g, b, each / 32767 * 0.1 in single precision.
import struct

def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]

x = 1
for frame in range(2):
    rgb = []
    for _ in range(3):
        x = (x * 214013 + 2531011) & 0xFFFFFFFF
        r = (x >> 16) & 0x7FFF
        rgb.append(f32(f32(f32(r) / f32(32767.0)) * f32(0.1)))
    print(frame, ["%.9g" % c for c in rgb])
