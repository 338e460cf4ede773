// text_gl_test - 3D text, lists and particles drawn on the offscreen Mesa context: right-aligned
// lines ending at one pixel column, the texture matrix stack across a long textured list,
// template cells choosing atlas cells, a menu golden with hover and selection, particle points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bitmap/png_file.h"
#include "bitmap/texture.h"
#include "common/gl_fixture.h"
#include "foundation/crand.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "golden/golden.h"
#include "mesh/object.h"
#include "mesh/object_draw.h"
#include "mesh/object_list.h"
#include "render/core/material.h"
#include "render/register.h"
#include "text/font3d.h"
#include "text/list_object.h"
#include "text/particles.h"
#include "text/register.h"
#include "text/text_object.h"

namespace drux {
namespace {

class TextGL : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    RegisterRenderOperators();
    RegisterTextOperators();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    // Pixel units: x right, y up, origin bottom left.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kGLWidth, 0, kGLHeight, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Unlit white: the row colours show as they are, with no lights in the test scene.
    saved_.CopyFrom(ObjectDefaultMaterial());
    ObjectDefaultMaterial().lightMode = 0;
    ObjectDefaultMaterial().diffuse = {1, 1, 1, 1};
  }
  void TearDown() override {
    ObjectDefaultMaterial().CopyFrom(saved_);
    for (int i = 0; i < 8; ++i) ObjectDefaultMaterial().textures[i] = nullptr;
    GLTest::TearDown();
  }
  KMaterial saved_;
};

KImage ReadFrame() {
  KImage img;
  img.width = kGLWidth;
  img.height = kGLHeight;
  img.rgba.resize(static_cast<size_t>(kGLWidth) * kGLHeight * 4);
  std::vector<uint8_t> rows(img.rgba.size());
  glReadPixels(0, 0, kGLWidth, kGLHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  for (int y = 0; y < kGLHeight; ++y)
    std::copy_n(rows.data() + static_cast<size_t>(kGLHeight - 1 - y) * kGLWidth * 4, kGLWidth * 4,
                img.rgba.data() + static_cast<size_t>(y) * kGLWidth * 4);
  return img;
}

// Keeps a frame under build-g for looking at it.
void Keep(const KImage& img, const std::string& name) {
  WritePng(std::string(DRUX_BINARY_DIR) + "/text-gl-" + name + ".png", img, nullptr);
}

// The rightmost and leftmost lit columns in GL rows [y0, y1); -1 when nothing is lit.
std::pair<int, int> LitColumns(const KImage& img, int y0, int y1) {
  int left = -1, right = -1;
  for (int gy = y0; gy < y1; ++gy) {
    const int y = kGLHeight - 1 - gy;
    for (int x = 0; x < kGLWidth; ++x)
      if (img.Pixel(x, y)[0] > 128) {
        if (left < 0 || x < left) left = x;
        right = std::max(right, x);
      }
  }
  return {left, right};
}

int LitCount(const KImage& img) {
  int n = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    if (img.rgba[i] > 40 || img.rgba[i + 1] > 40 || img.rgba[i + 2] > 40) ++n;
  return n;
}

// [SECTION] 3D text

TEST_F(TextGL, RightAlignedLinesEndAtOnePixelColumn) {
  // Both lines end in the same glyph, so their ink ends where their advances end.
  K3DTextObject text("Arial", false, false, DeviationFromTesselation(10), 0);
  text.alignment = 2;
  text.position = {300, 170, 0, 0};
  text.SetText("MMWH\r\nH");
  text.SetSize(50);
  ASSERT_TRUE(text.Draw(nullptr, 0, false, 0));
  const KImage img = ReadFrame();
  Keep(img, "right-aligned");
  const auto line1 = LitColumns(img, 170, 210);
  const auto line2 = LitColumns(img, 120, 160);
  ASSERT_GE(line1.second, 0);
  ASSERT_GE(line2.second, 0);
  EXPECT_EQ(line1.second, line2.second);
  EXPECT_LT(line1.first, line2.first - 100);  // the first line is much longer
  // The right edge sits near the position: the H's right bearing inside its advance.
  EXPECT_LE(line1.second, 300);
  EXPECT_GE(line1.second, 290);

  // Left-aligned: both lines start at one column too (same first glyph).
  glClear(GL_COLOR_BUFFER_BIT);
  text.alignment = 0;
  text.position = {20, 170, 0, 0};
  text.SetText("HMW\nH");
  ASSERT_TRUE(text.Draw(nullptr, 0, false, 0));
  const KImage left = ReadFrame();
  EXPECT_EQ(LitColumns(left, 170, 210).first, LitColumns(left, 120, 160).first);
}

TEST_F(TextGL, ControlCodesAndMissingFacesDrawNothing) {
  // Codes below 32 are empty lists of the font itself, never another object's list.
  const GLuint foreign = glGenLists(40);
  for (GLuint i = 0; i < 40; ++i) {
    glNewList(foreign + i, GL_COMPILE);
    glRectf(0, 0, kGLWidth, kGLHeight);
    glEndList();
  }
  K3DTextObject text("Arial", false, false, 100, 0);
  text.position = {10, 100, 0, 0};
  text.SetText(std::string("\x01\x02\t\x1f", 4));
  text.SetSize(40);
  text.tracking = 0.1f;
  ASSERT_TRUE(text.Draw(nullptr, 0, false, 0));
  text.tracking = 0;
  text.SetText(std::string("A\x03", 2) + "B");
  ASSERT_TRUE(text.Draw(nullptr, 0, false, 0));
  const KImage img = ReadFrame();
  glDeleteLists(foreign, 40);
  EXPECT_GT(LitCount(img), 50);
  EXPECT_LT(LitCount(img), kGLWidth * kGLHeight / 10);

  glClear(GL_COLOR_BUFFER_BIT);
  K3DTextObject none(nullptr, false, false, 100, 0);
  none.SetText("nothing");
  none.SetSize(40);
  none.Draw(nullptr, 0, false, 0);
  EXPECT_EQ(LitCount(ReadFrame()), 0);
}

TEST_F(TextGL, ExtrudedLitTextShowsItsFrontAndSides) {
  // Perspective view from the upper right: the walls show as a darker band beside the front.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.4, 0.4, -0.3, 0.3, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(-2.0f, -0.6f, -7.5f);
  glRotatef(-30, 0, 1, 0);
  glRotatef(20, 1, 0, 0);
  const float dir[4] = {0.3f, 0.5f, 1, 0};
  const float white[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, dir);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glEnable(GL_LIGHT0);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_NORMALIZE);
  ObjectDefaultMaterial().lightMode = 2;
  ObjectDefaultMaterial().diffuse = {1, 0.7f, 0.2f, 1};
  ObjectDefaultMaterial().specular = {0, 0, 0, 1};  // exponent 0 would add full white everywhere
  K3DTextObject text("Times New Roman", true, false, DeviationFromTesselation(8), 0.4f);
  text.SetText("Drux");
  text.SetSize(2);
  ASSERT_TRUE(text.Draw(nullptr, 0, false, 0));
  glDisable(GL_LIGHT0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_NORMALIZE);
  const KImage img = ReadFrame();
  Keep(img, "extruded");
  EXPECT_GT(LitCount(img), 3000);
  EXPECT_TRUE(golden::MatchesGolden(img, "text_extruded"));
}

