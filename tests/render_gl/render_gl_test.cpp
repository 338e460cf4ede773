// render_gl_test - render state, the colours each blend mode gives, materials, lights, fog and the
// shadow stencil set-ups read back from a real GL context; the camera and scene operators driving a
// scene of probe objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/texture.h"
#include "common/gl_fixture.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "gl/framebuffer.h"
#include "gl/gl.h"
#include "gl/state.h"
#include "mesh/object.h"
#include "mesh/object_list.h"
#include "render/camera.h"
#include "render/core/frustum.h"
#include "render/core/light.h"
#include "render/core/material.h"
#include "render/core/render_state.h"
#include "render/core/shadow_stencil.h"
#include "render/operators.h"
#include "render/register.h"
#include "render/scene.h"

namespace drux {
namespace {

class RenderGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    RegisterRenderOperators();
  }
};

GLint GetInt(GLenum e) {
  GLint v = 0;
  glGetIntegerv(e, &v);
  return v;
}
float GetFloat(GLenum e) {
  GLfloat v = 0;
  glGetFloatv(e, &v);
  return v;
}

// [SECTION] Blending

// What a blend mode makes of source channel s (source alpha sa) drawn over destination channel d,
// worked out from each mode's description (the blend equation with its two factors) rather than
// from the table that sets GL up. Outside 0..12, and for mode 0 on a later pass, modes add.
double Blended(int mode, int pass, double s, double sa, double d) {
  if (mode == 0 && pass > 0) mode = 1;
  switch (mode) {
    case 0:
      return s;  // no blending: the source replaces
    case 2:
      return s * d;  // multiply
    case 3:
      return d - s;  // the source taken off the destination
    case 4:
      return s * sa + d;  // added, weighted by its alpha
    case 5:
      return d * sa;  // the destination darkened by the source alpha
    case 6:
      return s * sa + d * (1 - sa);  // the usual transparency
    case 7:
      return s * (1 - sa) + d;
    case 8:
      return d * (1 - sa);
    case 9:
      return std::min(s, d);
    case 10:
      return std::max(s, d);
    case 11:
      return s + d * (1 - s);  // screen
    case 12:
      return d * (1 - s) - s;
    default:
      return s + d;  // mode 1, and any mode outside the table
  }
}

TEST_F(RenderGL, BlendModesGiveTheirBlendedColoursOnFirstAndLaterPasses) {
  ASSERT_NE(glBlendEquationEXT, nullptr);
  KFrameBuffer target;
  target.Attach(std::make_shared<KRenderSurface>(GL_TEXTURE_2D, GL_RGBA, 1),
                GL_COLOR_ATTACHMENT0_EXT);
  target.Resize(4, 4, 1, true);
  target.Bind();
  ASSERT_TRUE(target.IsComplete());
  // Channels where the source is above the destination and where it is below, so that min and
  // max, and the two subtractions, each give something else.
  const uint8_t src[4] = {204, 102, 51, 153};
  const uint8_t dst[4] = {51, 153, 204, 102};
  for (int pass : {0, 1, 3}) {
    for (int mode : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1000,
                     std::numeric_limits<int>::min()}) {
      SCOPED_TRACE("pass " + std::to_string(pass) + " mode " + std::to_string(mode));
      glClearColor(dst[0] / 255.0f, dst[1] / 255.0f, dst[2] / 255.0f, dst[3] / 255.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      // Start from a blend state the mode must overwrite.
      glEnable(GL_BLEND);
      glBlendEquationEXT(GL_MAX);
      glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_SRC_COLOR);
      KRenderState state;
      state.blend = mode;
      state.depthTest = false;
      state.culling = 0;
      state.Apply(pass);
      glColor4ub(src[0], src[1], src[2], src[3]);
      glBegin(GL_QUADS);
      glVertex2f(-1, -1);
      glVertex2f(1, -1);
      glVertex2f(1, 1);
      glVertex2f(-1, 1);
      glEnd();
      KRenderState::Reset();
      uint8_t got[4] = {};
      glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
      for (int c = 0; c < 4; ++c) {
        const double v = Blended(mode, pass, src[c] / 255.0, src[3] / 255.0, dst[c] / 255.0);
        const int want = static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        // GL blends in 8-bit fixed point: a rounding step of one either way.
        EXPECT_NEAR(got[c], want, 1) << "channel " << c;
      }
    }
  }
  glColor4f(1, 1, 1, 1);
  target.Unbind();
}

