// texture_target_test - GL CubeMap rendered from a scene, Resize and GL2Bitmap through the engine.
#include "bitmap/bitmap.h"
#include "render/render_target.h"
#include "shader_gl_util.h"

namespace drux {
namespace {

using namespace drux::test;

// An unlit sphere of one colour at a place.
KOperator* AddMarker(Graph& g, float x, float y, float z, uint32_t colour) {
  // The sphere gets a Material whose diffuse and ambient are both the marker colour, then a Set
  // Transform moves it; the transform is returned because it is the last operator of the chain, so
  // linking it into a scene brings the whole marker.
  KOperator* s = AddSphere(g);
  KOperator* m = g.Add("Material");
  m->Link(s);
  SetColor(m, "Diffuse", colour);
  SetColor(m, "Ambient", colour);
  SetInt(m, "LightMode", 0);
  KOperator* t = g.Add("Set Transform");
  t->Link(m);
  SetVector(t, "Position", x, y, z);
  return t;
}

TEST_F(ShaderGL, CubeMapFromASceneRendersEachDirectionIntoItsOwnFace) {
  Graph g;
  // Markers in the six axis directions: +X red, -X green, +Y blue, -Y yellow, +Z magenta, -Z cyan.
  const struct {
    float x, y, z;
    uint32_t colour;
    std::array<int, 3> rgb;
  } markers[6] = {{5, 0, 0, 0x00FF0000u, {255, 0, 0}},   {-5, 0, 0, 0x0000FF00u, {0, 255, 0}},
                  {0, 5, 0, 0x000000FFu, {0, 0, 255}},   {0, -5, 0, 0x00FFFF00u, {255, 255, 0}},
                  {0, 0, 5, 0x00FF00FFu, {255, 0, 255}}, {0, 0, -5, 0x0000FFFFu, {0, 255, 255}}};
  KOperator* scene = g.Add("Scene");
  for (const auto& m : markers) scene->Link(AddMarker(g, m.x, m.y, m.z, m.colour));
  KOperator* cube = g.Add("GL CubeMap");
  cube->Link(scene);
  SetInt(cube, "Size", 2);  // 64
  KTexture* t = TextureFrame(cube);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->valid);
  EXPECT_EQ(t->target, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
  EXPECT_EQ(t->width, 64);
  std::vector<uint8_t> px(64 * 64 * 4);
  glBindTexture(GL_TEXTURE_CUBE_MAP, t->glName);
  // Rows come back tightly packed, so pixel (x, y) of a face sits at byte (y * 64 + x) * 4.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::array<std::array<int, 3>, 6> centres{};
  for (int k = 0; k < 6; ++k) {
    // The face targets follow POSITIVE_X in GL order +X, -X, +Y, -Y, +Z, -Z, the same order as the
    // markers table, so face k is compared with markers[k].
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(k), 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, px.data());
    // The centre pixel (32, 32), at byte (32 * 64 + 32) * 4 = 8320, is expected to show the marker
    // five units out along that face's axis.
    const uint8_t* c = &px[(32 * 64 + 32) * 4];
    centres[static_cast<size_t>(k)] = {c[0], c[1], c[2]};
    KImage face;
    face.width = face.height = 64;
    // The face is kept in GL row order, bottom row first, without the flip TextureImage applies.
    face.rgba = px;
    KeepPicture("cube_face_" + std::to_string(k), face);
  }
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  for (int k = 0; k < 6; ++k) {
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(centres[static_cast<size_t>(k)][static_cast<size_t>(ch)],
                  markers[k].rgb[static_cast<size_t>(ch)], 3)
          << "face " << k << " channel " << ch;
    }
  }
  EXPECT_FLOAT_EQ(t->cubePosition.x, 0);
}

TEST_F(ShaderGL, ResizeSizesAndTheBoxFilter) {
  Graph g;
  KOperator* perlin = g.Add("Gen Perlin");
  SetInt(perlin, "Width", 512);
  SetInt(perlin, "Height", 256);
  KTexture* source = TextureFrame(perlin);
  ASSERT_EQ(source->width, 512);
  const KImage in = TextureImage(*source);
  const struct {
    int resolution, w, h;
  } rows[] = {{0, 256, 128}, {1, 128, 64}, {2, 64, 32}, {3, 256, 128}, {4, 128, 64}};
  for (const auto& r : rows) {
    KOperator* resize = g.Add("Resize");
    resize->Link(perlin);
    SetInt(resize, "Resolution", r.resolution);
    KTexture* out = TextureFrame(resize);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width, r.w) << r.resolution;
    EXPECT_EQ(out->height, r.h) << r.resolution;
    if (r.resolution != 3) continue;
    // Halving through the filter program: each output pixel is the mean of its 2 x 2 block.
    const KImage img = TextureImage(*out);
    int worst = 0;
    // A sparse grid of every seventh row and fifth column: output (5, 7), for example, is checked
    // against the input block at columns 10..11, rows 14..15.
    for (int y = 0; y < r.h; y += 7) {
      for (int x = 0; x < r.w; x += 5) {
        // A rounded mean: a block of 10, 11, 11, 11 sums to 43, and (43 + 2) / 4 = 11, where plain
        // division would give 10.
        const int mean = (in.Pixel(2 * x, 2 * y)[0] + in.Pixel(2 * x + 1, 2 * y)[0] +
                          in.Pixel(2 * x, 2 * y + 1)[0] + in.Pixel(2 * x + 1, 2 * y + 1)[0] + 2) /
                         4;
        worst = std::max(worst, std::abs(int(img.Pixel(x, y)[0]) - mean));
      }
    }
    EXPECT_LE(worst, 2);
  }
}

TEST_F(ShaderGL, GL2BitmapRoundTripIsTheIdentity) {
  Graph g;
  KOperator* noise = g.Add("Perlin");
  SetInt(noise, "Size", 2);  // 64 x 64
  KOperator* tex = g.Add("GL Texture");
  tex->Link(noise);
  SetInt(tex, "MipMap", 0);
  SetInt(tex, "Filtering", 0);
  KOperator* back = g.Add("GL2Bitmap");
  back->Link(tex);
  auto* out = static_cast<KBitmap*>(Frame(back));
  const auto* original = static_cast<KBitmap*>(noise->output.get());
  ASSERT_NE(out, nullptr);
  ASSERT_NE(original, nullptr);
  ASSERT_EQ(out->side, 64);
  float worst = 0;
  float spread = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const float a = original->row(y)[x * 4 + ch], b = out->row(y)[x * 4 + ch];
        // The source is clamped to 0..1 before comparing, since 8-bit storage cannot hold values
        // outside that range.
        worst = std::max(worst, std::abs(std::clamp(a, 0.0f, 1.0f) - b));
        // Each source value is also compared with the first pixel of its own row, so a flat
        // picture, which any round trip would reproduce, fails the spread check below.
        spread = std::max(spread, std::abs(original->row(y)[ch] - a));
      }
    }
  }
  // One 8-bit step is 1/255, about 0.0039; the 1e-4 adds slack for float rounding.
  EXPECT_LE(worst, 1.0f / 255.0f + 1e-4f);  // 8-bit storage, rows in the same order
  EXPECT_GT(spread, 0.1f);                  // a picture with rows that differ
}

}  // namespace
}  // namespace drux
