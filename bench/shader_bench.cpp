// shader_bench - frame time of super-shader materials and of a post-processing chain offscreen
// at 1280 x 720 without vertical synchronisation, each beside a bare-GL baseline in the same run
// that draws the same passes with the same programs:
//
//   SuperShader/L   16 spheres (about 50,000 triangles) with a ShaderMaterial under L lights,
//                   drawn by KScene::Render; baseline: the same triangles
//                   from display lists, the same GLSL program (taken from the objects' super
//                   shaders), the same uniforms through locations looked up once.
//   PostChain       PP BRCR -> PP HSI -> PP Sharpen -> PP Posterize on a 1280 x 720 texture,
//                   run through the operators' execute routines; baseline: the same four
//                   programs over four frame buffers with plain GL quads.
//
// Drux and baseline frames alternate (200 each, each finished with glFinish), so both meet the
// same load on a shared machine. Counters: median and 95th percentile frame time (ms) of each,
// their ratio, and the program builds and uniform-location look-ups per drux frame (0 and 0 in
// steady state).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_gl.h"
#include "bitmap/texture.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "engine/operator.h"
#include "engine/player.h"
#include "gl/extensions.h"
#include "gl/framebuffer.h"
#include "gl/gl.h"
#include "gl/overlay.h"
#include "gl/queries.h"
#include "mesh/object.h"
#include "mesh/object_list.h"
#include "operators/register_all.h"
#include "platform/sdl_window.h"
#include "render/camera.h"
#include "render/core/light.h"
#include "render/post_process.h"
#include "render/render_target.h"
#include "render/scene.h"
#include "render/shader.h"
#include "render/shader_program.h"
#include "render/super_shader.h"

namespace drux {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 200;

// [SECTION] Context, graph and timing

KPlayer* Context() {
  return bench::GLPlayer(kWidth, kHeight);
}

struct Graph {
  std::vector<std::unique_ptr<KOperator>> ops;
  KOperator* Add(const char* className) {
    const KOperatorClass& cls = ClassTable()[static_cast<size_t>(FindClass(className))];
    auto op = std::make_unique<KOperator>(cls);
    const std::array<uint32_t, 64> defaults = DefaultSlots(cls);
    std::memcpy(op->baseValues.get(), defaults.data(), static_cast<size_t>(op->slotCount) * 4);
    ops.push_back(std::move(op));
    return ops.back().get();
  }
  ~Graph() {
    while (!ops.empty()) ops.pop_back();
  }
};
void SetSlot(KOperator* op, const char* name, uint32_t bits, int offset = 0) {
  op->baseValues[static_cast<size_t>(op->FindParam(name)->slot + offset)] = bits;
}
void SetF(KOperator* op, const char* name, float v, int offset = 0) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  SetSlot(op, name, b, offset);
}
KOutputObject* Frame(KOperator* op) {
  op->upToDate = false;
  op->EvaluateIfNeeded();
  return op->output.get();
}

using Clock = std::chrono::steady_clock;

