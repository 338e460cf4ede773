// post_test - the post-processing operators, Gen Perlin, ShaderQuad / ShaderQuadTex and Overlay
// on known inputs, read back from their output textures.
#include <cmath>

#include "gl/framebuffer.h"
#include "gl/state.h"
#include "render/post_process.h"
#include "render/render_target.h"
#include "shader_gl_util.h"

namespace drux {
namespace {

using namespace drux::test;

// An operator whose output is a fixed texture of known pixels: a render-target-free stand-in fed
// to the post operators through the engine (a "GL Texture" fed by a Fill would give one colour).
struct KnownTexture {
  KTexture texture;
  int w, h;
  std::vector<uint8_t> pixels;  // top row first
  KnownTexture(int width, int height, uint32_t seed) : w(width), h(height) {
    pixels.resize(static_cast<size_t>(w) * h * 4);
    uint32_t s = seed;
    for (size_t i = 0; i < pixels.size(); ++i) {
      s = s * 1664525u + 1013904223u;
      pixels[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(s >> 24);
    }
    UploadPixels(texture, w, h, pixels);
  }
};

// Runs a post operator class on `input` with parameters set by `set`.
template <typename F>
KImage RunPost(const char* className, KTexture& input, F&& set, KTexture* second = nullptr) {
  OpRunner run(className);
  set(run);
  run.textures = {&input};
  if (second) run.textures.push_back(second);
  KTexture out;
  run.Execute(&out);
  EXPECT_TRUE(out.valid) << className;
  return TextureImage(out);
}

int MaxDifference(const KImage& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.rgba.size() && i < b.size(); ++i) {
    if (i % 4 == 3) continue;
    worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b[i])));
  }
  return worst;
}

TEST_F(ShaderGL, NeutralPassesLeaveTheImageAsItIs) {
  KnownTexture in(32, 16, 7);
  // Whatever depth state an earlier draw left, a pass draws its whole quad.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_NEVER);
  const KImage brcr = RunPost("PP BRCR", in.texture, [](OpRunner&) {});
  ASSERT_EQ(brcr.width, 32);
  ASSERT_EQ(brcr.height, 16);
  EXPECT_LE(MaxDifference(brcr, in.pixels), 1);
  const KImage hsi = RunPost("PP HSI", in.texture, [](OpRunner&) {});
  EXPECT_LE(MaxDifference(hsi, in.pixels), 2);
  const KImage displace = RunPost("PP Displace", in.texture, [](OpRunner& op) {
    op.Float("ShiftX", 0);
    op.Float("ShiftY", 0);
  });
  EXPECT_LE(MaxDifference(displace, in.pixels), 1);
  glDepthFunc(GL_LESS);
  glDisable(GL_DEPTH_TEST);
}

TEST_F(ShaderGL, BrightnessContrastAndPosterizeKnownAnswers) {
  // Expected values from the passes' definitions, worked out per byte:
  //   BRCR b = 0.25, c = 2: ((v / 255 - 0.5) * 2 + 0.5 + 0.25) clamped, times 255.
  //   Posterize 4 levels: round(v / 255 * 3) / 3 * 255.
  const std::vector<uint8_t> values = {0, 40, 100, 128, 170, 200, 230, 255};
  const std::vector<uint8_t> brcr = {0, 16, 136, 192, 255, 255, 255, 255};
  const std::vector<uint8_t> posterized = {0, 0, 85, 170, 170, 170, 255, 255};
  KTexture t;
  std::vector<uint8_t> px;
  for (uint8_t v : values) px.insert(px.end(), {v, v, v, 255});
  UploadPixels(t, 8, 1, px);
  const KImage a = RunPost("PP BRCR", t, [](OpRunner& op) {
    op.Float("Brightness", 0.25f);
    op.Float("Contrast", 2);
  });
  const KImage b = RunPost("PP Posterize", t, [](OpRunner& op) { op.Float("Value", 4); });
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_NEAR(a.rgba[i * 4], brcr[i], 1) << "BRCR of " << int(values[i]);
    EXPECT_NEAR(b.rgba[i * 4 + 1], posterized[i], 1) << "posterize of " << int(values[i]);
  }
}

