// Generators: Shape against independent known answers, counts and orientation; Box; Sponge;
// the embedded formats (round trip, animation frames, corrupt data).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "mesh/embedded_mesh.h"
#include "mesh/uv_channel.h"
#include "mesh_fixtures.h"

namespace drux {
namespace {

using test::MakeBox;
using test::SignedVolume;

// [SECTION] Shape

struct KatCase {
  // X, Y, type, p1, p2 and off are passed to BuildShape as they stand; v and f hold the expected
  // vertex positions and face corner triples, in build order.
  int X, Y, type;
  KVector3 p1, p2, off;
  std::vector<KVector3> v;
  std::vector<std::array<int, 3>> f;
};

// The file holds a case count, then for each case a label word, the thirteen parameters, a vertex
// count with that many xyz triples, and a face count with that many corner triples. If the file is
// missing, n stays 0 and the size assertion below fails instead of crashing.
std::vector<KatCase> ReadKat() {
  std::ifstream in(std::string(DRUX_SOURCE_DIR) + "/tests/mesh/kat_shape.txt");
  int n = 0;
  in >> n;
  std::vector<KatCase> cases(static_cast<size_t>(n));
  for (KatCase& c : cases) {
    // The label is read only to step past it; nothing checks it.
    std::string word;
    in >> word >> c.X >> c.Y >> c.type >> c.p1.x >> c.p1.y >> c.p1.z >> c.p2.x >> c.p2.y >>
        c.p2.z >> c.off.x >> c.off.y >> c.off.z;
    size_t nv = 0, nf = 0;
    in >> nv;
    c.v.resize(nv);
    for (KVector3& p : c.v) in >> p.x >> p.y >> p.z;
    in >> nf;
    c.f.resize(nf);
    for (auto& t : c.f) in >> t[0] >> t[1] >> t[2];
  }
  return cases;
}

TEST(Shape, MatchesIndependentKnownAnswers) {
  const std::vector<KatCase> cases = ReadKat();
  // The known-answer file must hold exactly nine cases, so a short or truncated file fails here.
  ASSERT_EQ(cases.size(), 9u);
  for (const KatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.X << "x" << c.Y);
    KObject m;
    BuildShape(m, c.X, c.Y, c.type, c.p1, c.p2, c.off);
    ASSERT_EQ(m.VertexCount(), static_cast<int>(c.v.size()));
    ASSERT_EQ(m.FaceCount(), static_cast<int>(c.f.size()));
    for (size_t i = 0; i < c.v.size(); ++i) {
      const KVector4& p = m.vertices[i].position;
      // The tolerance grows with the size of the expected coordinate. For (1, 2, -3) it is 2e-5 *
      // 7 = 1.4e-4, so large meshes are not held to an absolute 2e-5.
      const float tol =
          2e-5f * (1 + std::fabs(c.v[i].x) + std::fabs(c.v[i].y) + std::fabs(c.v[i].z));
      EXPECT_NEAR(p.x, c.v[i].x, tol) << i;
      EXPECT_NEAR(p.y, c.v[i].y, tol) << i;
      EXPECT_NEAR(p.z, c.v[i].z, tol) << i;
    }
    for (size_t i = 0; i < c.f.size(); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(m.faces[i].corner[k], c.f[i][k]) << i;
  }
}

TEST(Shape, CountsAndOutwardOrientationForEveryType) {
  struct Row {
    int type, X, Y, vertices, faces;
    bool closed;
  };
  // Each row gives the expected vertex and face counts and the closed flag for one type and
  // tessellation. The type 6 row passes 20 x 20 and still expects 8 vertices, and type 9 must
  // match type 0's counts.
  const Row rows[] = {
      {0, 0, 0, 8, 12, true},  // 3 columns, 2 rows, two cap centres
      {1, 6, 4, 26, 48, true},  {2, 6, 4, 26, 48, true},
      {3, 8, 3, 10, 16, true},                             // one vertex per pole, one ring
      {3, 8, 6, 34, 64, true},  {4, 8, 6, 48, 96, true},   // rows and columns wrap: a closed ring
      {5, 4, 3, 12, 12, false}, {6, 20, 20, 8, 12, true},  // the box ignores the tessellation
      {9, 5, 2, 12, 20, true},                             // any other type is type 0
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "type " << r.type);
    KObject m;
    BuildShape(m, r.X, r.Y, r.type, {1, 1, 1}, {0, 1, 1}, {});
    EXPECT_EQ(m.VertexCount(), r.vertices);
    EXPECT_EQ(m.FaceCount(), r.faces);
    // topologyDirty is set before BuildTopology, the same pair the mirror test uses before reading
    // edges, so closed is read after BuildTopology has run.
    m.topologyDirty = true;
    m.BuildTopology();
    EXPECT_EQ(m.closed, r.closed);
    // Closed shapes must enclose a positive signed volume, which means faces wound outward. The
    // open type 5 has no volume, so each of its face normals must point along +z instead.
    if (r.closed) {
      EXPECT_GT(SignedVolume(m), 0.0);
    } else {
      for (const KFace& f : m.faces) EXPECT_GT(f.normal.z, 0.99f);
    }
  }
  // A type 5 plane built with p1 {1, 1, 1} must span [-1, 1] in both x and y, whatever its 7 x 5
  // tessellation.
  KObject plane;
  BuildShape(plane, 7, 5, 5, {1, 1, 1}, {0, 1, 1}, {});
  EXPECT_NEAR(plane.bounds.localMin.x, -1, 1e-6);
  EXPECT_NEAR(plane.bounds.localMax.x, 1, 1e-6);
  EXPECT_NEAR(plane.bounds.localMin.y, -1, 1e-6);
  EXPECT_NEAR(plane.bounds.localMax.y, 1, 1e-6);
}

TEST(Box, IsTheUnitCubeWithBoxMapping) {
  auto box = MakeBox();
  EXPECT_EQ(box->VertexCount(), 8);
  EXPECT_EQ(box->FaceCount(), 12);
  EXPECT_EQ(box->bounds.localCentre, (KVector4{0, 0, 0, 0}));
  EXPECT_EQ(box->bounds.localMin, (KVector4{-1, -1, -1, 0}));
  EXPECT_EQ(box->bounds.localMax, (KVector4{1, 1, 1, 0}));
  // With default UVW parameters, every corner's u and v must be exactly 0 or 1, never an
  // interpolated value.
  box->MapUVW({});
  for (const KFaceUV& f : box->uv[0]->faceUVs)
    for (const KVector4& c : f.corner) {
      EXPECT_TRUE(c.x == 0 || c.x == 1);
      EXPECT_TRUE(c.y == 0 || c.y == 1);
    }
}

TEST(Sponge, DocumentedCubeCounts) {
  struct Row {
    int L;
    float p1, p2;
    int cubes;
  };
  // Each cube brings 8 vertices and 12 faces, so only cube counts are listed. Level 2 gives 400 =
  // 20 * 20, level 0 gives a single cube, and one row expects no cubes at all.
  for (const Row& r :
       {Row{1, 0, 0, 20}, Row{1, 1, 0, 27}, Row{1, 0, 1, 0}, Row{2, 0, 0, 400}, Row{0, 0, 0, 1}}) {
    KObject m;
    BuildSponge(m, r.L, r.p1, r.p2, 7);
    EXPECT_EQ(m.VertexCount(), 8 * r.cubes) << r.L << " " << r.p1 << " " << r.p2;
    EXPECT_EQ(m.FaceCount(), 12 * r.cubes);
  }
  KObject m;
  // The level 1 sponge fills the same [-1, 1] extent as the unit box.
  BuildSponge(m, 1, 0, 0, 7);
  EXPECT_NEAR(m.bounds.localMin.x, -1, 1e-6);
  EXPECT_NEAR(m.bounds.localMax.z, 1, 1e-6);
}

// [SECTION] Embedded formats

KMeshSource SourceFromBox() {
  // MapUVW runs first so that uv[0] exists for the face loop below.
  auto box = MakeBox();
  box->MapUVW({});
  KMeshSource s;
  for (const KVertex& v : box->vertices)
    s.positions.push_back({v.position.x * 3, v.position.y, v.position.z});
  for (int i = 0; i < box->FaceCount(); ++i) {
    const KFace& f = box->faces[i];
    KMeshSource::Face g;
    for (int k = 0; k < 3; ++k) {
      g.corner[k] = f.corner[k];
      g.normal[k] = {f.normal.x, f.normal.y, f.normal.z};
      const KVector4& t = box->uv[0]->faceUVs[i].corner[k];
      g.uv[k] = {t.x, t.y, t.z};
    }
    // Distinct smoothing groups (i + 1) and material ids (100 + i) on every face make a dropped,
    // swapped or reordered face visible in ExpectSameMesh.
    g.smoothGroups = i + 1;
    g.materialId = 100 + i;
    s.faces.push_back(g);
  }
  s.hasUV = true;
  s.transform = KMatrix34::Translation(1, 2, 3);
  return s;
}

void ExpectSameMesh(const KObject& m, const KMeshSource& s, float tol) {
  // Counts are asserted first, because the loops below index both meshes by the source's sizes.
  ASSERT_EQ(m.VertexCount(), static_cast<int>(s.positions.size()));
  ASSERT_EQ(m.FaceCount(), static_cast<int>(s.faces.size()));
  for (size_t i = 0; i < s.positions.size(); ++i) {
    EXPECT_NEAR(m.vertices[i].position.x, s.positions[i].x, tol);
    EXPECT_NEAR(m.vertices[i].position.y, s.positions[i].y, tol);
    EXPECT_NEAR(m.vertices[i].position.z, s.positions[i].z, tol);
    // Positions must come back exactly as points, with w equal to 1, even when xyz only matches
    // within tol.
    EXPECT_EQ(m.vertices[i].position.w, 1.0f);
  }
  for (size_t i = 0; i < s.faces.size(); ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.faces[i].corner[k], s.faces[i].corner[k]);
    EXPECT_EQ(m.faces[i].smoothGroups, s.faces[i].smoothGroups);
    EXPECT_EQ(m.faces[i].materialId, s.faces[i].materialId);
  }
  EXPECT_EQ(m.transform.world, s.transform);
}

