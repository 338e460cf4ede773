// Modifiers: deformer invariants, copies, mirror, list operators and options, run through their
// execute routines where the routine itself decides something.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/op_harness.h"
#include "engine/exec_context.h"
#include "engine/operator.h"
#include "foundation/diagnostics.h"
#include "mesh/register.h"
#include "mesh/uv_channel.h"
#include "mesh_fixtures.h"

namespace drux {
namespace {

using test::MakeBox;
using test::MakeGrid;
using test::MakeMesh;

using test::OpRunner;

// Runs `op` into `out`, then settles the list as it stands after a frame: no copy pending, no
// input changed.
void RunInto(OpRunner& op, KObjectList& out) {
  op.Execute(&out);
  out.SetFullCopyPending(false);
  out.SetInputChanged(false);
}

std::unique_ptr<KObjectList> ListOf(std::unique_ptr<KObject> m) {
  auto l = std::make_unique<KObjectList>();
  l->Append(std::move(m));
  return l;
}

KObject& Mesh(KObjectList& l, int i = 0) {
  return *l.At(i)->AsMesh();
}

// A bar along z: [-0.5, 0.5] x [-0.5, 0.5] x [0, 4], with rings every 0.5.
std::unique_ptr<KObject> MakeBar() {
  auto m = std::make_unique<KObject>();
  BuildShape(*m, 4, 2, 6, {0, 0, 1}, {}, {});
  for (KVertex& v : m->vertices)
    v.position = {v.position.x * 0.5f, v.position.y * 0.5f, (v.position.z + 1) * 2, 1};
  m->Subdivide(2, 2, 0);  // split linearly, keep the shape (the last level smooths a little)
  for (KVertex& v : m->vertices) v.position.z = std::round(v.position.z * 8) / 8;
  m->RecomputeNormals();
  return m;
}

TEST(Deformers, Invariants) {
  // Bend 0: unchanged. Bend 90 degrees: the centre line stays at R = L * 1.0053097 / (pi / 2)
  // from the pivot.
  {
    auto bar = MakeBar();
    auto copy = MakeBar();
    bar->ApplyBend(2, 0);
    for (int i = 0; i < bar->VertexCount(); ++i)
      EXPECT_EQ(bar->vertices[i].position, copy->vertices[i].position);
    const KBounds b = bar->bounds;
    const float L = b.localMax.z - b.localMin.z;
    const float theta = 900 * 0.017453292f * 0.1f;
    const float R = L * 1.0053097f / theta;
    std::vector<KVector4> before;
    for (const KVertex& v : bar->vertices) before.push_back(v.position);
    bar->ApplyBend(2, theta);
    const KVector4 P{b.localCentre.x + R, b.localCentre.y, b.localMin.z, 0};
    int onLine = 0;
    for (int i = 0; i < bar->VertexCount(); ++i) {
      if (std::fabs(before[i].x - b.localCentre.x) > 1e-6f) continue;
      ++onLine;
      const KVector4 d = bar->vertices[i].position - P;
      EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), R, 1e-4);
      EXPECT_NEAR(bar->vertices[i].position.y, before[i].y, 1e-6);
    }
    EXPECT_GT(onLine, 4);
  }
  // Twist: vertices on or below the reference stay; the others keep their distance to the axis.
  {
    auto bar = MakeBar();
    std::vector<KVector4> before;
    for (const KVertex& v : bar->vertices) before.push_back(v.position);
    bar->ApplyTwist({0, 0, 2}, 2, 1.0f);
    for (int i = 0; i < bar->VertexCount(); ++i) {
      const KVector4 &p = bar->vertices[i].position, &q = before[i];
      if (q.z <= 2) {
        EXPECT_EQ(p, q);
      }
      EXPECT_NEAR(std::hypot(p.x, p.y), std::hypot(q.x, q.y), 1e-5);
      EXPECT_EQ(p.z, q.z);
    }
  }
  // Taper, effect 5, k = 1, no curve: every offset from the centre scales by 1 + t.
  {
    auto bar = MakeBar();
    std::vector<KVector4> before;
    for (const KVertex& v : bar->vertices) before.push_back(v.position);
    const KVector4 O = bar->bounds.localCentre;
    bar->ApplyTaper(2, 5, 50 * 0.02f, 0);
    for (int i = 0; i < bar->VertexCount(); ++i) {
      const KVector4 d = before[i] - O;
      const float f = 1 + d.z / 4;
      EXPECT_NEAR(bar->vertices[i].position.x, d.x * f + O.x, 1e-5);
      EXPECT_NEAR(bar->vertices[i].position.z, d.z * f + O.z, 1e-5);
    }
  }
  // Vertex noise along the normal moves along the normal only, by at most the amplitude.
  {
    auto box = MakeBox();
    std::vector<KVertex> before = box->vertices;
    box->ApplyVertexNoise(1, 3, {0.5f, 0.5f, 0.5f});
    for (int i = 0; i < box->VertexCount(); ++i) {
      const KVector4 d = box->vertices[i].position - before[i].position;
      const KVector4& n = before[i].normal;
      EXPECT_NEAR(std::fabs(d.Dot(n)), d.Length(), 1e-5);
      EXPECT_LE(d.Length(), 0.5f + 1e-6f);
    }
    auto again = MakeBox();
    again->ApplyVertexNoise(0, 3, {0.1f, 0.2f, 0.3f});
    for (int i = 0; i < again->VertexCount(); ++i) {
      const KVector4 d = again->vertices[i].position - before[i].position;
      EXPECT_LE(std::fabs(d.x), 0.1f + 1e-6f);
      EXPECT_LE(std::fabs(d.z), 0.3f + 1e-6f);
    }
  }
}

