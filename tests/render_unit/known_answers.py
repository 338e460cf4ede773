#!/usr/bin/env python3
"""Known answers for render_unit, computed from the written descriptions of the camera, light
and fog algorithms (gluPerspective, gluLookAt, glRotate, the Euler rotation, the spotlight
clamps), independently of the C++ code. Prints the values the tests hard-code."""
import math

def perspective(fov, aspect, near, far):
    f = 1.0 / math.tan(math.radians(fov) / 2)
    m = [0.0] * 16
    m[0] = f / aspect; m[5] = f
    m[10] = (far + near) / (near - far); m[11] = -1.0
    m[14] = 2 * far * near / (near - far)
    return m

def infinite(m, near):
    m = list(m); m[10] = -(1 - 2 ** -10); m[14] = -(2 - 2 ** -10) * near
    return m

def norm(v):
    l = math.sqrt(sum(c * c for c in v)); return [c / l for c in v]

def cross(a, b):
    return [a[1]*b[2]-a[2]*b[1], a[2]*b[0]-a[0]*b[2], a[0]*b[1]-a[1]*b[0]]

def dot(a, b): return sum(x * y for x, y in zip(a, b))

def lookat(eye, centre, up):
    f = norm([c - e for c, e in zip(centre, eye)])
    s = norm(cross(f, up)); u = cross(s, f)
    m = [0.0] * 16
    m[0], m[4], m[8] = s; m[1], m[5], m[9] = u; m[2], m[6], m[10] = [-x for x in f]
    m[12] = -dot(s, eye); m[13] = -dot(u, eye); m[14] = dot(f, eye); m[15] = 1
    return m

def euler(rx, ry, rz):
    sx, cx = math.sin(math.radians(rx)), math.cos(math.radians(rx))
    sy, cy = math.sin(math.radians(ry)), math.cos(math.radians(ry))
    sz, cz = math.sin(math.radians(rz)), math.cos(math.radians(rz))
    return [cy*cz, cy*sz, -sy, cz*sy*sx - sz*cx, sz*sy*sx + cz*cx, cy*sx,
            cz*sy*cx + sz*sx, sz*sy*cx - cz*sx, cy*cx]

def mul4(a, b):
    return [sum(a[k*4+r] * b[c*4+k] for k in range(4)) for c in range(4) for r in range(4)]

def roty(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1]

def fmt(v): return ", ".join("%.7gf" % x for x in v)

print("perspective(60, 1.5, 0.1, 200) infinite:", fmt(infinite(perspective(60, 1.5, 0.1, 200), 0.1)))
r = euler(10, 20, 30)
print("euler(10, 20, 30):", fmt(r))
eye = [1, 2, 3]
print("lookat camera pos (1,2,3) rot (10,20,30):",
      fmt(lookat(eye, [eye[i] + r[3 + i] for i in range(3)], r[6:9])))
t4 = [r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, 0, 0, 0, 1]
print("slice view angle -45, rot (10,20,30):", fmt(mul4(roty(-45), t4)))

# PanCamera: 4 slices, FovX 120, 1000 px
sl = 4; fx = 120.0
print("pan fov", fx / sl + 0.5, [(s * (1000 // sl), 1000 // sl, (s - sl / 2 + 0.5) * (fx / sl)) for s in range(sl)])
sl = 7; fx = 100.0
print("pan 7 slices fov", fx / sl + 0.5, [(s * (700 // sl), (s - sl / 2 + 0.5) * (fx / sl)) for s in range(sl)])

# Spot exponent 128 * t^4, t = 1 - beam / cutoff
for beam, cut in [(20, 25), (10, 40), (19.99, 20)]:
    t = min(max(1 - beam / cut, 0), 1)
    print("spot exponent", beam, cut, 128 * t ** 4)
# Range = 1 / sqrt(att * 0.023529412)
for att in [0.5, 1.0]:
    print("range", att, 1 / math.sqrt(att * 0.023529412))
# Light inf. direction: azimuth 30 deg, elevation 60 deg from +Z
a, e = math.radians(30), math.radians(60)
print("light inf dir", fmt(norm([math.sin(e) * math.cos(a), math.sin(e) * math.sin(a), math.cos(e)])))
