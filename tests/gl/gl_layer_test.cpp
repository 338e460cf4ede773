// gl_layer_test - the GL helper layer on a real offscreen Mesa context: the context itself,
// InitGLExtensions, the extension search, UploadTexture, bitmap fonts, state helpers, queries.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/gl_fixture.h"
#include "foundation/diagnostics.h"
#include "gl/bitmap_font.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/overlay.h"
#include "gl/queries.h"
#include "gl/readback.h"
#include "gl/state.h"
#include "gl/texture.h"

namespace drux {
namespace {

TEST(GLContext, HasRgba8With24DepthAnd8StencilBits) {
  GLint bits[6] = {};
  const GLenum queries[6] = {GL_RED_BITS,   GL_GREEN_BITS, GL_BLUE_BITS,
                             GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
  for (int i = 0; i < 6; ++i) glGetIntegerv(queries[i], &bits[i]);
  EXPECT_EQ(bits[0], 8);
  EXPECT_EQ(bits[1], 8);
  EXPECT_EQ(bits[2], 8);
  EXPECT_EQ(bits[3], 8);
  EXPECT_EQ(bits[4], 24);
  EXPECT_EQ(bits[5], 8);
  int w = 0, h = 0;
  GLEnv().host.DrawableSize(w, h);
  EXPECT_EQ(w, kGLWidth);
  EXPECT_EQ(h, kGLHeight);
}

TEST(InitGLExtensions, SecondCallChangesNoState) {
  std::vector<std::string> messages;
  SetMessageSink([&](std::string_view t) { messages.emplace_back(t); });
  InitGLExtensions();
  ASSERT_TRUE(GLInitialised());
  GLint front = 0, cull = 0;
  glGetIntegerv(GL_FRONT_FACE, &front);
  glGetIntegerv(GL_CULL_FACE_MODE, &cull);
  EXPECT_EQ(front, GL_CCW);
  EXPECT_EQ(cull, GL_BACK);
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  GLint localViewer = 0;
  glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &localViewer);
  EXPECT_EQ(localViewer, GL_TRUE);

  // Entry points follow the extension string: Mesa lists frame buffer objects, not the NV
  // coverage extension (whose stub it would hand out all the same).
  EXPECT_NE(glBindFramebufferEXT, nullptr);
  EXPECT_NE(glCreateShaderObjectARB, nullptr);
  EXPECT_EQ(glRenderbufferStorageMultisampleCoverageNV, nullptr);
  EXPECT_GE(GLCapabilities().maxAnisotropy, 1.0f);

  glFrontFace(GL_CW);
  glDisable(GL_NORMALIZE);
  messages.clear();
  InitGLExtensions();
  glGetIntegerv(GL_FRONT_FACE, &front);
  EXPECT_EQ(front, GL_CW);
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  EXPECT_TRUE(messages.empty());
  glFrontFace(GL_CCW);
  glEnable(GL_NORMALIZE);
  SetMessageSink(nullptr);
}

TEST(ExtensionSearch, MatchesWholeWordsOnly) {
  const struct {
    const char* list;
    const char* name;
    bool found;
  } cases[] = {
      {"GL_ARB_multitexture GL_EXT_fog", "GL_ARB_multitexture", true},
      {"GL_EXT_fog GL_ARB_multitexture", "GL_ARB_multitexture", true},       // last, no blank
      {"GL_EXT_fog GL_ARB_multitexture ", "GL_ARB_multitexture", true},      // last, blank
      {"GL_ARB_multitexture_ext GL_EXT_fog", "GL_ARB_multitexture", false},  // a longer name
      {"GL_ARB_multitexture_ext", "GL_ARB_multitexture", false},
      {"XGL_ARB_multitexture", "GL_ARB_multitexture", false},  // ends a longer name
      {"GL_ARB_multitexture_ext GL_ARB_multitexture", "GL_ARB_multitexture", true},
      {"", "GL_ARB_multitexture", false},
      {"GL_EXT_fog", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindWholeWord(c.list, c.name), c.found) << "'" << c.list << "' / " << c.name;
  }
}

TEST(ExtensionSearch, MissingExtensionIsReported) {
  std::vector<std::string> messages;
  SetMessageSink([&](std::string_view t) { messages.emplace_back(t); });
  // Listed by compatibility and ES contexts alike.
  EXPECT_TRUE(IsExtensionSupported("GL_EXT_blend_minmax"));
  EXPECT_FALSE(IsExtensionSupported("GL_ARB_multi"));
  SetMessageSink(nullptr);
  EXPECT_EQ(messages,
            (std::vector<std::string>{"GL Extension Error: GL_ARB_multi is not supported.\n"}));
}

// --- UploadTexture ---------------------------------------------------------------------------

GLint TexParam(GLenum name) {
  GLint v = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
  return v;
}

TEST(UploadTexture, FirstSourceRowEndsUpAtTheTop) {
  InitGLExtensions();
  // Row 0 red, row 1 green, two pixels each.
  const uint8_t pixels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  GLuint tex = CreateTexture2D(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, false, GL_NEAREST, pixels, 1);
  uint8_t back[16] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
  // GL row 0 is the bottom: it holds the second source row.
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], 255);
  EXPECT_EQ(back[8], 255);
  EXPECT_EQ(back[9], 0);
  EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  glDeleteTextures(1, &tex);
}