// Runs the drux frame and the baseline frame alternately, kFrames each (after a few untimed
// ones), so that both meet the same machine load, and reports median and p95 of each in ms and
// the ratio of the medians.
template <typename F, typename G>
void TimePair(benchmark::State& state, F&& drux, G&& baseline) {
  for (int i = 0; i < 5; ++i) drux(), baseline();
  glFinish();
  std::vector<double> a, b;
  auto timed = [](auto&& f, std::vector<double>& out) {
    const auto t0 = Clock::now();
    f();
    glFinish();
    out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  };
  for (auto _ : state) {
    a.clear(), b.clear();
    for (int i = 0; i < kFrames; ++i) {
      timed(drux, a);
      timed(baseline, b);
    }
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  const size_t p95 = static_cast<size_t>(static_cast<double>(kFrames) * 0.95);
  state.counters["median_ms"] = a[a.size() / 2];
  state.counters["p95_ms"] = a[p95];
  state.counters["gl_median_ms"] = b[b.size() / 2];
  state.counters["gl_p95_ms"] = b[p95];
  state.counters["ratio"] = a[a.size() / 2] / b[b.size() / 2];
}

// Program builds and uniform look-ups per drux frame while `run` times the frames.
template <typename R>
void CountShaderWork(benchmark::State& state, R&& run) {
  const KShaderStats before = ShaderStats();
  run();
  const double frames = static_cast<double>(kFrames) * static_cast<double>(state.iterations());
  state.counters["builds_per_frame"] =
      static_cast<double>(ShaderStats().builds - before.builds) / frames;
  state.counters["lookups_per_frame"] =
      static_cast<double>(ShaderStats().uniformLookups - before.uniformLookups) / frames;
}

// [SECTION] Super shader

struct SphereScene {
  Graph g;
  KScene* scene = nullptr;
  std::vector<KLight> lights;
};

std::unique_ptr<SphereScene> BuildSpheres(int lightCount) {
  auto s = std::make_unique<SphereScene>();
  KOperator* sceneOp = s->g.Add("Scene");
  for (int i = 0; i < 16; ++i) {
    KOperator* shape = s->g.Add("Shape");
    SetSlot(shape, "TessX", 40);
    SetSlot(shape, "TessY", 40);
    SetSlot(shape, "Type", 3);
    KOperator* mat = s->g.Add("ShaderMaterial");
    mat->Link(shape);
    SetF(mat, "SpecularExponent", 5);
    KOperator* t = s->g.Add("Set Transform");
    t->Link(mat);
    SetF(t, "Position", static_cast<float>(i % 4) * 2.5f - 3.75f, 0);
    SetF(t, "Position", 8, 1);
    SetF(t, "Position", static_cast<float>(i / 4) * 2.5f - 3.75f, 2);
    sceneOp->Link(t);
  }
  s->scene = static_cast<KScene*>(Frame(sceneOp));
  s->lights.resize(static_cast<size_t>(lightCount));
  for (int i = 0; i < lightCount; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(lightCount);
    KLight& l = s->lights[static_cast<size_t>(i)];
    l.position = {6 * std::cos(a), 2, 6 * std::sin(a), 1};
    l.color = {0.5f, 0.5f, 0.5f, 1};
  }
  s->scene->lights.clear();
  for (KLight& l : s->lights) s->scene->lights.push_back(&l);
  return s;
}

void ApplyCamera() {
  KCamera cam;
  cam.Set(KVector3{0, -6, 0}, KVector3{0, 0, 0});
  cam.fov = 70;
  cam.Apply();
}

// The drux frame: what a camera does for its scene (which publishes its lights to the shaders).
void DrawSpheres(SphereScene& s) {
  glClearColor(0.1f, 0.1f, 0.1f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  ApplyCamera();
  s.scene->Render();
}

// The same triangles as display lists, the same program and uniforms, set through locations
// looked up once.
void BM_SuperShader(benchmark::State& state) {
  if (!Context()) {
    state.SkipWithError("no GL context");
    return;
  }
  auto s = BuildSpheres(static_cast<int>(state.range(0)));
  glViewport(0, 0, kWidth, kHeight);
  // Let the objects build their programs once, then borrow them.
  DrawSpheres(*s);
  struct Item {
    GLuint list;
    GLhandleARB program;
    KMatrix34 world;
    std::vector<GLint> lightLocations;  // four per light
    GLint numLights, ambient, diffuse, specular, emissive, translucency, specExp, fresnel, blend;
  };
  std::vector<Item> items;
  for (KObjectList* list : s->scene->objectLists) {
    for (int i = 0; i < list->size(); ++i) {
      auto* o = static_cast<KObject*>(list->At(i));
      auto* shader = static_cast<KSuperShader*>(o->shader.get());
      Item it;
      it.program = shader->program.program;
      it.world = o->transform.world;
      it.list = glGenLists(1);
      glNewList(it.list, GL_COMPILE);
      glBegin(GL_TRIANGLES);
      for (const KFace& f : o->faces) {
        for (int k = 0; k < 3; ++k) {
          const KVector4& n = f.cornerNormal[k];
          const KVector4& p = o->vertices[static_cast<size_t>(f.corner[k])].position;
          glNormal3f(n.x, n.y, n.z);
          glVertex3f(p.x, p.y, p.z);
        }
      }
      glEnd();
      glEndList();
      auto loc = [&](const char* n) { return glGetUniformLocationARB(it.program, n); };
      for (int l = 0; l < static_cast<int>(state.range(0)); ++l) {
        for (const char* field :
             {"lightColorAttenuation", "position", "direction", "spotInnerOuter"}) {
          const std::string name = "lights[" + std::to_string(l) + "]." + field;
          it.lightLocations.push_back(loc(name.c_str()));
        }
      }
      it.numLights = loc("numLights");
      it.ambient = loc("mat.ambient");
      it.diffuse = loc("mat.diffuse");
      it.specular = loc("mat.specular");
      it.emissive = loc("mat.emissive");
      it.translucency = loc("mat.translucency");
      it.specExp = loc("mat.specExpTransReflBumpH");
      it.fresnel = loc("mat.fresnelParam");
      it.blend = loc("mat.textureBlendParams");
      items.push_back(std::move(it));
    }
  }
  const float grey[3] = {0.667f, 0.667f, 0.667f}, white[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
  const float specExp[4] = {25, 0, 0.5f, 1}, fresnel[3] = {0, 1.5f, 2.9f},
              blend[3] = {1, 1, 0.0625f};
  auto baseline = [&] {
    glClearColor(0.1f, 0.1f, 0.1f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ApplyCamera();
    PublishLights(s->scene->lights, GetModelviewTransform());
    const KLightTable& table = LightTable();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    for (const Item& it : items) {
      glUseProgramObjectARB(it.program);
      glUniform1iARB(it.numLights, table.count);
      for (int l = 0; l < table.count; ++l) {
        const KLightUniforms& u = table.lights[l];
        const GLint* q = &it.lightLocations[static_cast<size_t>(l) * 4];
        const float c[4] = {u.colorAttenuation.x, u.colorAttenuation.y, u.colorAttenuation.z,
                            u.colorAttenuation.w};
        const float p[4] = {u.position.x, u.position.y, u.position.z, u.position.w};
        const float d[4] = {u.direction.x, u.direction.y, u.direction.z, u.direction.w};
        const float so[2] = {u.spotInnerOuter.x, u.spotInnerOuter.y};
        glUniform4fvARB(q[0], 1, c);
        glUniform4fvARB(q[1], 1, p);
        glUniform4fvARB(q[2], 1, d);
        glUniform2fvARB(q[3], 1, so);
      }
      glUniform3fvARB(it.ambient, 1, zero);
      glUniform3fvARB(it.diffuse, 1, grey);
      glUniform3fvARB(it.specular, 1, white);
      glUniform3fvARB(it.emissive, 1, zero);
      glUniform3fvARB(it.translucency, 1, white);
      glUniform4fvARB(it.specExp, 1, specExp);
      glUniform3fvARB(it.fresnel, 1, fresnel);
      glUniform3fvARB(it.blend, 1, blend);
      glPushMatrix();
      float m[16];
      it.world.ToGL(m);
      glMultMatrixf(m);
      glCallList(it.list);
      glPopMatrix();
      glUseProgramObjectARB(0);
    }
  };
  CountShaderWork(state, [&] {
    TimePair(
        state, [&] { DrawSpheres(*s); }, baseline);
  });
  for (const Item& it : items) glDeleteLists(it.list, 1);
}
BENCHMARK(BM_SuperShader)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

// [SECTION] Post chain

// A 1280 x 720 source: Gen Perlin through its operator.
struct PostSetup {
  Graph g;
  KOperator* source = nullptr;
  std::array<KOperator*, 4> passes{};
  KTexture* input = nullptr;
};

std::unique_ptr<PostSetup> BuildPost() {
  auto p = std::make_unique<PostSetup>();
  p->source = p->g.Add("Gen Perlin");
  SetSlot(p->source, "Width", kWidth);
  SetSlot(p->source, "Height", kHeight);
  p->input = static_cast<KTexture*>(Frame(p->source));
  const char* classes[4] = {"PP BRCR", "PP HSI", "PP Sharpen", "PP Posterize"};
  for (int i = 0; i < 4; ++i) p->passes[static_cast<size_t>(i)] = p->g.Add(classes[i]);
  SetF(p->passes[0], "Contrast", 1.3f);
  SetF(p->passes[1], "HueBias", 0.2f);
  SetF(p->passes[3], "Value", 6);
  return p;
}

void RunOperator(KOperator* op, KTexture* input) {
  KExecContext& c = ExecContext();
  c = KExecContext{};
  std::memcpy(op->workingValues.get(), op->baseValues.get(),
              static_cast<size_t>(op->slotCount) * 4);
  c.params = op->workingValues.get();
  c.slotCount = op->slotCount;
  c.op = op;
  c.textureInputs.push_back(input);
  if (!op->output) op->output = TextureFactoryInstance().Create();
  c.outputTexture = op->output.get();
  ExecuteRoutine(FindClass(op->Class()->name))();
}

// Screen quads with plain texturing: no depth, no lighting, identity matrices.
void PlainQuadState() {
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void BM_PostChain(benchmark::State& state) {
  if (!Context()) {
    state.SkipWithError("no GL context");
    return;
  }
  auto p = BuildPost();
  EnsureShaderTable();
  const int slots[4] = {kFirstPostSlot + 0, kFirstPostSlot + 2, kFirstPostSlot + 3,
                        kFirstPostSlot + 5};
  const float params[4][2][4] = {{{0, 1.3f, 1, 0}, {0, 23, 0, 0}},
                                 {{1, 0.2f, 1, 0}, {0, 1, 0, 0}},
                                 {{1, 1, 0, 0}, {0, 0, 0, 0}},
                                 {{6, 0, 0, 0}, {0, 0, 0, 0}}};
  GLuint fbo[4], tex[4];
  glGenFramebuffersEXT(4, fbo);
  glGenTextures(4, tex);
  struct Loc {
    GLint param, param2, t0;
  } loc[4];
  for (int i = 0; i < 4; ++i) {
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo[i]);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex[i],
                              0);
    const GLhandleARB prog = ShaderPrograms()[slots[i]].program;
    loc[i] = {glGetUniformLocationARB(prog, "param"), glGetUniformLocationARB(prog, "param2"),
              glGetUniformLocationARB(prog, "t0")};
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  auto drux = [&] {
    KTexture* in = p->input;
    for (KOperator* op : p->passes) {
      RunOperator(op, in);
      in = static_cast<KTexture*>(op->output.get());
    }
  };
  auto baseline = [&] {
    GLuint in = p->input->glName;
    glViewport(0, 0, kWidth, kHeight);
    PlainQuadState();
    for (int i = 0; i < 4; ++i) {
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo[i]);
      glBindTexture(GL_TEXTURE_2D, in);
      glUseProgramObjectARB(ShaderPrograms()[slots[i]].program);
      glUniform4fvARB(loc[i].param, 1, params[i][0]);
      glUniform4fvARB(loc[i].param2, 1, params[i][1]);
      glUniform1iARB(loc[i].t0, 0);
      DrawUnitScreenQuad(false);
      in = tex[i];
    }
    glUseProgramObjectARB(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  };
  for (int i = 0; i < 3; ++i) drux();  // first frames look the uniforms up, once per program
  CountShaderWork(state, [&] { TimePair(state, drux, baseline); });
  glDeleteFramebuffersEXT(4, fbo);
  glDeleteTextures(4, tex);
}
BENCHMARK(BM_PostChain)->Iterations(1)->Unit(benchmark::kMillisecond);

// [SECTION] PP Blur at the showcase's size

// The floor under the blur on this driver: the same render passes at the same sizes (two
// iterations of two passes, 256 then 232 square, then the full-size copy and the added glow),
// each drawing one plain texture fetch per pixel with no program. Median of 100, in ms.
double BlurPassesFloor(GLuint input) {
  GLuint fbo[2], tex[2];
  glGenFramebuffersEXT(2, fbo);
  glGenTextures(2, tex);
  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo[i]);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, tex[i],
                              0);
  }
  PlainQuadState();
  auto pass = [&](int target, GLuint source, int size) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo[target]);
    glViewport(0, 0, size, size);
    glBindTexture(GL_TEXTURE_2D, source);
    DrawUnitScreenQuad(false);
  };
  std::vector<double> ms;
  for (int run = 0; run < 100; ++run) {
    const auto t0 = Clock::now();
    GLuint source = input;
    for (int size : {256, 232}) {
      pass(0, source, size);
      pass(1, tex[0], size);
      source = tex[1];
    }
    pass(0, tex[1], 256);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, input);
    DrawUnitScreenQuad(false);
    glDisable(GL_BLEND);
    glFinish();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_TRUE);
  glDeleteFramebuffersEXT(2, fbo);
  glDeleteTextures(2, tex);
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The showcase's glow: a 256 x 256 source (its Offscreen Camera's resolution 10) through PP Blur
// with Bluriness 1.5, Mode 1 (glow) and Treshhold 0.2, into the same output every execution as
// the player does. Each execution is finished with glFinish: the time is the whole blur's, card
// included. Counters: median and 95th percentile (ms), storage allocations and attachment
// rounds per execution after the first (0 and 0: nothing is allocated again frame after frame),
// and the floor of its passes on this driver (BlurPassesFloor).
void BM_PPBlurShowcase(benchmark::State& state) {
  if (!Context()) {
    state.SkipWithError("no GL context");
    return;
  }
  EnsureShaderTable();
  Graph g;
  KOperator* source = g.Add("Gen Perlin");
  SetSlot(source, "Width", 256);
  SetSlot(source, "Height", 256);
  auto* input = static_cast<KTexture*>(Frame(source));
  KOperator* blur = g.Add("PP Blur");
  SetF(blur, "Bluriness", 1.5f);
  SetSlot(blur, "Mode", 1);
  SetF(blur, "Treshhold", 0.2f);
  SetF(blur, "Brightness", 0.3f);
  RunOperator(blur, input);
  glFinish();
  const KFrameBufferStats before = FrameBufferStats();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RunOperator(blur, input);
    glFinish();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  const double runs = static_cast<double>(ms.size());
  state.counters["allocations_per_run"] =
      static_cast<double>(FrameBufferStats().allocations - before.allocations) / runs;
  state.counters["attachments_per_run"] =
      static_cast<double>(FrameBufferStats().attachments - before.attachments) / runs;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[static_cast<size_t>(runs * 0.95)];
  state.counters["floor_ms"] = BlurPassesFloor(input->glName);
}
BENCHMARK(BM_PPBlurShowcase)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace drux
