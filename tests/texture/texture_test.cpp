// texture_test - KTexture and KTextureProxy on the offscreen Mesa context: the 8-bit conversion,
// atlas and transform maths, the bind sequence read back from GL, sharing and release, upload
// orientation and a drawn frame. Expected values come from tests/texture/expected.py.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bitmap/png_file.h"
#include "bitmap/texture.h"
#include "common/gl_fixture.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/readback.h"

namespace drux {
namespace {

// [SECTION] Helpers

// A side x side RGBA float image of one colour.
std::vector<float> Solid(int side, float r, float g, float b, float a) {
  // Pixels are stored row after row with four floats each, so side 4 gives 64 floats; the first
  // factor is widened to size_t so the whole product is computed in size_t and not in int.
  std::vector<float> p(static_cast<size_t>(side) * side * 4);
  // Each step writes one whole pixel: the comma operator chains the four channel stores, and i
  // advances by 4 to the next pixel.
  for (size_t i = 0; i < p.size(); i += 4) p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
  return p;
}

// Gives a test a valid 2D texture of one colour in a single call. The flags follow the order used
// throughout this file, uploadBitmap(pixels, side, mipmap, linear, anisotropy level, last flag),
// so this upload has no mipmaps, linear filtering and anisotropy level 0.
void Upload(KTexture& t, int side = 4) {
  std::vector<float> p = Solid(side, 1, 0.5f, 0.25f, 1);
  t.uploadBitmap(p.data(), side, false, true, 0, false);
}

// Reads the texture matrix of the active unit. GL returns it in column-major order, so elements
// 12, 13 and 14 hold the translation, which the eye-space checks below rely on.
std::array<float, 16> TextureMatrix() {
  std::array<float, 16> m{};
  glGetFloatv(GL_TEXTURE_MATRIX, m.data());
  return m;
}

// v starts at 0, so a query that GL rejects reads as 0 instead of stack garbage.
GLint Int(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

// Every test using this fixture starts and ends with all eight texture units plain: identity
// texture matrix, no 2D or cube target enabled, no coordinate generation and nothing bound. A test
// that stops halfway through a bind therefore cannot leak enabled units or generation modes into
// the next test.
class Texture : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    ResetState();
  }
  void TearDown() override {
    ResetState();
    GLTest::TearDown();
  }
  static void ResetState() {
    // Walks the units from 7 down to 0, so unit 0 is the active unit when the loop ends.
    for (int u = 7; u >= 0; --u) {
      glActiveTexture(GL_TEXTURE0 + u);
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_TEXTURE_CUBE_MAP);
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glDisable(GL_TEXTURE_GEN_R);
      glBindTexture(GL_TEXTURE_2D, 0);
      glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    // Leaves GL_MODELVIEW as the current matrix mode, which is the mode the unbind checks expect
    // to find.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The camera position is shared state that cube-map binds read. Clearing it keeps one test's
    // eye position out of the next test.
    CameraPositionForTextures() = {};
  }
};

// [SECTION] Pure maths

TEST(TextureMaths, ByteConversionClampsRoundsAndFlipsRows) {
  // A NaN input must come out as 0, the last entry of the expected table.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each value lines up with the byte at the same index, giving value * 255 rounded to the nearest
  // integer after clamping to 0..1. For example, 0.0019 * 255 = 0.48 gives 0 and 0.002 * 255 =
  // 0.51 gives 1. Likewise 0.498 * 255 = 126.99 gives 127, 0.5 * 255 = 127.5 rounds up to 128 and
  // 0.75 * 255 = 191.25 gives 191. Out-of-range -1 and 2 clamp to 0 and 255.
  const float values[12] = {-1.0f, 0.0f,  0.0019f, 0.002f, 0.2f, 0.498f,
                            0.5f,  0.75f, 0.999f,  1.0f,   2.0f, nan};
  const uint8_t expected[12] = {0, 0, 0, 1, 51, 127, 128, 191, 255, 255, 255, 0};
  // 7 pixels a row (28 floats) so both the 16-wide and the leftover path convert values; row y
  // holds the table shifted by y, and 3 rows check the order.
  constexpr int kW = 7, kH = 3;
  // 7 pixels x 3 rows x 4 channels = 84 floats.
  std::vector<float> in(kW * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int i = 0; i < kW * 4; ++i) in[y * kW * 4 + i] = values[(i + y) % 12];
  // Prefilling with 0xAB makes any byte the conversion skips stand out, since no expected value is
  // 0xAB.
  std::vector<uint8_t> out(in.size(), 0xAB);
  FloatRGBAToBytesGLOrder(in.data(), kW, kH, out.data());
  for (int y = 0; y < kH; ++y) {
    const int glRow = kH - 1 - y;  // bitmap row 0 is the top, the last GL row
    for (int i = 0; i < kW * 4; ++i)
      ASSERT_EQ(out[glRow * kW * 4 + i], expected[(i + y) % 12]) << "row " << y << " index " << i;
  }
  EXPECT_TRUE(std::isnan(in[11])) << "the input is read, never clamped in place";
  EXPECT_EQ(in[0], -1.0f);
}

// Each case gives a grid of ax columns and ay rows plus a cell index. The function divides
// elements 0 and 4 by the grid size and adds the cell's corner to the translation in elements 9
// and 10. The expectations treat a default KMatrix34 as the identity.
TEST(TextureMaths, AtlasCells) {
  struct Case {
    const char* name;
    KMatrix34 in;
    int ax, ay, index;
    std::array<float, 12> expected;
  };
  KMatrix34 scaled;
  // Builds a transform with x and y scaled by 2 and a translation of (0.5, 0.25). Element 8 keeps
  // its default.
  scaled.m[0] = 2, scaled.m[4] = 2, scaled.m[9] = 0.5f, scaled.m[10] = 0.25f;
  const float third = 1.0f / 3.0f;
  // Traced cells: index 5 in 4x2 is column 1 and row 1. That gives x = 1/4 = 0.25 and y = 0,
  // because rows count down from the top: (2 - 1 - 1) / 2 = 0. Index 4 in 3x3 gives (1/3, (3 - 1 -
  // 1) / 3). On the scaled transform, 2x1 #1 gives 2/2 = 1 for element 0 and a translation of 0.5
  // + 1/2 = 1. A grid of 1x1 or with 0 columns returns the input untouched.
  const Case cases[] = {
      {"4x2 #5", {}, 4, 2, 5, {0.25f, 0, 0, 0, 0.5f, 0, 0, 0, 1, 0.25f, 0, 0}},
      {"3x3 #4", {}, 3, 3, 4, {third, 0, 0, 0, third, 0, 0, 0, 1, third, third, 0}},
      {"1x4 #2", {}, 1, 4, 2, {1, 0, 0, 0, 0.25f, 0, 0, 0, 1, 0, 0.25f, 0}},
      {"2x1 #1 on a transform", scaled, 2, 1, 1, {1, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0.25f, 0}},
      {"1x1 leaves it", scaled, 1, 1, 7, {2, 0, 0, 0, 2, 0, 0, 0, 1, 0.5f, 0.25f, 0}},
      {"0 columns leaves it", scaled, 0, 3, 1, {2, 0, 0, 0, 2, 0, 0, 0, 1, 0.5f, 0.25f, 0}},
  };
  for (const Case& c : cases) {
    const KMatrix34 m = AtlasMatrix(c.in, c.ax, c.ay, c.index);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(m.m[i], c.expected[i], 1e-6f) << c.name << " " << i;
  }
}

TEST(TextureMaths, AnisotropyTableAndEnumTables) {
  struct Case {
    int level;
    float maximum, expected;
  };
  // The amount is 2 to the power of the level, capped at the driver maximum; a level of 0 or below
  // gives 0. Traced: level 3 gives 8, level 9 would give 512 and is capped at 16, and level 1
  // against a maximum of 1.5 gives 1.5.
  const Case cases[] = {{0, 16, 0}, {1, 16, 2},  {1, 2, 2}, {1, 1.5f, 1.5f}, {2, 16, 4},
                        {3, 16, 8}, {4, 16, 16}, {4, 1, 1}, {9, 16, 16},     {-3, 16, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(AnisotropyAmount(c.level, c.maximum), c.expected) << c.level << " " << c.maximum;
  // Indices outside the wrap table are clamped to its ends: -1 becomes entry 0 (GL_CLAMP) and 99
  // becomes the last entry (GL_MIRRORED_REPEAT).
  EXPECT_EQ(WrapModeEnum(2), static_cast<GLenum>(GL_CLAMP_TO_BORDER));
  EXPECT_EQ(WrapModeEnum(-1), static_cast<GLenum>(GL_CLAMP));
  EXPECT_EQ(WrapModeEnum(99), static_cast<GLenum>(GL_MIRRORED_REPEAT));
  // Environment modes past the top of the table, here 7 and in BindStateTable 9, both resolve to
  // GL_DECAL.
  EXPECT_EQ(EnvModeEnum(1), static_cast<GLenum>(GL_MODULATE));
  EXPECT_EQ(EnvModeEnum(7), static_cast<GLenum>(GL_DECAL));
}

// The arguments are translation, rotation in degrees about x, y and z, and scale.
TEST(TextureMaths, SetTransformIsTranslateRotateScale) {
  KTexture t;
  // R = Rz(90) Rx(90): x -> y, y -> z, z -> x; then scaled per column and translated.
  t.setTransform({1, 2, 3}, {90, 0, 90}, {2, 3, 4});
  // Elements 0..8 are the three columns of the rotation-scale part and 9..11 the translation.
  // Column 0 is where x goes, here y, times the x scale 2, giving (0, 2, 0). Column 1 is where y
  // goes, here z, times 3, and column 2 is where z goes, here x, times 4.
  const float expected[12] = {0, 2, 0, 0, 0, 3, 4, 0, 0, 1, 2, 3};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(t.transform.m[i], expected[i], 1e-6f) << i;
}

// [SECTION] Binding

TEST_F(Texture, BindStateTable) {
  // The first block of fields is what the test sets on the KTexture; env through genMode are the
  // values GL must report after bind.
  struct Case {
    const char* name;
    bool cube;
    int envMode, mappingChannel, wrapS, wrapT;
    bool mipmap, linear;
    GLint env, wrapSGL, wrapTGL, minFilter, magFilter;
    GLint genMode;  // 0: generation off
  };
  // The cases pin the table mapping: mapping channel 0 turns on sphere-map generation, while
  // channels 1 and 3 leave generation off. A mipmapped texture gets a mipmap minification filter
  // matching its linear flag. A cube map gets reflection-map generation whatever its channel.
  const Case cases[] = {
      {"defaults of GL Texture", false, 1, 1, 2, 2, true, true, GL_MODULATE, GL_CLAMP_TO_BORDER,
       GL_CLAMP_TO_BORDER, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 0},
      {"replace, sphere map", false, 0, 0, 0, 1, false, true, GL_REPLACE, GL_CLAMP,
       GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR, GL_SPHERE_MAP},
      {"add, repeat/mirror, nearest mips", false, 2, 3, 3, 4, true, false, GL_ADD, GL_REPEAT,
       GL_MIRRORED_REPEAT, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 0},
      {"out of range limited", false, 9, 1, -5, 12, false, false, GL_DECAL, GL_CLAMP,
       GL_MIRRORED_REPEAT, GL_NEAREST, GL_NEAREST, 0},
      {"blend", false, 3, 1, 3, 3, false, true, GL_BLEND, GL_REPEAT, GL_REPEAT, GL_LINEAR,
       GL_LINEAR, 0},
      {"cube map reflects whatever the channel", true, 1, 5, 1, 1, false, true, GL_MODULATE,
       GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR, GL_REFLECTION_MAP},
  };
  // All six face pointers share one buffer; uploadCube reads each pointer in turn.
  std::vector<float> face = Solid(4, 0.5f, 0.5f, 0.5f, 1);
  const float* faces[6] = {face.data(), face.data(), face.data(),
                           face.data(), face.data(), face.data()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KTexture t;
    if (c.cube) {
      t.uploadCube(4, c.mipmap, c.linear, faces, 0);
    } else {
      std::vector<float> p = Solid(4, 1, 1, 1, 1);
      t.uploadBitmap(p.data(), 4, c.mipmap, c.linear, 0, false);
    }
    // These fields are set after the upload and still show up in the readback, so bind applies
    // them at bind time.
    t.envMode = c.envMode, t.mappingChannel = c.mappingChannel;
    t.wrapS = c.wrapS, t.wrapT = c.wrapT;
    t.borderColor = {0.25f, 0.5f, 0.75f, 1.0f};
    t.blendColor = {1.0f, 0.0f, 0.5f, 0.25f};
    const GLenum target = c.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const GLenum binding = c.cube ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D;

    // Unit 2 is used so the GL_ACTIVE_TEXTURE check proves that bind switches to the unit it is
    // given.
    t.bind(2);
    // Binding leaves no GL error behind (sphere mapping never asks GL for a sphere map on R).
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(Int(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    EXPECT_EQ(static_cast<GLuint>(Int(binding)), t.glName);
    EXPECT_TRUE(glIsEnabled(target));
    GLint v = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
    EXPECT_EQ(v, c.env);
    float f[4];
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, f);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 0.5f);
    EXPECT_EQ(f[3], 0.25f);
    glGetTexParameteriv(target, GL_TEXTURE_WRAP_S, &v);
    EXPECT_EQ(v, c.wrapSGL);
    glGetTexParameteriv(target, GL_TEXTURE_WRAP_T, &v);
    EXPECT_EQ(v, c.wrapTGL);
    glGetTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, f);
    EXPECT_EQ(f[0], 0.25f);
    EXPECT_EQ(f[1], 0.5f);
    EXPECT_EQ(f[2], 0.75f);
    EXPECT_EQ(f[3], 1.0f);
    glGetTexParameteriv(target, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, c.minFilter);
    glGetTexParameteriv(target, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, c.magFilter);
    // S and T generation follow the mapping mode for both sphere and reflection maps.
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T})
      EXPECT_EQ(glIsEnabled(gen), c.genMode != 0);
    // R is generated for cube maps only; a 2D lookup never reads it.
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_R), c.genMode == GL_REFLECTION_MAP);
    if (c.genMode != 0) {
      glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &v);
      EXPECT_EQ(v, c.genMode);
    }
    // A cube map always pushes a matrix (the eye turn); a plain 2D texture does not.
    EXPECT_EQ(Int(GL_TEXTURE_STACK_DEPTH), c.cube ? 2 : 1);

    // After unbind the target and generation are off, any pushed texture matrix has been popped
    // and GL_MODELVIEW is current again.
    t.unbind(2);
    EXPECT_FALSE(glIsEnabled(target));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_EQ(Int(GL_TEXTURE_STACK_DEPTH), 1);
    EXPECT_EQ(Int(GL_MATRIX_MODE), GL_MODELVIEW);
  }
}

