// uv_layout - KObject::RenderUVLayout, the picture of a UV channel (faces white, edges red on
// black), and the "UV" bitmap operator that bakes it into a bitmap.
//
// The layout is drawn into a frame buffer of its own and read back as RGBA floats in GL
// row order (first row at the bottom, v = 1 there), which is how a bitmap uploaded as a texture
// comes back to the same coordinates. The operator is a bitmap operator, but it reads an object
// list, and bitmaps sit below meshes: so it is bound from the mesh registration.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/texture.h"
#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "gl/extensions.h"
#include "gl/framebuffer.h"
#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "gl/overlay.h"
#include "mesh/exec_util.h"
#include "mesh/object.h"
#include "mesh/operators.h"
#include "mesh/uv_channel.h"
#include "render/core/material.h"

namespace drux {

namespace {

// The layout repeats across the tile boundaries: a face that reaches outside the first tile is
// drawn once per neighbouring tile position.
constexpr float kOffsets[5][2] = {{-1, -1}, {1, -1}, {-1, 1}, {-3, -1}, {-1, -3}};

void DrawLayoutFaces(const KUVChannel& channel, int32_t faceCount) {
  glBegin(GL_TRIANGLES);
  for (int32_t fi = 0; fi < faceCount; ++fi) {
    const KFaceUV& f = channel.faceUVs[static_cast<size_t>(fi)];
    float x[3], y[3];
    bool outside = false;
    for (int k = 0; k < 3; ++k) {
      x[k] = 2 * f.corner[k].x;
      y[k] = -2 * f.corner[k].y;
      const float px = x[k] + kOffsets[0][0], py = y[k] + kOffsets[0][1];
      outside = outside || px < -1 || py < -1 || py > 1;
    }
    const int count = outside ? 5 : 1;
    for (int o = 0; o < count; ++o)
      for (int k = 0; k < 3; ++k) glVertex2f(x[k] + kOffsets[o][0], y[k] + kOffsets[o][1]);
  }
  glEnd();
}

}  // namespace

void KObject::RenderUVLayout(int channelNumber, int size, float* pixels) {
  if (channelNumber < 1 || channelNumber > kUVChannelCount || size <= 0 || pixels == nullptr)
    return;
  const KUVChannel* channel = uv[static_cast<size_t>(channelNumber - 1)].get();
  if (channel == nullptr) return;
  InitGLExtensions();
  if (size > MaxTextureSize()) return;
  // Binding sets the viewport to the whole target; the previous binding and viewport come back
  // when the frame buffer goes.
  KFrameBuffer target;
  target.Attach(std::make_shared<KRenderSurface>(GL_TEXTURE_2D, GL_RGBA, 1),
                GL_COLOR_ATTACHMENT0_EXT);
  target.Resize(size, size, 1, true);
  target.Bind();
  if (!target.IsComplete()) return;

  GLfloat clearColour[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  const KOverlay2D overlay(true);
  const KPushMatrix keep;
  glLoadIdentity();

  // A channel shorter than the face list (a damaged copy) is drawn as far as it goes.
  const int32_t faceCount = std::min(channel->FaceCount(), FaceCount());
  for (int pass = 0; pass < 2; ++pass) {
    KMaterial m = UnlitMaterial(pass == 0 ? KVector4{1, 1, 1, 1} : KVector4{1, 0, 0, 1});
    m.culling = 0;
    m.depthTest = false;
    m.wireframe = pass == 1;
    m.Apply(0);
    DrawLayoutFaces(*channel, faceCount);
    m.Unapply();
  }

  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, size, size, GL_RGBA, GL_FLOAT, pixels);
  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

// [SECTION] UV operator

void ExecUV() {
  namespace P = params::UV;
  KExecContext& ctx = ExecContext();
  auto* out = static_cast<KBitmap*>(ctx.outputBitmap);
  if (out == nullptr || ctx.inputCount != 1 || ctx.objectInputs.size() != 1) return;
  if (!out->allocate(SideFromSize(ctx.Int(P::kSize))) || out->empty()) return;
  out->clear();
  const KObjectList* list = ObjectInput(0);
  if (list == nullptr) return;
  const int side = static_cast<int>(out->side);
  const int channel = ctx.Int(P::kChannel);
  for (int i = 0; i < list->size(); ++i) {
    KBaseObject* o = list->At(i);
    if (o != nullptr) o->RenderUVLayout(channel, side, out->pixels);
  }
}

}  // namespace drux
