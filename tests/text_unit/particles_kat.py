#!/usr/bin/env python3
"""particles_kat - known answers for the particle cloud, written from the algorithm's
description in single precision (each operation rounded to float32, which for one +, -, * or /
of float32 operands done in double is the correctly rounded float32 result): the C-runtime generator (state * 214013 + 2531011,
bits 16..30), start positions rand / 635 (x, y, z, then a fourth draw), one step = 100 Lorenz
steps on B then the follower spring on A. Also Lua 5.1's math.random(l, u) on that generator.
Prints C++ initialisers for text_unit_test.cpp."""
import math
import struct


def f(x):
    return struct.unpack("f", struct.pack("f", float(x)))[0]


class CRand:
    def __init__(self, seed=1):
        self.s = seed & 0xFFFFFFFF

    def __call__(self):
        self.s = (self.s * 214013 + 2531011) & 0xFFFFFFFF
        return (self.s >> 16) & 0x7FFF


def cloud(seed, count, steps):
    r = CRand(seed)
    B, A, Aprev = [], [], []
    for _ in range(count):
        p = [f(r() / 635.0) for _ in range(3)]
        r()  # the fourth draw (float 11)
        B.append(list(p)); A.append(list(p)); Aprev.append(list(p))
    strength = f(100000000.0)
    for _ in range(steps):
        for i in range(count):
            x, y, z = B[i]
            for _ in range(100):
                nx = f(x + f(f(f(-10.0 * x) + f(10.0 * y)) * f(0.0001)))
                ny = f(y + f(f(f(f(28.0 * x) - y) - f(x * z)) * f(0.0001)))
                nz = f(z + f(f(f(-2.0 * z) + f(x * y)) * f(0.0001)))
                x, y, z = nx, ny, nz
            B[i] = [x, y, z]
        for i in range(count):
            s = f(f(strength * f(0.0001)) * f(0.0001))
            for k in range(3):
                spring = f(f(A[i][k] - B[i][k]) * f(-0.01))
                v = f(A[i][k] - Aprev[i][k])
                Aprev[i][k] = A[i][k]
                A[i][k] = f(f(A[i][k] + v) + f(spring * s))
    return A, B


def lua_random(seed, lo, hi, n):
    r = CRand(seed)
    out = []
    for _ in range(n):
        v = (r() % 32767) / 32767.0
        out.append(int(math.floor(v * (hi - lo + 1)) + lo))
    return out


if __name__ == "__main__":
    for steps in (0, 1, 3):
        A, B = cloud(7, 3, steps)
        print(f"// seed 7, 3 particles, {steps} steps: A then B")
        for i in range(3):
            print("{%r, %r, %r, %r, %r, %r}," % tuple(float(v) for v in A[i] + B[i]))
    print("// math.random(1, 100) x5 after math.randomseed(42):", lua_random(42, 1, 100, 5))
