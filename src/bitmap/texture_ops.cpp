// texture_ops - the texture operator classes: GL Texture, GL Texture PNG, GL SetTransform and
// SelectGLTex, and GL CubeMap from six bitmaps (CubeMapFromBitmaps; the class's routine is
// render/texture_target_ops.cpp's).
//
// Each routine fills the KTexture the engine hands it in outputTexture; without the inputs it
// needs it returns and the texture stays empty (binds as nothing). The cube map of a rendered
// scene and the operators that draw into render targets (Resize, GL2Bitmap) live with the render
// targets.
//
// Parameter slots (a string takes one slot, a vector three):
//   GL Texture      0 MipMap, 1 Blend, 2 MappingChannel, 3 WrapS, 4 WrapT, 5 Anisotropy,
//                   6 Filtering, 7 EyeSpace, 8 HDR, 9 BorderColor, 10 BlendColor
//   GL Texture PNG  0 MipMap, 1 File, 2 Blend, 3 MappingChannel, 4 WrapS, 5 WrapT,
//                   6 Anisotropy, 7 Filtering, 8 EyeSpace, 9 BorderColor, 10 BlendColor
//   GL CubeMap      0 MipMap, 1 Blend, 2 Anisotropy, 3 Filtering, 4 Size, 5-7 Position, 8 Color
//   GL SetTransform 0-2 Position, 3-5 Rotation, 6-8 Scale, 9 UVAtlasSizeX, 10 UVAtlasSizeY,
//                   11 UVIndex
//   SelectGLTex     0 index
#include <algorithm>
#include <optional>

#include "bitmap/bitmap.h"
#include "bitmap/exec_util.h"
#include "bitmap/image_decode.h"
#include "bitmap/operators.h"
#include "bitmap/texture.h"
#include "engine/embedded_file.h"
#include "engine/exec_context.h"
#include "engine/operator.h"
#include "engine/param_slots.h"
#include "foundation/color.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"

