// object - the renderable object model: KBaseObject, the triangle mesh KObject and its records.
//
// Every object operator outputs a KObjectList of these (object_list.h). Meshes are copied from
// operator to operator on every execution, so the records (KVertex, KFace, KEdge, KInstance) stay
// trivially copyable and refer to each other by index (-1 = none) instead of by pointer: a mesh
// copy is a plain array copy and an index from a file can be checked against the count.
//
// An object owns its material (render core, below) and its shader material (render subsystem,
// above, through the interface of material_slots.h).
//
// Computations on the mesh live in their own files: topology.cpp (edges, adjacency, vertex
// classes), normals.cpp, uv_channel.cpp, subdivide.cpp, reduction.cpp, the modifier families.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "foundation/math.h"
#include "mesh/material_slots.h"

namespace drux {

class KFrustum;
class KLight;
class KObject;
class KReductionMesh;
class KUVChannel;
struct KShadowVolumeSet;

// [SECTION] Kinds, bounds, transform

enum KObjectKind : uint32_t {
  kKindBase = 1,
  kKindMesh = 3,
  kKind3DText = 5,
  kKindList = 9,
  kKindParticles = 17,
};

// Copy-mask bits of CopyTo / SyncFrom.
enum KCopyMask : uint32_t { kCopyAttributes = 1, kCopyUV = 2, kCopyGeometry = 4, kCopyAll = 7 };

inline constexpr float kBoxLimit = 3.4028235e38f;

struct KBounds {
  KVector4 localMin{kBoxLimit, kBoxLimit, kBoxLimit, 0};
  KVector4 localMax{-kBoxLimit, -kBoxLimit, -kBoxLimit, 0};
  KVector4 localCentre;
  float localRadius = 0;
  KVector4 worldMin{kBoxLimit, kBoxLimit, kBoxLimit, 0};
  KVector4 worldMax{-kBoxLimit, -kBoxLimit, -kBoxLimit, 0};
  KVector4 worldCentre;
  float worldRadius = 0;

  void ResetLocal();
  bool LocalValid() const;
  // Centre and radius of the local box from its min and max.
  void FinishLocal();
};

// Valid: no component at the float limit and min <= max on every axis.
bool BoxValid(const KVector4& min, const KVector4& max);

// Transforms a box by M: rotate the corners by the row-normalised 3x3 part, scale the result
// by the row lengths, translate. Outputs min, max, centre and radius.
void TransformBox(const KMatrix34& m, const KVector4& min, const KVector4& max, KVector4& outMin,
                  KVector4& outMax, KVector4& outCentre, float& outRadius);

struct KObjectTransform {
  KMatrix34 world;
  KMatrix34 rotation;
  KVector4 pivot;
};

// The rotation part of M: translation cleared, each row of the 3x3 part made unit length. A zero
// row stays zero rather than dividing by zero.
KMatrix34 RotationPart(const KMatrix34& m);

// [SECTION] KBaseObject

class KBaseObject {
 public:
  KBaseObject() = default;
  virtual ~KBaseObject();
  KBaseObject(const KBaseObject&) = delete;
  KBaseObject& operator=(const KBaseObject&) = delete;

  bool fullCopyPending = true;
  KBounds bounds;
  KObjectTransform transform;
  KMaterialPtr material;
  KShaderPtr shader;
  bool inputChanged = false;
  uint32_t changeMask = 7;
  int32_t zIndex = 0;
  bool visible = true;
  bool showBounds = false;
  bool showNormals = false;
  uint32_t kind = kKindBase;

  bool IsMesh() const { return kind == kKindMesh; }
  KObject* AsMesh();

  // --- consistency and counts ---
  virtual bool CheckConsistencyQuick() const { return true; }
  virtual bool CheckConsistency() { return true; }
  virtual int32_t GetVertexCount() const { return 0; }
  virtual int32_t GetFaceCount() const { return 0; }

  // --- copying ---
  // Copies into an object of the same kind by the mask rule; other kinds are left alone.
  virtual void CopyTo(KBaseObject* dst, uint32_t mask) const;