// [SECTION] Materials

// The state Apply touches and Unapply must return.
std::vector<float> Snapshot() {
  std::vector<float> v;
  for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_ALPHA_TEST, GL_BLEND, GL_LIGHTING,
                     GL_COLOR_MATERIAL, GL_TEXTURE_2D}) {
    v.push_back(glIsEnabled(cap) ? 1.0f : 0.0f);
  }
  // Texturing is off again after Unapply; which name stays bound to a disabled unit is the
  // texture's business.
  for (GLenum e : {GL_SHADE_MODEL, GL_CULL_FACE_MODE, GL_DEPTH_WRITEMASK, GL_STENCIL_WRITEMASK}) {
    v.push_back(static_cast<float>(GetInt(e)));
  }
  GLint poly[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, poly);
  v.push_back(static_cast<float>(poly[0]));
  v.push_back(static_cast<float>(poly[1]));
  GLboolean cmask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, cmask);
  for (GLboolean b : cmask) v.push_back(b ? 1.0f : 0.0f);
  GLfloat colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  v.insert(v.end(), colour, colour + 4);
  return v;
}

TEST_F(RenderGL, MaterialApplySetsStateAndUnapplyRestoresReset) {
  KTexture texture;
  const uint8_t pixel[4] = {255, 0, 0, 255};
  texture.upload2D(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, false, pixel, 0, false);
  glBindTexture(GL_TEXTURE_2D, 0);
  KMaterial neutral;
  neutral.Apply(0);
  neutral.Unapply();
  const std::vector<float> reset = Snapshot();
  // The neutral state itself, as the draw without a material expects it.
  EXPECT_EQ(reset[0], 1.0f);  // depth test on
  EXPECT_EQ(reset[1], 0.0f);  // culling off
  EXPECT_EQ(reset[3], 0.0f);  // blending off
  EXPECT_EQ(reset[4], 0.0f);  // lighting off
  EXPECT_EQ(reset[6], 0.0f);  // texturing off
  EXPECT_EQ(reset[11], static_cast<float>(GL_FILL));
  EXPECT_EQ(reset[12], static_cast<float>(GL_FILL));

  auto material = [](auto f) {
    KMaterial m;
    f(m);
    return m;
  };
  std::vector<KMaterial> table;
  table.push_back(material([](KMaterial& m) { m.wireframe = true, m.culling = 2; }));
  table.push_back(material([](KMaterial& m) {
    m.blend = 9, m.alphaTest = 1, m.alphaThreshold = 0.25f, m.lightMode = 1;
  }));
  table.push_back(material([](KMaterial& m) {
    m.depthTest = false, m.depthWrite = false, m.colorWrite = false, m.stencilWrite = true;
  }));
  table.push_back(material([](KMaterial& m) {
    m.lightMode = 0, m.diffuse = {0.2f, 0.4f, 0.6f, 0.5f}, m.blend = 6;
  }));
  table.push_back(material([&](KMaterial& m) { m.setTexture(&texture, 0); }));

  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE("material " + std::to_string(i));
    for (int pass : {0, 1}) {
      table[i].Apply(pass);
      EXPECT_NE(Snapshot(), reset);
      table[i].Unapply();
      EXPECT_EQ(Snapshot(), reset);
    }
  }
  // Spot checks of what Apply set.
  table[0].Apply(0);
  GLint poly[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, poly);
  EXPECT_EQ(poly[0], GL_LINE);
  EXPECT_EQ(poly[1], GL_LINE);
  EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_FRONT);
  table[0].Unapply();
  table[1].Apply(0);
  EXPECT_EQ(GetInt(GL_ALPHA_TEST_FUNC), GL_GREATER);
  EXPECT_FLOAT_EQ(GetFloat(GL_ALPHA_TEST_REF), 0.25f);
  EXPECT_EQ(GetInt(GL_SHADE_MODEL), GL_FLAT);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(GetInt(GL_COLOR_MATERIAL_PARAMETER), GL_DIFFUSE);
  GLfloat amb[4] = {}, specularRgba[4] = {}, shin = 0;
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, amb);
  glGetMaterialfv(GL_BACK, GL_SPECULAR, specularRgba);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shin);
  EXPECT_EQ(amb[3], 1.0f);
  EXPECT_EQ(specularRgba[0], 1.0f);
  EXPECT_EQ(shin, 0.0f);
  table[1].Unapply();
  table[3].Apply(0);
  GLfloat colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[2], 0.6f);
  EXPECT_FLOAT_EQ(colour[3], 0.5f);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  table[3].Unapply();
}

