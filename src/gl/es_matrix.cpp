// es_matrix - the matrix stacks of the ES back end: modelview, projection and one texture matrix
// per unit, with GL's operations on them computed in float the way the driver's fixed function
// computes them (axis-aligned rotations built exactly, products summed in the same order).
#include <cmath>

#include "gl/es_state.h"
#include "gl/gl.h"

namespace drux::es {

// [SECTION] Matrix arithmetic

KMat4 Identity4() {
  // Value-initialised, so every off-diagonal element is already zero before the four diagonal ones
  // are set.
  KMat4 r{};
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
  return r;
}

// Returns a * b for column-major matrices. Element (row i, column j) sits at m[j * 4 + i] and is
// row i of a dotted with column j of b, summed left to right as four float products. Applying the
// result to a vector applies b first, then a, which is how the GL calls below post-multiply the
// current matrix.
KMat4 Multiply4(const KMat4& a, const KMat4& b) {
  KMat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[j * 4 + i] = a.m[i] * b.m[j * 4] + a.m[4 + i] * b.m[j * 4 + 1] +
                       a.m[8 + i] * b.m[j * 4 + 2] + a.m[12 + i] * b.m[j * 4 + 3];
    }
  }
  return r;
}

// Element (row j, column i) of a becomes element (row i, column j) of r.
KMat4 Transpose4(const KMat4& a) {
  KMat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i * 4 + j] = a.m[j * 4 + i];
  return r;
}

// Inverse by cofactors. Each inv entry is a signed 3x3 minor written out, and the determinant is
// m[0..3] dotted with the cofactors inv[0], inv[4], inv[8] and inv[12]. Every entry is divided by
// it, in double, and rounded back to float. A determinant of exactly 0 yields the identity instead
// of infinities.
KMat4 Inverse4(const KMat4& a) {
  const float* m = a.m;
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0) return Identity4();
  KMat4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
  return r;
}

// The normal matrix is the transpose of the inverse, taken from the upper-left 3x3 of the full 4x4
// inverse and stored column-major like KMat4. This equals the inverse of the 3x3 when the bottom
// row is 0 0 0 1. Under a uniform scale by 2 the result scales by 0.5, so normals shrink unless
// the program normalises them. A singular modelview gives the identity, following Inverse4.
void NormalMatrix(const KMat4& modelview, float out[9]) {
  const KMat4 inv = Inverse4(modelview);
  // Column c, row r of the transpose is row c, column r of the inverse.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) out[c * 3 + r] = inv.m[r * 4 + c];
}

// Computes out = m * in with in as a column vector. out must not alias in, because in is read
// again after out[0] is written.
void Transform4(const KMat4& m, const float in[4], float out[4]) {
  for (int r = 0; r < 4; ++r)
    out[r] = m.m[r] * in[0] + m.m[4 + r] * in[1] + m.m[8 + r] * in[2] + m.m[12 + r] * in[3];
}

// [SECTION] The selected stack

namespace {

// Returns the stack the matrix calls act on. For GL_TEXTURE it is the active unit's own stack, so
// changing the active unit changes which texture matrix later calls touch. Any other mode falls to
// the modelview.
KMatrixStack& Selected() {
  KState& s = State();
  switch (s.matrixMode) {
    case GL_PROJECTION:
      return s.projection;
    case GL_TEXTURE:
      return s.units[s.activeUnit].matrix;
    default:
      return s.modelview;
  }
}

// Bumps the group whose serial the program upload compares. Texture matrices have their own group;
// projection and modelview share one, since both feed the combined matrix. A call that changes a
// top without coming through here leaves programs with their old uniforms.
void Changed() {
  Touch(State().matrixMode == GL_TEXTURE ? kTexMatrixGroup : kTransformGroup);
}

// The new top is top * m, so m acts on vertices before whatever was already there.
void MultiplySelected(const KMat4& m) {
  KMatrixStack& stack = Selected();
  stack.Top() = Multiply4(stack.Top(), m);
  Changed();
}

// The rotation glRotatef multiplies by: exact for rotations about one axis.
KMat4 Rotation(float angle, float x, float y, float z) {
  // The angle is in degrees, converted in double and rounded to float once.
  const float s = static_cast<float>(std::sin(angle * M_PI / 180.0));
  const float c = static_cast<float>(std::cos(angle * M_PI / 180.0));
  KMat4 r = Identity4();
  float* m = r.m;
  // With a single axis, c and s are placed directly, with no error from normalising the axis or
  // from the 1 - c terms. A negative component flips the sine, so (0, 0, -5) rotates as (0, 0,
  // -1). Example: glRotatef(90, 0, 0, 1) puts s = 1 at m[1] and -1 at m[4], taking +x toward +y.
  if (x == 0 && y == 0 && z != 0) {
    m[0] = c, m[5] = c;
    m[1] = z < 0 ? -s : s;
    m[4] = z < 0 ? s : -s;
    return r;
  }
  if (x == 0 && z == 0 && y != 0) {
    m[0] = c, m[10] = c;
    m[8] = y < 0 ? -s : s;
    m[2] = y < 0 ? s : -s;
    return r;
  }
  if (y == 0 && z == 0 && x != 0) {
    m[5] = c, m[10] = c;
    m[6] = x < 0 ? -s : s;
    m[9] = x < 0 ? s : -s;
    return r;
  }
  // Any other axis is normalised, and the general axis-angle matrix is built from it.
  const float mag = std::sqrt(x * x + y * y + z * z);
  if (mag <= 1.0e-4f) return r;  // no axis: GL leaves the matrix alone
  x /= mag, y /= mag, z /= mag;
  const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
  const float xs = x * s, ys = y * s, zs = z * s, oneC = 1.0f - c;
  // These are the entries of (1 - c) a a^T + c I + s [a]x, written column-major: m[4] is row 0,
  // column 1.
  m[0] = (oneC * xx) + c;
  m[4] = (oneC * xy) - zs;
  m[8] = (oneC * zx) + ys;
  m[1] = (oneC * xy) + zs;
  m[5] = (oneC * yy) + c;
  m[9] = (oneC * yz) - xs;
  m[2] = (oneC * zx) - ys;
  m[6] = (oneC * yz) + xs;
  m[10] = (oneC * zz) + c;
  return r;
}

}  // namespace

