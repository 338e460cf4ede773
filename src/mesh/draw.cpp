// draw - KObject::Draw and the mesh's debugging overlays: frustum culling per instance, material
// or shader set-up, texture coordinates per texture unit, tangent attributes, display lists,
// back-to-front sorting, polygon offset, billboarding, bounding volumes, normals and the UV
// mapping gizmo. Fixed-function OpenGL on the rendering thread.
//
// Sections: Sorting, Emitting, Display lists, Draw, Debugging overlays.

#include <algorithm>
#include <cmath>

#include "gl/extensions.h"
#include "gl/gizmos.h"
#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "gl/overlay.h"
#include "gl/queries.h"
#include "mesh/object.h"
#include "mesh/object_draw.h"
#include "mesh/uv_channel.h"
#include "render/core/frustum.h"
#include "render/core/material.h"

namespace drux {

namespace {

// z of a point mapped by `view` (row 2 of the 3x4 transform).
float ViewZ(const KMatrix34& view, float x, float y, float z) {
  // KMatrix34 stores its rows column-major, so row 2 is m[2], m[5], m[8] plus the translation
  // m[11].
  const float* m = view.m;
  return m[2] * x + m[5] * y + m[8] * z + m[11];
}

// Ascending depth, most negative (farthest) first. Equal keys keep their index order, so two
// faces at one depth never swap from frame to frame.
void SortKeys(std::vector<KSortKey>& keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const KSortKey& a, const KSortKey& b) { return a.depth < b.depth; });
}

// Per-draw settings passed to every emitted corner. units and channels are parallel arrays of
// unitCount entries; a location of -1 means that attribute is not sent.
struct EmitState {
  int unitCount = 0;
  const int32_t* units = nullptr;
  const int32_t* channels = nullptr;
  int tangentLocation = -1;
  int bitangentLocation = -1;
};

}  // namespace

// [SECTION] Sorting

void KObject::SortFaces(const KMatrix34& view) {
  // The key vector is resized to the face count each call, so faces added or removed since the
  // last sort are covered.
  faceSortKeys.resize(faces.size());
  constexpr float kThird = 0.3333333f;
  for (size_t i = 0; i < faces.size(); ++i) {
    const KFace& f = faces[i];
    // The depth key is the centroid of the three corners.
    const KVector4 c = (Corner(f, 0) + Corner(f, 1) + Corner(f, 2)) * kThird;
    faceSortKeys[i] = {static_cast<int32_t>(i), ViewZ(view, c.x, c.y, c.z)};
  }
  SortKeys(faceSortKeys);
}

void KObject::SortInstances(const KMatrix34& view) {
  instanceSortKeys.resize(instances.size());
  // The local centre: `view` already holds the object's world transform, so the world centre
  // would be moved by it twice.
  const KVector3 c{bounds.localCentre.x, bounds.localCentre.y, bounds.localCentre.z};
  for (size_t i = 0; i < instances.size(); ++i) {
    const KVector3 p = TransformPoint(instances[i].transform, c);
    instanceSortKeys[i] = {static_cast<int32_t>(i), ViewZ(view, p.x, p.y, p.z)};
  }
  SortKeys(instanceSortKeys);
}

// [SECTION] Emitting