TEST_F(Texture, AnisotropyReadBack) {
  const KGLCapabilities& caps = GLCapabilities();
  // The expected amounts depend on the driver's reported maximum, so the test is skipped when the
  // extension is missing.
  if (!caps.anisotropic) GTEST_SKIP() << "no anisotropic filtering on this driver";
  float maximum = 0;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
  ASSERT_GE(maximum, 1.0f);
  struct Case {
    const char* name;
    bool cube;
    int level;
    float expected;
  };
  // Level 0 is expected at 1 because GL does not take an anisotropy below 1. For a cube map, level
  // 4 is expected at no more than 4.
  const Case cases[] = {
      {"level 0 raised to 1", false, 0, 1.0f},
      {"level 1", false, 1, maximum <= 2 ? maximum : 2.0f},
      {"level 2", false, 2, std::max(1.0f, maximum * 0.25f)},
      {"level 4", false, 4, maximum},
      {"cube level 4 is 4", true, 4, std::min(4.0f, maximum)},
  };
  std::vector<float> p = Solid(4, 1, 1, 1, 1);
  const float* faces[6] = {p.data(), p.data(), p.data(), p.data(), p.data(), p.data()};
  for (const Case& c : cases) {
    KTexture t;
    if (c.cube) {
      t.uploadCube(4, true, true, faces, c.level);
    } else {
      t.uploadBitmap(p.data(), 4, true, true, c.level, false);
    }
    const GLenum target = c.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // The test binds with plain GL rather than t.bind, so the readback shows only what the upload
    // itself set.
    glBindTexture(target, t.glName);
    float amount = 0;
    glGetTexParameterfv(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, &amount);
    EXPECT_EQ(amount, c.expected) << c.name << " (maximum " << maximum << ")";
    glBindTexture(target, 0);
  }
  // upload2D goes through the same table.
  KTexture t;
  const uint8_t px[16] = {};
  // A 2x2 RGBA byte image with anisotropy level 4, which is expected to reach the driver maximum.
  t.upload2D(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, false, true, px, 4, false);
  glBindTexture(GL_TEXTURE_2D, t.glName);
  float amount = 0;
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &amount);
  EXPECT_EQ(amount, maximum);
  glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(Texture, InvalidTextureBindsNothing) {
  // A recognisable state on a unit other than the one asked for.
  glActiveTexture(GL_TEXTURE1);
  GLuint other = 0;
  glGenTextures(1, &other);
  glBindTexture(GL_TEXTURE_2D, other);
  glEnable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  // The snapshot reads unit 1 and then unit 3, and switches back to unit 1 before returning, so
  // taking a snapshot does not itself change the state it compares.
  auto snapshot = [] {
    std::vector<GLint> s = {Int(GL_ACTIVE_TEXTURE), Int(GL_TEXTURE_BINDING_2D), Int(GL_MATRIX_MODE),
                            glIsEnabled(GL_TEXTURE_2D), glIsEnabled(GL_TEXTURE_GEN_S)};
    glActiveTexture(GL_TEXTURE3);
    s.push_back(Int(GL_TEXTURE_BINDING_2D));
    s.push_back(glIsEnabled(GL_TEXTURE_2D));
    s.push_back(Int(GL_TEXTURE_STACK_DEPTH));
    glActiveTexture(GL_TEXTURE1);
    return s;
  };
  const std::vector<GLint> before = snapshot();

  KTexture empty;
  empty.transform.m[9] = 0.5f;  // would push a matrix if it were bound
  empty.mappingChannel = 0;     // would switch generation on
  // This texture was never uploaded. Bind, unbind and the proxy path must leave every value in the
  // snapshot as it was, including the active unit and unit 3's matrix stack depth.
  empty.bind(3);
  EXPECT_EQ(snapshot(), before);
  empty.unbind(3);
  EXPECT_EQ(snapshot(), before);

  KTextureProxy proxy;
  proxy.setTexture(&empty, 3);
  proxy.bindAll();
  proxy.unbindAll();
  EXPECT_EQ(snapshot(), before);

  // Restores the matrix mode and deletes the name this test created.
  glMatrixMode(GL_MODELVIEW);
  glDeleteTextures(1, &other);
}