// [SECTION] GL calls

void glMatrixMode(GLenum mode) {
  // An invalid mode is reported at once, even while a list is being compiled, and is never
  // recorded.
  if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE) {
    SetError(GL_INVALID_ENUM);
    return;
  }
  // While compiling, the call is stored for playback instead of taking effect now.
  if (Compiling()) return Record([=] { glMatrixMode(mode); });
  State().matrixMode = mode;
}

// Push duplicates the top and does not call Changed, because the current matrix stays the same.
// The test counts entries: with a limit of 32 and 32 entries, the push fails.
void glPushMatrix() {
  if (Compiling()) return Record([] { glPushMatrix(); });
  KMatrixStack& stack = Selected();
  if (stack.stack.size() >= stack.limit) {
    SetError(GL_STACK_OVERFLOW);
    return;
  }
  stack.stack.push_back(stack.Top());
}

void glPopMatrix() {
  if (Compiling()) return Record([] { glPopMatrix(); });
  KMatrixStack& stack = Selected();
  // The last matrix always stays, so a stack never empties; popping at depth 1 only sets the
  // error.
  if (stack.stack.size() <= 1) {
    SetError(GL_STACK_UNDERFLOW);
    return;
  }
  stack.stack.pop_back();
  // The matrix now on top may differ from the popped one, so the uniforms need a re-upload.
  Changed();
}

void glLoadIdentity() {
  if (Compiling()) return Record([] { glLoadIdentity(); });
  Selected().Top() = Identity4();
  Changed();
}

// The sixteen floats are copied first, so the recorded call owns them and the caller's array need
// not outlive this call.
void glLoadMatrixf(const GLfloat* m) {
  KMat4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = m[i];
  if (Compiling()) return Record([=] { glLoadMatrixf(r.m); });
  Selected().Top() = r;
  Changed();
}

void glMultMatrixf(const GLfloat* m) {
  KMat4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = m[i];
  if (Compiling()) return Record([=] { glMultMatrixf(r.m); });
  MultiplySelected(r);
}

// Right-multiplies by a translation without a full product: only column 3 changes, becoming M *
// (x, y, z, 1). Example: on the identity, glTranslatef(1, 2, 3) sets m[12..14] to 1, 2, 3 and
// leaves m[15] at 1.
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  if (Compiling()) return Record([=] { glTranslatef(x, y, z); });
  KMatrixStack& stack = Selected();
  float* m = stack.Top().m;
  m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
  m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
  m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
  m[15] = m[3] * x + m[7] * y + m[11] * z + m[15];
  Changed();
}

// Right-multiplies by diag(x, y, z, 1) by scaling columns 0, 1 and 2; column 3, the translation,
// stays.
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
  if (Compiling()) return Record([=] { glScalef(x, y, z); });
  float* m = Selected().Top().m;
  for (int i = 0; i < 4; ++i) {
    m[i] *= x;
    m[4 + i] *= y;
    m[8 + i] *= z;
  }
  Changed();
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  if (Compiling()) return Record([=] { glRotatef(angle, x, y, z); });
  // A zero angle is the identity, so the multiply and the uniform re-upload are skipped; the call
  // has still been recorded above.
  if (angle == 0) return;
  MultiplySelected(Rotation(angle, x, y, z));
}

