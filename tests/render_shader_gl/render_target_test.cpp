// render_target_test - frame buffers and render-target textures: nesting, storage growth and
// forced re-allocation, clamping, attachment rules, and the Offscreen Camera against direct
// rendering.
#include "render/render_target.h"
#include "gl/state.h"
#include "shader_gl_util.h"

namespace drux {
namespace {

using namespace drux::test;

struct Binding {
  GLint fbo = 0;
  GLint viewport[4] = {};
};
Binding Current() {
  Binding b;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &b.fbo);
  glGetIntegerv(GL_VIEWPORT, b.viewport);
  return b;
}

void ClearTo(float r, float g, float b) {
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST_F(ShaderGL, RenderTargetsNestAndRestoreBindingAndViewport) {
  glViewport(3, 4, 100, 50);
  const Binding outer = Current();
  KTexture a, b;
  BeginRender(b, 64, 32, false, true, 0, false, true);
  const Binding inB = Current();
  EXPECT_NE(inB.fbo, outer.fbo);
  EXPECT_EQ(inB.viewport[2], 64);
  EXPECT_EQ(inB.viewport[3], 32);
  ClearTo(0, 0, 1);
  BeginRender(a, 16, 8, false, true, 0, false, true);
  EXPECT_EQ(Current().viewport[2], 16);
  ClearTo(1, 0, 0);
  EndRender(a);
  const Binding back = Current();
  EXPECT_EQ(back.fbo, inB.fbo);
  EXPECT_EQ(back.viewport[2], 64);
  EXPECT_EQ(back.viewport[3], 32);
  EndRender(b);
  const Binding end = Current();
  EXPECT_EQ(end.fbo, outer.fbo);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(end.viewport[i], outer.viewport[i]);
  glViewport(0, 0, kGLWidth, kGLHeight);

  // Each texture holds what was drawn into it.
  const KImage ia = TextureImage(a), ib = TextureImage(b);
  ASSERT_EQ(ia.width, 16);
  EXPECT_EQ(ia.Pixel(5, 5)[0], 255);
  EXPECT_EQ(ia.Pixel(5, 5)[2], 0);
  ASSERT_EQ(ib.width, 64);
  EXPECT_EQ(ib.Pixel(40, 20)[2], 255);
  EXPECT_EQ(ib.Pixel(40, 20)[0], 0);
  EXPECT_TRUE(a.valid);
  EXPECT_FALSE(a.ownsName);
  EXPECT_FALSE(a.mipmap);
}

TEST_F(ShaderGL, StorageGrowsOnDemandAndForceReallocates) {
  KTexture t;
  BeginRender(t, 128, 64, false, true, 0, false, true);
  EndRender(t);
  KFrameBuffer* fb = FrameBufferOf(t);
  ASSERT_NE(fb, nullptr);
  ASSERT_NE(fb->color[0], nullptr);
  ASSERT_NE(fb->depthSurface, nullptr);
  EXPECT_EQ(fb->colorCount, 1);
  EXPECT_EQ(fb->color[0]->name, t.glName);

  BeginRender(t, 32, 16, false, true, 0, false, false);
  EXPECT_EQ(Current().viewport[2], 32);
  EndRender(t);
  EXPECT_EQ(fb->color[0]->width, 128);  // kept: only part of it is drawn into
  EXPECT_EQ(t.width, 32);
  float su = 0, sv = 0;
  UsedStorageScale(t, su, sv);
  EXPECT_FLOAT_EQ(su, 0.25f);
  EXPECT_FLOAT_EQ(sv, 0.25f);

  BeginRender(t, 32, 16, false, true, 0, false, true);  // same size: nothing to do
  EndRender(t);
  EXPECT_EQ(fb->color[0]->width, 128);
  BeginRender(t, 40, 16, false, true, 0, false, true);
  EndRender(t);
  EXPECT_EQ(fb->color[0]->width, 40);
  EXPECT_EQ(fb->depthSurface->width, 40);
  GLint w = 0;
  glBindTexture(GL_TEXTURE_2D, t.glName);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(w, 40);

  // Attach while bound is ignored.
  BeginRender(t, 40, 16, false, true, 0, false, false);
  fb->Attach(std::make_shared<KRenderSurface>(GL_TEXTURE_2D, GL_RGBA, 1), GL_COLOR_ATTACHMENT1_EXT);
  EXPECT_EQ(fb->colorCount, 1);
  EndRender(t);
}

TEST_F(ShaderGL, RenderTargetSizesAreClampedAndCubeSizesArePowersOfTwo) {
  KTexture t;
  BeginRender(t, 0, -5, false, true, 0, true, true);
  EndRender(t);
  EXPECT_EQ(t.width, 1);
  EXPECT_EQ(t.height, 1);
  BeginRender(t, MaxTextureSize() + 100, 3, false, true, 0, true, true);
  EndRender(t);
  EXPECT_EQ(t.width, MaxTextureSize());
  KTexture c;
  BeginRender(c, 100, 30, true, true, 0, true, true);
  EndRender(c);
  EXPECT_EQ(c.width, 128);
  EXPECT_EQ(c.height, 128);
}

TEST_F(ShaderGL, ATextureTakingOverARenderTargetReleasesWhatItHeld) {
  KTexture t;
  UploadPixels(t, 2, 2, std::vector<uint8_t>(16, 9));
  const GLuint own = t.glName;
  ASSERT_TRUE(glIsTexture(own));
  BeginRender(t, 8, 8, false, true, 0, true, true);
  EndRender(t);
  EXPECT_NE(t.glName, 0u);
  // The old name was deleted (GL may hand the same number out again for the colour surface).
  if (t.glName != own) {
    EXPECT_FALSE(glIsTexture(own));
  }
  // Sharers keep the render target alive after the first record lets go.
  KTexture sharer;
  sharer.shareFrom(t);
  const GLuint name = t.glName;
  t.release();
  EXPECT_TRUE(glIsTexture(name));
  sharer.release();
  EXPECT_FALSE(glIsTexture(name));
}

// [SECTION] Offscreen Camera

TEST_F(ShaderGL, OffscreenCameraAtFullSizeMatchesDirectRendering) {
  Graph g;
  KOperator* sphere = AddSphere(g);
  KOperator* material = g.Add("Material");
  material->Link(sphere);
  SetColor(material, "Diffuse", 0x00C08040u);
  KOperator* light = AddLight(g, 2, -3, 2, 0x00FFFFFFu);
  KOperator* scene = g.Add("Scene");
  scene->Link(material);
  scene->Link(light);
  KOperator* camera = g.Add("Camera");
  KOperator* offscreen = g.Add("Offscreen Camera");
  for (KOperator* cam : {camera, offscreen}) {
    cam->Link(scene);
    SetVector(cam, "Position", 0, -4, 0);
    SetColor(cam, "Color", 0x00202020u);
  }
  SetInt(offscreen, "OffscreenRes", 2);

  // The direct picture is taken from the second frame: KMaterial::Apply sets the colour before
  // it enables GL_COLOR_MATERIAL, and Mesa then keeps whatever diffuse an earlier glMaterial left
  // (a shader's, in earlier tests) for the first draw. Reported to the material's owner; not a
  // render-target matter.
  Frame(camera);
  Frame(camera);
  const KImage direct = ReadFramebuffer(kGLWidth, kGLHeight, true);
  KTexture* t = TextureFrame(offscreen);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->width, kGLWidth);
  ASSERT_EQ(t->height, kGLHeight);
  const KImage off = TextureImage(*t);
  KeepPicture("offscreen_camera_1to1", off);
  KeepPicture("offscreen_camera_direct", direct);
  int differing = 0, lit = 0;
  for (int y = 0; y < kGLHeight; ++y) {
    for (int x = 0; x < kGLWidth; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        if (std::abs(int(off.Pixel(x, y)[ch]) - int(direct.Pixel(x, y)[ch])) > 2) {
          ++differing;
          break;
        }
      }
      lit += off.Pixel(x, y)[0] > 60;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(lit, 2000);  // the sphere is there, not an empty frame

  // A smaller resolution code renders at that size.
  SetInt(offscreen, "OffscreenRes", 3);
  t = TextureFrame(offscreen);
  EXPECT_EQ(t->width, kGLWidth / 2);
  EXPECT_EQ(t->height, kGLHeight / 2);
  // Without exactly one scene the output stays as it was.
  KOperator* lonely = g.Add("Offscreen Camera");
  EXPECT_FALSE(TextureFrame(lonely)->valid);
}

}  // namespace
}  // namespace drux
