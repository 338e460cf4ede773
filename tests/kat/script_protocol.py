#!/usr/bin/env python3
"""Known answers for tests/script, computed from the protocol's description.

Touch scaling: X = x * 4096 / width in integer arithmetic, truncated toward zero.
Chunk A floats: the single-precision value printed with "%.9g".
Rounding of integers read back: nearest, ties to even (Python's round()).
"""
import struct


def scale(v, size):
    if size == 0:
        return 0
    q = abs(v) * 4096 // abs(size)
    return q if (v >= 0) == (size > 0) else -q


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


for x, y, w, h in [(400, 300, 800, 600), (799, 599, 800, 600), (1, 1, 3, 7),
                   (-10, -1, 800, 600), (100, 100, 0, 0), (32767, 32767, 1, 1)]:
    print('scale', (x, y, w, h), '->', scale(x, w), scale(y, h))
print('chunk A float 0.1f ->', '%.9g' % f32(0.1))
for v in [2.5, 3.5, -2.5, -3.5, 0.49, 1.5, -0.5, 7.51]:
    print('round', v, '->', round(v))