namespace {

// For each texture unit, the corner's coordinates come from that unit's UV channel at the same
// face index fi. Draw admits a channel only if it has at least FaceCount() faces.
void EmitCorner(const KObject& o, const EmitState& s, int32_t fi, int k) {
  const KFace& f = o.faces[static_cast<size_t>(fi)];
  for (int u = 0; u < s.unitCount; ++u) {
    const KVector4& t = o.uv[static_cast<size_t>(s.channels[u])]->faceUVs[fi].corner[k];
    glMultiTexCoord2f(static_cast<GLenum>(GL_TEXTURE0 + s.units[u]), t.x, t.y);
  }
  const KVector4& n = f.cornerNormal[k];
  glNormal3f(n.x, n.y, n.z);
  // Tangent attributes are sent only when the extension entry point is loaded and the shader
  // reported a location.
  if (glVertexAttrib3fvARB != nullptr) {
    if (s.tangentLocation >= 0) {
      const float t[3] = {f.cornerTangent[k].x, f.cornerTangent[k].y, f.cornerTangent[k].z};
      glVertexAttrib3fvARB(static_cast<GLuint>(s.tangentLocation), t);
    }
    if (s.bitangentLocation >= 0) {
      const float b[3] = {f.cornerBitangent[k].x, f.cornerBitangent[k].y, f.cornerBitangent[k].z};
      glVertexAttrib3fvARB(static_cast<GLuint>(s.bitangentLocation), b);
    }
  }
  // The position is sent last, because glVertex3f completes the vertex with the attributes set
  // before it.
  const KVector4& p = o.Corner(f, k);
  glVertex3f(p.x, p.y, p.z);
}

// When sorted, faces follow faceSortKeys, so SortFaces must have run for the current face list.
void EmitTriangles(const KObject& o, const EmitState& s, bool sorted) {
  glBegin(GL_TRIANGLES);
  if (sorted) {
    for (const KSortKey& key : o.faceSortKeys)
      for (int k = 0; k < 3; ++k) EmitCorner(o, s, key.index, k);
  } else {
    for (int32_t fi = 0; fi < o.FaceCount(); ++fi)
      for (int k = 0; k < 3; ++k) EmitCorner(o, s, fi, k);
  }
  glEnd();
}

uint64_t DisplayListKey(const EmitState& s) {
  // The key is a polynomial hash over the texture units, their channels and the attribute
  // locations, with -1 mapping to 0. For example, one unit 0 reading channel 2, with no tangents,
  // gives 2, then 264, then 34584, then 4530504.
  uint64_t key = static_cast<uint64_t>(s.unitCount) + 1;
  for (int i = 0; i < s.unitCount; ++i)
    key = key * 131 + static_cast<uint64_t>(s.units[i] * 8 + s.channels[i]);
  key = key * 131 + static_cast<uint64_t>(s.tangentLocation + 1);
  key = key * 131 + static_cast<uint64_t>(s.bitangentLocation + 1);
  return key;
}

// [SECTION] Debugging overlays (helpers)

void DrawUVGizmo(const KUVChannel& c) {
  const KPushMatrix keep;
  // The gizmo is drawn in the channel's own space by undoing its placement: the inverse scale (a
  // zero component becomes 1), the negated translation and the negated Euler angles.
  const KVector3 s{c.scale.x != 0 ? 1 / c.scale.x : 1, c.scale.y != 0 ? 1 / c.scale.y : 1,
                   c.scale.z != 0 ? 1 / c.scale.z : 1};
  const KMatrix34 m =
      Multiply(EulerRotation({-c.rotation.x, -c.rotation.y, -c.rotation.z}),
               Multiply(KMatrix34::Translation(-c.position.x, -c.position.y, -c.position.z),
                        ScaleMatrix(s)));
  PushTransform(m, false);
  // The gizmo uses an unlit yellow wireframe with culling off, so the shape's back edges stay
  // visible.
  KMaterial mat = UnlitMaterial({1, 1, 0, 1});
  mat.wireframe = true;
  mat.culling = 0;
  mat.Apply(0);
  switch (c.type) {
    case kUVPlanar:
      DrawUnitScreenQuad(false);
      break;
    case kUVSpherical:
      DrawGizmoSphere();
      break;
    case kUVCylindrical:
      DrawGizmoCylinder();
      break;
    default:
      // Any mapping type besides planar, spherical and cylindrical is shown as a cube.
      DrawSkyCube();
      break;
  }
  mat.Unapply();
}

}  // namespace

// [SECTION] Display lists

void ReleaseDisplayList(uint32_t& list) {
  if (list != 0) glDeleteLists(list, 1);
  // 0 means no list. Resetting to 0 lets the next Draw generate a new one.
  list = 0;
}