namespace drux {

namespace {

KTexture* OutputTexture() {
  return static_cast<KTexture*>(ExecContext().outputTexture);
}

const KTexture* InputTexture(int n) {
  const auto& in = ExecContext().textureInputs;
  if (n < 0 || n >= static_cast<int>(in.size())) return nullptr;
  return static_cast<const KTexture*>(in[static_cast<size_t>(n)]);
}

// Where the sampling parameters of the two 2D texture classes sit.
struct KSamplingSlots {
  int blend, mappingChannel, wrapS, wrapT, eyeSpace, borderColor, blendColor;
};
// Both texture classes carry the same sampling parameters at different slots.
namespace T = params::GLTexture;
namespace TP = params::GLTexturePNG;
constexpr KSamplingSlots kGLTextureSlots = {T::kBlend,     T::kMappingChannel, T::kWrapS,
                                            T::kWrapT,     T::kEyeSpace,       T::kBorderColor,
                                            T::kBlendColor};
constexpr KSamplingSlots kGLTexturePNGSlots = {
    TP::kBlend,    TP::kMappingChannel, TP::kWrapS,     TP::kWrapT,
    TP::kEyeSpace, TP::kBorderColor,    TP::kBlendColor};

void ApplySampling(KTexture& t, const KSamplingSlots& s) {
  const KExecContext& ctx = ExecContext();
  t.envMode = ctx.Int(s.blend);
  t.mappingChannel = ctx.Int(s.mappingChannel);
  t.wrapS = ctx.Int(s.wrapS);
  t.wrapT = ctx.Int(s.wrapT);
  t.eyeSpace = ctx.Int(s.eyeSpace) != 0;
  t.borderColor = ColorToRGBA(ctx.Color(s.borderColor));
  t.blendColor = ColorToRGBA(ctx.Color(s.blendColor));
}

}  // namespace

void ExecGLTexture() {
  namespace P = params::GLTexture;
  InitGLExtensions();
  const KExecContext& ctx = ExecContext();
  KTexture* out = OutputTexture();
  if (out == nullptr) return;
  if (!ctx.bitmapInputs.empty()) {
    const KBitmap* b = InputBitmap(0);
    if (b == nullptr || b->side > MaxTextureSize()) return;
    out->uploadBitmap(b->pixels, static_cast<int>(b->side), ctx.Int(P::kMipMap) != 0,
                      ctx.Int(P::kFiltering) != 0, ctx.Int(P::kAnisotropy), ctx.Int(P::kHDR) != 0);
    out->renderTargetOwned = false;
  } else if (const KTexture* in = InputTexture(0)) {
    // The shared name keeps the owner's renderTargetOwned: a name that belongs to a render
    // surface must never be deleted by a sharer that happens to be released last.
    out->shareFrom(*in);
  } else {
    return;
  }
  ApplySampling(*out, kGLTextureSlots);
}

void ExecGLTexturePNG() {
  namespace P = params::GLTexturePNG;
  InitGLExtensions();
  const KExecContext& ctx = ExecContext();
  KTexture* out = OutputTexture();
  if (out == nullptr) return;
  std::optional<KEmbeddedFile> file = ReadEmbeddedFile(ctx.String());
  if (!file || file->bytes.empty()) return;
  std::optional<KDecodedImage> image = DecodePngFromMemory(file->bytes);
  if (!image || image->width <= 0 || image->height <= 0) return;
  if (image->missingEnd) {
    PrintMessage(
        "GL Texture PNG %s: the image data ends without its IEND marker; every row is "
        "there, so it is used.\n",
        ctx.OperatorName().c_str());
  }
  const int64_t maxSide = MaxTextureSize();
  if (image->width > maxSide || image->height > maxSide) return;
  out->upload2D(static_cast<int>(image->width), static_cast<int>(image->height), GL_RGBA,
                GL_UNSIGNED_BYTE, ctx.Int(P::kMipMap) != 0, ctx.Int(P::kFiltering) != 0,
                image->data.data(), ctx.Int(P::kAnisotropy), false);
  out->renderTargetOwned = false;
  ApplySampling(*out, kGLTexturePNGSlots);
}

void CubeMapFromBitmaps() {
  namespace P = params::GLCubeMap;
  InitGLExtensions();
  const KExecContext& ctx = ExecContext();
  KTexture* out = OutputTexture();
  if (out == nullptr) return;
  if (ctx.bitmapInputs.size() != 6) {
    // The scene path renders six faces through render targets; until those exist a scene input
    // leaves the cube map as it is.
    return;
  }
  const KBitmap* faces[6];
  for (int k = 0; k < 6; ++k) {
    faces[k] = InputBitmap(k);
    if (faces[k] == nullptr) return;
  }
  const int64_t side = faces[0]->side;
  if (side > MaxTextureSize()) return;

  // A cube needs one side for all faces: mismatched faces are resampled into copies at the
  // first face's side (the inputs belong to upstream operators and stay as they are).
  KBitmap resampled[6];
  const float* pixels[6];
  bool mismatch = false;
  for (int k = 0; k < 6; ++k) {
    pixels[k] = faces[k]->pixels;
    if (faces[k]->side == side) continue;
    mismatch = true;
    if (!resampled[k].allocate(side) || resampled[k].empty()) return;
    resampled[k].place(faces[k]->pixels, faces[k]->side, 0, 0, side, side, true);
    pixels[k] = resampled[k].pixels;
  }
  if (mismatch) {
    PrintMessage("GL CubeMap: faces of different sides, resampled to %lld x %lld\n",
                 static_cast<long long>(side), static_cast<long long>(side));
  }
  out->uploadCube(static_cast<int>(side), ctx.Int(P::kMipMap) != 0, ctx.Int(P::kFiltering) != 0,
                  pixels, ctx.Int(P::kAnisotropy));
  out->envMode = ctx.Int(P::kBlend);
}

void ExecGLSetTransform() {
  namespace P = params::GLSetTransform;
  InitGLExtensions();
  const KExecContext& ctx = ExecContext();
  KTexture* out = OutputTexture();
  if (out == nullptr || ctx.textureInputs.size() != 1) return;
  if (!out->valid) out->shareFrom(*InputTexture(0));
  out->atlasX = std::max(ctx.Int(P::kUVAtlasSizeX), 1);
  out->atlasY = std::max(ctx.Int(P::kUVAtlasSizeY), 1);
  out->atlasIndex = ctx.Int(P::kUVIndex);
  out->setTransform(ctx.Vector(P::kPosition), ctx.Vector(P::kRotation), ctx.Vector(P::kScale));
}

// The engine evaluates only the selected input and gives the routine no inputs; the selected
// operator's texture is joined here so consumers see it (shared, not copied) instead of an empty
// record.
void ExecSelectGLTex() {
  namespace P = params::SelectGLTex;
  const KExecContext& ctx = ExecContext();
  KTexture* out = OutputTexture();
  if (out == nullptr || ctx.op == nullptr || ctx.op->inputs.empty()) return;
  const int n = static_cast<int>(ctx.op->inputs.size());
  const KOperator* in =
      ctx.op->inputs[static_cast<size_t>(std::clamp(ctx.Int(P::kIndex), 0, n - 1))];
  if (in == nullptr || in->outputKind != kOutputTexture || !in->output) return;
  InitGLExtensions();
  out->shareFrom(static_cast<const KTexture&>(*in->output));
}

}  // namespace drux