// [SECTION] Lists

std::unique_ptr<KListObject> PixelList(int rows, float rowHeight) {
  auto l = std::make_unique<KListObject>();
  l->visibleElements = rows;
  l->offset = {0, -rowHeight, 0, 0};
  l->scrollVector = {0, 1, 0, 0};
  l->hoverPos = l->selectionPos = -100;
  for (KListTextStyle& s : l->styles) {
    s.size = rowHeight * 0.8f;
    s.tracking = s.leading = 0;
    s.styleBits = 0;
    s.deviation = DeviationFromTesselation(6);
  }
  l->elements[0] = {{10, kGLHeight - rowHeight, 0, 0}, {0.7f, 0.7f, 0.7f, 1}, 1};
  return l;
}

TEST_F(TextGL, TwentyTexturedRowsLeaveTheTextureStackAtOne) {
  // An atlas texture makes every Apply push a texture matrix; each cell's Unapply pops it.
  KTexture texture;
  const uint8_t pixels[16] = {255, 255, 255, 255, 200, 200, 200, 255,
                              200, 200, 200, 255, 255, 255, 255, 255};
  texture.upload2D(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, false, false, pixels, 0, false);
  texture.atlasX = 2;
  ObjectDefaultMaterial().setTexture(&texture, 0);
  auto list = PixelList(20, 12);
  std::string text;
  for (int i = 0; i < 20; ++i) text += "row " + std::to_string(i) + "\n";
  list->SetItems(text);
  ASSERT_TRUE(list->Draw(nullptr, 0, false, 0));
  glActiveTexture(GL_TEXTURE0);
  GLint depth = 0;
  glMatrixMode(GL_TEXTURE);
  glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depth);
  glMatrixMode(GL_MODELVIEW);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const KImage img = ReadFrame();
  Keep(img, "textured-list");
  // All twenty rows were drawn: ink in the band of the first and of the last row.
  EXPECT_GE(LitColumns(img, kGLHeight - 12, kGLHeight).second, 0);
  EXPECT_GE(LitColumns(img, kGLHeight - 20 * 12, kGLHeight - 19 * 12).second, 0);
  ObjectDefaultMaterial().setTexture(nullptr, 0);
}

