// post_process - RunPostPass and the PP operators, PP Blur's ping-pong, PP Displace, Gen Perlin.
//
// Each reads a working copy of its first texture input (a record sharing the input's GL texture)
// so that it can switch the mapping to UV set 1 and the combine mode to replace without touching
// the input; the output then takes over the input's mapping and sampling settings.
#include "render/post_process.h"

#include <algorithm>
#include <cmath>

#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/overlay.h"
#include "render/operators.h"
#include "render/render_target.h"
#include "render/shader.h"
#include "render/shader_program.h"

namespace drux {

namespace {

KTexture* TextureInput(size_t i) {
  const KExecContext& c = ExecContext();
  if (i >= c.textureInputs.size()) return nullptr;
  auto* t = static_cast<KTexture*>(c.textureInputs[i]);
  return (t != nullptr && t->valid) ? t : nullptr;
}

KTexture* OutputTexture() {
  return static_cast<KTexture*>(ExecContext().outputTexture);
}

// A working copy of `input` with UV set 1 and the replace combine mode.
void MakeWorkingCopy(KTexture& copy, const KTexture& input) {
  copy.shareFrom(input);
  copy.mappingChannel = 1;
  copy.envMode = 0;
}

void TakeOverSettings(KTexture& output, const KTexture& input) {
  output.envMode = input.envMode;
  output.mappingChannel = input.mappingChannel;
  output.wrapS = input.wrapS;
  output.wrapT = input.wrapT;
  output.eyeSpace = input.eyeSpace;
  output.transform = input.transform;
  output.atlasX = input.atlasX;
  output.atlasY = input.atlasY;
  output.atlasIndex = input.atlasIndex;
  output.linear = input.linear;
  output.anisotropyLevel = input.anisotropyLevel;
  output.borderColor = input.borderColor;
  output.blendColor = input.blendColor;
}

void DrawPass(KShader& shader, KTexture& source) {
  shader.setTexture(&source, 0);
  shader.Apply(0);
  DrawTextureScreenQuad(source);
  shader.Unapply();
}

}  // namespace

// [SECTION] Single passes

void RunPostPass(int postIndex) {
  InitGLExtensions();
  const KExecContext& c = ExecContext();
  KTexture* input = TextureInput(0);
  KTexture* output = OutputTexture();
  if (input == nullptr || output == nullptr) return;
  KTexture src;
  MakeWorkingCopy(src, *input);
  BeginRender(*output, src.width, src.height, false, true, 0, false, true);
  KShader s = PassShader(kFirstPostSlot + postIndex);
  // The program takes the class's first six slots as param.xyz and param2.xyz, whatever they
  // are called; a class with fewer slots passes zeros.
  float v[6];
  for (int slot = 0; slot < 6; ++slot) v[slot] = c.Float(slot);
  s.param = {v[0], v[1], v[2], 0};
  s.param2 = {v[3], v[4], v[5], 0};
  DrawPass(s, src);
  EndRender(*output);
  TakeOverSettings(*output, *input);
}

void ExecPPBRCR() {
  RunPostPass(0);
}
void ExecPPHSI() {
  RunPostPass(2);
}
void ExecPPSharpen() {
  RunPostPass(3);
}
void ExecPPEdgeDetect() {
  RunPostPass(4);
}
void ExecPPPosterize() {
  RunPostPass(5);
}

// [SECTION] Blur

KBlurSchedule BlurSchedule(float bluriness) {
  KBlurSchedule s;
  // Clamped as floats first: a huge or NaN value has no integer to convert to.
  const float b = std::isnan(bluriness) ? 0.0f : std::clamp(bluriness, 0.0f, 49.0f);
  s.iterations = std::clamp(static_cast<int>(std::floor(b)) + 1, 1, 50);
  s.amount = std::clamp(b, 0.0f, 1.0f);
  return s;
}

void ShrinkBlurSize(int& width, int& height) {
  if (width > 8 && height > 8) {
    width = static_cast<int>(static_cast<float>(width) / 1.1f);
    height = static_cast<int>(static_cast<float>(height) / 1.1f);
  }
}

void ExecPPBlur() {
  namespace P = params::PPBlur;
  InitGLExtensions();
  const KExecContext& c = ExecContext();
  KTexture* input = TextureInput(0);
  KTexture* output = OutputTexture();
  if (input == nullptr || output == nullptr) return;
  KTexture& scratch = BlurScratch();
  KTexture working;
  MakeWorkingCopy(working, *input);
  for (KTexture* t : {&working, output, &scratch}) {
    t->mappingChannel = 1;
    t->envMode = 0;
    t->wrapS = t->wrapT = 4;
    t->linear = true;
  }
  const KBlurSchedule schedule = BlurSchedule(c.Float(P::kBluriness));
  const float n = static_cast<float>(schedule.iterations);
  KShader a = PassShader(kFirstPostSlot + 1);
  a.param = {schedule.amount, 0, 1, c.Float(P::kTreshhold)};
  KShader b = PassShader(kFirstPostSlot + 1);
  b.param = {schedule.amount, c.Float(P::kBrightness) / n, (c.Float(P::kContrast) - 1) / n + 1, 0};
  b.param2.x = 1;

  int w = working.width, h = working.height;
  int pw = w, ph = h;
  KTexture* src = &working;
  for (int i = 0; i < schedule.iterations; ++i) {
    // The first pass sizes both buffers to the input exactly: taps beyond the part drawn into
    // would otherwise read whatever an earlier, larger blur left there. Later, smaller passes
    // draw into part of that storage, next to the previous iteration's picture.
    const bool first = i == 0;
    BeginRender(*output, w, h, false, true, 0, true, first);
    a.param2 = {0, static_cast<float>(pw), static_cast<float>(ph), 0};
    DrawPass(a, *src);
    EndRender(*output);
    src = &scratch;
    a.param.w = 0;  // the threshold acts in the very first pass only

    BeginRender(scratch, w, h, false, true, 0, true, first);
    b.param2 = {1, static_cast<float>(w), static_cast<float>(h), 0};
    DrawPass(b, *output);
    EndRender(scratch);
    pw = w, ph = h;
    ShrinkBlurSize(w, h);
  }

  BeginRender(*output, input->width, input->height, false, true, 0, false, true);
  DrawTextureUnlit(scratch, 0);
  if (c.Int(P::kMode) != 0) {
    // Glow: the unblurred input once more on top, added.
    KTexture plain;
    MakeWorkingCopy(plain, *input);
    plain.transform = KMatrix34{};
    plain.atlasX = plain.atlasY = 1;
    DrawTextureUnlit(plain, 1);
  }
  EndRender(*output);
  TakeOverSettings(*output, *input);
}

// [SECTION] Displace

void ExecPPDisplace() {
  namespace P = params::PPDisplace;
  InitGLExtensions();
  const KExecContext& c = ExecContext();
  KTexture* input = TextureInput(0);
  KTexture* output = OutputTexture();
  if (input == nullptr || output == nullptr) return;
  KTexture* second = TextureInput(1);
  KTexture src, map;
  MakeWorkingCopy(src, *input);
  MakeWorkingCopy(map, second ? *second : *input);
  BeginRender(*output, src.width, src.height, false, true, 0, false, true);
  KShader s = PassShader(kFirstPostSlot + 6);
  s.param = {c.Float(P::kShiftX), c.Float(P::kShiftY), c.Float(P::kMix), 0};
  s.param2 = {c.Float(P::kOffsetX) * 0.05f - 0.5f, c.Float(P::kOffsetY) * 0.05f - 0.5f, 0, 0};
  s.setTexture(&map, 1);
  DrawPass(s, src);
  EndRender(*output);
  TakeOverSettings(*output, *input);
}

// [SECTION] Gen Perlin

void ExecGenPerlin() {
  namespace P = params::GenPerlin;
  InitGLExtensions();
  const KExecContext& c = ExecContext();
  KTexture* output = OutputTexture();
  if (output == nullptr) return;
  const int maxSize = std::max(MaxTextureSize(), 1);
  const int w = std::clamp(c.Int(P::kWidth), 1, maxSize);
  const int h = std::clamp(c.Int(P::kHeight), 1, maxSize);
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  output->mappingChannel = 1;
  output->envMode = 0;
  BeginRender(*output, w, h, false, true, 0, true, true);
  KShader s = PassShader(kFirstPostSlot + 7);
  s.param = {c.Float(P::kPosX), c.Float(P::kPosY), c.Float(P::kScaleX) * aspect,
             c.Float(P::kScaleY)};
  s.param2 = {static_cast<float>(c.Int(P::kOctave)), c.Float(P::kAmpScale) / 256.0f,
              static_cast<float>(c.Int(P::kFunc)), 0};
  s.Apply(0);
  {
    const KOverlay2D overlay(false);
    glLoadIdentity();
    DrawUnitScreenQuad(false);
  }
  s.Unapply();
  EndRender(*output);
}

}  // namespace drux