TEST_F(ShaderGL, BlurKeepsAFlatImageAndSpreadsAnImpulse) {
  KTexture flat;
  std::vector<uint8_t> px(64 * 64 * 4, 128);
  UploadPixels(flat, 64, 64, px);
  const KImage f = RunPost("PP Blur", flat, [](OpRunner& op) { op.Float("Bluriness", 3.2f); });
  ASSERT_EQ(f.width, 64);
  EXPECT_LE(MaxDifference(f, px), 2);

  std::vector<uint8_t> dot(64 * 64 * 4, 0);
  for (int y = 30; y < 34; ++y)
    for (int x = 30; x < 34; ++x)
      for (int ch = 0; ch < 3; ++ch) dot[(static_cast<size_t>(y) * 64 + x) * 4 + ch] = 255;
  KTexture impulse;
  UploadPixels(impulse, 64, 64, dot);
  const KImage s = RunPost("PP Blur", impulse, [](OpRunner& op) { op.Float("Bluriness", 2); });
  const int centre = s.Pixel(32, 32)[0], near = s.Pixel(36, 32)[0], far = s.Pixel(5, 5)[0];
  EXPECT_LT(centre, 255);  // spread out
  EXPECT_GT(near, 0);
  EXPECT_LT(far, near);
  // Mode 1 adds the unblurred input back: a glow around the original.
  const KImage glow = RunPost("PP Blur", impulse, [](OpRunner& op) {
    op.Float("Bluriness", 2);
    op.Int("Mode", 1);
  });
  EXPECT_EQ(glow.Pixel(32, 32)[0], 255);
  EXPECT_GT(glow.Pixel(36, 32)[0], 0);
}

// A blur run frame after frame into the same output (the player's way) neither allocates storage
// nor attaches surfaces again once its first run has sized everything, and draws the same picture.
TEST_F(ShaderGL, BlurRunAgainAllocatesNothing) {
  KnownTexture in(256, 256, 3);
  OpRunner run("PP Blur");
  run.Float("Bluriness", 1.5f).Int("Mode", 1).Float("Treshhold", 0.2f).Float("Brightness", 0.3f);
  run.textures = {&in.texture};
  KTexture out;
  run.Execute(&out);
  const KImage first = TextureImage(out);
  const KFrameBufferStats before = FrameBufferStats();
  for (int frame = 0; frame < 3; ++frame) run.Execute(&out);
  EXPECT_EQ(FrameBufferStats().allocations, before.allocations);
  EXPECT_EQ(FrameBufferStats().attachments, before.attachments);
  EXPECT_EQ(TextureImage(out).rgba, first.rgba);
}

TEST_F(ShaderGL, GenPerlinFillsItsSizeWithNoise) {
  Graph g;
  KOperator* perlin = g.Add("Gen Perlin");
  SetInt(perlin, "Width", 128);
  SetInt(perlin, "Height", 64);
  KTexture* t = TextureFrame(perlin);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 128);
  EXPECT_EQ(t->height, 64);
  const KImage img = TextureImage(*t);
  int lo = 255, hi = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      lo = std::min<int>(lo, img.Pixel(x, y)[0]);
      hi = std::max<int>(hi, img.Pixel(x, y)[0]);
    }
  EXPECT_GT(hi - lo, 60);  // varied, not a flat or empty frame
  SetInt(perlin, "Width", 0);
  t = TextureFrame(perlin);
  EXPECT_EQ(t->width, 1);
}

// [SECTION] ShaderQuad

TEST_F(ShaderGL, ShaderQuadCompilesOncePerCodeAndIgnoresStoredHandles) {
  Graph g;
  KOperator* quad = g.Add("ShaderQuad");
  SetInt(quad, "Width", 16);
  SetInt(quad, "Height", 8);
  quad->SetBaseString(std::string("void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }") +
                      '\0');
  // Values a file might carry: a GL name to bind and the hash of the Code (to skip compiling).
  SetInt(quad, "program_id", 1);
  SetInt(
      quad, "src_hash",
      static_cast<int32_t>(CodeHash("void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }")));
  const uint64_t before = ShaderQuadCompileCount();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_NEVER);  // a state an earlier draw might leave: the quad must still cover all
  KTexture* t = TextureFrame(quad);
  glDepthFunc(GL_LESS);
  glDisable(GL_DEPTH_TEST);
  EXPECT_EQ(ShaderQuadCompileCount() - before, 1u);
  KImage img = TextureImage(*t);
  ASSERT_EQ(img.width, 16);
  EXPECT_EQ(img.Pixel(3, 3)[0], 255);
  EXPECT_NEAR(img.Pixel(3, 3)[1], 128, 1);
  const unsigned program = ShaderQuadProgramOf(*t);
  EXPECT_NE(program, 0u);
  TextureFrame(quad);
  EXPECT_EQ(ShaderQuadCompileCount() - before, 1u);
  EXPECT_EQ(ShaderQuadProgramOf(*t), program);

  quad->SetBaseString(std::string("void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }") +
                      '\0');
  t = TextureFrame(quad);
  EXPECT_EQ(ShaderQuadCompileCount() - before, 2u);
  // The replaced program is deleted (GL may hand its name to the new one).
  if (ShaderQuadProgramOf(*t) != program) {
    EXPECT_FALSE(glIsProgram(program));
  }
  img = TextureImage(*t);
  EXPECT_EQ(img.Pixel(3, 3)[2], 255);
  EXPECT_EQ(img.Pixel(3, 3)[0], 0);

  // A Code that does not compile is reported as it is and leaves no program.
  CapturedMessages messages;
  quad->SetBaseString("void main() { %n broken }");
  t = TextureFrame(quad);
  EXPECT_EQ(ShaderQuadProgramOf(*t), 0u);
  EXPECT_FALSE(messages.text.empty());
  // An empty Code hashes to the initial value: nothing is compiled for it.
  const uint64_t compiled = ShaderQuadCompileCount();
  KOperator* empty = g.Add("ShaderQuad");
  TextureFrame(empty);
  EXPECT_EQ(ShaderQuadCompileCount(), compiled);
}