  virtual bool LoadAtomInstances(const char* text, int ignored, int filter);

  // --- drawing (filled by the rendering subsystem; nothing here draws) ---
  virtual bool Draw(const KFrustum* frustum, int pass, bool skipMaterial, uint32_t kindFilter);
  virtual void DrawBoundingVolume(const KBounds& b, bool asSphere);
  virtual void DrawShadowVolume(const KVector4& eye, const KLight* light, int lightIndex);
  // size x size RGBA floats, GL row order (first row at the bottom).
  virtual void RenderUVLayout(int channel, int size, float* pixels);
  virtual void DrawNormals();

  // --- bounds and transform ---
  virtual void ComputeBounds();
  virtual void UpdateWorldBounds(int instance);
  virtual void SetTransformFromFloats(const float* twelve, const KObjectTransform* base);
  virtual void SetTransformMatrix(const KMatrix34& m, const KObjectTransform* base);
  virtual void SetTransform(const KVector3& position, const KVector3& rotation,
                            const KVector3& scale, const KVector3& pivot,
                            const KObjectTransform* base);
  virtual void ApplyShake(const KVector3& position, const KVector3& rotation, const KVector3& scale,
                          int type, float randomness, float value, float uniformness);

  // --- mesh operations (empty for the other kinds) ---
  struct Placement {
    KVector3 position, rotation, scale;
    int seed = 0, count = 1, distribution = 0;
    float uniformness = 0;
  };
  struct UVWParams {
    int type = 0, channel = 1;
    bool flipU = false, flipV = false, cap = false;
    int depth = 0, page = 0;
    KVector3 position, rotation, scale{1, 1, 1}, tile{1, 1, 1};
  };
  virtual void ApplyTransformCopies(const Placement&) {}
  virtual void SetClones(const Placement&) {}
  virtual void Subdivide(int, int, int) {}
  virtual void MapUVW(const UVWParams&) {}
  virtual void ApplyVertexNoise(int, int, const KVector3&) {}
  virtual void ApplySmooth(int, int) {}
  virtual void FlipSide() {}
  virtual void ApplyTwist(const KVector3&, int, float) {}
  virtual void ApplyBend(int, float) {}
  virtual void ApplyTaper(int, int, float, float) {}
  virtual void ApplyMirror(int, bool, float) {}
  virtual void ApplyDisplace(float, int, int, const float*, int64_t) {}
  virtual void Reduce(float) {}
  virtual void MarkShadowDirty() {}

  // Frees material and shader.
  virtual void Release();