TEST(EmbeddedMesh, SimpleAndFullVariantsRoundTrip) {
  const KMeshSource s = SourceFromBox();
  // The packed encoding is checked only within 1e-3; the plain and full encodings must round-trip
  // bit for bit.
  for (bool packed : {false, true}) {
    KObject m;
    ASSERT_TRUE(LoadSimpleMesh(m, EncodeSimpleMesh(s, packed)));
    ExpectSameMesh(m, s, packed ? 1e-3f : 0.0f);
  }
  KObject full;
  ASSERT_TRUE(LoadFullMesh(full, EncodeFullMesh(s), 0));
  ExpectSameMesh(full, s, 0);
  ASSERT_NE(full.uv[0], nullptr);
  for (size_t i = 0; i < s.faces.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(full.uv[0]->faceUVs[i].corner[k].x, s.faces[i].uv[k].x);
      // Corner normals are spot-checked through their y component, and UVs through u.
      EXPECT_EQ(full.faces[i].cornerNormal[k].y, s.faces[i].normal[k].y);
    }
  EXPECT_EQ(full.vertices[0].normal, (KVector4{}));  // vertex normals are not in the data
}

TEST(EmbeddedMesh, PackedSingleVertexHasTwoSteps) {
  // V = 1: K = 2, the first coordinate as a float and two 16-bit steps.
  std::vector<uint8_t> d(200, 0);
  auto put = [&](size_t at, auto v) { std::memcpy(d.data() + at, &v, sizeof v); };
  put(0, int32_t{1});
  put(16, int32_t{1});
  put(20, int32_t{0});
  const KMatrix34 id;
  std::memcpy(d.data() + 24, id.m, 48);
  // The expected position matches if each 16-bit step is scaled by 0.25 and added to the previous
  // coordinate: 1.5, then 1.5 + 4 * 0.25 = 2.5, then 2.5 - 8 * 0.25 = 0.5.
  put(72, int32_t{2});
  put(80, 1.5f);
  put(84, 0.25f);
  put(88, int16_t{4});
  put(90, int16_t{-8});
  KObject m;
  ASSERT_TRUE(LoadSimpleMesh(m, d));
  ASSERT_EQ(m.VertexCount(), 1);
  EXPECT_EQ(m.vertices[0].position, (KVector4{1.5f, 2.5f, 0.5f, 1}));
}

