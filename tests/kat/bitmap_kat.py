#!/usr/bin/env python3
"""Known answers for the bitmap operators, computed from their written description.

Written from the algorithm descriptions alone (RANMAR noise table, MT19937 with the 1998
seeding, the Perlin / Cellular / Plasma generators, Twirl, Zoom / Rotate, Brightness / Contrast
and Colorize filters), in float32 arithmetic step by step. Writes tests/bitmap/kat_expected.txt:
one line per case, "name count v0 v1 ...", the floats of the whole bitmap (RGBA, row after row).

Run: python3 tests/kat/bitmap_kat.py [OUT]   (numpy required; OUT defaults to that file)
"""
import math
import os
import sys

import numpy as np

f32 = np.float32


# ---- foundations ---------------------------------------------------------------------------

def ranmar_table(count):
    ij, kl = 1802, 9373
    i = (ij // 177) % 177 + 2
    j = ij % 177 + 2
    k = (kl // 169) % 178 + 1
    l = kl % 169
    u = []
    for _ in range(97):
        s, t = 0.0, 0.5
        for _ in range(24):
            m = (((i * j) % 179) * k) % 179
            i, j, k = j, k, m
            l = (53 * l + 1) % 169
            if (l * m) % 64 >= 32:
                s += t
            t *= 0.5
        u.append(s)
    c, cd, cm = 362436.0 / 16777216.0, 7654321.0 / 16777216.0, 16777213.0 / 16777216.0
    i97, j97 = 97, 33
    out = np.empty(count, dtype=np.float32)
    for n in range(count):
        uni = u[i97 - 1] - u[j97 - 1]
        if uni < 0:
            uni += 1.0
        u[i97 - 1] = uni
        i97 = 97 if i97 == 1 else i97 - 1
        j97 = 97 if j97 == 1 else j97 - 1
        c -= cd
        if c < 0:
            c += cm
        uni -= c
        if uni < 0:
            uni += 1.0
        out[n] = f32(2.0 * uni - 1.0)
    return out


class MT1998:
    def __init__(self, seed):
        s = seed & 0xffffffff
        self.w = []
        for _ in range(624):
            v = s & 0xffff0000
            s = (69069 * s + 1) & 0xffffffff
            v |= s >> 16
            s = (69069 * s + 1) & 0xffffffff
            self.w.append(v)
        self.i = 624

    def next(self):
        if self.i >= 624:
            w = self.w
            for k in range(624):
                y = (w[k] & 0x80000000) | (w[(k + 1) % 624] & 0x7fffffff)
                w[k] = w[(k + 397) % 624] ^ (y >> 1) ^ (0x9908b0df if y & 1 else 0)
            self.i = 0
        y = self.w[self.i]
        self.i += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9d2c5680
        y ^= (y << 15) & 0xefc60000
        y ^= y >> 18
        return y & 0xffffffff

    def unit_float(self):
        return f32(self.next() / 4294967295.0)


def octave_shift(side):
    return int(math.floor(math.log2(512.0 / side) + 1e-9)) if side <= 512 else -int(math.log2(side / 512.0) + 1e-9)


def round_up(x):
    return f32(np.rint(f32(x) + f32(0.5)))


def grey_image(values, side):
    out = np.zeros((side, side, 4), dtype=np.float32)
    for c in range(4):
        out[:, :, c] = values
    return out


# ---- generators ----------------------------------------------------------------------------

def cubic(p0, p1, p2, p3, t):
    a = f32(f32(f32(p3 - p2) - p0) + p1)
    t2 = f32(t * t)
    t3 = f32(t2 * t)
    return f32(f32(f32(f32(a * t3) + f32(f32(f32(p0 - p1) - a) * t2)) + f32(f32(p2 - p0) * t)) + p1)


def perlin(size, octave, seed, amp_scale, func):
    side = 1 << (size + 4)
    table = ranmar_table(262144)
    a = f32(f32(amp_scale) / f32(32))
    base = seed * 23568
    last = octave - octave_shift(side)
    if last < 1:
        last = 0
    acc = np.zeros((side, side), dtype=np.float32)
    for y in range(side):
        amp = f32(1)
        for j in range(last + 1):
            n = side >> j
            if n - 1 == 0:
                break
            mask = (1 << j) - 1
            step = f32(0.5 ** j)
            rows = [(((y >> j) - 1 + k) & (n - 1)) * n + base for k in range(4)]
            ty = f32(f32(y & mask) * step)
            for x in range(side):
                tx = f32(f32(x & mask) * step)
                cols = [((x >> j) - 1 + k) & (n - 1) for k in range(4)]
                colv = [cubic(*[table[(c + r) & 0x3ffff] for r in rows], ty) for c in cols]
                v = cubic(*colv, tx)
                if func == 1:
                    v = f32(abs(v))
                elif func == 2:
                    v = f32(v * v)
                elif func == 3:
                    v = f32(np.sin(f32(f32(v * f32(3.14159265)) * f32(np.sqrt(a)))))
                elif func == 4:
                    v = f32(f32(1) - f32(f32(2) * f32(abs(v))))
                elif func == 5:
                    v = f32(np.sqrt(f32(abs(v))))
                acc[y, x] = f32(acc[y, x] + f32(v * amp))
            amp = f32(amp * a)
    mn, mx = acc.min(), acc.max()
    return grey_image((acc - mn) / f32(mx - mn), side)


def cellular(size, cells, seed, func, amp, var, basis):
    side = 1 << (size + 4)
    s = octave_shift(side)
    corr = {0: amp + 137 * s, 1: amp + 66 * s + 400, 2: amp + 138 * s + 300, 3: amp + 205 * s - 400}[func]
    corr = min(max(corr, 0), 10000)
    gain = f32(f32(np.exp(f32(f32(corr) * f32(0.01)))) * f32(0.001))
    g = 1 if (func == 2 or cells < 1) else max(1, int(math.log(cells)))
    csize = side // g
    gs = 3 * g
    cell_of = lambda v: min(max((v + side) // csize, 0), gs - 1)
    grid = {}
    for ox, oy in [(-1, -1), (0, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (0, 1), (1, 1), (0, 0)]:
        rng = MT1998(seed)
        for _ in range(cells):
            ux, uy, uw = rng.unit_float(), rng.unit_float(), rng.unit_float()
            px = int(f32(f32(ux * f32(side)) + f32(ox * side)))
            py = int(f32(f32(uy * f32(side)) + f32(oy * side)))
            w = f32(f32(uw * f32(var)) * f32(0.05))
            grid.setdefault((cell_of(px), cell_of(py)), []).append((px, py, w))
    out = np.zeros((side, side), dtype=np.float32)
    for y in range(side):
        for x in range(side):
            cx, cy = cell_of(x), cell_of(y)
            best = [(10000000, f32(0))] * 3
            for dx, dy in [(0, 0), (1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (-1, 1), (1, -1), (-1, -1)]:
                for px, py, w in grid.get((cx + dx, cy + dy), []):
                    ax, ay = abs(x - px), abs(y - py)
                    d = {0: ax * ax + ay * ay, 1: ax + ay, 2: ax * ay, 3: ax ** 3 + ay ** 3}[func]
                    # stable: a later equal distance ranks after the earlier ones
                    for r in range(3):
                        if d < best[r][0]:
                            best.insert(r, (d, w))
                            best.pop()
                            break
            f = [f32(f32(f32(f32(best[r][0]) * f32(basis[r])) * f32(0.001)) * f32(f32(1) + best[r][1])) for r in range(3)]
            v = f32(f32(f32(f[0] + f[1]) + f[2]) * gain)
            out[y, x] = max(v, f32(0))
    return grey_image(out, side)


def plasma(size, sx, sy, ax, ay):
    side = 1 << (size + 4)
    r = f32(f32(512) / f32(side))
    sx1, sx2, px = f32(f32(f32(sx[0]) * r) * f32(0.01)), f32(f32(f32(sx[1]) * r) * f32(0.01)), f32(sx[2])
    sy1, sy2, py = f32(f32(f32(sy[0]) * r) * f32(0.01)), f32(f32(f32(sy[1]) * r) * f32(0.01)), f32(sy[2])
    ax1, ax2 = f32(f32(ax[0]) * f32(0.1)), f32(f32(ax[1]) * f32(0.1))
    ay1, ay2 = f32(f32(ay[0]) * f32(0.1)), f32(f32(ay[1]) * f32(0.1))
    out = np.zeros((side, side), dtype=np.float32)
    cosf = lambda v: f32(np.cos(f32(v)))
    for y in range(side):
        for x in range(side):
            a = f32(ax1 * cosf(f32(sx1 * f32(x)) + px))
            b = f32(ax2 * cosf(f32(sx2 * f32(side - x)) + px))
            c = f32(ay1 * cosf(f32(sy1 * f32(y)) + py))
            d = f32(ay2 * cosf(f32(sy2 * f32(side - y)) + py))
            v = f32(f32(f32(a + b) + c) + d)
            out[y, x] = max(v, f32(0))
    return grey_image(out, side)


# ---- filters -------------------------------------------------------------------------------

def test_input(side):
    """The input the C++ test builds: channel values n / 15 from small integer patterns."""
    img = np.zeros((side, side, 4), dtype=np.float32)
    for y in range(side):
        for x in range(side):
            n = [(x * 7 + y * 3) % 16, (x * 5 + y * 11) % 16, (x + y * y) % 16, (x * y) % 16]
            img[y, x] = [f32(f32(v) / f32(15)) for v in n]
    return img


def bilinear(img, fx, fy, wrap):
    side = img.shape[0]
    cxf, cyf = round_up(fx), round_up(fy)
    u = f32(fx - f32(cxf - f32(1)))
    v = f32(fy - f32(cyf - f32(1)))
    cx, cy = int(cxf), int(cyf)
    idx = (lambda i: i % side) if wrap else (lambda i: min(max(i, 0), side - 1))
    x0, x1, y0, y1 = idx(cx - 1), idx(cx), idx(cy - 1), idx(cy)
    one = f32(1)
    w = [f32(f32(one - u) * f32(one - v)), f32(u * f32(one - v)), f32(f32(one - u) * v), f32(u * v)]
    p = [img[y0, x0], img[y0, x1], img[y1, x0], img[y1, x1]]
    out = np.zeros(4, dtype=np.float32)
    for c in range(4):
        s = f32(w[0] * p[0][c])
        for k in range(1, 4):
            s = f32(s + f32(w[k] * p[k][c]))
        out[c] = s
    return out


def twirl(img, posx, posy, angle, scale):
    side = img.shape[0]
    res = f32(f32(512) / f32(side))
    cx, cy = int(f32(f32(posx) / res)), int(f32(f32(posy) / res))
    r2 = int(f32(f32((side * side // 4) * scale) * f32(0.01)))
    ang = f32(f32(angle) * f32(0.017453292))
    out = img.copy()
    for y in range(side):
        for x in range(side):
            dx, dy = cx - x, cy - y
            inside = r2 - (dx * dx + dy * dy)
            if inside <= 0:
                continue
            t = f32(f32(inside) / f32(r2))
            beta = f32(f32(t * t) * ang)
            cb, sb = f32(np.cos(beta)), f32(np.sin(beta))
            fx = f32(f32(f32(cx) - f32(f32(dx) * cb)) + f32(f32(dy) * sb))
            fy = f32(f32(f32(cy) - f32(f32(dy) * cb)) - f32(f32(dx) * sb))
            out[y, x] = bilinear(img, fx, fy, True)
    return out


def zoom_rotate(img, ox, oy, ax, ay, angle, zx, zy, boundary):
    side = img.shape[0]
    res = f32(f32(512) / f32(side))
    sc = lambda v: f32(int(f32(f32(v) / res)))
    ox, oy, ax, ay = sc(ox), sc(oy), sc(ax), sc(ay)
    th = f32(f32(f32(angle) * f32(0.1)) * f32(0.017453292))
    c, s = f32(np.cos(th)), f32(np.sin(th))
    out = np.zeros_like(img)
    for y in range(side):
        dy = f32(f32(y) - ay)
        for x in range(side):
            dx = f32(f32(x) - ax)
            fx = f32(f32(ax + f32(f32(f32(f32(dx * c) - f32(dy * s)) * f32(zx)) * f32(0.01))) - ox)
            fy = f32(f32(ay + f32(f32(f32(f32(dx * s) + f32(dy * c)) * f32(zy)) * f32(0.01))) - oy)
            out[y, x] = bilinear(img, fx, fy, boundary == 0)
    return out


def brightness_contrast(img, brightness, contrast, gamma):
    k = f32(f32(contrast) / f32(50))
    b = f32(f32(f32(brightness) / f32(127)) - f32(1))
    off = f32(b + f32(0.5)) if k < 1 else f32(f32(k * b) + f32(0.5))
    e = f32(f32(1) / f32(min(max(gamma, 0.001), 10.0)))
    p = np.power(img.astype(np.float32), e, dtype=np.float32)
    r = (k * (p - f32(0.5)) + off).astype(np.float32)
    return np.where(r >= 0, r, f32(0)).astype(np.float32)


def colorize(img, dark, mid, light, weight):
    w = f32(f32(weight) / f32(255))
    conv = lambda argb: [f32(((argb >> s) & 255) * 0.003921569) for s in (16, 8, 0)]
    dk, md, lt = conv(dark), conv(mid), conv(light)
    out = img.copy()
    side = img.shape[0]
    for y in range(side):
        for x in range(side):
            p = img[y, x]
            l = f32(f32(f32(f32(0.3) * p[0]) + f32(f32(0.59) * p[1])) + f32(f32(0.11) * p[2]))
            l = max(l, f32(0))
            if l < w:
                wd, wm, wl = f32(f32(w - l) / w), f32(l / w), f32(0)
            else:
                one = f32(1)
                wd = f32(0)
                wm = f32(f32(f32(one - w) - f32(l - w)) / f32(one - w))
                wl = f32(f32(l - w) / f32(one - w))
            for c in range(3):
                out[y, x, c] = f32(f32(f32(dk[c] * wd) + f32(md[c] * wm)) + f32(lt[c] * wl))
    return out


CASES = [
    ("perlin_s1_o8_seed3_func0", lambda: perlin(1, 8, 3, 64, 0)),
    ("perlin_s0_o4_seed0_func3", lambda: perlin(0, 4, 0, 100, 3)),
    ("cellular_s0_c4_f0", lambda: cellular(0, 4, 0, 0, 400, 0, (1, 0, 0))),
    ("cellular_s0_c12_f3_var", lambda: cellular(0, 12, 7, 3, 300, 40, (1, 0.5, 0.25))),
    ("plasma_s0_defaults", lambda: plasma(0, (0.5, 5, 0), (2, 5, 0), (5, 2, 0), (2, 1, 0))),
    ("twirl_s16", lambda: twirl(test_input(16), 200, 300, 250, 120)),
    ("zoomrotate_s16_wrap", lambda: zoom_rotate(test_input(16), 40, -20, 256, 256, 300, 150, 80, 0)),
    ("zoomrotate_s16_clamp", lambda: zoom_rotate(test_input(16), 0, 0, 100, 300, 1234, 250, 60, 1)),
    ("brightness_200_80_2", lambda: brightness_contrast(test_input(16), 200, 80, 2.0)),
    ("colorize_defaults", lambda: colorize(test_input(16), 0xFF000000, 0xFF7F0000, 0xFFFF007F, 128)),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    # The committed file by default; tests/kat/check.py passes a path of its own to compare.
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "bitmap", "kat_expected.txt")
    with open(path, "w") as f:
        f.write("# generated by tests/kat/bitmap_kat.py; name count values\n")
        for name, fn in CASES:
            v = fn().astype(np.float32).ravel()
            f.write(name + " " + str(len(v)) + " " + " ".join("%.9g" % x for x in v) + "\n")
            print(name, len(v), file=sys.stderr)


if __name__ == "__main__":
    main()
