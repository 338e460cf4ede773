// render_bench - frame time of a shadowed scene offscreen at 1280 x 720 without vertical
// synchronisation: about 20,000 triangles (six Loop-subdivided boxes on a floor) with 1 and with
// 4 shadowing point lights, drawn by KScene::Render (mesh drawing, stencil shadow volumes,
// darkening), side by side with a bare-GL baseline that draws the same triangles from display
// lists with the same lights, the same stencil passes over the same volume vertices and the same
// darkening quad.
//
// Each benchmark runs 200 frames, each finished with glFinish, and reports the median and the
// 95th percentile frame time (ms) as counters. "moving" rebuilds every volume each frame (the
// lights report a move), which the baseline never does. The drux / baseline ratio and the time
// outside GL are in the run's report.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_gl.h"
#include "bitmap/png_file.h"
#include "engine/player.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/readback.h"
#include "mesh/object.h"
#include "mesh/object_list.h"
#include "mesh/shadow_volume.h"
#include "operators/register_all.h"
#include "platform/sdl_window.h"
#include "render/core/light.h"
#include "render/scene.h"

namespace drux {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Each benchmark is pinned to this many iterations, so TimeFrames collects exactly 200 samples and
// the reserve in it is exact.
constexpr int kFrames = 200;

// [SECTION] Context and scene

KPlayer* Context() {
  // A null result means there is no offscreen GL context; both benchmarks check it and skip before
  // building anything.
  return bench::GLPlayer(kWidth, kHeight);
}

// A cube of half-size h with its 8 corners and 12 triangles, each wound so its normal points out:
// {0, 2, 1} on the z = -h face gives a normal of -z.
std::unique_ptr<KObject> Box(float half) {
  auto m = std::make_unique<KObject>();
  const float h = half;
  const float p[8][3] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                         {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
  const int t[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
  for (const auto& q : p) {
    KVertex v;
    v.position = {q[0], q[1], q[2], 1};
    m->vertices.push_back(v);
  }
  for (const auto& c : t) {
    KFace f;
    for (int k = 0; k < 3; ++k) f.corner[k] = c[k];
    f.smoothGroups = 1;
    m->faces.push_back(f);
  }
  m->RecomputeNormals();
  return m;
}

// A grid of (n + 1)^2 vertices at y = 0 spanning size in x and z, two triangles per cell; n = 32
// gives 1,089 vertices and 2,048 triangles. Both triangles of a cell face +y, so the floor's lit
// side faces the lights and camera.
std::unique_ptr<KObject> Floor(int n, float size) {
  auto m = std::make_unique<KObject>();
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      KVertex v;
      v.position = {(static_cast<float>(x) / n - 0.5f) * size, 0,
                    -(static_cast<float>(y) / n - 0.5f) * size, 1};
      m->vertices.push_back(v);
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Rows hold n + 1 vertices: b is right of a, c is the next row (toward -z because of the
      // negation above), and d is diagonal from a.
      const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      KFace f1, f2;
      f1.corner[0] = a, f1.corner[1] = b, f1.corner[2] = d;
      f2.corner[0] = a, f2.corner[1] = d, f2.corner[2] = c;
      f1.smoothGroups = f2.smoothGroups = 1;
      m->faces.push_back(f1);
      m->faces.push_back(f2);
    }
  m->RecomputeNormals();
  // The floor only receives shadows; BM_BareGL skips it the same way when building volumes.
  m->castShadow = false;
  return m;
}

// The list owns every object; objects keeps raw pointers taken before each move into the list, so
// they stay valid while the Scene lives.
struct Scene {
  KObjectList list;
  std::vector<KObject*> objects;
  std::vector<KLight> lights;
  int triangles = 0;

  explicit Scene(int lightCount) {
    auto floor = Floor(32, 16);  // 2,048 triangles
    objects.push_back(floor.get());
    list.Append(std::move(floor));
    // Total: 2,048 floor triangles plus 6 x 3,072 box triangles = 20,480, which is what triangles
    // ends up holding.
    for (int i = 0; i < 6; ++i) {
      auto box = Box(0.6f);
      box->Subdivide(4, 0, 0);  // 12 * 4^4 = 3,072 triangles
      // 1.0471976 rad is 60 degrees, so the six boxes sit evenly on a circle of radius 3 in x-z,
      // 1.2 above the floor.
      const float a = static_cast<float>(i) * 1.0471976f;
      box->SetTransform({3.0f * std::cos(a), 1.2f, 3.0f * std::sin(a)}, {0, 20.0f * i, 0},
                        {1, 1, 1}, {}, nullptr);
      box->ComputeBounds();
      objects.push_back(box.get());
      list.Append(std::move(box));
    }
    for (KObject* o : objects) triangles += o->FaceCount();
    // lightCount must be at most 4, since it indexes this table; the benchmarks pass 1 or 4.
    const float where[4][3] = {{0, 7, 0}, {4, 6, 4}, {-4, 6, 3}, {1, 6, -5}};
    for (int i = 0; i < lightCount; ++i) {
      KLight l;
      l.color = {0.5f, 0.5f, 0.5f, 1};
      l.position = {where[i][0], where[i][1], where[i][2], 1};
      l.shadowOpacity = 0.4f;
      // Set here so the first frame sees every light as moved; only the moving runs set it again
      // each frame.
      l.moved = true;
      lights.push_back(l);
    }
  }
};

// A 60 degree vertical field of view (f = 1 / tan 30 degrees, about 1.732) over a 16:9 aspect.
// Rotating then translating puts the eye at (0, 7, 10) looking 35 degrees down.
void Camera() {
  glViewport(0, 0, kWidth, kHeight);
  const float aspect = static_cast<float>(kWidth) / kHeight;
  const float f = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
  const float eps = 1e-6f;
  const float n = 0.1f;
  // Far plane at infinity: volume points with w = 0 are never clipped.
  const float proj[16] = {f / aspect,     0, 0, 0, 0, f, 0, 0, 0, 0, -1 + eps, -1, 0, 0,
                          (-2 + eps) * n, 0};
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(proj);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(35, 1, 0, 0);
  glTranslatef(0, -7, -10);
}

// The write masks and scissor are reset before the clear because glClear obeys them, and the
// previous frame's shadow passes may leave colour, depth or stencil writes off.
void BeginFrame() {
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(~0u);
  glClearColor(0.1f, 0.1f, 0.15f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  Camera();
}

// [SECTION] Timing

template <typename Frame>
void TimeFrames(benchmark::State& state, const std::string& name, int triangles, Frame&& frame) {
  // Frame times in milliseconds; they are sorted after the loop for the percentile counters.
  std::vector<double> ms;
  ms.reserve(kFrames);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    // Waiting for the GL work means each sample covers the finished frame and not just the queued
    // commands.
    glFinish();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // With UseManualTime this value, not the loop's own timer, becomes the reported iteration
    // time.
    state.SetIterationTime(s);
    ms.push_back(s * 1e3);
  }
  // DRUX_BENCH_PNG_DIR: the last frame of each run, to check both paths draw the same picture.
  if (const char* dir = std::getenv("DRUX_BENCH_PNG_DIR")) {
    WritePng(std::string(dir) + "/" + name + ".png", ReadFramebuffer(kWidth, kHeight, true));
  }
  std::sort(ms.begin(), ms.end());
  // For 200 frames the median is ms[100] and the 95th percentile is ms[min(199, 190)] = ms[190].
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  state.counters["triangles"] = triangles;
}

// [SECTION] drux

void BM_Drux(benchmark::State& state) {
  if (Context() == nullptr) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  const bool moving = state.range(1) != 0;
  Scene scene(static_cast<int>(state.range(0)));
  KScene ks;
  // ks holds pointers into scene; scene is declared first, so it outlives ks.
  ks.objectLists = {&scene.list};
  for (KLight& l : scene.lights) ks.lights.push_back(&l);
  const std::string name = "drux_" + std::to_string(state.range(0)) + (moving ? "_moving" : "");
  TimeFrames(state, name, scene.triangles, [&] {
    BeginFrame();
    if (moving)
      for (KLight& l : scene.lights) l.moved = true;
    ks.Render();
  });
}
// Three runs: 1 light still, 4 lights still, 4 lights moving.
BENCHMARK(BM_Drux)
    ->ArgNames({"lights", "moving"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// [SECTION] Bare GL baseline

void BM_BareGL(benchmark::State& state) {
  if (Context() == nullptr) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  Scene scene(static_cast<int>(state.range(0)));
  // World-space triangles with corner normals, compiled once.
  std::vector<GLuint> lists;
  // The geometry is baked into world space once: positions go through the world matrix and normals
  // through the rotation only, so the timed loop draws each object with no matrix of its own.
  for (KObject* o : scene.objects) {
    const GLuint l = glGenLists(1);
    glNewList(l, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    const KMatrix34& w = o->transform.world;
    const KMatrix34& r = o->transform.rotation;
    for (const KFace& f : o->faces)
      for (int k = 0; k < 3; ++k) {
        const KVector4& p4 = o->Corner(f, k);
        const KVector3 n =
            TransformVector(r, {f.cornerNormal[k].x, f.cornerNormal[k].y, f.cornerNormal[k].z});
        const KVector3 p = TransformPoint(w, {p4.x, p4.y, p4.z});
        glNormal3f(n.x, n.y, n.z);
        glVertex3f(p.x, p.y, p.z);
      }
    glEnd();
    glEndList();
    lists.push_back(l);
  }
  // The same volumes, built once for the eye of the camera (all depth-pass or capped alike).
  GLfloat mv[16];
  // Camera is called here only to read back its modelview matrix; the frame loop sets it again.
  Camera();
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  // For a rigid modelview [R | t], the eye in world space is -R^T t. With this camera that works
  // out to (0, 7, 10).
  const KVector4 eye{-(mv[0] * mv[12] + mv[1] * mv[13] + mv[2] * mv[14]),
                     -(mv[4] * mv[12] + mv[5] * mv[13] + mv[6] * mv[14]),
                     -(mv[8] * mv[12] + mv[9] * mv[13] + mv[10] * mv[14]), 1};
  struct Volume {
    std::vector<KVector4> v;
    bool capped;
  };
  std::vector<std::vector<Volume>> volumes(scene.lights.size());
  for (size_t i = 0; i < scene.lights.size(); ++i)
    for (KObject* o : scene.objects) {
      if (!o->castShadow) continue;
      KShadowVolume sv;
      BuildShadowVolume(sv, *o, scene.lights[i]);
      // Volumes are built once from fixed lights and a fixed eye; capped ones keep all sv.end
      // vertices, the others only the silhouette part up to silhouetteEnd.
      const bool capped = ShadowVolumeCapped(sv, *o, eye);
      const int n = capped ? sv.end : sv.silhouetteEnd;
      volumes[i].push_back({{sv.vertices.begin(), sv.vertices.begin() + n}, capped});
    }

  TimeFrames(state, "baseline_" + std::to_string(state.range(0)), scene.triangles, [&] {
    BeginFrame();
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    for (size_t i = 0; i < scene.lights.size(); ++i) scene.lights[i].ApplyToGL(static_cast<int>(i));
    glColor4f(1, 1, 1, 1);
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LESS);
    for (GLuint l : lists) glCallList(l);
    glDisable(GL_LIGHTING);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (size_t i = 0; i < scene.lights.size(); ++i) {
      glStencilMask(~0u);
      // The stencil is cleared for each light and each light darkens on its own. Where two shadows
      // overlap, the colour is scaled 0.6 x 0.6 = 0.36.
      glClear(GL_STENCIL_BUFFER_BIT);
      glEnable(GL_STENCIL_TEST);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
      glDepthMask(GL_FALSE);
      glStencilFunc(GL_ALWAYS, 0, ~0u);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(0.1f, 1.0f);
      for (const Volume& v : volumes[i]) {
        if (v.v.size() < 3) continue;
        // With culling on, flipping glFrontFace between the two draws counts one set of faces up
        // and the other down. Capped volumes count where the volume lies behind the scene depth
        // (GEQUAL), the others where it lies in front. The wrapping ops keep the count
        // order-independent.
        glDepthFunc(v.capped ? GL_GEQUAL : GL_LEQUAL);
        glFrontFace(v.capped ? GL_CW : GL_CCW);
        glVertexPointer(4, GL_FLOAT, 0, v.v.data());
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.v.size()));
        glFrontFace(v.capped ? GL_CCW : GL_CW);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.v.size()));
      }
      glDisable(GL_POLYGON_OFFSET_FILL);
      glFrontFace(GL_CCW);
      // Darkening: black at 0.4 where the stencil is not 0.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glStencilFunc(GL_NOTEQUAL, 0, ~0u);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      // With depth off and identity matrices, the rect from -1 to 1 covers the whole viewport, so
      // every pixel with a nonzero count is darkened.
      glDisable(GL_DEPTH_TEST);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(0, 0, 0, 0.4f);
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glRectf(-1, -1, 1, 1);
      glPopMatrix();
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
      glDisable(GL_BLEND);
      glEnable(GL_DEPTH_TEST);
      // Depth writes, the depth function and the stencil test are restored so the next light
      // starts from the same state.
      glDepthMask(GL_TRUE);
      glDisable(GL_STENCIL_TEST);
      glDepthFunc(GL_LESS);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_CULL_FACE);
    // Turns off GL_LIGHT0 through GL_LIGHT7 so no fixed-function light stays on after the frame.
    for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
  });
  // The display lists are freed only after all timed frames have used them.
  for (GLuint l : lists) glDeleteLists(l, 1);
}
// No moving variant, since the baseline's volumes are built once before timing.
BENCHMARK(BM_BareGL)
    ->ArgNames({"lights"})
    ->Arg(1)
    ->Arg(4)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drux
