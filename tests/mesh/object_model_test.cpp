// Object model: copy mask, SyncFrom, transforms, bounds and consistency checks.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/exec_context.h"
#include "engine/operator.h"
#include "mesh/uv_channel.h"
#include "mesh_fixtures.h"

namespace drux {
namespace {

using test::MakeBox;

// Another object kind, as 3D text or particles would be.
struct OtherObject : KBaseObject {
  OtherObject() { kind = kKindParticles; }
};
// Registers a factory for kKindParticles while statics are initialised, before any test runs, so
// objects of that kind can be created from their kind number.
const bool kOtherRegistered = [] {
  RegisterObjectKind(kKindParticles, [] { return std::unique_ptr<KBaseObject>(new OtherObject); });
  return true;
}();

// Which parts a CopyTo transferred: 1 attributes (zIndex), 2 UV channels, 4 geometry.
uint32_t ObservedMask(const KObject& dst, const KObject& src) {
  // Each copied part is read from what it leaves behind: the source's zIndex, a UV channel in slot
  // 0, or a matching vertex count. A fresh KObject has none of these, so a bit shows only if that
  // part was copied.
  uint32_t m = 0;
  if (dst.zIndex == src.zIndex) m |= kCopyAttributes;
  if (dst.uv[0] != nullptr) m |= kCopyUV;
  if (dst.VertexCount() == src.VertexCount()) m |= kCopyGeometry;
  return m;
}

TEST(CopyMask, ResolvesTheMaskFromFlagsAndUpstreamChanges) {
  struct Row {
    bool fullCopyPending, inputChanged;
    uint32_t requested, sourceChangeMask;
    uint32_t used, storedChangeMask;
  };
  // In rows that are not pending, the stored mask is the requested mask, plus the source's change
  // mask when the input changed. The attribute bit that an input change forces is used but not
  // stored. For example, row 5 uses 1 but stores 0, and row 6 stores 2 | 4 = 6.
  const Row rows[] = {
      {true, false, 4, 7, 7, 4},   // a new object copies everything, whatever is asked
      {true, true, 0, 0, 7, 0},    // ... also with an input change
      {false, false, 4, 7, 4, 4},  // later runs copy what is asked
      {false, false, 0, 7, 0, 0},  // mask 0: nothing
      {false, true, 0, 0, 1, 0},   // input changed, both masks 0: attributes only
      {false, true, 2, 4, 6, 6},   // input changed: upstream's parts as well
      {false, true, 1, 6, 7, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "requested " << r.requested << " source "
                                    << r.sourceChangeMask << " inputChanged " << r.inputChanged);
    auto src = MakeBox();
    src->zIndex = 5;
    // Gives the source a UV channel, so a UV copy becomes visible in dst.uv[0].
    src->MapUVW({});
    src->changeMask = r.sourceChangeMask;
    KObject dst;
    dst.fullCopyPending = r.fullCopyPending;
    dst.inputChanged = r.inputChanged;
    src->CopyTo(&dst, r.requested);
    EXPECT_EQ(ObservedMask(dst, *src), r.used);
    EXPECT_EQ(dst.changeMask, r.storedChangeMask);
    // Every copy clears the pending flag, whatever mask was used.
    EXPECT_FALSE(dst.fullCopyPending);
  }
}

TEST(CopyMask, OtherKindsAndInconsistentSourcesAreLeftAlone) {
  auto src = MakeBox();
  src->zIndex = 9;
  OtherObject other;
  // A destination of another kind is not touched: zIndex stays 0 and the pending flag stays set.
  src->CopyTo(&other, kCopyAll);
  EXPECT_EQ(other.zIndex, 0);
  EXPECT_TRUE(other.fullCopyPending);

  KObject empty, dst;
  empty.zIndex = 3;
  // With no vertices the source fails CheckConsistencyQuick, so CopyTo returns before writing
  // anything.
  empty.CopyTo(&dst, kCopyAll);  // fails the quick check: nothing happens
  EXPECT_EQ(dst.zIndex, 0);
  EXPECT_TRUE(dst.fullCopyPending);
}

TEST(CopyMask, AttributeCopyCombinesDirtyFlagsInsteadOfClearingThem) {
  auto src = MakeBox();
  src->BuildTopology();
  ASSERT_FALSE(src->topologyDirty);
  // Clearing the source's flags shows that the attribute copy ORs them into the destination's
  // flags instead of overwriting them.
  src->shadowDirty = src->tangentsDirty = src->reductionDirty = false;
  KObject dst;
  // A pending destination copies everything, including geometry, and leaves every dirty flag set.
  src->CopyTo(&dst, kCopyAll);  // first copy: geometry, all flags set
  dst.fullCopyPending = false;
  src->CopyTo(&dst, kCopyAttributes);
  // The destination never built its own adjacency: it must stay dirty.
  EXPECT_TRUE(dst.topologyDirty);
  EXPECT_TRUE(dst.shadowDirty);
  dst.BuildTopology();
  // The 12-triangle box has 12 cube edges plus 6 face diagonals.
  EXPECT_EQ(dst.EdgeCount(), 18);
}

TEST(CopyMask, GeometryCopyKeepsOnlyPositionsNormalsAndFaceData) {
  auto src = MakeBox();
  src->faces[3].smoothGroups = 6;
  src->faces[3].materialId = 11;
  src->BuildTopology();
  KObject dst;
  // A geometry copy carries positions and per-face data but no adjacency. Neighbours read -1,
  // there are no edges, and topologyDirty is set so that a later BuildTopology rebuilds them.
  src->CopyTo(&dst, kCopyGeometry);
  ASSERT_EQ(dst.FaceCount(), 12);
  EXPECT_EQ(dst.faces[3].smoothGroups, 6);
  EXPECT_EQ(dst.faces[3].materialId, 11);
  EXPECT_EQ(dst.faces[3].neighbour[0], -1);
  EXPECT_EQ(dst.EdgeCount(), 0);
  EXPECT_EQ(dst.vertices[2].edgeCount, 0);
  EXPECT_EQ(dst.vertices[2].position, src->vertices[2].position);
  EXPECT_TRUE(dst.topologyDirty);
}

std::unique_ptr<KObjectList> ListOfBoxes(int n) {
  auto l = std::make_unique<KObjectList>();
  for (int i = 0; i < n; ++i) {
    auto b = MakeBox();
    // The zIndex 10 + i records which source object a list entry was copied from.
    b->zIndex = 10 + i;
    l->Append(std::move(b));
  }
  return l;
}

TEST(SyncFrom, ShrinkingClearsAndCopiesCompletely) {
  auto five = ListOfBoxes(5), three = ListOfBoxes(3);
  KObjectList out;
  out.SyncFrom(*five, kCopyAll);
  // Clearing the pending flags makes the next SyncFrom copy reused objects by the mask only.
  out.SetFullCopyPending(false);
  const KBaseObject* old0 = out.At(0);
  // Three is fewer than five, so the list is emptied. The new objects are pending and copy
  // everything, so zIndex arrives even with a UV-only mask.
  out.SyncFrom(*three, kCopyUV);  // fewer objects: the list starts over
  ASSERT_EQ(out.size(), 3);
  EXPECT_NE(out.At(0), old0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out.At(i)->zIndex, 10 + i);  // fresh objects copy attributes too
    EXPECT_EQ(out.At(i)->GetFaceCount(), 12);
  }
}

TEST(SyncFrom, GrowingReusesMatchingObjectsAndAppends) {
  auto three = ListOfBoxes(3), five = ListOfBoxes(5);
  KObjectList out;
  out.SyncFrom(*three, kCopyAll);
  out.SetFullCopyPending(false);
  std::vector<const KBaseObject*> before{out.At(0), out.At(1), out.At(2)};
  // The sources get zIndex 20 + i. Reused objects keep 10 + i because the mask carries no
  // attributes, while appended entries 3 and 4 take 23 and 24.
  for (int i = 0; i < 5; ++i) five->At(i)->zIndex = 20 + i;
  out.SyncFrom(*five, kCopyGeometry);
  ASSERT_EQ(out.size(), 5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out.At(i), before[i]);
    EXPECT_EQ(out.At(i)->zIndex, 10 + i);  // reused objects copy only the mask
  }
  EXPECT_EQ(out.At(3)->zIndex, 23);  // new ones copy everything
  EXPECT_EQ(out.At(4)->zIndex, 24);
}

