// generators - the object operators without object inputs: "Box", "Shape", "Sponge",
// "Load F3D" and "NullObj". Each builds one new mesh, clears its output list and appends it.
//
// Sections: Superformula | Shape | Sponge | Execute routines
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/embedded_file.h"
#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/random.h"
#include "mesh/embedded_mesh.h"
#include "mesh/object_list.h"
#include "mesh/operators.h"

namespace drux {

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
}  // namespace

// [SECTION] Superformula

float Superformula(float phi, float alpha, float beta, float gamma, float mu, float a, float b) {
  // With t = mu·phi/4, r = |cos t / a|^beta + |sin t / b|^gamma and the result is r^(-1/alpha).
  // The 0.001 floors keep pow off zero, which a negative beta or gamma would make infinite, and
  // the 500 caps bound each term and the sum. Example: mu = 0 and a = beta = gamma = alpha = 1
  // give c = 1, s = 0.001, r = 1.001 and a radius of about 0.999.
  const float t = mu * phi * 0.25f;
  const float c = std::max(std::fabs(std::cos(t) / a), 0.001f);
  const float s = std::max(std::fabs(std::sin(t) / b), 0.001f);
  const float A = std::min(std::pow(c, beta), 500.0f);
  const float B = std::min(std::pow(s, gamma), 500.0f);
  float r = A + B;
  if (std::fabs(r) < 0.001f) r = r < 0 ? -0.001f : 0.001f;
  r = std::min(r, 500.0f);
  // The exponent is held to [-8, 8]: alpha 0.1, which BuildShape puts in for zero, gives -10,
  // clamped to -8.
  const float e = std::clamp(-1.0f / alpha, -8.0f, 8.0f);
  return std::pow(r, e);
}

// [SECTION] Shape

namespace {

// Per type: the least column and row counts, whether the last column and row join back to the
// first, whether the first and last rows are single pole vertices, whether end caps are added, and
// whether the grid triangles' winding is reversed.
struct ShapeRow {
  int minCols, minRows;
  bool colWrap, rowWrap, poles, caps, flip;
};
// Types 0..6; 0 also stands for every other value.
constexpr ShapeRow kShapeTypes[7] = {
    {3, 2, true, false, false, true, true},    // 0 cylinder-like (r1)
    {3, 2, true, false, false, true, true},    // 1 (r2)
    {3, 2, true, false, false, true, true},    // 2 (r1 r2)
    {3, 3, true, false, true, false, false},   // 3 sphere-like
    {3, 3, true, true, false, false, false},   // 4 torus-like
    {2, 2, false, false, false, false, true},  // 5 plane
    {4, 2, true, false, false, false, true},   // 6 box
};

// th is the row angle from -kHalfPi, la the column angle from -kPi. For type 6 with four columns
// la is -kPi, -kHalfPi, 0, kHalfPi, giving (x, y) = (-1,-1), (-1,1), (1,1), (1,-1), and th =
// ±kHalfPi gives z = ±1: the eight corners of the cube [-1, 1]³.
KVector4 ShapePoint(int type, float th, float la, float r1, float r2) {
  switch (type) {
    case 1:
      return {r2 * std::sin(la), r2 * std::cos(la), th, 1};
    case 2:
      return {r1 * r2 * std::sin(la), r1 * r2 * std::cos(la), th, 1};
    case 3:
      return {std::cos(th) * std::cos(la) * r1 * r2, std::cos(th) * std::sin(la) * r1 * r2,
              r2 * std::sin(th), 1};
    case 4:
      return {std::cos(la) * (r1 + r2 * std::cos(th)), std::sin(la) * (r1 + r2 * std::cos(th)),
              r2 * std::sin(th), 1};
    case 5:
      return {th * 0.63661975f, la * 0.31830987f, 0, 1};
    case 6:
      return {la < 0 ? -1.0f : 1.0f, (-2.3561945f < la && la < 0.7853982f) ? 1.0f : -1.0f,
              th / 1.5707964f, 1};
    default:
      return {r1 * std::sin(la), r1 * std::cos(la), th, 1};
  }
}

// swap exchanges the last two corners, which reverses the triangle's winding.
void AddFace(KObject& m, int32_t a, int32_t b, int32_t c, bool swap) {
  KFace f;
  f.corner[0] = a;
  f.corner[1] = swap ? c : b;
  f.corner[2] = swap ? b : c;
  m.faces.push_back(f);
}

}  // namespace