// Validation runs after the recording check, so while compiling a bad range is recorded and
// reported only on playback. It also compares the values after narrowing to float.
void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  if (Compiling()) return Record([=] { glOrtho(l, r, b, t, n, f); });
  const float left = static_cast<float>(l), right = static_cast<float>(r);
  const float bottom = static_cast<float>(b), top = static_cast<float>(t);
  const float zNear = static_cast<float>(n), zFar = static_cast<float>(f);
  if (left == right || bottom == top || zNear == zFar) {
    SetError(GL_INVALID_VALUE);
    return;
  }
  KMat4 m = Identity4();
  // Example: left 0 and right 640 give m[0] = 2/640 and m[12] = -1, mapping x = 0 to -1 and x =
  // 640 to 1.
  m.m[0] = 2.0f / (right - left);
  m.m[12] = -(right + left) / (right - left);
  m.m[5] = 2.0f / (top - bottom);
  m.m[13] = -(top + bottom) / (top - bottom);
  m.m[10] = -2.0f / (zFar - zNear);
  m.m[14] = -(zFar + zNear) / (zFar - zNear);
  MultiplySelected(m);
}

void glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  if (Compiling()) return Record([=] { glFrustum(l, r, b, t, n, f); });
  const float left = static_cast<float>(l), right = static_cast<float>(r);
  const float bottom = static_cast<float>(b), top = static_cast<float>(t);
  const float zNear = static_cast<float>(n), zFar = static_cast<float>(f);
  if (zNear <= 0 || zFar <= 0 || left == right || bottom == top || zNear == zFar) {
    SetError(GL_INVALID_VALUE);
    return;
  }
  // Zero-initialised rather than the identity, so m[15] stays 0; with m[11] = -1 the clip w
  // becomes -z_eye.
  KMat4 m{};
  m.m[0] = (2.0f * zNear) / (right - left);
  m.m[5] = (2.0f * zNear) / (top - bottom);
  m.m[8] = (right + left) / (right - left);
  m.m[9] = (top + bottom) / (top - bottom);
  m.m[10] = -(zFar + zNear) / (zFar - zNear);
  m.m[11] = -1.0f;
  m.m[14] = -(2.0f * zFar * zNear) / (zFar - zNear);
  MultiplySelected(m);
}

// GLU's look-at and perspective, computed as GLU computes them (the look-at in float, the
// perspective in double), multiplied onto the selected matrix.
void gluLookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz,
               GLdouble ux, GLdouble uy, GLdouble uz) {
  // f points from the eye to the centre. side = f x up and u = side x f form the camera basis; f
  // and side are normalised, so u is unit length.
  float f[3] = {static_cast<float>(cx - ex), static_cast<float>(cy - ey),
                static_cast<float>(cz - ez)};
  float up[3] = {static_cast<float>(ux), static_cast<float>(uy), static_cast<float>(uz)};
  auto normalize = [](float* v) {
    const float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero-length vector is left as is rather than divided by zero. This happens for side when
    // up is parallel to the view direction.
    if (r == 0) return;
    for (int i = 0; i < 3; ++i) v[i] /= r;
  };
  auto cross = [](const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  normalize(f);
  float side[3], u[3];
  cross(f, up, side);
  normalize(side);
  cross(side, f, u);
  // The rows of the rotation are side, u and -f; in column-major storage, row r of column i sits
  // at m[i * 4 + r].
  KMat4 m = Identity4();
  for (int i = 0; i < 3; ++i) {
    m.m[i * 4 + 0] = side[i];
    m.m[i * 4 + 1] = u[i];
    m.m[i * 4 + 2] = -f[i];
  }
  // This goes through the public calls, so a list being compiled records the computed matrix and
  // translation rather than the gluLookAt arguments.
  glMultMatrixf(m.m);
  glTranslatef(static_cast<float>(-ex), static_cast<float>(-ey), static_cast<float>(-ez));
}

// Half the vertical field of view, in radians. Example: fovy 90 gives pi/4 and a cotangent of 1,
// so with aspect 1, points at z = -1 on x = +-1 or y = +-1 land on the clip edges.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double radians = fovy / 2 * M_PI / 180;
  const double deltaZ = zFar - zNear;
  const double sine = std::sin(radians);
  // Degenerate input returns with no error set and the matrix unchanged.
  if (deltaZ == 0 || sine == 0 || aspect == 0) return;
  const double cotangent = std::cos(radians) / sine;
  KMat4 m = Identity4();
  m.m[0] = static_cast<float>(cotangent / aspect);
  m.m[5] = static_cast<float>(cotangent);
  m.m[10] = static_cast<float>(-(zFar + zNear) / deltaZ);
  m.m[11] = -1;
  m.m[14] = static_cast<float>(-2 * zNear * zFar / deltaZ);
  // Clearing m[15] with m[11] = -1 makes w = -z_eye, as in glFrustum.
  m.m[15] = 0;
  glMultMatrixf(m.m);
}

}  // namespace drux::es