// Full variant with two animation frames: frame 0 at first = 2, frame 1 at last = 3.
std::vector<uint8_t> Animated(const KMeshSource& s) {
  std::vector<uint8_t> d = EncodeFullMesh(s);
  auto put = [&](size_t at, int32_t v) { std::memcpy(d.data() + at, &v, 4); };
  put(4, 1);
  put(8, 1);
  put(20, 10);
  put(24, 2);
  put(28, 3);
  // Each frame's transform is appended as 48 raw bytes. Frame 0 translates x by 10 and frame 1 by
  // 20.
  for (int f = 0; f < 2; ++f) {
    const KMatrix34 t = KMatrix34::Translation(10.0f * (f + 1), 0, 0);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(t.m);
    d.insert(d.end(), b, b + 48);
  }
  // After the transforms come full position sets, one per frame, each lifting z by 100 and then by
  // 200 over the source.
  for (int f = 0; f < 2; ++f)
    for (const KVector3& p : s.positions) {
      const float q[3] = {p.x, p.y, p.z + 100.0f * (f + 1)};
      const uint8_t* b = reinterpret_cast<const uint8_t*>(q);
      d.insert(d.end(), b, b + 12);
    }
  return d;
}

// Each row gives a time, the expected x translation (m[9], which is 1 in the base Translation(1,
// 2, 3)) and the z lift of vertex 0. At t = 2.5, halfway between frames 2 and 3, both values are
// halfway: 15 and 150.
TEST(EmbeddedMesh, AnimationFramesFollowTheTime) {
  const KMeshSource s = SourceFromBox();
  const std::vector<uint8_t> d = Animated(s);
  struct Row {
    float t, tx, dz;
  };
  // Before the first frame: base transform and stored positions; between: interpolated;
  // beyond the last: the last frame.
  for (const Row& r :
       {Row{0, 1, 0}, Row{2, 10, 100}, Row{2.5f, 15, 150}, Row{3, 20, 200}, Row{7, 20, 200}}) {
    KObject m;
    ASSERT_TRUE(LoadFullMesh(m, d, r.t));
    EXPECT_NEAR(m.transform.world.m[9], r.tx, 1e-5) << r.t;
    EXPECT_NEAR(m.vertices[0].position.z - s.positions[0].z, r.dz, 1e-4) << r.t;
    EXPECT_FALSE(m.useDisplayList);
  }
  // A frame count that disagrees with first/last never reads outside the frames present.
  std::vector<uint8_t> odd = d;
  // The count field is raised far beyond the two frames actually present, and loading at the last
  // frame must still give the frame 1 translation of 20.
  const int32_t count = 1000;
  std::memcpy(odd.data() + 20, &count, 4);
  KObject m;
  ASSERT_TRUE(LoadFullMesh(m, odd, 3));
  EXPECT_NEAR(m.transform.world.m[9], 20, 1e-5);
}