void BuildShape(KObject& m, int X, int Y, int type, const KVector3& par1, const KVector3& par2,
                const KVector3& offset) {
  m.Release();
  m.SetTransformMatrix(KMatrix34::Identity(), nullptr);
  // Out-of-range types become 0, the minimum counts of the row apply, and the box is always 4 by
  // 2.
  if (type < 0 || type > 6) type = 0;
  const ShapeRow& row = kShapeTypes[type];
  X = std::max(X, row.minCols);
  Y = std::max(Y, row.minRows);
  if (type == 6) X = 4, Y = 2;
  // Without wrapping the last row lands on +kHalfPi and the last column on +kPi; a wrapping
  // direction stops one step short because its end joins its start (X = 4 wrapping: step kHalfPi,
  // columns at -kPi to +kHalfPi).
  const float rowStep = row.rowWrap ? kPi / static_cast<float>(Y) : kPi / static_cast<float>(Y - 1);
  const float colStep =
      row.colWrap ? kTwoPi / static_cast<float>(X) : kTwoPi / static_cast<float>(X - 1);
  // Zero alpha, a and b would be divisors in Superformula, so they become 0.1.
  const float alpha = par1.x == 0 ? 0.1f : par1.x, beta = par1.y, gamma = par1.z;
  const float mu = par2.x, a = par2.y == 0 ? 0.1f : par2.y, b = par2.z == 0 ? 0.1f : par2.z;

  // Vertices, row by row; with poles the first and last rows are one vertex each.
  auto rowStart = [&](int i) -> int32_t {
    // With poles, Y = 3 and X = 4, rows start at 0, 1 and 5, and the last pole is vertex 5 of 6.
    if (!row.poles) return i * X;
    return i == 0 ? 0 : 1 + (i - 1) * X;
  };
  for (int i = 0; i < Y; ++i) {
    const float th = -kHalfPi + static_cast<float>(i) * rowStep;
    const float r2 = Superformula(th + offset.y, alpha, beta, gamma, mu, a, b);
    const bool single = row.poles && (i == 0 || i == Y - 1);
    for (int j = 0; j < (single ? 1 : X); ++j) {
      const float la = -kPi + static_cast<float>(j) * colStep;
      const float r1 = Superformula(la + offset.x, alpha, beta, gamma, mu, a, b);
      KVertex v;
      v.position = ShapePoint(type, th, la, r1, r2);
      m.vertices.push_back(v);
    }
  }
  // Taken before the caps add their two vertices, which therefore get indices count and count + 1.
  const int32_t count = m.VertexCount();

  // Grid triangles.
  const int rows = row.rowWrap ? Y : Y - 1;
  const int cols = row.colWrap ? X : X - 1;
  for (int i = 0; i < rows; ++i) {
    // The modulo matters only when rows wrap: for the torus the row after the last, rowStart(Y) =
    // Y·X, becomes row 0 (X = Y = 3: 9 % 9 = 0).
    const int32_t n = rowStart(i) % count, e = rowStart(i + 1) % count;
    for (int j = 0; j < cols; ++j) {
      const int32_t jn = (j + 1) % X;
      if (row.poles && i == 0) {
        // With poles the first band and the band before the last row (i = Y - 2) are fans to pole
        // 0 and to the last vertex, count - 1; every other band is a quad split into two
        // triangles.
        AddFace(m, 0, 1 + jn, 1 + j, row.flip);
      } else if (row.poles && i == Y - 2) {
        AddFace(m, n + j, n + jn, count - 1, row.flip);
      } else {
        AddFace(m, n + j, n + jn, e + jn, row.flip);
        AddFace(m, n + j, e + jn, e + j, row.flip);
      }
    }
  }

  // Caps: a centre at each end, fanned so that both face outward.
  if (row.caps) {
    // Cap centres lie on the axis at the first and last row angles. last = (Y - 1)·X is the last
    // row's start because capped types have no poles; the two fans wind in opposite orders and
    // ignore flip.
    KVertex c0, c1;
    c0.position = {0, 0, -kHalfPi, 1};
    c1.position = {0, 0, kHalfPi, 1};
    m.vertices.push_back(c0);
    m.vertices.push_back(c1);
    const int32_t last = (Y - 1) * X;
    for (int j = 0; j < X; ++j) AddFace(m, count, j, (j + 1) % X, false);
    for (int j = 0; j < X; ++j) AddFace(m, count + 1, last + (j + 1) % X, last + j, false);
  }
  // The box has no caps, so two triangles each close the square 0..3 and the square 4..7.
  if (type == 6) {
    AddFace(m, 3, 0, 1, false);
    AddFace(m, 3, 1, 2, false);
    AddFace(m, 7, 5, 4, false);
    AddFace(m, 7, 6, 5, false);
  }
  m.SetAllDirty();
  m.RecomputeNormals();
}