TEST_F(RenderGL, DefaultMaterialIsFullyInitialised) {
  KMaterial m;
  EXPECT_EQ(m.ambient, (KVector4{0, 0, 0, 1}));
  EXPECT_EQ(m.diffuse, (KVector4{1, 1, 1, 1}));
  EXPECT_EQ(m.specular, (KVector4{1, 1, 1, 1}));
  EXPECT_EQ(m.lightMode, 2);
  for (KTexture* t : m.textures) EXPECT_EQ(t, nullptr);
  KMaterial copy;
  m.blend = 7, m.wireframe = true, m.specularExponent = 9, m.alphaThreshold = 0.1f;
  copy.CopyFrom(m);
  EXPECT_EQ(copy.blend, 7);
  EXPECT_TRUE(copy.wireframe);
  EXPECT_EQ(copy.specularExponent, 9);
  EXPECT_EQ(copy.alphaThreshold, 0.1f);
}

// A lit material's diffuse reaches the first draw, whatever diffuse an earlier untracked
// glMaterial left behind, whether or not the current colour changes.
TEST_F(RenderGL, LitMaterialDiffuseReachesTheFirstDraw) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLfloat white[4] = {1, 1, 1, 1}, toViewer[4] = {0, 0, 1, 0}, green[4] = {0, 1, 0, 1};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_POSITION, toViewer);
  for (float previousGreen : {0.0f, 1.0f}) {
    SCOPED_TRACE(previousGreen);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_LIGHT0);
    glDisable(GL_COLOR_MATERIAL);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, green);
    glColor4f(1, previousGreen, 0, 1);  // equal to the new diffuse, or not
    KMaterial m;
    m.diffuse = {1, 0, 0, 1};
    m.ambient = {0, 0, 0, 1};
    m.specular = {0, 0, 0, 1};
    m.culling = 0;
    m.Apply(0);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    m.Unapply();
    glDisable(GL_LIGHT0);
    GLubyte px[4] = {};
    glReadPixels(kGLWidth / 2, kGLHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_GE(px[0], 200);
    EXPECT_LE(px[1], 40);
  }
}

// An orthographic pass over the whole viewport; x in [0, 1] left to right.
void DrawAlphaRamp() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_QUADS);
  glColor4f(1, 1, 1, 0);
  glVertex2f(0, 0);
  glColor4f(1, 1, 1, 1);
  glVertex2f(1, 0);
  glVertex2f(1, 1);
  glColor4f(1, 1, 1, 0);
  glVertex2f(0, 1);
  glEnd();
}

