// texture_target_ops - the texture operators that need render targets: GL CubeMap rendered from
// a scene (six renders, each copied into its own face), Resize (a smaller copy drawn through a
// render target, optionally through a box-filter program) and GL2Bitmap (a texture read back
// into a bitmap).

#include <algorithm>
#include <vector>

#include "bitmap/bitmap.h"
#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/color.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/state.h"
#include "render/camera.h"
#include "render/operators.h"
#include "render/render_target.h"
#include "render/scene.h"
#include "render/shader.h"
#include "render/shader_program.h"

namespace drux {

namespace {

// View direction and up vector of each face, +X, -X, +Y, -Y, +Z, -Z, in GL's cube-map convention:
// the picture rendered for face k is what a lookup in direction k finds. Each face is rendered
// with a 90-degree view, so the six pictures meet without gaps.
constexpr float kFaceViews[6][6] = {{1, 0, 0, 0, -1, 0}, {-1, 0, 0, 0, -1, 0},
                                    {0, 1, 0, 0, 0, 1},  {0, -1, 0, 0, 0, -1},
                                    {0, 0, 1, 0, -1, 0}, {0, 0, -1, 0, -1, 0}};

// The cube texture of the output, (re)made when its side changes.
void EnsureCubeTexture(KTexture& t, int side) {
  if (t.valid && t.target == GL_TEXTURE_CUBE_MAP && t.width == side && t.glName != 0 &&
      t.surfaces.empty()) {
    return;
  }
  t.release();
  glGenTextures(1, &t.glName);
  glBindTexture(GL_TEXTURE_CUBE_MAP, t.glName);
  for (int k = 0; k < 6; ++k) {
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(k), 0, GL_RGBA8, side, side,
                 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  t.target = GL_TEXTURE_CUBE_MAP;
  t.width = t.height = side;
  t.pixelType = GL_UNSIGNED_BYTE;
  t.ownsName = true;
  t.renderTargetOwned = false;
  t.valid = true;
}

KTexture& CubeFaceScratch() {
  static auto* t = new KTexture;
  return *t;
}

void CubeMapFromScene(KScene& scene) {
  const KExecContext& c = ExecContext();
  auto* out = static_cast<KTexture*>(c.outputTexture);
  if (out == nullptr) return;
  namespace P = params::GLCubeMap;
  const int maxSize = std::max(MaxTextureSize(), 1);
  const int side = static_cast<int>(
      std::clamp<int64_t>(bitmapSide(std::clamp(c.Int(P::kSize), 0, 12)), 1, maxSize));
  const KVector3 position = c.Vector(P::kPosition);
  const KVector4 colour = ColorToRGBA(c.Color(P::kColor));
  EnsureCubeTexture(*out, side);

  KTexture& face = CubeFaceScratch();
  for (int k = 0; k < 6; ++k) {
    BeginRender(face, side, side, true, true, 0, false, true);
    const float rgb[3] = {colour.x, colour.y, colour.z};
    ClearColorDepth(rgb);
    KCamera cam;
    cam.position = {position.x, position.y, position.z, 1};
    cam.fov = 90;
    cam.zNear = 0.001f;
    cam.zFar = 100;
    const float* v = kFaceViews[k];
    const KMatrix44 projection = cam.ProjectionMatrix(1);
    const KMatrix44 view =
        LookAtMatrix(position, KVector3{position.x + v[0], position.y + v[1], position.z + v[2]},
                     KVector3{v[3], v[4], v[5]});
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.data());
    scene.camera = cam;
    scene.Render();
    // The render target is still bound for reading: copy its picture into face k.
    glBindTexture(GL_TEXTURE_CUBE_MAP, out->glName);
    glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(k), 0, 0, 0, 0, 0,
                        side, side);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    EndRender(face);
  }
  out->envMode = c.Int(P::kBlend);
  out->linear = c.Int(P::kFiltering) != 0;
  out->anisotropyLevel = c.Int(P::kAnisotropy);
  out->mipmap = false;  // the faces are copied at level 0 only
  out->cubePosition = position;
}

}  // namespace