TEST(SyncFrom, SwapsObjectsOfAnotherKindInPlace) {
  KObjectList src, out;
  src.Append(MakeBox());
  src.Append(std::make_unique<OtherObject>());
  src.At(1)->zIndex = 7;
  out.Append(std::make_unique<OtherObject>());
  out.Append(MakeBox());
  out.SetFullCopyPending(false);
  // Even with mask 0, an entry whose kind differs from its source's is replaced by an object of
  // the source's kind. That object copies in full: 12 faces at index 0 and zIndex 7 at index 1.
  out.SyncFrom(src, 0);
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out.At(0)->kind, kKindMesh);
  EXPECT_EQ(out.At(0)->GetFaceCount(), 12);
  EXPECT_EQ(out.At(1)->kind, kKindParticles);
  EXPECT_EQ(out.At(1)->zIndex, 7);
}

KVector3 Apply(const KMatrix34& m, const KVector4& p) {
  // Drops w and transforms only the three coordinates.
  return TransformPoint(m, {p.x, p.y, p.z});
}

TEST(Bounds, WorldBoxOfARotatedScaledBoxMatchesItsTransformedCorners) {
  struct Case {
    KVector3 rotation, scale;
  };
  const Case cases[] = {
      {{30, 45, 60}, {2, 3, 0.5f}}, {{0, 0, 90}, {1, 1, 1}}, {{10, 0, 0}, {1, 0, 1}}};
  for (const Case& c : cases) {
    auto box = MakeBox();
    box->SetTransform({1, -2, 3}, c.rotation, c.scale, {0.5f, 0, 0}, nullptr);
    // Reference bounds, worked out by brute force over every transformed vertex.
    KVector3 mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
    for (const KVertex& v : box->vertices) {
      const KVector3 q = Apply(box->transform.world, v.position);
      mn = {std::fmin(mn.x, q.x), std::fmin(mn.y, q.y), std::fmin(mn.z, q.z)};
      mx = {std::fmax(mx.x, q.x), std::fmax(mx.y, q.y), std::fmax(mx.z, q.z)};
    }
    const KBounds& b = box->bounds;
    EXPECT_NEAR(b.worldMin.x, mn.x, 1e-5);
    EXPECT_NEAR(b.worldMin.y, mn.y, 1e-5);
    EXPECT_NEAR(b.worldMin.z, mn.z, 1e-5);
    EXPECT_NEAR(b.worldMax.x, mx.x, 1e-5);
    EXPECT_NEAR(b.worldMax.y, mx.y, 1e-5);
    EXPECT_NEAR(b.worldMax.z, mx.z, 1e-5);
    EXPECT_FALSE(std::isnan(b.worldRadius));
    for (float r : box->transform.rotation.m) EXPECT_FALSE(std::isnan(r));
  }
}