// [SECTION] Sponge

namespace {

// A cell at spongeDepth gets a copy of the template cube, its [-1, 1] coordinates mapped by (p +
// 1)·size/2 + mn onto [mn, mx] and its corners shifted past the vertices already there; any other
// cell splits into 27 thirds, visited in z, y, x order.
void VisitCell(KObject& m, const KVector4& mn, const KVector4& mx, int depth, KRandom& rnd) {
  const KObject& cube = *m.spongeTemplate;
  const KVector4 size = mx - mn;
  if (depth >= m.spongeDepth) {
    const int32_t base = m.VertexCount();
    for (const KVertex& tv : cube.vertices) {
      KVertex v;
      const KVector4& p = tv.position;
      v.position = {(p.x + 1.0f) * (size.x * 0.5f) + mn.x, (p.y + 1.0f) * (size.y * 0.5f) + mn.y,
                    (p.z + 1.0f) * (size.z * 0.5f) + mn.z, 1};
      v.normal = tv.normal;
      m.vertices.push_back(v);
    }
    for (const KFace& tf : cube.faces) {
      KFace f;
      for (int k = 0; k < 3; ++k) {
        f.corner[k] = tf.corner[k] + base;
        f.cornerNormal[k] = tf.cornerNormal[k];
      }
      f.normal = tf.normal;
      m.faces.push_back(f);
    }
    return;
  }
  const KVector4 sub = size * 0.33333334f;
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        // At least two middle coordinates: the centre and the six face centres, 7 of the 27.
        const int ones = (x == 1) + (y == 1) + (z == 1);
        const bool hole = ones >= 2;  // the centre or one of the six face centres
        // A hole is kept only when its first draw is below spongeChance1; a kept cell is then
        // dropped when a second draw is below spongeChance2. The second draw is taken only for
        // cells still kept, so this order fixes the sponge a seed gives.
        if (!(rnd.nextUnitFloat() < m.spongeChance1) && hole) continue;
        if (rnd.nextUnitFloat() < m.spongeChance2) continue;
        const KVector4 at{mn.x + static_cast<float>(x) * sub.x,
                          mn.y + static_cast<float>(y) * sub.y,
                          mn.z + static_cast<float>(z) * sub.z, 0};
        VisitCell(m, at, at + sub, depth + 1, rnd);
      }
}

}  // namespace

void BuildSponge(KObject& m, int L, float p1, float p2, uint32_t seed) {
  KRandom rnd(seed);
  m.Release();
  m.SetTransformMatrix(KMatrix34::Identity(), nullptr);
  // Room for every cube of the deepest level; a depth whose arrays cannot exist gives no cubes.
  const int64_t cells = L <= 0 ? 1 : static_cast<int64_t>(std::pow(27.0, std::min(L, 8)));
  // cells = 27^L bounds the deepest level's cubes, 12 faces each; the exponent cap of 8 keeps
  // cells·12 near 3.4e12 at most, and L ≤ 0 means one cube. A sponge too large leaves the mesh
  // empty with its bounds computed.
  if (!ArraySizeFits(cells * 12, sizeof(KFace))) {
    m.ComputeBounds();
    return;
  }
  KObject cube;
  // The template cube lives on this stack frame, so spongeTemplate points at it only for the
  // VisitCell call.
  BuildShape(cube, 0, 0, 6, {0, 0, 1}, {}, {});
  m.spongeDepth = L;
  m.spongeTemplate = &cube;
  m.spongeChance1 = p1;
  m.spongeChance2 = p2;
  // Reservations stop at 1 << 20 entries; larger sponges grow the arrays as they fill.
  m.vertices.reserve(static_cast<size_t>(std::min<int64_t>(cells * 8, 1 << 20)));
  m.faces.reserve(static_cast<size_t>(std::min<int64_t>(cells * 12, 1 << 20)));
  VisitCell(m, {-1, -1, -1, 0}, {1, 1, 1, 0}, 0, rnd);
  m.spongeTemplate = nullptr;
  m.SetAllDirty();
  m.ComputeBounds();
}