void ExecGLCubeMap() {
  InitGLExtensions();
  const KExecContext& c = ExecContext();
  if (c.bitmapInputs.size() != 6 && c.sceneInputs.size() == 1 && c.sceneInputs[0] != nullptr) {
    CubeMapFromScene(*static_cast<KScene*>(c.sceneInputs[0]));
    return;
  }
  CubeMapFromBitmaps();
}

// [SECTION] Resize

void ExecResize() {
  namespace P = params::Resize;
  InitGLExtensions();
  const KExecContext& c = ExecContext();
  auto* out = static_cast<KTexture*>(c.outputTexture);
  if (out == nullptr || c.textureInputs.empty() || c.textureInputs[0] == nullptr) return;
  const auto* input = static_cast<const KTexture*>(c.textureInputs[0]);
  if (!input->valid || input->target != GL_TEXTURE_2D) return;
  const int resolution = std::clamp(c.Int(P::kResolution), 0, 4);
  const bool linear = c.Int(P::kFiltering) == 1;
  KTexture temp;
  temp.shareFrom(*input);
  temp.envMode = 0;
  temp.mappingChannel = 1;
  temp.wrapS = temp.wrapT = 0;
  temp.linear = linear;

  if (resolution <= 2) {
    const int divisor = 2 << resolution;
    BeginRender(*out, input->width / divisor, input->height / divisor, false, linear, 0, false,
                true);
    DrawTextureUnlit(temp, 0);
    EndRender(*out);
  } else {
    const int divisor = resolution == 3 ? 2 : 4;
    BeginRender(*out, input->width / divisor, input->height / divisor, false, linear, 0, false,
                true);
    KShader s;
    s.programSlot = kResizeSlot + (resolution == 3 ? 1 : 2);
    s.blend = 0;
    s.depthTest = false;
    s.depthWrite = false;
    s.culling = 0;
    // The texel size of the input in both directions: the filter steps one texel along each.
    s.param = {1.0f / static_cast<float>(std::max(input->width, 1)),
               1.0f / static_cast<float>(std::max(input->height, 1)), 0, 0};
    s.setTexture(&temp, 0);
    s.Apply(0);
    DrawTextureScreenQuad(temp);
    s.Unapply();
    EndRender(*out);
  }
  out->linear = linear;
}

// [SECTION] GL2Bitmap

void ExecGL2Bitmap() {
  InitGLExtensions();
  const KExecContext& c = ExecContext();
  auto* bitmap = static_cast<KBitmap*>(c.outputBitmap);
  if (bitmap == nullptr || c.textureInputs.size() != 1 || c.textureInputs[0] == nullptr) return;
  const auto* input = static_cast<const KTexture*>(c.textureInputs[0]);
  if (!input->valid || input->target != GL_TEXTURE_2D) return;
  KTexture temp;
  temp.shareFrom(*input);
  temp.envMode = 0;
  temp.mappingChannel = 1;
  temp.wrapS = temp.wrapT = 0;
  // A side past 4096 would ask for a bitmap of gigabytes.
  const int side = static_cast<int>(std::min<int64_t>(
      powerOfTwoAtLeast(std::max(input->width, 1), std::max(input->height, 1)), 4096));
  if (!bitmap->allocate(side) || bitmap->empty()) return;

  KTexture target;
  BeginRender(target, side, side, false, true, 0, false, true);
  const float black[3] = {0, 0, 0};
  ClearColorDepth(black);
  DrawTextureUnlit(temp, 0);
  std::vector<float> pixels(static_cast<size_t>(side) * side * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, side, side, GL_RGBA, GL_FLOAT, pixels.data());
  EndRender(target);
  // GL's first row is the bottom one, the bitmap's the top one.
  for (int y = 0; y < side; ++y) {
    const float* src = pixels.data() + static_cast<size_t>(side - 1 - y) * side * 4;
    std::copy(src, src + static_cast<size_t>(side) * 4, bitmap->row(y));
  }
}

}  // namespace drux