TEST(Deformers, DisplaceMovesEachVertexOnceByTheRedChannel) {
  auto grid = MakeGrid(2);
  KBaseObject::UVWParams p;
  p.type = kUVPlanar;
  p.scale = {2, 2, 1};
  p.position = {-0.5f, -0.5f, 0};
  grid->MapUVW(p);
  std::vector<float> pixels(4 * 4 * 4, 0);
  for (int i = 0; i < 16; ++i) pixels[i * 4] = static_cast<float>(i);  // red = pixel index
  std::vector<KVertex> before = grid->vertices;
  grid->ApplyDisplace(0.5f, 3, 1, pixels.data(), 4);
  for (int v = 0; v < grid->VertexCount(); ++v) {
    const float dz = grid->vertices[v].position.z - before[v].position.z;
    EXPECT_EQ(std::fmod(dz * 2, 1.0f), 0.0f);  // one pixel's red times 0.5, applied once
    EXPECT_LE(dz, 7.5f);
  }
  // A missing channel does nothing.
  auto plain = MakeGrid(1);
  plain->ApplyDisplace(1, 3, 2, pixels.data(), 4);
  EXPECT_EQ(plain->vertices[3].position.z, 0.0f);
}

TEST(Copies, CloneInstancesMatchTransformBakedCopies) {
  auto inOwned = ListOf(MakeBox());
  KObjectList& in = *inOwned;
  RegisterMeshOperators();
  OpRunner clone("Clone"), bake("Transform");
  KObjectList cloned, baked;
  for (OpRunner* e : {&clone, &bake}) {
    e->objects = {&in};
    e->Int("Count", 3)
        .Vector("Position", 1, 0, 0)
        .Vector("Rotation", 0, 0, 10)
        .Vector("Scale", 1.5f, 1, 1);
  }
  RunInto(clone, cloned);
  RunInto(bake, baked);
  const KObject &c = Mesh(cloned), &b = Mesh(baked), &src = Mesh(in);
  ASSERT_EQ(c.InstanceCount(), 3);
  EXPECT_EQ(c.VertexCount(), 8);
  ASSERT_EQ(b.VertexCount(), 24);
  ASSERT_EQ(b.FaceCount(), 36);
  EXPECT_EQ(b.InstanceCount(), 1);
  for (int i = 0; i < 3; ++i)
    for (int v = 0; v < 8; ++v) {
      const KVector4& p = src.vertices[v].position;
      const KVector3 q = TransformPoint(c.instances[i].transform, {p.x, p.y, p.z});
      const KVector4& r = b.vertices[i * 8 + v].position;
      EXPECT_NEAR(q.x, r.x, 1e-5);
      EXPECT_NEAR(q.y, r.y, 1e-5);
      EXPECT_NEAR(q.z, r.z, 1e-5);
    }
  EXPECT_NEAR(c.instances[2].transform.m[9], 2, 1e-6);
  // Count 1 without noise applies the parameters once.
  OpRunner once("Transform");
  KObjectList onceOut;
  once.objects = {&in};
  once.Int("Count", 1).Vector("Position", 0, 5, 0).Vector("Scale", 2, 2, 2);
  RunInto(once, onceOut);
  EXPECT_NEAR(Mesh(onceOut).vertices[0].position.y, -1 * 2 + 5, 1e-6);
}