TEST(UploadTexture, OddRowWidthsNeedNoPadding) {
  InitGLExtensions();
  // 3 x 2 RGB rows of 9 bytes: a 4-byte row alignment would shear the second row.
  const uint8_t pixels[18] = {10, 20, 30, 40, 50, 60, 70, 80, 90,
                              11, 21, 31, 41, 51, 61, 71, 81, 91};
  GLuint tex = CreateTexture2D(3, 2, GL_RGB, GL_UNSIGNED_BYTE, false, GL_NEAREST, pixels, 1);
  std::vector<uint8_t> back(6 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  EXPECT_EQ(back[0], 11);   // bottom row = source row 1
  EXPECT_EQ(back[12], 10);  // top row = source row 0
  EXPECT_EQ(back[20], 70);
  glDeleteTextures(1, &tex);
}

TEST(UploadTexture, AnisotropyIsClampedToOneAndTheMaximum) {
  InitGLExtensions();
  ASSERT_TRUE(GLCapabilities().anisotropic);
  const float maxAniso = GLCapabilities().maxAnisotropy;
  const struct {
    float request;
    float expected;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {2, 2}, {maxAniso + 100, maxAniso}};
  for (const auto& c : cases) {
    GLuint tex =
        CreateTexture2D(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, false, GL_LINEAR, nullptr, c.request);
    GLfloat set = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &set);
    EXPECT_EQ(set, c.expected) << "request " << c.request;
    glDeleteTextures(1, &tex);
  }
}

