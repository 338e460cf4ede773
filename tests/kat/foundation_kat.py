#!/usr/bin/env python3
"""Known answers for the foundation tests (tests/foundation/), computed independently.

Written from the algorithms' descriptions, not from the C++ code: MT19937 with the 1998
seeding (multiplier 69069), RANMAR (Marsaglia and Zaman) seeded (1802, 9373), the scalar and
colour helpers, the rotation matrix and the colour parameter conversion. Single precision is
imitated by rounding every step to float32 with struct. Pure Python 3, no packages.

Run: python3 tests/kat/foundation_kat.py
The values it prints are pasted into tests/foundation/*.cpp.
"""
import math
import struct


def f32(x):
    """Round a Python float (double) to the nearest float32, ties to even."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


# ---------------------------------------------------------------- MT19937, 1998 seeding
class MT1998:
    def __init__(self, seed):
        s = seed & 0xFFFFFFFF
        self.mt = [0] * 624
        for i in range(624):
            self.mt[i] = s & 0xFFFF0000
            s = (69069 * s + 1) & 0xFFFFFFFF
            self.mt[i] |= s >> 16
            s = (69069 * s + 1) & 0xFFFFFFFF
        self.index = 624

    def _twist(self):
        mt = self.mt
        for k in range(624):
            y = (mt[k] & 0x80000000) | (mt[(k + 1) % 624] & 0x7FFFFFFF)
            mt[k] = mt[(k + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
        self.index = 0

    def next(self):
        if self.index >= 624:
            self._twist()
        y = self.mt[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        y ^= y >> 18
        return y & 0xFFFFFFFF

    def next_unit(self):
        return self.next() / 4294967295.0

    def next_around(self, x):
        u1 = f32(self.next_unit())
        u2 = f32(self.next_unit())
        return f32(x + f32(f32(u1 - x) * f32(u2 - x)))


# ---------------------------------------------------------------- RANMAR
class Ranmar:
    def __init__(self, ij, kl):
        i = (ij // 177) % 177 + 2
        j = ij % 177 + 2
        k = (kl // 169) % 178 + 1
        l = kl % 169
        self.u = [0.0] * 98
        for ii in range(1, 98):
            s, t = 0.0, 0.5
            for _ in range(24):
                m = ((i * j % 179) * k) % 179
                i, j, k = j, k, m
                l = (53 * l + 1) % 169
                if (l * m) % 64 >= 32:
                    s += t
                t *= 0.5
            self.u[ii] = s
        self.c = 362436.0 / 16777216.0
        self.cd = 7654321.0 / 16777216.0
        self.cm = 16777213.0 / 16777216.0
        self.i97, self.j97 = 97, 33

    def next(self):
        uni = self.u[self.i97] - self.u[self.j97]
        if uni < 0.0:
            uni += 1.0
        self.u[self.i97] = uni
        self.i97 -= 1
        if self.i97 == 0:
            self.i97 = 97
        self.j97 -= 1
        if self.j97 == 0:
            self.j97 = 97
        self.c -= self.cd
        if self.c < 0.0:
            self.c += self.cm
        uni -= self.c
        if uni < 0.0:
            uni += 1.0
        return uni


# ---------------------------------------------------------------- scalar helpers
def round_up(x):
    return f32(float(round(f32(x + 0.5))))  # Python's round() is ties-to-even


def floor_f(x):
    r = round_up(x)
    return r if r == x else f32(r - 1.0)


def frac(x):
    return f32(x - floor_f(x))


def power_of_two_at_least(a, b):
    m = max(a, b)
    if m <= 0:
        return 0
    p = 1
    while p < m:
        p *= 2
    return p


def bitmap_side(size):
    return 2 ** (size + 4)


def octave_shift(side):
    # integer part of log2(512 / side), exactly with fractions
    from fractions import Fraction
    q = Fraction(512, side)
    n = 0
    if q >= 1:
        while Fraction(2) ** (n + 1) <= q:
            n += 1
        return n
    while Fraction(1, 2) ** (n + 1) >= q:
        n += 1
    return -n


DEG = f32(0.017453292)


def rgb_to_hsv(r, g, b):
    r, g, b = f32(r), f32(g), f32(b)
    mx, mn = max(r, g, b), min(r, g, b)
    v = mx
    s = f32(f32(mx - mn) / mx) if mx != 0 else 0.0
    if s == 0:
        return (0.0, s, v)
    d = f32(mx - mn)
    if mx == r:
        h = f32(f32(60.0 * f32(g - b)) / d)
    elif mx == g:
        h = f32(120.0 + f32(f32(60.0 * f32(b - r)) / d))
    else:
        h = f32(240.0 + f32(f32(60.0 * f32(r - g)) / d))
    if h < 0:
        h = f32(h + 360.0)
    return (h, s, v)


def hsv_to_rgb(h, s, v):
    h, s, v = f32(h), f32(s), f32(v)
    if s == 0:
        return (v, v, v)
    hp = f32(h / 60.0)
    fl = floor_f(hp)
    f = f32(hp - fl)
    i = int(fl) % 6  # sector mod 6: 360 degrees is red again (Python's % is never negative)
    p = f32(v * f32(1.0 - s))
    q = f32(v * f32(1.0 - f32(s * f)))
    t = f32(v * f32(1.0 - f32(s * f32(1.0 - f))))
    return [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]


def rotation(deg, x, y, z):
    ang = f32(f32(deg) * DEG)
    c = f32(math.cos(ang))
    s = f32(math.sin(ang))
    a = f32(1.0 - c)
    x, y, z = f32(x), f32(y), f32(z)
    ax = f32(a * x)
    ay = f32(a * y)
    return [
        f32(c + f32(ax * x)),
        f32(f32(ax * y) + f32(s * z)),
        f32(f32(ax * z) - f32(s * y)),
        f32(f32(ax * y) - f32(s * z)),
        f32(c + f32(ay * y)),
        f32(f32(ay * z) + f32(s * x)),
        f32(f32(ax * z) + f32(s * y)),
        f32(f32(ay * z) - f32(s * x)),
        f32(c + f32(f32(a * z) * z)),
        0.0, 0.0, 0.0,
    ]


def direction_from_angles(az, el):
    a = f32(f32(az) * DEG)
    e = f32(f32(el) * DEG)
    se = f32(math.sin(e))
    v = [f32(se * f32(math.cos(a))), f32(se * f32(math.sin(a))), f32(math.cos(e))]
    ln = f32(math.sqrt(f32(f32(f32(v[0] * v[0]) + f32(v[1] * v[1])) + f32(v[2] * v[2]))))
    return [f32(c / ln) for c in v]


def color_to_rgba(argb):
    # byte / 255 in single precision (division of two exactly representable values)
    return [f32(((argb >> sh) & 0xFF) / 255.0) for sh in (16, 8, 0, 24)]


def fmt(x):
    return repr(float(x))


def main():
    print("# KRandom draws: seed, positions 0, 1, 2, 623, 624, 1247, 1248")
    for seed in (0, 1, 12345, 0xFFFFFFFF):
        g = MT1998(seed)
        vals = [g.next() for _ in range(1249)]
        print(seed, [vals[i] for i in (0, 1, 2, 623, 624, 1247, 1248)])

    print("# KRandom(0): nextUnit x2 after a fresh seed, then nextAround(0.5) x3 from a fresh seed")
    g = MT1998(0)
    print([fmt(g.next_unit()) for _ in range(2)])
    g = MT1998(0)
    print([fmt(g.next_around(0.5)) for _ in range(3)])
    g = MT1998(0)
    worst = [1.0, 0.0]
    for _ in range(100000):
        r = g.next_around(0.5)
        worst = [min(worst[0], r), max(worst[1], r)]
    print("nextAround(0.5) over 100000 draws of seed 0: min", fmt(worst[0]), "max", fmt(worst[1]))

    print("# noise table (2u - 1 as float32): index, value")
    gen = Ranmar(1802, 9373)
    table = [f32(2.0 * gen.next() - 1.0) for _ in range(262144)]
    for i in (0, 1, 2, 3, 4, 96, 97, 1000, 65536, 262143):
        print(i, fmt(table[i]))
    print("min", fmt(min(table)), "max", fmt(max(table)), "sum", fmt(math.fsum(table)))

    print("# roundUp / floorF / frac: x, roundUp, floorF, frac")
    for x in (0.0, 0.3, 0.5, 1.5, 2.5, -0.5, -1.5, -2.25, 2.0, 3.0, 0.49999997, 8388609.0, -8388609.0):
        x = f32(x)
        print(fmt(x), fmt(round_up(x)), fmt(floor_f(x)), fmt(frac(x)))

    print("# powerOfTwoAtLeast(a, b)")
    for a, b in ((0, 0), (3, 1), (4, 4), (513, 2), (1, 0), (-5, -7), (2, 16383), (16385, 0),
                 (0, 16384), (1 << 31, 0), ((1 << 40) + 1, 7)):
        print(a, b, power_of_two_at_least(a, b))
    print("# bitmapSide(size)")
    print([(s, bitmap_side(s)) for s in range(0, 9)])
    print("# octaveShift(side)")
    print([(s, octave_shift(s)) for s in (16, 256, 300, 512, 700, 1024, 2048, 4096)])

    print("# rgbToHsv(r, g, b) -> (h, s, v)")
    for rgb in ((1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (0.5, 0.5, 0.5), (0, 0, 0),
                (0.2, 0.4, 0.6), (0.9, 0.1, 0.3), (1, 1, 0), (0.3, 0.8, 0.8)):
        print(rgb, [fmt(v) for v in rgb_to_hsv(*rgb)])
    print("# hsvToRgb(h, s, v) -> (r, g, b)")
    for hsv in ((0, 1, 1), (60, 1, 1), (120, 1, 1), (180, 1, 1), (240, 1, 1), (300, 1, 1),
                (360, 1, 1), (720, 1, 1), (-60, 1, 1), (210, 0.5, 0.8), (30, 0.25, 0.5), (90, 0, 0.7)):
        print(hsv, [fmt(v) for v in hsv_to_rgb(*hsv)])

    print("# Rotation(deg, x, y, z): twelve elements")
    inv = f32(1.0 / math.sqrt(3.0))
    for args in ((90, 0, 0, 1), (30, 1, 0, 0), (45, 0, 1, 0), (123.5, inv, inv, inv)):
        print(args, [fmt(v) for v in rotation(*args)])

    print("# directionFromAngles(az, el) -> (x, y, z)")
    for az, el in ((0, 90), (90, 90), (45, 30), (200, 120)):
        print((az, el), [fmt(v) for v in direction_from_angles(az, el)])

    print("# ColorToRGBA(argb) -> (r, g, b, a)")
    for c in (0xFF000000, 0x80FF8001, 0x12345678, 0xFFFFFFFF):
        print(hex(c), [fmt(v) for v in color_to_rgba(c)])
    print("# SetColor(argb) in single precision -> (r, g, b)")
    k = f32(0.003921569)
    for c in (0x80FF8001, 0x12345678):
        print(hex(c), [fmt(f32(((c >> sh) & 0xFF) * k)) for sh in (16, 8, 0)])


if __name__ == "__main__":
    main()