TEST(Mirror, MirrorsAndReversesWindingAndConnectsTheBorder) {
  auto half = MakeGrid(1);  // the quad x in [0, 1]
  for (KVertex& v : half->vertices) v.position = {v.position.x, v.position.y, 0, 1};
  half->ApplyMirror(0, false, 0);
  ASSERT_EQ(half->VertexCount(), 8);
  ASSERT_EQ(half->FaceCount(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(half->vertices[4 + i].position.x, -half->vertices[i].position.x);
  for (int j = 0; j < 2; ++j)
    EXPECT_NEAR(half->faces[2 + j].normal.z, half->faces[j].normal.z, 1e-6);

  auto joined = MakeGrid(1);
  joined->ApplyMirror(0, true, 0);
  // The vertices on the plane (x = 0) are shared: the two halves form one open sheet.
  joined->topologyDirty = true;
  joined->BuildTopology();
  int shared = 0;
  for (const KEdge& e : joined->edges) shared += (e.face[1] >= 0) ? 1 : 0;
  EXPECT_EQ(shared, 3);  // the two diagonals and the seam
  auto box = MakeBox();
  box->ApplyMirror(2, false, 5);
  EXPECT_GT(test::SignedVolume(*box), 0.0);  // both halves still wind outward
}

TEST(Lists, MergeCountsObjectInputsAndCollapseJoinsMeshes) {
  auto aOwned = ListOf(MakeBox()), bOwned = ListOf(MakeGrid(1));
  KObjectList &a = *aOwned, &b = *bOwned;
  b.Append(MakeBox());
  RegisterMeshOperators();
  OpRunner merge("Merge");
  KObjectList merged;
  KBitmap picture;
  merge.objects = {&a, &b};
  merge.bitmaps = {&picture};  // an input that is not an object list
  RunInto(merge, merged);
  ASSERT_EQ(merged.size(), 3);
  EXPECT_EQ(merged.At(1)->GetFaceCount(), 2);

  OpRunner collapse("Collapse");
  KObjectList collapsed;
  collapse.objects = {&b, &a};
  Mesh(b).MapUVW({});
  RunInto(collapse, collapsed);
  ASSERT_EQ(collapsed.size(), 1);
  KObject& one = Mesh(collapsed);
  EXPECT_EQ(one.VertexCount(), 4 + 8 + 8);
  EXPECT_EQ(one.FaceCount(), 2 + 12 + 12);
  EXPECT_TRUE(one.CheckConsistency());
  ASSERT_NE(one.uv[0], nullptr);
  EXPECT_EQ(one.uv[0]->FaceCount(), one.FaceCount());
}

TEST(Options, SideFlipsOnceAndTransformsFollowTheInput) {
  auto inOwned = ListOf(MakeBox());
  KObjectList& in = *inOwned;
  RegisterMeshOperators();
  OpRunner opts("Mesh Options");
  KObjectList optsOut;
  opts.objects = {&in};
  opts.Int("SmoothingAngle", -1).Int("Side", 1).Int("ZIndex", 4).Int("Visibility", 1);
  RunInto(opts, optsOut);
  const float nx = Mesh(in).faces[0].normal.x;
  EXPECT_EQ(Mesh(optsOut).faces[0].normal.x, -nx);
  EXPECT_TRUE(Mesh(optsOut).side);
  EXPECT_EQ(optsOut.At(0)->zIndex, 4);
  RunInto(opts, optsOut);  // again, nothing changed upstream: no flip back
  EXPECT_EQ(Mesh(optsOut).faces[0].normal.x, -nx);

  Mesh(in).SetTransform({1, 0, 0}, {}, {1, 1, 1}, {}, nullptr);
  OpRunner st("Set Transform");
  KObjectList stOut;
  st.objects = {&in};
  st.Vector("Position", 0, 2, 0).Vector("Scale", 1, 1, 1);
  RunInto(st, stOut);
  const KMatrix34& w = stOut.At(0)->transform.world;
  EXPECT_NEAR(w.m[9], 1, 1e-6);
  EXPECT_NEAR(w.m[10], 2, 1e-6);
}

TEST(Options, PlaceholderOperatorsWithoutABlockGiveEmptyOutputs) {
  auto inOwned = ListOf(MakeBox());
  KObjectList& in = *inOwned;
  RegisterMeshOperators();
  for (const char* className : {"NullUV", "NullTransform"}) {
    OpRunner e(className);
    KObjectList out;
    e.objects = {&in};
    out.Append(MakeBox());
    RunInto(e, out);
    EXPECT_TRUE(out.empty()) << className;
  }
  auto outOwned = ListOf(MakeBox());
  KObjectList& out = *outOwned;
  std::vector<float> uvs(12 * 6, 0.25f);
  ApplyNullUV(out, 2, {reinterpret_cast<const uint8_t*>(uvs.data()), uvs.size() * 4 - 30});
  ASSERT_NE(Mesh(out).uv[2], nullptr);
  EXPECT_EQ(Mesh(out).uv[2]->faceUVs[0].corner[1].y, 0.25f);
  EXPECT_EQ(Mesh(out).uv[2]->faceUVs[11].corner[2].x, 0.0f);  // beyond the block: zero
  std::vector<float> frames(24, 0);
  frames[12 + 9] = 7;
  ApplyNullTransform(out, 1.5f, {reinterpret_cast<const uint8_t*>(frames.data()), 96});
  EXPECT_EQ(out.At(0)->transform.world.m[9], 7.0f);
  ApplyNullTransform(out, 5, {reinterpret_cast<const uint8_t*>(frames.data()), 96});
  EXPECT_EQ(out.At(0)->transform.world.m[9], 7.0f);  // beyond the data: not read
}

TEST(Shake, SaturatesTheSeedAndIsRepeatable) {
  KObject a, b;
  a.ApplyShake({1, 1, 1}, {10, 10, 10}, {1, 1, 1}, 1, 25.5f, 1e9f, 0);
  b.ApplyShake({1, 1, 1}, {10, 10, 10}, {1, 1, 1}, 1, 25.5f, 1e9f, 0);
  EXPECT_EQ(a.transform.world, b.transform.world);
  for (float f : a.transform.world.m) EXPECT_TRUE(std::isfinite(f));
  KObject c;
  c.ApplyShake({1, 1, 1}, {}, {}, 0, 1, 2, 0.5f);
  EXPECT_LE(std::fabs(c.transform.world.m[9]), 1.0f);
}

// [SECTION] Subdiv's face cap in the log

// Div 5 on 100 faces would make 102,400: four levels (25,600 faces) are used, and the log says
// so once, naming the operator; levels that fit say nothing.
TEST(SubdivOperator, DroppedLevelsAreLoggedOncePerOperator) {
  std::vector<std::string> messages;
  SetMessageSink([&](std::string_view m) {
    if (m.starts_with("Subdiv ")) messages.emplace_back(m);  // not the mesh statistics
  });
  auto input = std::make_unique<KObject>();
  BuildShape(*input, 6, 11, 5, {1, 1, 1}, {0, 1, 1}, {});  // 5 x 10 quads
  ASSERT_EQ(input->FaceCount(), 100);
  auto in = ListOf(std::move(input));
  RegisterMeshOperators();
  KOperator op;
  op.name = "blob";
  OpRunner subdiv("Subdiv");
  subdiv.objects = {in.get()};
  subdiv.op = &op;
  for (int div : {4, 5, 5, 2, 5}) {
    KObjectList out;
    subdiv.Int("Div", div);
    RunInto(subdiv, out);
    EXPECT_EQ(Mesh(out).FaceCount(), 100 << (2 * std::min(div, 4))) << div;
  }
  ExecContext().op = nullptr;  // op goes with this test
  SetMessageSink({});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Subdiv blob: Div 5 would pass 50000 faces on a mesh of 100 faces; 4 levels used "
            "(25600 faces).\n");
}

}  // namespace
}  // namespace drux
