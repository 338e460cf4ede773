// golden_test - pictures where the picture is the behaviour: super-shader materials under 1, 4
// and 8 lights, a chain of post passes, and depth of field (tests/golden/golden.h).
#include <cmath>

#include "golden/golden.h"
#include "render/render_target.h"
#include "shader_gl_util.h"

namespace drux {
namespace {

using namespace drux::test;

// A lit super-shader sphere under `count` coloured lights around it.
KImage SuperShaderSphere(int count) {
  static const uint32_t kColours[8] = {0x00FFFFFFu, 0x00FF3030u, 0x0030FF30u, 0x003030FFu,
                                       0x00FFFF30u, 0x00FF30FFu, 0x0030FFFFu, 0x00FF9030u};
  Graph g;
  KOperator* sphere = AddSphere(g);
  KOperator* mat = g.Add("ShaderMaterial");
  mat->Link(sphere);
  SetColor(mat, "Diffuse", 0x00B0B0B0u);
  SetColor(mat, "Ambient", 0x00101010u);
  SetFloat(mat, "SpecularExponent", 5);
  KOperator* scene = g.Add("Scene");
  scene->Link(mat);
  for (int i = 0; i < count; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count) + 0.4f;
    // Dimmer lights when there are many, so that they add up to a picture rather than to white.
    const float scale = count > 4 ? 0.35f : 1.0f;
    uint32_t colour = 0;
    for (int shift : {0, 8, 16}) {
      const auto byte = static_cast<float>((kColours[i] >> shift) & 0xFF);
      colour |= static_cast<uint32_t>(byte * scale) << shift;
    }
    KOperator* l = AddLight(g, 3 * std::cos(a), -2.5f, 3 * std::sin(a), colour);
    scene->Link(l);
  }
  auto* s = static_cast<KScene*>(Frame(scene));
  EXPECT_NE(s, nullptr);
  if (s == nullptr) return {};
  EXPECT_EQ(static_cast<int>(s->lights.size()), count);
  DrawSceneDirect(*s);
  return ReadFramebuffer(kGLWidth, kGLHeight, true);
}

TEST_F(ShaderGL, GoldenSuperShaderWithOneFourAndEightLights) {
  for (int count : {1, 4, 8}) {
    const KImage img = SuperShaderSphere(count);
    // A frame with a lit object in it, before any comparison: centre brighter than the corner.
    ASSERT_GT(img.Pixel(160, 120)[0] + img.Pixel(160, 120)[1] + img.Pixel(160, 120)[2],
              img.Pixel(5, 5)[0] + img.Pixel(5, 5)[1] + img.Pixel(5, 5)[2] + 60);
    EXPECT_TRUE(golden::MatchesGolden(img, "super_shader_" + std::to_string(count) + "_lights"));
  }
}

TEST_F(ShaderGL, GoldenPostProcessingChain) {
  Graph g;
  KOperator* source = g.Add("ShaderQuad");
  SetInt(source, "Width", 256);
  SetInt(source, "Height", 192);
  source->SetBaseString(
      "void main() { vec2 p = gl_TexCoord[0].st;\n"
      "  float ring = step(0.5, fract(length(p - 0.5) * 8.0));\n"
      "  gl_FragColor = vec4(p.x, p.y, ring, 1.0); }");
  KOperator* brcr = g.Add("PP BRCR");
  brcr->Link(source);
  SetFloat(brcr, "Contrast", 1.4f);
  SetFloat(brcr, "Gamma", 1.2f);
  KOperator* blur = g.Add("PP Blur");
  blur->Link(brcr);
  SetFloat(blur, "Bluriness", 1.5f);
  KOperator* hsi = g.Add("PP HSI");
  hsi->Link(blur);
  SetFloat(hsi, "HueBias", 0.3f);
  SetFloat(hsi, "SaturationScale", 1.5f);
  KOperator* poster = g.Add("PP Posterize");
  poster->Link(hsi);
  SetFloat(poster, "Value", 5);
  KTexture* t = TextureFrame(poster);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->width, 256);
  ASSERT_EQ(t->height, 192);
  EXPECT_TRUE(golden::MatchesGolden(TextureImage(*t), "post_chain"));
}

TEST_F(ShaderGL, GoldenDepthOfField) {
  Graph g;
  KOperator* scene = g.Add("Scene");
  const struct {
    float x, y, z;
    uint32_t colour;
  } balls[] = {
      {-1.6f, 2.5f, -0.3f, 0x00E04040u}, {0, 6, 0, 0x0040E040u}, {2.8f, 14, 0.8f, 0x004060F0u}};
  for (const auto& b : balls) {
    KOperator* s = AddSphere(g);
    KOperator* m = g.Add("Material");
    m->Link(s);
    SetColor(m, "Diffuse", b.colour);
    SetColor(m, "Ambient", 0x00202020u);
    KOperator* t = g.Add("Set Transform");
    t->Link(m);
    SetVector(t, "Position", b.x, b.y, b.z);
    scene->Link(t);
  }
  scene->Link(AddLight(g, 3, -2, 4, 0x00FFFFFFu));
  KOperator* cam = g.Add("Offscreen Camera");
  cam->Link(scene);
  SetVector(cam, "Position", 0, -4, 0);
  SetColor(cam, "Color", 0x00303848u);
  SetInt(cam, "DOF", 1);
  SetInt(cam, "DOFFocal", 1000);  // 10 units: the green ball
  SetInt(cam, "DOFFar", 500);
  KTexture* t = TextureFrame(cam);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->width, kGLWidth);
  const KImage img = TextureImage(*t);
  EXPECT_TRUE(golden::MatchesGolden(img, "depth_of_field"));

  // The focus image alone (DOFDEPTH 1): grey by distance from the focal plane.
  SetInt(cam, "DOFDEPTH", 1);
  t = TextureFrame(cam);
  const KImage focus = TextureImage(*t);
  KeepPicture("dof_focus", focus);
  const int green = focus.Pixel(160, 120)[0];  // the ball in focus (its surface about 9 units away)
  EXPECT_LT(green, 70);
  EXPECT_GT(focus.Pixel(107, 130)[0], green + 100);  // the near red ball is out of focus
  EXPECT_GT(focus.Pixel(192, 110)[0], green + 100);  // and so is the far blue one
}

}  // namespace
}  // namespace drux