TEST(Bounds, LocalBoxOfDegenerateMeshes) {
  // All three vertices coincide, so the box has zero size and the radius is 0.
  auto point = test::MakeMesh({{2, 3, 4}, {2, 3, 4}, {2, 3, 4}}, {{0, 1, 2}});
  EXPECT_EQ(point->bounds.localMin, (KVector4{2, 3, 4, 0}));
  EXPECT_EQ(point->bounds.localMax, (KVector4{2, 3, 4, 0}));
  EXPECT_EQ(point->bounds.localRadius, 0.0f);
  KObject empty;
  // An empty mesh falls back to the box from -1 to 1 on each axis.
  empty.ComputeBounds();
  EXPECT_EQ(empty.bounds.localMin, (KVector4{-1, -1, -1, 0}));
  EXPECT_EQ(empty.bounds.localMax, (KVector4{1, 1, 1, 0}));
  auto box = MakeBox();
  EXPECT_NEAR(box->bounds.localRadius, std::sqrt(3.0f), 1e-6);
}

TEST(Transform, PivotRotationAndBaseOrder) {
  KObject m;
  // The point (1, 0, 0) sits on the pivot, so the 90 degree turn leaves it in place. Translation
  // then moves it to (6, 6, 7).
  m.SetTransform({5, 6, 7}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, nullptr);
  const KVector3 q = TransformPoint(m.transform.world, {1, 0, 0});
  EXPECT_NEAR(q.x, 6, 1e-5);
  EXPECT_NEAR(q.y, 6, 1e-5);
  EXPECT_NEAR(q.z, 7, 1e-5);
  // The base transform applies first.
  KObject base, child;
  base.SetTransform({0, 0, 0}, {0, 0, 0}, {2, 2, 2}, {}, nullptr);
  // The base scale acts first: (1, 0, 0) becomes (2, 0, 0), and the child's translation of 1 then
  // gives x = 3.
  child.SetTransform({1, 0, 0}, {}, {1, 1, 1}, {}, &base.transform);
  const KVector3 r = TransformPoint(child.transform.world, {1, 0, 0});
  EXPECT_NEAR(r.x, 3, 1e-6);  // scaled to 2, then moved by 1
}