TEST(EmbeddedMesh, TransformAnimationBlock) {
  // The 68-byte header carries the base transform, a translation of z by 1, at offset 20. Two
  // frames follow that translate y by 0 and then by 4.
  std::vector<uint8_t> d(68, 0);
  auto put = [&](size_t at, int32_t v) { std::memcpy(d.data() + at, &v, 4); };
  put(0, 1), put(4, 5), put(8, 0), put(12, 1);
  const KMatrix34 base = KMatrix34::Translation(0, 0, 1);
  std::memcpy(d.data() + 20, base.m, 48);
  for (int f = 0; f < 2; ++f) {
    const KMatrix34 t = KMatrix34::Translation(0, 4.0f * f, 0);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(t.m);
    d.insert(d.end(), b, b + 48);
  }
  KMatrix34 m;
  ASSERT_TRUE(ReadTransformAnimation(d, 0.25f, m));
  // At t = 0.25 the y translation is 0 + 0.25 * (4 - 0) = 1. At t = 9, past the end, it holds the
  // last frame's 4.
  EXPECT_NEAR(m.m[10], 1.0f, 1e-6);
  ASSERT_TRUE(ReadTransformAnimation(d, 9, m));
  EXPECT_NEAR(m.m[10], 4.0f, 1e-6);
  // 100 bytes leave only 32 bytes after the header, so no frame is whole.
  d.resize(100);  // frames cut off: the base transform stays
  ASSERT_TRUE(ReadTransformAnimation(d, 1, m));
  EXPECT_EQ(m, base);
  // A block shorter than the header itself is refused outright.
  EXPECT_FALSE(ReadTransformAnimation(std::span<const uint8_t>(d.data(), 40), 1, m));
}