 protected:
  // The mask CopyTo actually uses, after recording the requested one in dst (see CopyTo).
  static uint32_t ResolveCopyMask(KBaseObject& dst, const KBaseObject& src, uint32_t requested);
  // Bit 1 of the base part: bounds, transform, material, shader and the drawing options.
  void CopyBaseAttributes(KBaseObject& dst) const;
  void SetWorldFromMatrix(const KMatrix34& m, const KObjectTransform* base);
};

// A new default object of a kind; null for a kind nobody registered. Kinds 1 and 3 are built
// in; 3D text, lists and particles register theirs from their own subsystems.
std::unique_ptr<KBaseObject> CreateObjectOfKind(uint32_t kind);
using KObjectMaker = std::unique_ptr<KBaseObject> (*)();
void RegisterObjectKind(uint32_t kind, KObjectMaker maker);

// [SECTION] Mesh records

struct alignas(64) KVertex {
  KVector4 position;
  KVector4 normal;
  int32_t edgeCount = 0;
  int32_t edgeStart = 0;  // slice of the edge pool
  int32_t faceCount = 0;
  int32_t faceStart = 0;  // slice of the face pool
  uint32_t classFlags = 0;
  float mark = 0;
  int32_t spare = 0;
};

// Vertex class bits (topology.cpp).
enum KVertexClass : uint32_t { kClassSmoothBorder = 1, kClassCorner = 2, kClassCrease = 4 };
// Edge flag bits.
enum KEdgeFlag : uint32_t { kEdgeBorder = 1, kEdgeCrease = 2 };

// The fields are grouped by use, 64 bytes each: what topology and shadows read, what lighting
// reads, and the tangent frame, which only bump-mapped drawing needs. Subdivision and the normals
// then touch one or two cache lines of a record instead of all four.
struct alignas(64) KFace {
  int32_t corner[3] = {-1, -1, -1};     // counter-clockwise seen from the front
  int32_t neighbour[3] = {-1, -1, -1};  // face across edge k (corner k to k + 1)
  int32_t edge[3] = {-1, -1, -1};
  int32_t cornerCount = 3;
  int32_t smoothGroups = 0;
  int32_t materialId = 0;
  float lightFacing = 0;
  int32_t scratch[3] = {0, 0, 0};
  KVector4 normal;
  KVector4 cornerNormal[3];
  KVector4 bitangent;
  KVector4 tangent;
  KVector4 cornerBitangent[3];
  KVector4 cornerTangent[3];
};
static_assert(sizeof(KFace) == 256);

struct KEdge {
  int32_t vertex[2] = {-1, -1};
  int32_t face[2] = {-1, -1};  // the face that created it, then the other one (or -1)
  int32_t newVertex = -1;      // subdivision scratch
  uint32_t flags = 0;
  int32_t spare = 0;
};

// What a topology build works out from the faces alone (everything but the vertex classes, which
// look at positions), kept with the corners and groups it came from: a later build of the same
// faces, such as a copy that a modifier then deforms, takes it over and classifies the vertices
// again. Filled and read by topology.cpp only.
struct KConnectivity {
  std::vector<int32_t> corners, groups;  // what it was built from (BuildTopologyFrom's input)
  int32_t vertexCount = 0;
  std::vector<int32_t> links, faceEdges;  // per face corner: neighbour face, edge
  std::vector<int32_t> faceCount, faceStart, edgeCount, edgeStart, sharpEdges;  // per vertex
  std::vector<KEdge> edges;
  std::vector<int32_t> edgePool, facePool;
  std::vector<uint8_t> faceCornerPool;
  bool closed = false;
  int unmatchedLinks = 0;  // neighbours that did not link back (each reported per build)
};

struct KInstance {
  KMatrix34 transform;
  bool visible = true;
};

struct KSortKey {
  int32_t index = 0;
  float depth = 0;
};

static_assert(std::is_trivially_copyable_v<KVertex>);
static_assert(std::is_trivially_copyable_v<KFace>);
static_assert(std::is_trivially_copyable_v<KEdge>);
static_assert(std::is_trivially_copyable_v<KInstance>);

inline constexpr int kUVChannelCount = 8;
inline constexpr float kDefaultSmoothingAngle = 1.2199851f;

// An array of `count` elements of `size` bytes fits in the 32-bit sizes the format allows.
bool ArraySizeFits(int64_t count, size_t size);

// [SECTION] KObject

class KObject : public KBaseObject {
 public:
  KObject();
  ~KObject() override;

  // Sponge scratch (generators.cpp).
  int32_t spongeDepth = 0;
  KObject* spongeTemplate = nullptr;
  float spongeChance1 = 0, spongeChance2 = 0;

  bool shadowDirty = true;
  bool displayListDirty = true;
  bool tangentsDirty = true;
  bool reductionDirty = true;
  bool topologyDirty = true;
  bool closed = false;
  bool receiveShadow = true;
  bool castShadow = true;
  bool side = false;
  float smoothingAngle = kDefaultSmoothingAngle;
  float polygonOffset = 0;
  float polygonOffsetUnits = 0;
  bool occlusionQuery = true;
  bool screenAlign = false;
  bool useDisplayList = true;
  bool depthSort = false;
  int32_t currentPass = 0;
  uint32_t displayList = 0;
  // What the display list was compiled with (texture units and their channels, tangent
  // attributes): a list made for other units would draw without the coordinates they need.
  uint64_t displayListKey = 0;
  std::unique_ptr<KReductionMesh> reduction;