TEST_F(Texture, TextureMatrixFromTransformAtlasAndEyeSpace) {
  KTexture t;
  Upload(t);
  t.setTransform({0.5f, 0.25f, 0}, {0, 0, 0}, {2, 2, 1});
  // Traced: the transform scale 2 over the 4x2 grid gives 2/4 = 0.5 and 2/2 = 1. Cell 5 is column
  // 1 and row 1, which adds (0.25, 0) to the translation (0.5, 0.25), giving (0.75, 0.25).
  t.atlasX = 4, t.atlasY = 2, t.atlasIndex = 5;
  // Elements 0 and 4 divided by the grid, the cell (column 1, row 1) added to the translation.
  const std::array<float, 16> expected = {0.5f, 0, 0, 0, 0,     1,     0, 0,
                                          0,    0, 1, 0, 0.75f, 0.25f, 0, 1};
  t.bind(0);
  // A stack depth of 2 shows that bind pushed a texture matrix for the non-identity transform, and
  // unbind is expected to pop it back to 1.
  EXPECT_EQ(Int(GL_TEXTURE_STACK_DEPTH), 2);
  glMatrixMode(GL_TEXTURE);
  const std::array<float, 16> got = TextureMatrix();
  glMatrixMode(GL_MODELVIEW);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], expected[i], 1e-6f) << i;
  t.unbind(0);
  EXPECT_EQ(Int(GL_TEXTURE_STACK_DEPTH), 1);

  // Eye space: the texture matrix starts from the modelview; identity transform pushes nothing.
  KTexture e;
  Upload(e);
  // With eyeSpace the modelview translation (1, 2, 3) shows up in the texture matrix's column 3.
  // The stack depth stays 1 because an identity transform pushes nothing.
  e.eyeSpace = true;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  e.bind(1);
  EXPECT_EQ(Int(GL_TEXTURE_STACK_DEPTH), 1);
  glMatrixMode(GL_TEXTURE);
  const std::array<float, 16> eye = TextureMatrix();
  glMatrixMode(GL_MODELVIEW);
  EXPECT_EQ(eye[12], 1.0f);
  EXPECT_EQ(eye[13], 2.0f);
  EXPECT_EQ(eye[14], 3.0f);
  EXPECT_EQ(eye[0], 1.0f);
  EXPECT_EQ(eye[5], 1.0f);
  EXPECT_EQ(eye[10], 1.0f);
  e.unbind(1);
}

