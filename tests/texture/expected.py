#!/usr/bin/env python3
"""Known answers for tests/texture, computed from the written rules (not from the C++ code).

Run: python3 tests/texture/expected.py
"""
import math


def to_byte(v):
    # clamp to [0, 1] (NaN counts as 0), times 255, rounded half up
    if not v > 0:
        v = 0.0
    v = min(v, 1.0)
    return math.floor(v * 255 + 0.5)


def atlas(m, ax, ay, idx):
    # m: 12 floats, columns then translation (elements 9, 10, 11)
    m = list(m)
    if ax > 1:
        m[0] /= ax
    if ay > 1:
        m[4] /= ay
    if ax > 1 or ay > 1:
        m[9] += (idx % ax) / ax
        m[10] += 1 - (idx // ax) / ay - 1 / ay
    return m


def rot(deg, axis):
    # 4x4 rotation matrix (row-major) about a unit axis, as glRotate builds it
    x, y, z = axis
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [[x * x * (1 - c) + c, x * y * (1 - c) - z * s, x * z * (1 - c) + y * s, 0],
            [y * x * (1 - c) + z * s, y * y * (1 - c) + c, y * z * (1 - c) - x * s, 0],
            [x * z * (1 - c) - y * s, y * z * (1 - c) + x * s, z * z * (1 - c) + c, 0],
            [0, 0, 0, 1]]


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def column_major(m):
    return [m[r][c] for c in range(4) for r in range(4)]


def cube_turn(eye, cube):
    d = [e - c for e, c in zip(eye, cube)]
    n = math.sqrt(sum(v * v for v in d))
    q = [v / n for v in d] if n > 0 else [1, 0, 0]
    a = math.degrees(math.acos(q[1]))
    if q[0] < 0:
        a = -a
    b = math.degrees(math.acos(q[2]))
    return column_major(mul(rot(a, (0, 0, 1)), rot(b, (1, 0, 0))))


if __name__ == "__main__":
    values = [-1.0, 0.0, 0.0019, 0.002, 0.2, 0.498, 0.5, 0.75, 0.999, 1.0, 2.0, float("nan")]
    print("bytes", [to_byte(v) for v in values])
    ident = [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]
    print("atlas 4x2 #5", atlas(ident, 4, 2, 5))
    print("atlas 3x3 #4", atlas(ident, 3, 3, 4))
    print("atlas 1x4 #2", atlas(ident, 1, 4, 2))
    print("atlas 2x1 #1 of scale 2", atlas([2, 0, 0, 0, 2, 0, 0, 0, 1, 0.5, 0.25, 0], 2, 1, 1))
    print("cube eye (0,0,5)", [round(v, 6) for v in cube_turn((0, 0, 5), (0, 0, 0))])
    print("cube eye (-3,1,1) at (0,1,1)", [round(v, 6) for v in cube_turn((-3, 1, 1), (0, 1, 1))])
    print("cube eye (1,2,2)", [round(v, 6) for v in cube_turn((1, 2, 2), (0, 0, 0))])
    print("cube eye at the cube", [round(v, 6) for v in cube_turn((2, 2, 2), (2, 2, 2))])
