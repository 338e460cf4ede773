// texture_ops_test - the texture operators run through the engine (real KOperator graphs with
// the class table's defaults, the bitmap generators as sources) on the offscreen Mesa context.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/png_file.h"
#include "bitmap/texture.h"
#include "common/gl_fixture.h"
#include "common/op_harness.h"
#include "engine/class_table.h"
#include "engine/exec_context.h"
#include "engine/operator.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "operators/register_all.h"

namespace drux {
namespace {

using namespace drux::test;

// [SECTION] Helpers

// A 16 x 16 Fill of one colour.
KOperator* AddFill(Graph& g, uint32_t argb) {
  KOperator* f = g.Add("Fill");
  SetInt(f, "Size", 0);
  SetColor(f, "Color", argb);
  return f;
}

std::array<int, 4> TexelOf(GLenum target, GLenum image, GLuint name, int w, int h, int x,
                           int glRow) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  glBindTexture(target, name);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(image, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(target, 0);
  const uint8_t* p = &px[(static_cast<size_t>(glRow) * w + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

class TextureOps : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    RegisterAllOperators();  // GL CubeMap's routine is the render subsystem's
  }
};

// [SECTION] GL Texture

TEST_F(TextureOps, GLTextureUploadsTheBitmapWithItsParameters) {
  Graph g;
  KOperator* fill = AddFill(g, 0xFF336699u);
  KOperator* tex = g.Add("GL Texture");
  tex->Link(fill);
  KTexture* t = TextureFrame(tex);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->valid);
  // Class defaults: mipmaps, modulate, channel 1, clamp to border, linear.
  EXPECT_EQ(t->width, 16);
  EXPECT_TRUE(t->mipmap);
  EXPECT_TRUE(t->linear);
  EXPECT_EQ(t->envMode, 1);
  EXPECT_EQ(t->mappingChannel, 1);
  EXPECT_EQ(t->wrapS, 2);
  EXPECT_EQ(t->wrapT, 2);
  EXPECT_EQ(TexelOf(GL_TEXTURE_2D, GL_TEXTURE_2D, t->glName, 16, 16, 3, 5),
            (std::array<int, 4>{0x33, 0x66, 0x99, 0xFF}));

  SetInt(tex, "MipMap", 0);
  SetInt(tex, "Blend", 3);
  SetInt(tex, "MappingChannel", 2);
  SetInt(tex, "WrapS", 1);
  SetInt(tex, "WrapT", 4);
  SetInt(tex, "Filtering", 0);
  SetInt(tex, "EyeSpace", 1);
  SetInt(tex, "HDR", 1);
  SetColor(tex, "BorderColor", 0x80FF0000u);
  SetColor(tex, "BlendColor", 0xFF00FF00u);
  t = TextureFrame(tex);
  ASSERT_TRUE(t->valid);
  EXPECT_FALSE(t->mipmap);
  EXPECT_FALSE(t->linear);
  EXPECT_EQ(t->envMode, 3);
  EXPECT_EQ(t->mappingChannel, 2);
  EXPECT_EQ(t->wrapS, 1);
  EXPECT_EQ(t->wrapT, 4);
  EXPECT_TRUE(t->eyeSpace);
  EXPECT_TRUE(t->hdr);
  EXPECT_EQ(t->borderColor, (KVector4{1, 0, 0, 128.0f / 255.0f}));
  EXPECT_EQ(t->blendColor, (KVector4{0, 1, 0, 1}));
}

TEST_F(TextureOps, MissingInputsLeaveTheOutputEmpty) {
  Graph g;
  const char* classes[] = {"GL Texture", "GL SetTransform", "GL CubeMap", "SelectGLTex"};
  for (const char* c : classes) {
    KOperator* op = g.Add(c);
    KTexture* t = TextureFrame(op);
    ASSERT_NE(t, nullptr) << c;
    EXPECT_FALSE(t->valid) << c;
    EXPECT_EQ(t->glName, 0u) << c;
  }
  // GL SetTransform wants exactly one texture; GL CubeMap exactly six bitmaps.
  KOperator* a = g.Add("GL Texture");
  KOperator* b = g.Add("GL Texture");
  a->Link(AddFill(g, 0xFFFFFFFFu));
  b->Link(AddFill(g, 0xFFFFFFFFu));
  KOperator* st = g.Add("GL SetTransform");
  st->Link(a);
  st->Link(b);
  EXPECT_FALSE(TextureFrame(st)->valid);
  KOperator* cube = g.Add("GL CubeMap");
  for (int k = 0; k < 5; ++k) cube->Link(AddFill(g, 0xFFFFFFFFu));
  EXPECT_FALSE(TextureFrame(cube)->valid);
}

TEST_F(TextureOps, SharersKeepTheNameAndReplacedOutputsReleaseIt) {
  Graph g;
  KOperator* fill = AddFill(g, 0xFF0000FFu);
  KOperator* src = g.Add("GL Texture");
  src->Link(fill);
  KOperator* a = g.Add("GL Texture");
  KOperator* b = g.Add("GL Texture");
  a->Link(src);
  b->Link(src);
  SetInt(b, "Blend", 0);
  const KTexture* ta = TextureFrame(a);
  const KTexture* tb = TextureFrame(b);
  const KTexture* ts = static_cast<const KTexture*>(src->output.get());
  const GLuint name = ts->glName;
  ASSERT_TRUE(glIsTexture(name));
  EXPECT_EQ(ta->glName, name);
  EXPECT_EQ(tb->glName, name);
  EXPECT_EQ(*ts->shareCount, 2);
  EXPECT_EQ(tb->envMode, 0);  // the sharer's own sampling parameters
  EXPECT_EQ(ts->envMode, 1);

  // Destroying the first sharer leaves the texture to the others.
  g.Remove(a);
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(*ts->shareCount, 1);

  // The source executes again (a new colour): its old record is replaced and released, the
  // name survives in b until b executes again and joins the new one.
  SetColor(fill, "Color", 0xFF00FF00u);
  fill->upToDate = false;
  fill->InvalidateDependents();
  src->EvaluateIfNeeded();
  ts = static_cast<const KTexture*>(src->output.get());
  EXPECT_NE(ts->glName, name);
  EXPECT_TRUE(glIsTexture(name));
  tb = TextureFrame(b);
  EXPECT_EQ(tb->glName, ts->glName);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(TexelOf(GL_TEXTURE_2D, GL_TEXTURE_2D, tb->glName, 16, 16, 0, 0),
            (std::array<int, 4>{0, 255, 0, 255}));
}

// [SECTION] GL SetTransform and SelectGLTex

TEST_F(TextureOps, SetTransformSharesTheInputWithAtlasAndTransform) {
  Graph g;
  KOperator* src = g.Add("GL Texture");
  src->Link(AddFill(g, 0xFFFFFFFFu));
  KOperator* st = g.Add("GL SetTransform");
  st->Link(src);
  SetVector(st, "Position", 0.5f, 0.25f, 0);
  SetVector(st, "Scale", 2, 2, 1);
  SetInt(st, "UVAtlasSizeX", 4);
  SetInt(st, "UVAtlasSizeY", 2);
  SetInt(st, "UVIndex", 5);
  const KTexture* t = TextureFrame(st);
  const KTexture* ts = static_cast<const KTexture*>(src->output.get());
  ASSERT_TRUE(t->valid);
  EXPECT_EQ(t->glName, ts->glName);
  EXPECT_EQ(t->shareCount, ts->shareCount);
  EXPECT_EQ(t->atlasX, 4);
  EXPECT_EQ(t->atlasY, 2);
  EXPECT_EQ(t->atlasIndex, 5);
  const float expected[12] = {2, 0, 0, 0, 2, 0, 0, 0, 1, 0.5f, 0.25f, 0};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(t->transform.m[i], expected[i]) << i;
  EXPECT_TRUE(ts->transform.IsIdentity()) << "the source keeps its own transform";

  // Grid sizes below 2 become 1.
  SetInt(st, "UVAtlasSizeX", 0);
  SetInt(st, "UVAtlasSizeY", -7);
  t = TextureFrame(st);
  EXPECT_EQ(t->atlasX, 1);
  EXPECT_EQ(t->atlasY, 1);
}

TEST_F(TextureOps, SelectGLTexHandsOnTheSelectedTexture) {
  Graph g;
  KOperator* in[2];
  const uint32_t colours[2] = {0xFFFF0000u, 0xFF0000FFu};
  KOperator* sel = g.Add("SelectGLTex");
  for (int i = 0; i < 2; ++i) {
    in[i] = g.Add("GL Texture");
    in[i]->Link(AddFill(g, colours[i]));
    sel->Link(in[i]);
  }
  KOperator* consumer = g.Add("GL SetTransform");
  consumer->Link(sel);
  struct Case {
    int32_t index;
    int chosen;
    std::array<int, 4> texel;
  };
  const Case cases[] = {
      {1, 1, {0, 0, 255, 255}}, {0, 0, {255, 0, 0, 255}}, {9, 1, {0, 0, 255, 255}}};
  for (const Case& c : cases) {
    SetInt(sel, "index", c.index);
    sel->upToDate = false;
    sel->InvalidateDependents();
    const KTexture* t = TextureFrame(consumer);
    const KTexture* chosen = static_cast<const KTexture*>(in[c.chosen]->output.get());
    ASSERT_NE(chosen, nullptr) << c.index;
    ASSERT_TRUE(t->valid) << c.index;
    EXPECT_EQ(t->glName, chosen->glName) << c.index;
    EXPECT_EQ(t->shareCount, chosen->shareCount) << c.index;
    EXPECT_EQ(TexelOf(GL_TEXTURE_2D, GL_TEXTURE_2D, t->glName, 16, 16, 1, 1), c.texel);
  }
  // The texture the select no longer shows is still owned by its operator alone.
  const KTexture* t0 = static_cast<const KTexture*>(in[0]->output.get());
  EXPECT_EQ(*t0->shareCount, 0);
  EXPECT_TRUE(glIsTexture(t0->glName));
}

// [SECTION] GL Texture PNG

class TexturePng : public TextureOps {
 protected:
  // A PNG written by libpng into a temporary file, then embedded as a file-kind string block:
  // name length, name, byte count m, and m bytes of which the first m - 1 are the file.
  static std::string EmbeddedPng(const KImage& image) {
    const std::string path = ::testing::TempDir() + "texture_ops_" + std::to_string(getpid()) +
                             "_" + std::to_string(counter_++) + ".png";
    std::string error;
    EXPECT_TRUE(WritePng(path, image, &error)) << error;
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return Embed(bytes);
  }
  static std::string Embed(const std::string& file) {
    const std::string name = "image.png";
    std::string block;
    const int32_t n = static_cast<int32_t>(name.size());
    const int32_t m = static_cast<int32_t>(file.size()) + 1;
    block.append(reinterpret_cast<const char*>(&n), 4).append(name);
    block.append(reinterpret_cast<const char*>(&m), 4).append(file).push_back('\0');
    return block;
  }
  static inline int counter_ = 0;
};

TEST_F(TexturePng, DecodesUprightWithItsParameters) {
  // 4 x 2, top row first: red, green, blue, half-transparent white / four darker pixels.
  KImage image;
  image.width = 4, image.height = 2;
  image.rgba = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255, 255, 255, 255, 128,
                10,  20, 30, 255, 40, 50,  60, 255, 70, 80, 90,  0,   0,   0,   0,   255};
  Graph g;
  KOperator* png = g.Add("GL Texture PNG");
  png->SetBaseString(EmbeddedPng(image));
  SetInt(png, "WrapT", 3);
  SetInt(png, "Filtering", 0);
  const KTexture* t = TextureFrame(png);
  ASSERT_TRUE(t->valid);
  EXPECT_EQ(t->width, 4);
  EXPECT_EQ(t->height, 2);
  EXPECT_EQ(t->mappingChannel, 0);  // this class defaults to sphere mapping
  EXPECT_EQ(t->wrapS, 2);
  EXPECT_EQ(t->wrapT, 3);
  EXPECT_FALSE(t->linear);
  EXPECT_TRUE(t->mipmap);
  // GL row 1 is the top: the image's first row.
  EXPECT_EQ(TexelOf(GL_TEXTURE_2D, GL_TEXTURE_2D, t->glName, 4, 2, 0, 1),
            (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(TexelOf(GL_TEXTURE_2D, GL_TEXTURE_2D, t->glName, 4, 2, 3, 1),
            (std::array<int, 4>{255, 255, 255, 128}));
  EXPECT_EQ(TexelOf(GL_TEXTURE_2D, GL_TEXTURE_2D, t->glName, 4, 2, 2, 0),
            (std::array<int, 4>{70, 80, 90, 0}));
}

TEST_F(TexturePng, BadOrOversizedFilesLeaveTheTextureEmpty) {
  KImage wide;
  wide.width = MaxTextureSize() + 1, wide.height = 1;
  ASSERT_GT(wide.width, 1);
  wide.rgba.assign(static_cast<size_t>(wide.width) * 4, 200);
  KImage small;
  small.width = small.height = 2;
  small.rgba.assign(16, 90);
  const std::string good = EmbeddedPng(small);
  std::string truncated = good;
  truncated.resize(good.size() / 2);  // the block's byte count now runs past its end
  std::string cutFile;
  {
    // A consistent block whose PNG stops half-way.
    const std::string file = good.substr(4 + 9 + 4, good.size() - (4 + 9 + 4) - 1);
    cutFile = Embed(file.substr(0, file.size() / 2));
  }
  struct Case {
    const char* name;
    std::string block;
    bool valid;
  };
  const Case cases[] = {{"good", good, true},
                        {"wider than the maximum texture size", EmbeddedPng(wide), false},
                        {"block shorter than its count", truncated, false},
                        {"PNG cut in half", cutFile, false},
                        {"not a PNG", Embed(std::string(64, 'x')), false},
                        {"no block", "", false}};
  for (const Case& c : cases) {
    Graph g;
    KOperator* png = g.Add("GL Texture PNG");
    png->SetBaseString(c.block);
    const KTexture* t = TextureFrame(png);
    EXPECT_EQ(t->valid, c.valid) << c.name;
    EXPECT_EQ(t->glName != 0, c.valid) << c.name;
  }
}

// [SECTION] GL CubeMap

TEST_F(TextureOps, CubeMapFromSixBitmapsInFaceOrder) {
  Graph g;
  KOperator* cube = g.Add("GL CubeMap");
  SetInt(cube, "Blend", 2);
  SetInt(cube, "MipMap", 0);
  for (int k = 0; k < 6; ++k)
    cube->Link(AddFill(g, 0xFF000000u | (static_cast<uint32_t>(k * 40) << 16)));
  const KTexture* t = TextureFrame(cube);
  ASSERT_TRUE(t->valid);
  EXPECT_EQ(t->target, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
  EXPECT_EQ(t->envMode, 2);
  EXPECT_EQ(t->width, 16);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(
        TexelOf(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + k, t->glName, 16, 16, 2, 2),
        (std::array<int, 4>{k * 40, 0, 0, 255}))
        << k;
  }
}

TEST_F(TextureOps, CubeFacesOfDifferentSidesAreResampledToTheFirst) {
  // The engine brings bitmap inputs to one side before a routine runs, so the routine is called
  // here the way the engine calls it, with faces as another caller might hand them.
  KBitmap faces[6];
  const int64_t sides[6] = {16, 32, 16, 64, 16, 16};
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(faces[k].allocate(sides[k]));
    for (int64_t i = 0; i < faces[k].floatCount; i += 4) {
      faces[k].pixels[i] = static_cast<float>(k) / 5.0f;
      faces[k].pixels[i + 1] = 2.0f;  // out of range: must survive upstream
      faces[k].pixels[i + 2] = 0.0f;
      faces[k].pixels[i + 3] = 1.0f;
    }
  }
  std::vector<std::string> messages;
  SetMessageSink([&](std::string_view m) { messages.emplace_back(m); });

  OpRunner cube("GL CubeMap");
  for (KBitmap& f : faces) cube.bitmaps.push_back(&f);
  KTexture out;
  cube.Execute(&out, &CubeMapFromBitmaps);
  SetMessageSink({});

  ASSERT_TRUE(out.valid);
  EXPECT_EQ(out.width, 16);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("resampled"), std::string::npos) << messages[0];
  const int reds[6] = {0, 51, 102, 153, 204, 255};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(TexelOf(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + k, out.glName, 16, 16,
                      15, 15),
              (std::array<int, 4>{reds[k], 255, 0, 255}))
        << k;
    EXPECT_EQ(faces[k].side, sides[k]);
    EXPECT_EQ(faces[k].pixels[1], 2.0f);
  }

  // One scene input: the rendered cube map is not built here, the output stays empty.
  KOutputObject scene;
  KTexture fromScene;
  cube.bitmaps.clear();
  cube.scenes = {&scene};
  cube.Execute(&fromScene, &CubeMapFromBitmaps);
  EXPECT_FALSE(fromScene.valid);
}

}  // namespace
}  // namespace drux