TEST(UploadTexture, WithoutPixelsOnlyParametersAreSet) {
  InitGLExtensions();
  GLuint tex = CreateTexture2D(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, false, GL_LINEAR, nullptr, 1);
  GLint width = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(TexParam(GL_GENERATE_MIPMAP), GL_FALSE);
  glDeleteTextures(1, &tex);

  // With mipmap and no pixels, automatic generation is switched on for a later upload.
  tex = CreateTexture2D(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, true, GL_LINEAR, nullptr, 1);
  EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(TexParam(GL_GENERATE_MIPMAP), GL_TRUE);
  glDeleteTextures(1, &tex);
  tex = CreateTexture2D(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, true, GL_NEAREST, nullptr, 1);
  EXPECT_EQ(TexParam(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
  glDeleteTextures(1, &tex);
}

TEST(UploadTexture, MipmapsAreBuiltFromTheWholeImage) {
  InitGLExtensions();
  // 2 x 2 luminance: 0, 0 / 200, 200. Level 1 is their average only if built after the last row.
  const uint8_t pixels[4] = {0, 0, 200, 200};
  GLuint tex = CreateTexture2D(2, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, true, GL_LINEAR, pixels, 1);
  uint8_t level1[4] = {};
  glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
  EXPECT_NEAR(level1[0], 100, 1);
  glDeleteTextures(1, &tex);
}

TEST(TextureFormats, SizedFormatsAndComponentBytes) {
  EXPECT_EQ(SizedInternalFormat(GL_ALPHA), GL_ALPHA8);
  EXPECT_EQ(SizedInternalFormat(GL_RGB), GL_RGB8);
  EXPECT_EQ(SizedInternalFormat(GL_RGBA), GL_RGBA8);
  EXPECT_EQ(SizedInternalFormat(GL_LUMINANCE), GL_LUMINANCE8);
  EXPECT_EQ(SizedInternalFormat(GL_LUMINANCE_ALPHA), GL_LUMINANCE8_ALPHA8);
  EXPECT_EQ(SizedInternalFormat(GL_BGRA), 0);
  EXPECT_EQ(BytesPerComponent(GL_BYTE), 1);
  EXPECT_EQ(BytesPerComponent(GL_UNSIGNED_BYTE), 1);
  EXPECT_EQ(BytesPerComponent(GL_INT), 4);
  EXPECT_EQ(BytesPerComponent(GL_FLOAT), 4);
  EXPECT_EQ(BytesPerComponent(GL_SHORT), 0);
}

// --- Bitmap fonts --------------------------------------------------------------------------

size_t LitPixels() {
  KImage image = ReadFramebuffer(kGLWidth, kGLHeight);
  size_t lit = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4) lit += image.rgba[i] > 128;
  return lit;
}

void PrepareTextDraw() {
  glViewport(0, 0, kGLWidth, kGLHeight);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 1, 1);
}

TEST(BitmapFont, ListsDrawGlyphsAndANonPositiveBaseDrawsNothing) {
  int calls = 0;
  // Solid 4 x 6 blocks: the list path is tested apart from any installed font.
  SetGlyphProvider([&](const std::string&, int, bool, bool, std::vector<KFontGlyph>& glyphs) {
    ++calls;
    glyphs.assign(kBitmapFontListCount, KFontGlyph{4, 6, 0, 6, 5, std::vector<uint8_t>(24, 255)});
    return true;
  });
  GLint base = CreateBitmapFont("Anything", 6, true, false);
  SetGlyphProvider(nullptr);
  ASSERT_GT(base, 0);
  EXPECT_EQ(calls, 1);

  const KVector3 at{-0.5f, 0, 0};
  for (GLint none : {-1, 0}) {
    PrepareTextDraw();
    DrawBitmapText(none, &at, "HELLO");
    EXPECT_EQ(LitPixels(), 0u) << "list base " << none;
  }
  PrepareTextDraw();
  DrawBitmapText(base, &at, nullptr);
  EXPECT_EQ(LitPixels(), 0u);
  DrawBitmapText(base, &at, "\xE4\xFF AB");  // codes above 127 are lists too
  EXPECT_EQ(LitPixels(), 5u * 24u);          // one block per byte, side by side
  GLint listBase = -1;
  glGetIntegerv(GL_LIST_BASE, &listBase);
  EXPECT_EQ(listBase, 0);  // the list attribute is restored
  DeleteFontLists(base);
  EXPECT_FALSE(glIsList(static_cast<GLuint>(base)));
}

TEST(BitmapFont, FailingTwiceGivesMinusOne) {
  int calls = 0;
  SetGlyphProvider([&](const std::string&, int, bool, bool, std::vector<KFontGlyph>&) {
    ++calls;
    return false;
  });
  EXPECT_EQ(CreateBitmapFont("Arial", 20, true, false), -1);
  SetGlyphProvider(nullptr);
  EXPECT_EQ(calls, 2);
}

TEST(BitmapFont, ArialFromTheInstalledFontsDrawsText) {
  GLint base = CreateBitmapFont("Arial", 28, true, false);
  ASSERT_GT(base, 0);
  PrepareTextDraw();
  const KVector3 at{-0.9f, 0, 0};
  DrawBitmapText(base, &at, "Element");
  EXPECT_GT(LitPixels(), 50u);
  DeleteFontLists(base);
}