// [SECTION] Execute routines

namespace {
KObjectList* Output() {
  return static_cast<KObjectList*>(ExecContext().outputObjects);
}

// The output ends up holding just the new mesh.
void Publish(KObjectList& out, std::unique_ptr<KObject> mesh) {
  out.Clear();
  out.Append(std::move(mesh));
}
}  // namespace

void ExecBox() {
  namespace P = params::Box;
  KObjectList* out = Output();
  if (!out) return;
  auto m = std::make_unique<KObject>();
  BuildShape(*m, 4, 2, 6, {0, 0, 1}, {}, {});
  // UVs are mapped with default parameters only when kAutoMap reads 0.
  if (ExecContext().Int(P::kAutoMap) == 0) m->MapUVW(KBaseObject::UVWParams{});
  Publish(*out, std::move(m));
}

void ExecShape() {
  namespace P = params::Shape;
  KObjectList* out = Output();
  if (!out) return;
  const KExecContext& c = ExecContext();
  auto m = std::make_unique<KObject>();
  BuildShape(*m, c.Int(P::kTessX), c.Int(P::kTessY), c.Int(P::kType), c.Vector(P::kPar1),
             c.Vector(P::kPar2), c.Vector(P::kOffset));
  Publish(*out, std::move(m));
}

void ExecSponge() {
  namespace P = params::Sponge;
  KObjectList* out = Output();
  if (!out) return;
  const KExecContext& c = ExecContext();
  auto m = std::make_unique<KObject>();
  // The variations are percentages: 50 becomes a chance of 0.5.
  BuildSponge(*m, c.Int(P::kIterations), static_cast<float>(c.Int(P::kVariation1)) / 100.0f,
              static_cast<float>(c.Int(P::kVariation2)) / 100.0f,
              static_cast<uint32_t>(c.Int(P::kSeed)));
  Publish(*out, std::move(m));
}

void ExecLoadF3D() {
  namespace P = params::LoadF3D;
  KObjectList* out = Output();
  if (!out) return;
  const KExecContext& c = ExecContext();
  const auto file = ReadEmbeddedFile(c.String());
  if (!file || file->bytes.size() < 4) return;  // no data: the previous mesh stays
  const std::span<const uint8_t> data = file->bytes;
  auto m = std::make_unique<KObject>();
  // "====" marks the full variant; otherwise the first four bytes, read as a native int32, must be
  // 1, and any other tag leaves the output as it was.
  if (std::memcmp(data.data(), "====", 4) == 0) {
    // Time from Param, unless Extra.z holds bits: then those bits, read as an unsigned integer.
    float t = c.Float(P::kParam);
    const uint32_t extraZ = c.Raw(P::kExtra + 2);
    // Nonzero raw bits are converted as an integer, so bits holding 3 give t = 3.0; the mesh is
    // published whatever LoadFullMesh returns.
    if (extraZ != 0) t = static_cast<float>(extraZ);
    LoadFullMesh(*m, data, t);
  } else {
    int32_t tag = 0;
    std::memcpy(&tag, data.data(), 4);
    if (tag != 1) return;
    LoadSimpleMesh(*m, data);
    // LoadSimpleMesh leaves the normals to its caller.
    m->RecomputeNormals();
  }
  Publish(*out, std::move(m));
}

void GenerateNullObj(KObjectList& out, std::span<const uint8_t> block) {
  if (block.empty()) {
    out.Clear();  // no block: an empty output
    return;
  }
  auto m = std::make_unique<KObject>();
  LoadSimpleMesh(*m, block);  // rejected data still gives one (empty) mesh
  m->RecomputeNormals();
  Publish(out, std::move(m));
}

// The block passed is always empty, so this always leaves the output cleared.
void ExecNullObj() {
  KObjectList* out = Output();
  if (!out) return;
  // The placeholder slot holds a number from the file, never a block: nothing is read.
  GenerateNullObj(*out, {});
}

}  // namespace drux