TEST(EmbeddedMesh, CorruptDataIsRejectedWithoutReadingOutside) {
  const KMeshSource s = SourceFromBox();
  const std::vector<uint8_t> variants[3] = {EncodeSimpleMesh(s, false), EncodeSimpleMesh(s, true),
                                            Animated(s)};
  for (const std::vector<uint8_t>& full : variants) {
    // Every truncation: rejected (an empty mesh) or loaded completely, never read beyond.
    for (size_t n = 0; n < full.size(); ++n) {
      std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
      KObject m;
      const bool ok = full[0] == '=' ? LoadFullMesh(m, cut, 2.5f) : LoadSimpleMesh(m, cut);
      if (!ok) {
        EXPECT_EQ(m.FaceCount(), 0) << n;
      }
    }
  }
  // patched returns a copy with one 32-bit field overwritten, leaving the base data intact for the
  // next case.
  auto patched = [&](const std::vector<uint8_t>& base, size_t at, int32_t v) {
    std::vector<uint8_t> d = base;
    std::memcpy(d.data() + at, &v, 4);
    return d;
  };
  KObject m;
  // Negative or huge values in the header count fields must make the load fail, not size a buffer
  // from them.
  EXPECT_FALSE(LoadSimpleMesh(m, patched(variants[0], 16, -1)));
  EXPECT_FALSE(LoadSimpleMesh(m, patched(variants[0], 16, 0x7fffffff)));
  EXPECT_FALSE(LoadSimpleMesh(m, patched(variants[0], 20, 0x7fffffff)));
  EXPECT_FALSE(LoadFullMesh(m, patched(variants[2], 84, 0x7fffffff), 0));
  EXPECT_FALSE(LoadFullMesh(m, patched(variants[2], 88, -5), 0));
  EXPECT_FALSE(LoadFullMesh(m, patched(variants[2], 28, 0x7ffffff0), 0));  // frames beyond the data
  // A face whose corner lies outside the vertex list is dropped.
  ASSERT_TRUE(LoadSimpleMesh(m, patched(variants[0], 76 + 8 * 12 + 4, 8)));
  EXPECT_EQ(m.FaceCount(), 11);
  EXPECT_TRUE(m.CheckConsistency());
  // A UV block for a ninth channel is rejected; the mesh still loads.
  const size_t uvIndexAt = 92 + 8 * 12 + 12 * 20 + 12 * 36 + 8;
  ASSERT_TRUE(LoadFullMesh(m, patched(EncodeFullMesh(s), uvIndexAt, 8), 0));
  for (const auto& ch : m.uv) EXPECT_EQ(ch, nullptr);
  ASSERT_TRUE(LoadFullMesh(m, patched(EncodeFullMesh(s), uvIndexAt, 5), 0));
  EXPECT_NE(m.uv[5], nullptr);
}

TEST(NullObj, NoBlockGivesAnEmptyOutputAndABlockGivesItsMesh) {
  KObjectList out;
  out.Append(MakeBox());
  // An empty block clears the list, even one that already held a box.
  GenerateNullObj(out, {});
  EXPECT_TRUE(out.empty());
  const std::vector<uint8_t> d = EncodeSimpleMesh(SourceFromBox(), false);
  GenerateNullObj(out, d);
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(out.At(0)->GetFaceCount(), 12);
  const std::vector<uint8_t> shortData(100, 0);
  // 100 zero bytes are rejected, yet the output still holds one mesh, with no faces.
  GenerateNullObj(out, shortData);
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(out.At(0)->GetFaceCount(), 0);  // rejected: one empty mesh
}

}  // namespace
}  // namespace drux