// --- Display lists and vertex arrays ---------------------------------------------------------

// The colour at the centre of the pixel (x, y), as RGBA bytes packed 0xRRGGBBAA.
uint32_t PixelAt(const KImage& image, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * kGLWidth + x) * 4;
  uint32_t rgba = 0;
  for (int c = 0; c < 4; ++c) rgba = rgba << 8 | image.rgba[at + c];
  return rgba;
}

TEST(DisplayLists, VerticesSharingAPositionKeepTheirColoursAndThePlayersIndexBufferIsItsOwn) {
  InitGLExtensions();
  // The player's index buffer, bound before the list is compiled.
  GLuint mine = 0;
  glGenBuffersARB(1, &mine);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mine);
  const uint16_t before[4] = {1, 2, 3, 4};
  glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, sizeof before, before, GL_STATIC_DRAW_ARB);

  // Two quads meeting at x = 0: the corners on the seam are at the same places, in other colours.
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_QUADS);
  glColor3f(1, 0, 0);
  glVertex2f(-1, -1);
  glVertex2f(0, -1);
  glVertex2f(0, 1);
  glVertex2f(-1, 1);
  glColor3f(0, 1, 0);
  glVertex2f(0, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(0, 1);
  glEnd();
  glEndList();

  // Data the player gives its own binding after the list lands in its buffer, not the list's.
  const uint16_t after[4] = {5, 6, 7, 8};
  glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, sizeof after, after, GL_STATIC_DRAW_ARB);
  for (int pass = 0; pass < 2; ++pass) {
    PrepareTextDraw();
    glCallList(list);
    const KImage image = ReadFramebuffer(kGLWidth, kGLHeight);
    for (int y : {1, kGLHeight / 2, kGLHeight - 2}) {
      EXPECT_EQ(PixelAt(image, kGLWidth / 2 - 2, y), 0xFF0000FFu) << "pass " << pass << " y " << y;
      EXPECT_EQ(PixelAt(image, kGLWidth / 2 + 1, y), 0x00FF00FFu) << "pass " << pass << " y " << y;
    }
  }
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mine);
  const auto* read =
      static_cast<const uint16_t*>(glMapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GL_READ_ONLY_ARB));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(read, read + 4), std::vector<uint16_t>(after, after + 4));
  glUnmapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  glDeleteBuffersARB(1, &mine);
  glDeleteLists(list, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(VertexArray, LongTriangleListsDrawEveryTriangle) {
  // Cells of a 40 x 25 grid over the whole view, two triangles each: 6,000 vertices, not a
  // whole number of any power of two.
  constexpr int kColumns = 40, kRows = 25;
  struct Layout {
    int size;
    int floats;  // per vertex
  };
  for (const Layout layout : {Layout{4, 4}, Layout{3, 3}, Layout{4, 5}}) {
    std::vector<float> vertices;
    auto corner = [&](int cx, int cy) {
      const float v[5] = {2.0f * cx / kColumns - 1, 2.0f * cy / kRows - 1, 0, 1, -7};
      vertices.insert(vertices.end(), v, v + layout.floats);
    };
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kColumns; ++x)
        for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
          corner(x + dx, y + dy);
    PrepareTextDraw();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(layout.size, GL_FLOAT, layout.floats * static_cast<GLsizei>(sizeof(float)),
                    vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, kColumns * kRows * 6);
    glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(LitPixels(), static_cast<size_t>(kGLWidth) * kGLHeight)
        << "size " << layout.size << ", " << layout.floats << " floats a vertex";
  }
}

// --- State helpers, overlays and queries ------------------------------------------------------