TEST_F(RenderGL, AlphaTestOnARamp) {
  for (int mode : {1, 2}) {
    ClearBlack();
    KMaterial m = UnlitMaterial({1, 1, 1, 1});
    m.alphaTest = mode;
    m.alphaThreshold = 128.0f / 255.0f;
    m.Apply(0);
    DrawAlphaRamp();
    m.Unapply();
    uint8_t px[4] = {};
    // Probe columns well clear of the threshold column (~160).
    for (int x : {5, 60, 120, 145, 175, 200, 260, 315}) {
      glReadPixels(x, kGLHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
      const float alpha = (static_cast<float>(x) + 0.5f) / kGLWidth;
      const bool kept = mode == 2 ? alpha < 128.0f / 255.0f : alpha > 128.0f / 255.0f;
      EXPECT_EQ(px[0], kept ? 255 : 0) << "mode " << mode << " x " << x;
    }
  }
}

TEST_F(RenderGL, LaterPassAddsOntoTheFirst) {
  KMaterial m = UnlitMaterial({0.25f, 0.25f, 0.25f, 1});
  m.depthTest = false;  // the same quad again; objects switch to GL_LEQUAL for later passes
  uint8_t px[4] = {};
  // Pass 0 alone replaces what is there.
  ClearBlack();
  m.Apply(0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  for (int i = 0; i < 2; ++i) {
    glBegin(GL_QUADS);
    glVertex2f(0, 0), glVertex2f(1, 0), glVertex2f(1, 1), glVertex2f(0, 1);
    glEnd();
  }
  m.Unapply();
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_NEAR(px[0], 64, 1);
  m.Apply(1);
  glBegin(GL_QUADS);
  glVertex2f(0, 0), glVertex2f(1, 0), glVertex2f(1, 1), glVertex2f(0, 1);
  glEnd();
  m.Unapply();
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_NEAR(px[0], 128, 1);
}

// [SECTION] Fog

TEST_F(RenderGL, FogTable) {
  const struct {
    float density, start, end;
    bool on;
    GLenum mode;
  } cases[] = {
      {0, 0, 100, false, 0},  // linear fog needs both ends above 0
      {0.001f, 0, 0, true, GL_EXP},  {0.5f, 10, 100, true, GL_EXP},  // density wins
      {0, 10, 100, true, GL_LINEAR}, {0, 10, 0, false, 0},          {-1, 5, 50, true, GL_LINEAR},
  };
  const KVector4 colour{0.2f, 0.4f, 0.6f, 1};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.density) + " " + std::to_string(k.start));
    SetFog(k.density, k.start, k.end, colour);
    EXPECT_EQ(glIsEnabled(GL_FOG) == GL_TRUE, k.on);
    if (!k.on) continue;
    EXPECT_EQ(GetInt(GL_FOG_MODE), static_cast<GLint>(k.mode));
    GLfloat c[4] = {};
    glGetFloatv(GL_FOG_COLOR, c);
    EXPECT_FLOAT_EQ(c[1], 0.4f);
    if (k.mode == GL_EXP) {
      EXPECT_FLOAT_EQ(GetFloat(GL_FOG_DENSITY), k.density);
    } else {
      EXPECT_FLOAT_EQ(GetFloat(GL_FOG_START), k.start);
      EXPECT_FLOAT_EQ(GetFloat(GL_FOG_END), k.end);
    }
  }
  SetFog(0, 0, 0, {});
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

// [SECTION] Lights

TEST_F(RenderGL, LightStateReadBack) {
  KLight spot;
  spot.color = {0.5f, 0.25f, 1, 1};
  spot.multiplier = 2;
  spot.position = {1, 2, 3, 1};
  spot.spotDirection = {0, 0.6f, 0.8f, 0};
  spot.beamAngle = 20, spot.cutoffAngle = 25;
  spot.attenuation = 0.5f;
  spot.ApplyToGL(3);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
  GLfloat v[4] = {};
  glGetLightfv(GL_LIGHT3, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1], 0.5f);
  EXPECT_FLOAT_EQ(v[2], 2.0f);
  glGetLightfv(GL_LIGHT3, GL_AMBIENT, v);
  EXPECT_FLOAT_EQ(v[1], 0.5f);
  glGetLightfv(GL_LIGHT3, GL_SPECULAR, v);
  EXPECT_FLOAT_EQ(v[2], 2.0f);
  glGetLightfv(GL_LIGHT3, GL_SPOT_EXPONENT, v);
  EXPECT_NEAR(v[0], 0.2048f, 1e-5f);
  glGetLightfv(GL_LIGHT3, GL_SPOT_CUTOFF, v);
  EXPECT_FLOAT_EQ(v[0], 25.0f);
  glGetLightfv(GL_LIGHT3, GL_LINEAR_ATTENUATION, v);
  EXPECT_FLOAT_EQ(v[0], 0.5f);
  glGetLightfv(GL_LIGHT3, GL_CONSTANT_ATTENUATION, v);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  glGetLightfv(GL_LIGHT3, GL_SPOT_DIRECTION, v);
  EXPECT_NEAR(v[2], 0.8f, 1e-6f);

  // The position goes through the modelview in force: a translation by (10, 0, 0).
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(10, 0, 0);
  KLight point;
  point.color = {1, 1, 1, 1};
  point.position = {1, 2, 3, 1};
  point.ApplyToGL(0);
  glGetLightfv(GL_LIGHT0, GL_POSITION, v);
  EXPECT_FLOAT_EQ(v[0], 11.0f);
  EXPECT_FLOAT_EQ(v[3], 1.0f);
  glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, v);
  EXPECT_FLOAT_EQ(v[0], 180.0f);
  glLoadIdentity();

  // No GL light for indices outside 0..7, and no GL error either.
  DisableAllLights();
  for (int index : {-1, 8, 9, 1000}) point.ApplyToGL(index);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  for (GLenum l = GL_LIGHT0; l <= GL_LIGHT7; ++l) EXPECT_FALSE(glIsEnabled(l));
}

