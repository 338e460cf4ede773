// End-to-end tests of `druxtool render` on real files: a project packed by `druxtool pack`,
// operators rendered by name and by index, single classes with parameters, the raw float dump,
// and the command-line errors. PNGs are decoded with libpng; expected pixels come from the
// operators' definitions (Fill colour bytes, Rectangle edges, Solarize of a known colour), not
// from the renderer.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_tool.h"

namespace {

namespace fs = std::filesystem;

using Result = drux::test::ToolResult;

Result Tool(const std::string& arguments) {
  return drux::test::RunTool(DRUXTOOL, arguments);
}

struct Image {
  int64_t side = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* At(int64_t x, int64_t y) const { return rgba.data() + (y * side + x) * 4; }
};

// Decodes an 8-bit RGBA PNG; side 0 when the file is not one.
Image ReadPng(const fs::path& path) {
  Image img;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
  if (png.format != PNG_FORMAT_RGBA || png.width != png.height) {
    png_image_free(&png);
    return img;
  }
  img.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, img.rgba.data(), 0, nullptr)) return Image{};
  img.side = png.width;
  return img;
}

std::vector<float> ReadFloats(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<float> v(static_cast<size_t>(in ? static_cast<std::streamoff>(in.tellg()) : 0) / 4);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
  return v;
}