  std::vector<KVertex> vertices;
  std::vector<KFace> faces;
  std::vector<KEdge> edges;
  std::vector<KInstance> instances;
  std::vector<KSortKey> faceSortKeys;
  std::vector<KSortKey> instanceSortKeys;
  std::array<std::unique_ptr<KUVChannel>, kUVChannelCount> uv;
  int32_t currentUVChannel = 0;
  bool showUVGizmo = false;
  int32_t textureUnits[8] = {};
  int32_t uvOfUnit[8] = {};
  int32_t unitCount = 0;
  bool tangentAttributes = false;
  std::vector<int32_t> edgePool;  // edge indices, sliced per vertex
  std::vector<int32_t> facePool;  // face indices, sliced per vertex
  // Beside each facePool entry: which corner of that face the vertex is (0..2).
  std::vector<uint8_t> faceCornerPool;
  // One volume per light index, made on the first shadow draw (shadow_volume.h).
  std::unique_ptr<KShadowVolumeSet> shadowVolumes;
  // The last topology build's connectivity; a cache keyed by the faces, so nothing invalidates it.
  std::unique_ptr<KConnectivity> connectivity;

  int32_t VertexCount() const { return static_cast<int32_t>(vertices.size()); }
  int32_t FaceCount() const { return static_cast<int32_t>(faces.size()); }
  int32_t EdgeCount() const { return static_cast<int32_t>(edges.size()); }
  int32_t InstanceCount() const { return static_cast<int32_t>(instances.size()); }
  std::span<const int32_t> VertexFaces(int32_t v) const {
    return {facePool.data() + vertices[v].faceStart, static_cast<size_t>(vertices[v].faceCount)};
  }
  std::span<const uint8_t> VertexFaceCorners(int32_t v) const {
    return {faceCornerPool.data() + vertices[v].faceStart,
            static_cast<size_t>(vertices[v].faceCount)};
  }
  std::span<const int32_t> VertexEdges(int32_t v) const {
    return {edgePool.data() + vertices[v].edgeStart, static_cast<size_t>(vertices[v].edgeCount)};
  }
  const KVector4& Corner(const KFace& f, int k) const { return vertices[f.corner[k]].position; }
  void SetAllDirty();

  // --- KBaseObject ---
  bool CheckConsistencyQuick() const override;
  bool CheckConsistency() override;
  int32_t GetVertexCount() const override { return VertexCount(); }
  int32_t GetFaceCount() const override { return FaceCount(); }
  void CopyTo(KBaseObject* dst, uint32_t mask) const override;
  bool LoadAtomInstances(const char* text, int ignored, int filter) override;
  void ComputeBounds() override;
  void UpdateWorldBounds(int instance) override;
  void SetTransformFromFloats(const float* twelve, const KObjectTransform* base) override;
  void SetTransformMatrix(const KMatrix34& m, const KObjectTransform* base) override;
  void SetTransform(const KVector3& position, const KVector3& rotation, const KVector3& scale,
                    const KVector3& pivot, const KObjectTransform* base) override;
  void ApplyShake(const KVector3& position, const KVector3& rotation, const KVector3& scale,
                  int type, float randomness, float value, float uniformness) override;
  void ApplyTransformCopies(const Placement& p) override;
  void SetClones(const Placement& p) override;
  void Subdivide(int levels, int linearLevels, int creaseLevels) override;
  void MapUVW(const UVWParams& p) override;
  void ApplyVertexNoise(int direction, int seed, const KVector3& amplitude) override;
  void ApplySmooth(int iterations, int strength) override;
  void FlipSide() override;
  void ApplyTwist(const KVector3& reference, int axis, float angle) override;
  void ApplyBend(int axis, float angle) override;
  void ApplyTaper(int axis, int effect, float amount, float curve) override;
  void ApplyMirror(int plane, bool connect, float offset) override;
  void ApplyDisplace(float factor, int direction, int channel, const float* pixels,
                     int64_t side) override;
  void Reduce(float amount) override;
  void MarkShadowDirty() override { shadowDirty = true; }
  void Release() override;
  // --- draw.cpp, shadow_volume.cpp, uv_layout.cpp ---
  bool Draw(const KFrustum* frustum, int pass, bool skipMaterial, uint32_t kindFilter) override;
  void DrawBoundingVolume(const KBounds& b, bool asSphere) override;
  void DrawShadowVolume(const KVector4& eye, const KLight* light, int lightIndex) override;
  void RenderUVLayout(int channel, int size, float* pixels) override;
  void DrawNormals() override;
  // Instance order for a depth-sorted draw: ascending view-space z (farthest first), equal keys
  // in instance order. Reads the current modelview from `view`.
  void SortInstances(const KMatrix34& view);
  // Face order likewise, for the transform `view` that maps local points to view space.
  void SortFaces(const KMatrix34& view);

