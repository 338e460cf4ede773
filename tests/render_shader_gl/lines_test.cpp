// lines_test - Lines draws the handwriting ink of the script layer into a texture: strokes of
// joined quads whose width follows the pen speed, pen lifts, and only complete point pairs.
#include "script/point_list.h"
#include "script/script_host.h"
#include "shader_gl_util.h"

namespace drux {
namespace {

using namespace drux::test;

bool IsLine(const uint8_t* p) {
  return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

TEST_F(ShaderGL, LinesDrawsStrokesWithPenLifts) {
  CreateScriptState();
  // A stroke along x at y = 0, a pen lift, a second stroke at y = 40 (drawn 200 units lower), and
  // a lone trailing value that the point list drops.
  ASSERT_EQ(
      RunChunk("g_points = {0, 0, 10, 0, 20, 0, 30, 0, -1000, -1000, 0, 40, 10, 40, 20, 40, 7}"
               " g_hwrcnt = 17"),
      0);
  PointList().refresh();
  ASSERT_EQ(PointList().size(), 16);

  Graph g;
  KOperator* lines = g.Add("Lines");
  SetColor(lines, "BGColor", 0x00000020u);
  SetColor(lines, "LineColor", 0x00FF0000u);
  SetFloat(lines, "LineWidthMin", 50);
  SetFloat(lines, "LineWidthMax", 50);
  SetFloat(lines, "X", 100);
  SetFloat(lines, "Y", -150);  // strokes start at (100, 250) of the 500 x 500 layout
  KTexture* t = TextureFrame(lines);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->width, kGLWidth);  // OffscreenRes 2: the viewport size
  const KImage img = TextureImage(*t);
  KeepPicture("lines", img);
  // Layout to pixels: x * 320 / 500, rows counted from the top: (500 - y) * 240 / 500.
  auto pixel = [&](float x, float y) {
    return img.Pixel(static_cast<int>(x * kGLWidth / 500),
                     static_cast<int>((500 - y) * kGLHeight / 500));
  };
  EXPECT_TRUE(IsLine(pixel(220, 250)));   // first stroke, x 100..250
  EXPECT_TRUE(IsLine(pixel(180, 50)));    // second stroke, x 100..200 at y 50
  EXPECT_FALSE(IsLine(pixel(300, 250)));  // past the first stroke's end
  EXPECT_FALSE(IsLine(pixel(180, 150)));  // between the strokes: the pen was lifted
  EXPECT_EQ(pixel(400, 400)[2], 0x20);    // background colour
  // The strokes widen with the smoothed width: thin at the start, wide at the end.
  auto thickness = [&](float x) {
    int n = 0;
    for (int row = 0; row < kGLHeight; ++row) {
      const int col = static_cast<int>(x * kGLWidth / 500);
      if (row > kGLHeight * 125 / 500 && row < kGLHeight * 375 / 500 && IsLine(img.Pixel(col, row)))
        ++n;
    }
    return n;
  };
  EXPECT_LT(thickness(120), thickness(240));
  CloseScriptState();
  PointList().clear();
}

}  // namespace
}  // namespace drux
