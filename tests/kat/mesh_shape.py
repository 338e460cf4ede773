#!/usr/bin/python3
"""Known answers for the "Shape" generator, written from the algorithm's description.

Superformula radius per row and column, the per-type position functions, the grid/fan/cap
triangulation with the winding flip. Single precision through numpy float32. Writes
tests/mesh/kat_shape.txt: for each case a header line, the vertices and the faces.
Run: /usr/bin/python3 tests/kat/mesh_shape.py > tests/mesh/kat_shape.txt
"""
import numpy as np

f = np.float32
PI = f(3.1415927)
HALF_PI = f(1.5707964)
TWO_PI = f(6.2831855)

# type: min cols, min rows, col wrap, row wrap, poles, caps, flip
TYPES = {
    0: (3, 2, True, False, False, True, True),
    1: (3, 2, True, False, False, True, True),
    2: (3, 2, True, False, False, True, True),
    3: (3, 3, True, False, True, False, False),
    4: (3, 3, True, True, False, False, False),
    5: (2, 2, False, False, False, False, True),
    6: (4, 2, True, False, False, False, True),
}


def superformula(phi, al, be, ga, mu, a, b):
    t = f(mu) * f(phi) * f(0.25)
    c = max(abs(np.cos(t) / f(a)), f(0.001))
    s = max(abs(np.sin(t) / f(b)), f(0.001))
    A = min(f(c) ** f(be), f(500))
    B = min(f(s) ** f(ga), f(500))
    r = f(A + B)
    if abs(r) < 0.001:
        r = f(-0.001) if r < 0 else f(0.001)
    r = min(r, f(500))
    e = min(max(f(-1) / f(al), f(-8)), f(8))
    return f(r ** e)


def point(typ, th, la, r1, r2):
    s, c = np.sin, np.cos
    if typ == 1:
        return (r2 * s(la), r2 * c(la), th)
    if typ == 2:
        return (r1 * r2 * s(la), r1 * r2 * c(la), th)
    if typ == 3:
        return (c(th) * c(la) * r1 * r2, c(th) * s(la) * r1 * r2, r2 * s(th))
    if typ == 4:
        return (c(la) * (r1 + r2 * c(th)), s(la) * (r1 + r2 * c(th)), r2 * s(th))
    if typ == 5:
        return (th * f(0.63661975), la * f(0.31830987), f(0))
    if typ == 6:
        x = f(-1) if la < 0 else f(1)
        y = f(1) if f(-2.3561945) < la < f(0.7853982) else f(-1)
        return (x, y, th / f(1.5707964))
    return (r1 * s(la), r1 * c(la), th)


def shape(X, Y, typ, p1, p2, off):
    mc, mr, cw, rw, poles, caps, flip = TYPES[typ]
    X, Y = max(X, mc), max(Y, mr)
    if typ == 6:
        X, Y = 4, 2
    rstep = PI / f(Y) if rw else PI / f(Y - 1)
    cstep = TWO_PI / f(X) if cw else TWO_PI / f(X - 1)
    al = f(0.1) if p1[0] == 0 else f(p1[0])
    be, ga, mu = f(p1[1]), f(p1[2]), f(p2[0])
    a = f(0.1) if p2[1] == 0 else f(p2[1])
    b = f(0.1) if p2[2] == 0 else f(p2[2])
    verts = []
    for i in range(Y):
        th = f(-HALF_PI + f(i) * rstep)
        r2 = superformula(f(th + f(off[1])), al, be, ga, mu, a, b)
        single = poles and (i == 0 or i == Y - 1)
        for j in range(1 if single else X):
            la = f(-PI + f(j) * cstep)
            r1 = superformula(f(la + f(off[0])), al, be, ga, mu, a, b)
            verts.append(tuple(f(v) for v in point(typ, th, la, r1, r2)))
    n = len(verts)

    def start(i):
        if not poles:
            return i * X
        return 0 if i == 0 else 1 + (i - 1) * X

    faces = []

    def add(a_, b_, c_, sw):
        faces.append((a_, c_, b_) if sw else (a_, b_, c_))

    for i in range(Y if rw else Y - 1):
        s0, e0 = start(i) % n, start(i + 1) % n
        for j in range(X if cw else X - 1):
            jn = (j + 1) % X
            if poles and i == 0:
                add(0, 1 + jn, 1 + j, flip)
            elif poles and i == Y - 2:
                add(s0 + j, s0 + jn, n - 1, flip)
            else:
                add(s0 + j, s0 + jn, e0 + jn, flip)
                add(s0 + j, e0 + jn, e0 + j, flip)
    if caps:
        verts.append((f(0), f(0), -HALF_PI))
        verts.append((f(0), f(0), HALF_PI))
        last = (Y - 1) * X
        for j in range(X):
            add(n, j, (j + 1) % X, False)
        for j in range(X):
            add(n + 1, last + (j + 1) % X, last + j, False)
    if typ == 6:
        faces += [(3, 0, 1), (3, 1, 2), (7, 5, 4), (7, 6, 5)]
    return verts, faces


CASES = [
    (5, 4, 0, (2, 1, 1), (4, 1, 1), (0.1, 0.2, 0)),
    (0, 0, 0, (0, 0, 1), (0, 0, 0), (0, 0, 0)),
    (6, 5, 1, (3, 2, 2), (5, 1, 1), (0, 0, 0)),
    (4, 3, 2, (1, 1, 1), (2, 1, 2), (0.5, 0, 0)),
    (6, 5, 3, (1, 1, 1), (0, 1, 1), (0, 0, 0)),
    (7, 3, 3, (4, 2, 2), (6, 1, 1), (0, 0.3, 0)),
    (8, 6, 4, (1, 1, 1), (0, 1, 1), (0, 0, 0)),
    (3, 3, 5, (1, 1, 1), (0, 1, 1), (0, 0, 0)),
    (9, 9, 6, (1, 1, 1), (0, 1, 1), (0, 0, 0)),
]

if __name__ == "__main__":
    print(len(CASES))
    for X, Y, typ, p1, p2, off in CASES:
        v, fc = shape(X, Y, typ, p1, p2, off)
        print("case", X, Y, typ, *p1, *p2, *off)
        print(len(v))
        for p in v:
            print("%.9g %.9g %.9g" % p)
        print(len(fc))
        for t in fc:
            print(*t)