TEST(GLState, WriteMasksFollowTheFlagBits) {
  SetWriteMasks(0x15);  // red, blue, depth
  GLboolean color[4];
  GLboolean depth = GL_FALSE;
  GLint stencil = -1;
  glGetBooleanv(GL_COLOR_WRITEMASK, color);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil);
  EXPECT_EQ(color[0], GL_TRUE);
  EXPECT_EQ(color[1], GL_FALSE);
  EXPECT_EQ(color[2], GL_TRUE);
  EXPECT_EQ(color[3], GL_FALSE);
  EXPECT_EQ(depth, GL_TRUE);
  EXPECT_EQ(stencil & 0xFF, 0);
  SetWriteMasks(0x2A);  // green, alpha, stencil
  glGetBooleanv(GL_COLOR_WRITEMASK, color);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil);
  EXPECT_EQ(color[1], GL_TRUE);
  EXPECT_EQ(color[3], GL_TRUE);
  EXPECT_EQ(depth, GL_FALSE);
  EXPECT_EQ(stencil & 0xFF, 0xFF);
  SetWriteMasks(0x3F);
}

TEST(GLState, TexGenModes) {
  SetTexGenMode(2);
  GLint mode = 0;
  glGetTexGeniv(GL_R, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_REFLECTION_MAP);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_R));
  SetTexGenMode(1);
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  SetTexGenMode(7);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S) || glIsEnabled(GL_TEXTURE_GEN_T) ||
               glIsEnabled(GL_TEXTURE_GEN_R));
}

TEST(Overlay, KeepAspectWidensTheLongerSideAndEndRestoresTheProjection) {
  glViewport(0, 0, 200, 100);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScalef(3, 3, 3);
  GLint depth = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  BeginOverlay2D(true);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  GLfloat p[16];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  EXPECT_FLOAT_EQ(p[0], 0.5f);  // x in [-2, 2]
  EXPECT_FLOAT_EQ(p[5], 1.0f);  // y in [-1, 1]
  EndOverlay2D();
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  EXPECT_FLOAT_EQ(p[0], 3.0f);
  GLint after = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &after);
  EXPECT_EQ(after, depth);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glViewport(0, 0, kGLWidth, kGLHeight);
}

TEST(Queries, FrustumEyeAndViewport) {
  glViewport(3, 4, 50, 60);
  int w = 0, h = 0;
  GetViewportSize(w, h);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 60);
  glViewport(0, 0, kGLWidth, kGLHeight);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 2, -3, 4, 5, 100);
  float l, r, b, t, n, f;
  GetFrustumExtents(l, r, b, t, n, f);
  EXPECT_NEAR(l, -1, 1e-4);
  EXPECT_NEAR(r, 2, 1e-4);
  EXPECT_NEAR(b, -3, 1e-4);
  EXPECT_NEAR(t, 4, 1e-4);
  EXPECT_NEAR(n, 5, 1e-4);
  EXPECT_NEAR(f, 100, 1e-2);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(3, 4, 5, 0, 0, 0, 0, 1, 0);
  KVector4 eye = GetEyePosition();
  EXPECT_NEAR(eye.x, 3, 1e-4);
  EXPECT_NEAR(eye.y, 4, 1e-4);
  EXPECT_NEAR(eye.z, 5, 1e-4);
  EXPECT_EQ(eye.w, 1);

  // P x MV applied to the eye's target (the origin) lands on the view axis.
  float mvp[16];
  GetModelviewProjection(mvp);
  KMatrix34 mv = GetModelviewTransform();
  EXPECT_NEAR(mv.m[11], -std::sqrt(50.0f), 1e-4);  // the origin lies sqrt(50) ahead
  // The origin sits on the view axis, which this off-centre frustum maps to
  // x = -(r + l) / (r - l), y = -(t + b) / (t - b) in device coordinates.
  EXPECT_NEAR(mvp[12] / mvp[15], -1.0f / 3.0f, 1e-5);
  EXPECT_NEAR(mvp[13] / mvp[15], -1.0f / 7.0f, 1e-5);

  glLoadIdentity();
  PushTransform(KMatrix34::Translation(1, 2, 3), true);
  GLint stack = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stack);
  EXPECT_EQ(stack, 2);
  KMatrix34 pushed = GetModelviewTransform();
  EXPECT_EQ(pushed.m[9], 1);
  EXPECT_EQ(pushed.m[11], 3);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace
}  // namespace drux