// Valid GLSL 1.10 without a GLSL ES 3.00 form: compiled as it is by a compatibility context; on
// the ES back end refused once, by the operator's name, and the quad is drawn without it.
TEST_F(ShaderGL, ShaderQuadCodeWithoutAnEsFormIsReportedOnceByName) {
  Graph g;
  KOperator* quad = g.Add("ShaderQuad");
  SetInt(quad, "Width", 16);
  SetInt(quad, "Height", 8);
  quad->SetBaseString(
      "uniform sampler2DShadow depth;\n"
      "void main() { gl_FragColor = shadow2D(depth, gl_TexCoord[0].stp); }");
  CapturedMessages messages;
  KTexture* t = TextureFrame(quad);
  TextureFrame(quad);
  if (!UsingES()) {
    EXPECT_NE(ShaderQuadProgramOf(*t), 0u) << messages.text;
    return;
  }
  EXPECT_EQ(ShaderQuadProgramOf(*t), 0u);
  const std::string line = quad->DiagnosticName() +
                           ": its Code cannot be translated to GLSL ES 3.00 ('sampler2DShadow' has "
                           "no GLSL ES 3.00 form); the quad is drawn without it\n";
  EXPECT_EQ(messages.text, line);
  EXPECT_EQ(t->width, 16);
}

TEST_F(ShaderGL, ShaderQuadTexReadsItsInputsAndTime) {
  KnownTexture in(16, 16, 3);
  OpRunner quad("ShaderQuadTex");
  quad.Int("Width", 16).Int("Height", 16).Float("time", 0.5f);
  quad.Text(
      "uniform sampler2D tex0; uniform float time;\n"
      "void main() { vec4 c = texture2D(tex0, gl_TexCoord[0].st);\n"
      "  gl_FragColor = vec4(c.r, c.g, time, 1.0); }");
  quad.textures = {&in.texture};
  KTexture out;
  quad.Execute(&out);
  const KImage img = TextureImage(out);
  int worst = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t* want = &in.pixels[(static_cast<size_t>(y) * 16 + x) * 4];
      worst = std::max(worst, std::abs(int(img.Pixel(x, y)[0]) - int(want[0])));
      worst = std::max(worst, std::abs(int(img.Pixel(x, y)[1]) - int(want[1])));
      EXPECT_NEAR(img.Pixel(x, y)[2], 128, 1);
    }
  EXPECT_LE(worst, 1);
  GLint bound = -1;
  glActiveTextureARB(GL_TEXTURE0_ARB);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
}

// [SECTION] Overlay

TEST_F(ShaderGL, OverlayDrawsItsTextureAtPosScaledByHalfPosZ) {
  KTexture red;
  std::vector<uint8_t> px(8 * 8 * 4, 0);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 3] = 255;
  UploadPixels(red, 8, 8, px);
  KTexture target;
  BeginRender(target, 200, 200, false, true, 0, false, true);
  const float black[3] = {0, 0, 0};
  ClearColorDepth(black);
  OpRunner overlay("Overlay");
  overlay.Vector("Pos", 0.5f, 0, 1);  // half size, centred at x = 0.5 of [-1, 1]
  overlay.textures = {&red};
  overlay.Execute();
  EndRender(target);
  const KImage img = TextureImage(target);
  // The quad covers x in [0, 1] and y in [-0.5, 0.5] of the [-1, 1] overlay: pixels 100..200.
  EXPECT_EQ(img.Pixel(150, 100)[0], 255);
  EXPECT_EQ(img.Pixel(105, 60)[0], 255);
  EXPECT_EQ(img.Pixel(95, 100)[0], 0);
  EXPECT_EQ(img.Pixel(150, 40)[0], 0);
}

}  // namespace
}  // namespace drux