// [SECTION] Shadow stencil set-ups

TEST_F(RenderGL, ShadowStencilStates) {
  const struct {
    bool volume, depthFail;
    GLenum depthFunc, front;
    bool depthWrite, colourWrite, stencilWrite, offset;
  } cases[] = {
      {false, false, GL_LEQUAL, GL_CCW, false, true, false, false},
      {true, false, GL_LEQUAL, GL_CCW, false, false, true, true},
      {true, true, GL_GEQUAL, GL_CW, false, false, true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.volume) + std::to_string(k.depthFail));
    BeginShadowStencil(k.volume, k.depthFail);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), static_cast<GLint>(k.depthFunc));
    EXPECT_EQ(GetInt(GL_FRONT_FACE), static_cast<GLint>(k.front));
    EXPECT_EQ(GetInt(GL_SHADE_MODEL), GL_FLAT);
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK) != 0, k.depthWrite);
    GLboolean c[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, c);
    EXPECT_EQ(c[0] == GL_TRUE, k.colourWrite);
    EXPECT_EQ(GetInt(GL_STENCIL_WRITEMASK) != 0, k.stencilWrite);
    EXPECT_EQ(glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE, k.offset);
    if (k.volume) {
      EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_ALWAYS);
      EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
      EXPECT_FLOAT_EQ(GetFloat(GL_POLYGON_OFFSET_FACTOR), 0.1f);
      EXPECT_FLOAT_EQ(GetFloat(GL_POLYGON_OFFSET_UNITS), 1.0f);
    } else {
      EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_NOTEQUAL);
      EXPECT_EQ(GetInt(GL_STENCIL_REF), 0);
    }
    EndShadowStencil(k.volume);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(GetInt(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_NE(GetInt(GL_DEPTH_WRITEMASK), 0);
    EXPECT_EQ(GetInt(GL_STENCIL_WRITEMASK), 0);
  }
  KRenderState::Reset();
}

// [SECTION] Frustum

TEST_F(RenderGL, FrustumFromCameraCullsBehindAndBeside) {
  KCamera cam;
  cam.Set({0, 0, 0}, {0, 0, 0});
  cam.Apply();
  KFrustum f;
  f.FromCurrentMatrices();
  ASSERT_TRUE(f.enabled);
  for (const KVector4& p : f.planes) {
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0f, 1e-5f);
  }
  EXPECT_EQ(f.TestSphere({0, 10, 0, 1}, 1), 1.0f);       // ahead (+Y)
  EXPECT_EQ(f.TestSphere({0, -10, 0, 1}, 1), 0.0f);      // behind
  EXPECT_EQ(f.TestSphere({0, -10, 0, 1}, 10.5f), 1.0f);  // behind but reaching the eye
  EXPECT_EQ(f.TestSphere({100, 10, 0, 1}, 1), 0.0f);     // far to the right
  EXPECT_EQ(f.TestSphere({0, 1e6f, 0, 1}, 1), 1.0f);     // the far plane is at infinity
  EXPECT_TRUE(SphereVisible(nullptr, {0, -10, 0, 1}, 1));
  KFrustum off;
  EXPECT_EQ(off.TestSphere({0, -10, 0, 1}, 1), 1.0f);
}

}  // namespace
}  // namespace drux