TEST_F(TextGL, TemplateCellsPickAtlasCellsAndNeedATemplate) {
  auto list = PixelList(3, 60);
  list->elements[0].type = 4;  // template only
  list->SetItems("2\n3\nnot a number");
  // Without a template, a type-4 element draws nothing.
  ASSERT_TRUE(list->Draw(nullptr, 0, false, 0));
  EXPECT_EQ(LitCount(ReadFrame()), 0);

  // A quad template with a 2 x 2 atlas; each row's number chooses the cell.
  KObjectList source;
  auto quad = std::make_unique<KObject>();
  const float corners[4][2] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  quad->vertices.resize(4);
  for (int i = 0; i < 4; ++i) {
    quad->vertices[static_cast<size_t>(i)].position = {corners[i][0], corners[i][1], 0, 1};
    quad->vertices[static_cast<size_t>(i)].normal = {0, 0, 1, 0};
  }
  quad->faces.resize(2);
  const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) {
      quad->faces[static_cast<size_t>(f)].corner[k] = tri[f][k];
      quad->faces[static_cast<size_t>(f)].cornerNormal[k] = {0, 0, 1, 0};
    }
  quad->ComputeBounds();
  KTexture atlas;
  const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
  atlas.upload2D(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, false, false, px, 0, false);
  atlas.atlasX = atlas.atlasY = 2;
  KObjectList materials;
  source.Append(std::move(quad));
  source.At(0)->material = std::make_unique<KMaterial>();
  source.At(0)->material->lightMode = 0;
  source.At(0)->material->setTexture(&atlas, 0);
  list->SetTemplate(*source.At(0));
  ASSERT_NE(list->templateObject, nullptr);
  ASSERT_TRUE(list->Draw(nullptr, 0, false, 0));
  // The last row's text is no number: its cell index is 0.
  EXPECT_EQ(atlas.atlasIndex, 0);
  const KImage img = ReadFrame();
  Keep(img, "template-atlas");
  EXPECT_GT(LitCount(img), 3 * 30 * 30);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextGL, MenuWithHoverAndSelectionGolden) {
  auto list = PixelList(8, 28);
  list->elements[0] = {{16, kGLHeight - 30, 0, 0}, {0.55f, 0.55f, 0.6f, 1}, 1};
  list->elements[1] = {{300, kGLHeight - 30, 0, 0}, {0.4f, 0.7f, 0.4f, 1}, 3};
  list->styles[2].alignment = 2;
  list->styles[2].fontIndex = 2;  // Courier New for the numbers
  list->styles[1].styleBits = 1;  // bold for the selected row
  list->styles[1].size = 26;
  list->hoverColor = {1, 0.6f, 0.1f, 1};
  list->hoverPos = 1.5f;
  list->hoverType = 0;
  list->selectionColor = {0.3f, 0.8f, 1, 1};
  list->selectionPos = 5;
  list->selectionType = 2;
  list->scrollPos = 0.5f;
  list->SetItems(
      "Paris|12\r\nRome|7\r\nOslo|3\r\nMadrid|120\r\nWien|45\r\nLisboa|8\r\nPraha|61\r\n"
      "Dublin|9\r\nBern|1\r\n");
  ASSERT_TRUE(list->Draw(nullptr, 0, false, 0));
  const KImage img = ReadFrame();
  Keep(img, "menu");
  EXPECT_GT(LitCount(img), 2000);
  EXPECT_TRUE(golden::MatchesGolden(img, "text_list_menu"));
}

// [SECTION] Particles

TEST_F(TextGL, ParticleCloudDrawsGreyPointsOfItsSize) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-6, 6, -4.5, 4.5, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  CRandSeed(3);
  KParticleObject cloud(2000, 2.7f, 0, false);
  ASSERT_TRUE(cloud.Draw(nullptr, 0, false, 0));
  GLfloat size = 0;
  glGetFloatv(GL_POINT_SIZE, &size);
  EXPECT_FLOAT_EQ(size, 2);
  const KImage img = ReadFrame();
  Keep(img, "particles");
  // Grey 0.2 points in the positive quadrant (start positions 0..51.6, scaled by 0.1).
  int grey = 0, elsewhere = 0;
  for (int y = 0; y < kGLHeight; ++y)
    for (int x = 0; x < kGLWidth; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      if (p[0] == 0) continue;
      EXPECT_NEAR(p[0], 51, 1);
      (x >= kGLWidth / 2 - 2 && y <= kGLHeight / 2 + 2) ? ++grey : ++elsewhere;
    }
  EXPECT_GT(grey, 2000);
  EXPECT_EQ(elsewhere, 0);

  // Animated, each draw advances the slot one step: the cloud winds onto the attractor's two
  // wings, reaching negative x where no start position lies.
  glClear(GL_COLOR_BUFFER_BIT);
  KParticleObject moving(2000, 1, 0, true);
  for (int i = 0; i < 150; ++i) ASSERT_TRUE(moving.Draw(nullptr, 0, false, 0));
  const KImage wound = ReadFrame();
  Keep(wound, "particles-animated");
  int leftHalf = 0;
  for (int y = 0; y < kGLHeight; ++y)
    for (int x = 0; x < kGLWidth / 2 - 10; ++x) leftHalf += wound.Pixel(x, y)[0] != 0;
  EXPECT_GT(leftHalf, 100);
  glPointSize(1);
}

}  // namespace
}  // namespace drux