TEST(Consistency, ReportsUnreferencedVerticesButPasses) {
  test::MessageCapture cap;
  // Vertex 3 is used by no face. This is reported as a warning, and the check still passes.
  auto m = test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}});
  EXPECT_TRUE(m->CheckConsistency());
  EXPECT_TRUE(cap.Saw("Unreferenced verticies"));
  // With four vertices, index 4 is out of range.
  m->faces[0].corner[2] = 4;
  EXPECT_FALSE(m->CheckConsistency());
  EXPECT_TRUE(cap.Saw("Face corner refers to a missing vertex"));
  m->faces[0].corner[2] = 2;
  m->vertices[1].position.y = NAN;
  EXPECT_FALSE(m->CheckConsistency());
  EXPECT_TRUE(cap.Saw("infinites or NANs"));
  KObject empty;
  // An empty object fails the quick check, and the failure is reported.
  EXPECT_FALSE(empty.CheckConsistencyQuick());
  EXPECT_TRUE(cap.Saw("CheckConsistencyQuick() failed."));
}

TEST(MeshMessages, AreOneLineNamingTheOperatorBeingExecuted) {
  KOperator lid;
  lid.name = "lid";
  lid.projectIndex = 3;
  // Only the name is given. The expected text for this operator has no "#" part.
  KOperator loose;  // built outside a project: no position to name
  loose.name = "loose";
  const struct {
    KOperator* op;
    const char* line;
  } cases[] = {
      {nullptr, "mesh: 12 faces, 8 vertices, 18 edges\n"},
      {&lid, "mesh: lid #3: 12 faces, 8 vertices, 18 edges\n"},
      {&loose, "mesh: loose: 12 faces, 8 vertices, 18 edges\n"},
  };
  for (const auto& c : cases) {
    auto cube = test::MakeCube();
    test::MessageCapture cap;
    // The operator set here is named in the prefix of each mesh message.
    ExecContext().op = c.op;
    cube->topologyDirty = true;
    cube->BuildTopology();
    EXPECT_EQ(test::MessageCapture::Texts(), std::vector<std::string>{c.line});
  }
  // Resets the global operator so later tests see none.
  ExecContext().op = nullptr;
}

TEST(MeshMessages, AnOperatorsLineIsShownOnceAndAgainWhenItChanges) {
  KOperator steady;
  steady.name = "steady";
  steady.projectIndex = 7;
  test::MessageCapture cap;
  ExecContext().op = &steady;
  // Three identical builds under one operator produce a single line. The second, identical
  // quick-check failure also adds nothing, so exactly two lines remain.
  for (int frame = 0; frame < 3; ++frame) {
    auto cube = test::MakeCube();
    cube->topologyDirty = true;
    cube->BuildTopology();
  }
  KObject empty;
  EXPECT_FALSE(empty.CheckConsistencyQuick());
  EXPECT_FALSE(empty.CheckConsistencyQuick());
  ExecContext().op = nullptr;
  EXPECT_EQ(test::MessageCapture::Texts(),
            (std::vector<std::string>{
                "mesh: steady #7: 12 faces, 8 vertices, 18 edges\n",
                "mesh: steady #7: ERROR: KObject::CheckConsistencyQuick() failed.\n"}));
}

}  // namespace
}  // namespace drux