TEST_F(Texture, CubeMapTurnsTowardTheEye) {
  struct Case {
    const char* name;
    KVector3 eye, cube;
    std::array<float, 16> expected;
  };
  // Expected matrices are in GL column-major order.
  const Case cases[] = {
      {"eye on +z", {0, 0, 5}, {0, 0, 0}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"eye on -x of the cube",
       {-3, 1, 1},
       {0, 1, 1},
       {0, -1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
      {"oblique",
       {1, 2, 2},
       {0, 0, 0},
       {0.666667f, 0.745356f, 0, 0, -0.496904f, 0.444444f, 0.745356f, 0, 0.555556f, -0.496904f,
        0.666667f, 0, 0, 0, 0, 1}},
      // Eye at the cube position: the fallback direction (1, 0, 0) gives two right angles.
      {"eye at the cube", {2, 2, 2}, {2, 2, 2}, {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
  };
  std::vector<float> p = Solid(4, 1, 1, 1, 1);
  const float* faces[6] = {p.data(), p.data(), p.data(), p.data(), p.data(), p.data()};
  for (const Case& c : cases) {
    KTexture t;
    t.uploadCube(4, false, true, faces, 0);
    t.cubePosition = c.cube;
    // bind reads the shared camera position, so it has to be set before each bind.
    CameraPositionForTextures() = c.eye;
    t.bind(0);
    glMatrixMode(GL_TEXTURE);
    const std::array<float, 16> got = TextureMatrix();
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5f) << c.name << " " << i;
    t.unbind(0);
  }
}

TEST_F(Texture, ProxyBindsSlotsInOrderAndListsActiveSlots) {
  KTexture a, b, cube, empty;
  Upload(a);
  Upload(b);
  std::vector<float> p = Solid(4, 1, 1, 1, 1);
  const float* faces[6] = {p.data(), p.data(), p.data(), p.data(), p.data(), p.data()};
  cube.uploadCube(4, false, true, faces, 0);
  // Mapping channel 0 turns on sphere mapping for slot 2, which is why the GL error from it is
  // cleared after bindAll.
  b.mappingChannel = 0;
  KTextureProxy proxy;
  proxy.setTexture(&a, 0);
  proxy.setTexture(&b, 2);
  proxy.setTexture(&cube, 5);
  proxy.setTexture(&empty, 6);
  // Slots outside 0..7 are dropped, and the empty record in slot 6 is never uploaded, which leaves
  // three active slots.
  proxy.setTexture(&a, 8);   // ignored
  proxy.setTexture(&a, -1);  // ignored
  int slots[8] = {};
  ASSERT_EQ(proxy.activeSlots(slots, false), 3);
  EXPECT_EQ(slots[0], 0);
  EXPECT_EQ(slots[1], 2);
  EXPECT_EQ(slots[2], 5);
  // With the second argument true only slot 0 is listed. Slot 2 has mapping channel 0 and slot 5
  // holds a cube map.
  ASSERT_EQ(proxy.activeSlots(slots, true), 1);
  EXPECT_EQ(slots[0], 0);

  KTextureProxy copy;
  // Binding the copy rather than the original shows that copyFrom carries over the slot
  // assignments.
  copy.copyFrom(proxy);
  copy.bindAll();
  glGetError();  // slot 2's sphere map on R, as in BindStateTable
  for (int unit : {0, 2}) {
    glActiveTexture(GL_TEXTURE0 + unit);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << unit;
  }
  glActiveTexture(GL_TEXTURE5);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
  EXPECT_EQ(static_cast<GLuint>(Int(GL_TEXTURE_BINDING_CUBE_MAP)), cube.glName);
  copy.unbindAll();
  // Unbinding runs 7 down to 0, so unit 0 is the active one afterwards.
  EXPECT_EQ(Int(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  for (int unit : {0, 2, 5}) {
    glActiveTexture(GL_TEXTURE0 + unit);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D) || glIsEnabled(GL_TEXTURE_CUBE_MAP)) << unit;
  }
}

// [SECTION] Sharing and release

TEST_F(Texture, SharedNameLivesUntilTheLastSharerReleases) {
  // Sharing keeps one GL name and one counter across the group, and the counter counts the sharers
  // beyond the first. Two sharers read 2, and after two releases 0 is left, held by the last
  // record.
  KTexture a;
  Upload(a);
  const GLuint name = a.glName;
  ASSERT_TRUE(glIsTexture(name));
  KTexture b, c;
  b.shareFrom(a);
  c.shareFrom(b);
  EXPECT_EQ(b.glName, name);
  EXPECT_EQ(c.glName, name);
  EXPECT_TRUE(c.valid);
  EXPECT_EQ(c.width, 4);
  EXPECT_EQ(*a.shareCount, 2);
  EXPECT_EQ(a.shareCount, c.shareCount);

  // Releasing clears the record itself (valid false, name 0) but leaves the GL name alive while
  // others share it.
  a.release();
  EXPECT_FALSE(a.valid);
  EXPECT_EQ(a.glName, 0u);
  EXPECT_TRUE(glIsTexture(name));
  c.release();
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(*b.shareCount, 0);
  // The last holder's release is the one that deletes the GL name.
  b.release();
  EXPECT_FALSE(glIsTexture(name));

  // A released record starts afresh: its next upload is not counted into the old group.
  {
    KTexture other;
    Upload(other);
    a.shareFrom(other);
  }
  EXPECT_TRUE(glIsTexture(a.glName));
  EXPECT_EQ(*a.shareCount, 0);
}

TEST_F(Texture, SharingOrUploadingReleasesTheRecordsOwnTexture) {
  KTexture a, b;
  Upload(a);
  Upload(b);
  const GLuint own = b.glName;
  // Joining another record's group deletes the record's own earlier name first.
  b.shareFrom(a);
  EXPECT_FALSE(glIsTexture(own));

  KTexture c;
  Upload(c);
  const GLuint first = c.glName;
  std::vector<float> p = Solid(4, 0, 0, 0, 1);
  // Uploading again replaces the previous name rather than keeping two.
  c.uploadBitmap(p.data(), 4, false, true, 0, false);
  EXPECT_FALSE(glIsTexture(first));
  EXPECT_TRUE(glIsTexture(c.glName));

  // A render surface's name is never deleted by the texture records.
  KTexture rt;
  // A name becomes a texture object only once it is bound, so it is bound here before glIsTexture
  // is relied on.
  glGenTextures(1, &rt.glName);
  glBindTexture(GL_TEXTURE_2D, rt.glName);
  glBindTexture(GL_TEXTURE_2D, 0);
  rt.renderTargetOwned = true;
  rt.valid = true;
  const GLuint surface = rt.glName;
  // With renderTargetOwned set, release leaves the GL name alone, and the test deletes it itself.
  rt.release();
  EXPECT_TRUE(glIsTexture(surface));
  glDeleteTextures(1, &surface);
}

// [SECTION] Uploads and drawing

TEST_F(Texture, BitmapRowZeroIsTheTopOfTheTexture) {
  constexpr int kSide = 4;
  // The bitmap is blue with a red top row, and its last pixel, at the bottom right, gets green
  // added to make it cyan.
  std::vector<float> p = Solid(kSide, 0, 0, 1, 1);                 // blue
  for (int x = 0; x < kSide; ++x) p[x * 4] = 1, p[x * 4 + 2] = 0;  // row 0 red
  p[(kSide * kSide - 1) * 4 + 1] = 1;                              // last pixel (bottom right) cyan
  KTexture t;
  t.uploadBitmap(p.data(), kSide, true, true, 0, false);
  ASSERT_TRUE(t.valid);
  EXPECT_EQ(t.width, kSide);
  EXPECT_EQ(t.height, kSide);
  std::vector<uint8_t> gl(kSide * kSide * 4);
  glBindTexture(GL_TEXTURE_2D, t.glName);
  // Byte readback is packed tightly, one byte per channel with no row padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, gl.data());
  // GL row 0 is the bottom: the bitmap's top row is the last GL row.
  for (int x = 0; x < kSide; ++x) {
    // Bitmap row 0 is GL row kSide - 1, which starts at pixel index 12 for side 4.
    const uint8_t* top = &gl[((kSide - 1) * kSide + x) * 4];
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[2], 0);
  }
  // The bitmap's bottom-right pixel is GL row 0, column 3, at pixel index 3.
  const uint8_t* bottomRight = &gl[(kSide - 1) * 4];
  EXPECT_EQ(bottomRight[1], 255);
  EXPECT_EQ(bottomRight[2], 255);
  // Mipmaps exist: level 2 is 1x1.
  GLint w = 0;
  // Mipmaps halve from 4x4 to 2x2 and then 1x1, so level 2 is the last level.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 1);
  glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(Texture, CubeFacesInOrderClampedIntoACopy) {
  constexpr int kSide = 2;
  std::vector<std::vector<float>> faces;
  const float* ptrs[6];
  for (int k = 0; k < 6; ++k) {
    // Face k: red = k / 5, green out of range high, blue out of range low.
    faces.push_back(Solid(kSide, static_cast<float>(k) / 5.0f, 3.0f, -2.0f, 1));
    ptrs[k] = faces.back().data();
  }
  KTexture t;
  t.uploadCube(kSide, false, true, ptrs, 0);
  ASSERT_TRUE(t.valid);
  EXPECT_EQ(t.target, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
  glBindTexture(GL_TEXTURE_CUBE_MAP, t.glName);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const uint8_t reds[6] = {0, 51, 102, 153, 204, 255};
  // The face enums after GL_TEXTURE_CUBE_MAP_POSITIVE_X run +X, -X, +Y, -Y, +Z, -Z, so ptrs[k]
  // must land on POSITIVE_X + k.
  for (int k = 0; k < 6; ++k) {
    uint8_t px[kSide * kSide * 4];
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + k, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], reds[k]) << k;
    EXPECT_EQ(px[1], 255) << k;
    EXPECT_EQ(px[2], 0) << k;
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  // The upstream faces keep their out-of-range values.
  for (const auto& f : faces) {
    EXPECT_EQ(f[1], 3.0f);
    EXPECT_EQ(f[2], -2.0f);
  }
}

TEST_F(Texture, DrawFullQuadShowsTheBitmapUpright) {
  // Top half red, bottom half green, left column of the top half white.
  constexpr int kSide = 8;
  std::vector<float> p = Solid(kSide, 0, 1, 0, 1);
  for (int y = 0; y < kSide / 2; ++y)
    for (int x = 0; x < kSide; ++x) {
      float* px = &p[(y * kSide + x) * 4];
      px[0] = 1, px[1] = x == 0 ? 1.0f : 0.0f, px[2] = x == 0 ? 1.0f : 0.0f;
    }
  KTexture t;
  // Nearest filtering without mipmaps keeps texel edges hard, so each sampled pixel shows an exact
  // texel colour.
  t.uploadBitmap(p.data(), kSide, false, false, 0, false);
  t.envMode = 0;  // replace: the texture's colours as they are
  glViewport(0, 0, kGLWidth, kGLHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  t.bind(0);
  t.drawFullQuad(false);
  t.unbind(0);
  // The checks treat y = kGLHeight / 4 as the top half, so the image read back has its row 0 at
  // the top.
  const KImage img = ReadFramebuffer(kGLWidth, kGLHeight, true);
  auto at = [&](int x, int y) {
    const uint8_t* q = img.Pixel(x, y);
    return std::array<int, 3>{q[0], q[1], q[2]};
  };
  EXPECT_EQ(at(kGLWidth / 2, kGLHeight / 4), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(kGLWidth / 2, 3 * kGLHeight / 4), (std::array<int, 3>{0, 255, 0}));
  // The left texel column covers one eighth of the width, so x = 5 falls inside it in the top half
  // and is white.
  EXPECT_EQ(at(5, kGLHeight / 4), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(at(5, 3 * kGLHeight / 4), (std::array<int, 3>{0, 255, 0}));

  // Keeping the aspect in a 4:3 viewport: the square texture spans x in [-1, 1] of
  // [-4/3, 4/3], that is pixels 40..280, with black bars beside it.
  glClear(GL_COLOR_BUFFER_BIT);
  t.bind(0);
  t.drawFullQuad(true);
  t.unbind(0);
  const KImage kept = ReadFramebuffer(kGLWidth, kGLHeight, true);
  auto keptAt = [&](int x, int y) {
    const uint8_t* q = kept.Pixel(x, y);
    return std::array<int, 3>{q[0], q[1], q[2]};
  };
  // The 8-texel-wide square spans pixels 40..280, so each texel is (280 - 40) / 8 = 30 pixels
  // wide. Pixel 45 falls in the white first column (40..70) and 75 in the red one after it, while
  // 20 and 300 lie in the black bars.
  EXPECT_EQ(keptAt(20, kGLHeight / 4), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(keptAt(300, 3 * kGLHeight / 4), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(keptAt(45, kGLHeight / 4), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(keptAt(75, kGLHeight / 4), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(keptAt(275, 3 * kGLHeight / 4), (std::array<int, 3>{0, 255, 0}));
  // On failure both frames are kept for a look.
  if (HasFailure()) {
    const std::string stem = ::testing::TempDir() + "texture_full_quad_" + std::to_string(getpid());
    WritePng(stem + ".png", img);
    WritePng(stem + "_aspect.png", kept);
    ADD_FAILURE() << "frames written to " << stem << "*.png";
  }
}

}  // namespace
}  // namespace drux