// fill: 128 x 128 of 0x336699 (alpha byte 0x00: Fill ignores it and writes alpha 1).
// rect: 256 x 256, PosX 100 / PosY 20 / SizeX 200 / SizeY 300 in the 512 frame: at half scale
// x in [50, 150), y in [10, 160).
// solar: Solarize 255 of fill: every channel below 1 doubles, a channel at 1 becomes 0.
// tex: a texture operator (no bitmap).
constexpr const char* kProject = R"({
  "operators": [
    {"name": "fill", "class": "Fill", "params": {"Size": 3, "Color": "0x00336699"}},
    {"name": "rect", "class": "Rectangle",
     "params": {"Size": 4, "PosX": 100, "PosY": 20, "SizeX": 200, "SizeY": 300}},
    {"name": "solar", "class": "Solarize", "inputs": ["fill"], "params": {"Amount": 255}},
    {"name": "tex", "class": "GL Texture"},
    {"name": "cube", "class": "Box"}
  ],
  "main": "solar"
})";

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("render_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "project.json") << kProject;
    const Result pack = Tool("pack " + At("project.json") + " -o " + At("project.drux"));
    ASSERT_EQ(pack.status, 0) << pack.output;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string At(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

void ExpectRectangle(const Image& img) {
  ASSERT_EQ(img.side, 256);
  // Inside corners are (1, 1, 1, 1), the pixels just outside each edge are (0, 0, 0, 0).
  const struct {
    int64_t x, y;
    uint8_t v;
  } probes[] = {{50, 10, 255}, {149, 10, 255}, {50, 159, 255}, {149, 159, 255}, {100, 80, 255},
                {49, 10, 0},   {150, 10, 0},   {50, 9, 0},     {50, 160, 0},    {149, 160, 0},
                {150, 159, 0}, {0, 0, 0},      {255, 255, 0}};
  for (const auto& p : probes)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(img.At(p.x, p.y)[c], p.v) << "pixel " << p.x << "," << p.y << " channel " << c;
}

TEST_F(Render, ProjectOperatorsByNameAndByIndex) {
  // By name: a filter, evaluated together with its input.
  Result r = Tool("render " + At("project.drux") + " --op solar -o " + At("solar.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("128 x 128"), std::string::npos) << r.output;
  Image solar = ReadPng(At("solar.png"));
  ASSERT_EQ(solar.side, 128);
  for (int64_t i = 0; i < solar.side * solar.side; i += 977) {
    const uint8_t* p = solar.rgba.data() + i * 4;
    EXPECT_EQ(p[0], 102);  // 2 * 0x33
    EXPECT_EQ(p[1], 204);  // 2 * 0x66
    EXPECT_EQ(p[2], 255);  // 2 * 0x99 / 255 = 1.2, limited to 1
    EXPECT_EQ(p[3], 0);    // alpha 1 turns to 2 * (1 - 1)
  }

  // By index: the same file position as the name, and a time given.
  r = Tool("render " + At("project.drux") + " --op 1 --frame-time 2.5 -o " + At("one.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  ExpectRectangle(ReadPng(At("one.png")));
  r = Tool("render " + At("project.drux") + " --op 0 -o " + At("zero.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  Image fill = ReadPng(At("zero.png"));
  ASSERT_EQ(fill.side, 128);
  const uint8_t want[4] = {0x33, 0x66, 0x99, 0xff};
  EXPECT_EQ(std::memcmp(fill.At(0, 0), want, 4), 0);
  EXPECT_EQ(std::memcmp(fill.At(127, 127), want, 4), 0);
  EXPECT_EQ(std::memcmp(fill.At(64, 3), want, 4), 0);
}

// "Café €5" written in the JSON draws as the project bytes 43 61 66 E9 20 80 35 do (Windows-1252),
// not as its UTF-8 bytes read as Windows-1252 ("CafÃ© â‚¬5", what pack used to store).
TEST_F(Render, UnicodeTextDrawsAsItsWindows1252Bytes) {
  std::ofstream(dir_ / "text.json") << R"js({
  "operators": [
    {"name": "json", "class": "Text", "string": "Café €5", "params": {"Size": 3, "FontSize": 40}},
    {"name": "ansi", "class": "Text", "string": {"hex": "436166e9208035"},
     "params": {"Size": 3, "FontSize": 40}},
    {"name": "utf8", "class": "Text", "string": {"hex": "436166c3a920e282ac35"},
     "params": {"Size": 3, "FontSize": 40}}
  ]
})js";
  ASSERT_EQ(Tool("pack " + At("text.json") + " -o " + At("text.drux")).status, 0);
  for (const char* op : {"json", "ansi", "utf8"}) {
    const Result r = Tool("render " + At("text.drux") + " --op " + op + " -o " + At(op) + ".png");
    ASSERT_EQ(r.status, 0) << r.output;
  }
  const Image json = ReadPng(At("json.png")), ansi = ReadPng(At("ansi.png"));
  const Image utf8 = ReadPng(At("utf8.png"));
  ASSERT_EQ(json.side, 128);
  EXPECT_EQ(json.rgba, ansi.rgba);
  EXPECT_NE(json.rgba, utf8.rgba);
  EXPECT_GT(std::count_if(json.rgba.begin(), json.rgba.end(), [](uint8_t v) { return v > 128; }),
            100);  // something was drawn
}

TEST_F(Render, SingleClassWithParameters) {
  // A negative extent is swapped: the same rectangle as the project's, from the other side.
  Result r = Tool(
      "render --class Rectangle --param Size=4 --param PosX=300 --param SizeX=-200 "
      "--param PosY=20 --param SizeY=300 -o " +
      At("rect.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  ExpectRectangle(ReadPng(At("rect.png")));

  // A vector parameter and the class defaults for the rest.
  r = Tool("render --class Cellular --param Size=2 --param Basis=1,0.5,0 -o " + At("cell.png"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadPng(At("cell.png")).side, 64);
}

TEST_F(Render, FloatDumpIsRawRgbaOfTheSide) {
  Result r = Tool("render --class Fill --param Size=2 --param Color=0xFF804020 --float -o " +
                  At("fill.raw"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(fs::file_size(At("fill.raw")), 64u * 64u * 4u * 4u);
  const std::vector<float> v = ReadFloats(At("fill.raw"));
  ASSERT_EQ(v.size(), 64u * 64u * 4u);
  for (size_t i : {size_t{0}, v.size() / 2, v.size() - 4}) {
    EXPECT_FLOAT_EQ(v[i], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(v[i + 1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(v[i + 2], 32.0f / 255.0f);
    EXPECT_FLOAT_EQ(v[i + 3], 1.0f);
  }

  // The project's filter at full precision: 2 * 0x99 / 255 is above 1 in the dump.
  r = Tool("render " + At("project.drux") + " --op solar --float -o " + At("solar.raw"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<float> s = ReadFloats(At("solar.raw"));
  ASSERT_EQ(s.size(), 128u * 128u * 4u);
  EXPECT_FLOAT_EQ(s[2], 1.2f);
  EXPECT_EQ(s[3], 0.0f);
}

TEST_F(Render, BadArgumentsGiveOneLineAndFail) {
  std::ofstream(dir_ / "garbage.drux") << "not a project at all";
  const std::string project = At("project.drux"), out = " -o " + At("out.png");
  const struct {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {out, 2, "give either"},
      {"--class Fill", 2, "no output file"},
      {project + " --class Fill" + out, 2, "give either"},
      {project + out, 2, "--op is needed"},
      {project + " --op 0" + out + " --bogus", 2, "unknown option --bogus"},
      {project + " --op 0" + out + " --frame-time soon", 2, "--frame-time needs seconds"},
      {"--class Fill --param Size" + out, 2, "--param needs Key=Value"},
      {"--class NoSuchClass" + out, 1, "no class named 'NoSuchClass'"},
      {"--class Soalrize" + out, 1, "no class named 'Soalrize'; did you mean \"Solarize\"?"},
      {"--class Fill --param Nope=3" + out, 1, "cannot set parameter 'Nope=3'"},
      {"--class Fill --param Size=big" + out, 1, "cannot set parameter 'Size=big'"},
      {"--class Solarize" + out, 1, "empty bitmap"},
      {project + " --op nobody" + out, 1, "no operator 'nobody'"},
      {project + " --op 5" + out, 1, "no operator '5'"},
      {project + " --op tex" + out, 1,
       "operator 'tex' (#3, class \"GL Texture\", outputs texture) is not a bitmap; only bitmap "
       "operators can be rendered"},
      {project + " --op cube" + out, 1,
       "operator 'cube' (#4, class \"Box\", outputs objects) is not a bitmap; `druxtool mesh` "
       "writes it"},
      {At("missing.drux") + " --op 0" + out, 1,
       "cannot open '" + At("missing.drux") + "': No such file or directory"},
      {At("garbage.drux") + " --op 0" + out, 1, "garbage.drux"},
      {"--class Fill -o " + At("no/such/dir/out.png"), 1,
       "cannot create '" + At("no/such/dir/out.png") + "': No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Tool("render " + c.args);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_EQ(r.output.rfind("druxtool render: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_FALSE(fs::exists(At("out.png")));
  }
}

}  // namespace