// [SECTION] Draw

bool KObject::Draw(const KFrustum* frustum, int pass, bool skipMaterial, uint32_t kindFilter) {
  // Inconsistent or hidden meshes draw nothing and return false.
  if (!CheckConsistencyQuick() || !visible) return false;
  // kindFilter 1 keeps only shadow receivers and 2 keeps only non-receivers; any other value keeps
  // both.
  if ((kindFilter == 1 && !receiveShadow) || (kindFilter == 2 && receiveShadow)) return false;
  currentPass = pass;

  // With several instances, each one is culled separately against its own sphere. A single
  // instance that fails the test ends the draw early.
  if (instances.size() > 1) {
    for (int i = 0; i < InstanceCount(); ++i) {
      UpdateWorldBounds(i);
      instances[i].visible = SphereVisible(frustum, bounds.worldCentre, bounds.worldRadius);
    }
  } else {
    UpdateWorldBounds(0);
    if (!SphereVisible(frustum, bounds.worldCentre, bounds.worldRadius)) return false;
    instances[0].visible = true;
  }

  KMatrix34 billboard;
  if (screenAlign) {
    KMatrix34 mv = GetModelviewTransform();
    // The modelview is taken without its translation and inverted, which undoes the camera
    // rotation so the mesh faces the viewer.
    mv.m[9] = mv.m[10] = mv.m[11] = 0;
    billboard = mv.Inverse();
  }

  if (showBounds) DrawBoundingVolume(bounds, false);
  if (showNormals) DrawNormals();

  // The object's world transform stays pushed for the rest of Draw, including the UV gizmo and
  // every instance.
  const KPushMatrix placed(transform.world);

  if (showUVGizmo && currentUVChannel >= 0 && currentUVChannel < kUVChannelCount &&
      uv[static_cast<size_t>(currentUVChannel)])
    DrawUVGizmo(*uv[static_cast<size_t>(currentUVChannel)]);

  // Later passes use GL_LEQUAL so that fragments at the depth written by pass 0 still pass.
  glDepthFunc(pass < 1 ? GL_LESS : GL_LEQUAL);
  tangentAttributes = false;
  EmitState state;

  // Material or shader; a shader's tangent channel feeds its tangent attributes.
  const KAppliedMaterial applied =
      skipMaterial ? KAppliedMaterial::kNone : ApplyObjectMaterial(*this, pass);
  const KTextureProxy* slots = nullptr;
  if (material) {
    slots = material.get();
  } else if (shader) {
    slots = &shader->Textures();
  }
  // Tangents are recomputed only when the shader has a tangent channel and they were marked dirty.
  // The flag is cleared so that later frames reuse them.
  if (applied == KAppliedMaterial::kShader) {
    const int channel = shader->TangentChannel();
    if (channel >= 0) {
      tangentAttributes = true;
      shader->TangentAttributeLocations(state.tangentLocation, state.bitangentLocation);
      if (tangentsDirty) {
        ComputeTangents(channel);
        tangentsDirty = false;
      }
    }
  }

  // Texture units and the UV channel each one reads.
  unitCount = 0;
  if (slots != nullptr) {
    int active[8];
    const int n = slots->activeSlots(active, true);
    for (int i = 0; i < n; ++i) {
      // mappingChannel is 1-based, so 0 becomes -1 and the unit is skipped.
      const int channel = slots->textures[active[i]]->mappingChannel - 1;
      // A channel the mesh does not have, or whose coordinates do not cover its faces, gives
      // the unit no coordinates rather than reading past the channel's end.
      if (channel < 0 || channel >= kUVChannelCount || !uv[static_cast<size_t>(channel)] ||
          uv[static_cast<size_t>(channel)]->FaceCount() < FaceCount())
        continue;
      // Accepted units are packed in order, so unit u of EmitState pairs textureUnits[u] with
      // uvOfUnit[u].
      textureUnits[unitCount] = active[i];
      uvOfUnit[unitCount] = channel;
      ++unitCount;
    }
  }
  state.unitCount = unitCount;
  state.units = textureUnits;
  state.channels = uvOfUnit;

  const bool offset = polygonOffset > 0 || polygonOffsetUnits > 0;
  if (offset) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Both values are negated so that a positive setting pulls the mesh toward the viewer.
    glPolygonOffset(-polygonOffset, -polygonOffsetUnits);
  }

  const uint64_t key = DisplayListKey(state);
  // A cached list is dropped when the mesh is marked dirty, or when the units, channels or tangent
  // locations no longer match the key the list was compiled with.
  if (displayListDirty || (displayList != 0 && key != displayListKey)) {
    ReleaseDisplayList(displayList);
    displayListDirty = false;
  }

  const bool several = instances.size() > 1;
  if (depthSort) {
    if (several) SortInstances(GetModelviewTransform());
  }
  for (int j = 0; j < InstanceCount(); ++j) {
    // With depth sorting and several instances, instances are visited back to front through
    // instanceSortKeys; otherwise they are visited in stored order.
    const int i = depthSort && several ? instanceSortKeys[static_cast<size_t>(j)].index : j;
    const KInstance& inst = instances[static_cast<size_t>(i)];
    if (!inst.visible) continue;
    if (several) PushTransform(inst.transform, true);
    if (screenAlign) PushTransform(billboard, false);
    if (depthSort) {
      // The faces are resorted under each instance's modelview, so the face order follows that
      // instance's placement.
      SortFaces(GetModelviewTransform());
      EmitTriangles(*this, state, true);
    } else if (useDisplayList) {
      if (displayList == 0) {
        displayList = glGenLists(1);
        displayListKey = key;
        // glGenLists can return 0. In that case the triangles are emitted directly every frame
        // instead.
        if (displayList != 0) {
          glNewList(displayList, GL_COMPILE);
          EmitTriangles(*this, state, false);
          glEndList();
        }
      }
      if (displayList != 0) {
        glCallList(displayList);
      } else {
        EmitTriangles(*this, state, false);
      }
    } else {
      EmitTriangles(*this, state, false);
    }
    // The pop is paired with the instance push above. The billboard push has no pop here.
    if (several) glPopMatrix();
  }

  if (offset) glDisable(GL_POLYGON_OFFSET_FILL);
  // The material is unapplied only after all instances, so every instance shares one material
  // set-up.
  UnapplyObjectMaterial(*this, applied);
  return true;
}