  // Appends the vertices and faces of `meshes` (this one first) into this mesh.
  void CollapseInto(std::span<KObject* const> meshes);

  // --- topology.cpp ---
  void BuildTopology();
  // BuildTopology from compact per-face data: corners (3 per face, -1 for a corner outside the
  // vertex list) and smoothing groups.
  void BuildTopologyFrom(std::span<const int32_t> corners, std::span<const int32_t> groups);
  // --- normals.cpp ---
  void RecomputeNormals();
  // The same where the unit face normals of the current corners and their lengths are known
  // already (UnitFaceNormal, face_normal.h): they are taken over, the vectors get scratch back.
  void RecomputeNormals(std::vector<KVector4>& faceNormals, std::vector<float>& faceNormalLengths);
  void SmoothCornerNormals();
  void ComputeTangents(int channel);

 private:
  // RecomputeNormals after the face normals (in its scratch): bounds, vertex and corner normals,
  // and with `storeFaceNormals` the face normals into the records.
  void FinishNormals(bool storeFaceNormals);
  // One Loop level. With `topologyKnown` the current topology is the one BuildTopology would
  // build now and is used as it is. Returns whether the new level's topology was derived; then
  // on the `last` level the face normals are worked out too (subdivide.cpp keeps them).
  bool SubdivideStep(bool smooth, bool creases, bool topologyKnown, bool last);
};

// Makes `records` hold `count` default records (KVertex, KFace, KEdge). Copies blocks of
// ready-made records: building a record member by member, one after the other, cost several
// times as much for the large ones.
template <typename T>
void AssignDefaultRecords(std::vector<T>& records, size_t count) {
  static_assert(std::is_trivially_copyable_v<T>);
  static const std::array<T, 64> kDefaults{};
  records.clear();
  records.reserve(count);
  while (records.size() < count) {
    const size_t n = std::min(kDefaults.size(), count - records.size());
    records.insert(records.end(), kDefaults.begin(), kDefaults.begin() + static_cast<ptrdiff_t>(n));
  }
}

// Face arrays that objects gave up, kept for the next user of as many faces. Growing an array
// writes every new record once before its user writes it again, and a subdivided mesh is cut
// back by the copy its operator starts from and grown again on every run. Operators run one at
// a time, so the keeper is not locked.
// An array of `count` faces: records from an earlier user (anything), or defaults when none was
// kept; the caller writes every field of every record.
std::vector<KFace> TakeFaceArray(size_t count);
// Keeps `faces` (leaving it empty) when it is larger than one of the three arrays kept.
void GiveFaceArray(std::vector<KFace>& faces);

// Deletes a display list made by KObject::Draw and zeroes the name (draw.cpp). Needs the
// context the list was made in; a name of 0 does nothing.
void ReleaseDisplayList(uint32_t& list);

// Loop subdivision weight beta(k) (subdivide.cpp).
float LoopBeta(int k);

// The angle between two vectors: 0 when either has zero length; the cosine is clamped to
// [-1, 1] so rounding never hands acos a value outside its domain.
float AngleBetween(const KVector4& a, const KVector4& b);

// Subdivision stops at 50000 faces: the levels of `levels` that a mesh of `faces` faces gets
// (while 4^levels x faces would pass the cap, one level less).
inline constexpr int kSubdivisionFaceCap = 50000;
int SubdivisionLevels(int levels, int64_t faces);

}  // namespace drux