// [SECTION] Debugging overlays

void KObject::DrawBoundingVolume(const KBounds& b, bool asSphere) {
  if (!asSphere) {
    DrawWorldBox(b);
    return;
  }
  // The sphere is bracketed by its own matrix push: it is translated to the world centre and
  // scaled by twice the world radius.
  const KPushMatrix keep;
  KMaterial m = UnlitMaterial({0, 1, 0, 1});
  m.wireframe = true;
  m.Apply(0);
  glTranslatef(b.worldCentre.x, b.worldCentre.y, b.worldCentre.z);
  const float d = 2 * b.worldRadius;
  glScalef(d, d, d);
  DrawGizmoSphere();
  m.Unapply();
}

void KObject::DrawNormals() {
  const KPushMatrix placed(transform.world);
  KMaterial m = UnlitMaterial({1, 1, 0, 1});
  m.Apply(0);
  const float length = bounds.localRadius * 0.07f;
  glBegin(GL_LINES);
  for (const KFace& f : faces) {
    for (int k = 0; k < 3; ++k) {
      const KVector4& p = Corner(f, k);
      const KVector4 q = p + f.cornerNormal[k] * length;
      glVertex3f(p.x, p.y, p.z);
      glVertex3f(q.x, q.y, q.z);
    }
  }
  glEnd();
  m.Unapply();
}

}  // namespace drux
