// compare_test - druxtool compare on real PNG files: the figures and exit status by tolerance,
// folders paired by name, the report (diff image, copies, index.html), errors, and the progress
// shown on a terminal.
#include <gtest/gtest.h>

#include <string>

#include "bitmap/png_file.h"
#include "common/run_tool.h"
#include "common/scratch.h"

namespace drux::test {
namespace {

ToolResult Compare(const std::string& arguments) {
  return RunTool(DRUXTOOL_PATH, "compare " + arguments);
}

// 4 x 3 pixels, pixel i = (10 i, 20, 200 - i, 255).
KImage Picture() {
  KImage image;
  image.width = 4;
  image.height = 3;
  for (int i = 0; i < 12; ++i) {
    const uint8_t p[4] = {static_cast<uint8_t>(10 * i), 20, static_cast<uint8_t>(200 - i), 255};
    image.rgba.insert(image.rgba.end(), p, p + 4);
  }
  return image;
}

// The picture with pixel (1, 0) greener by 10 and pixel (2, 2) less opaque by 3.
KImage Changed() {
  KImage image = Picture();
  image.rgba[1 * 4 + 1] += 10;
  image.rgba[10 * 4 + 3] -= 3;
  return image;
}

void Write(const fs::path& path, const KImage& image) {
  std::string error;
  ASSERT_TRUE(WritePng(path.string(), image, &error)) << error;
}

class DruxtoolCompare : public KScratchTest {};

TEST_F(DruxtoolCompare, TwoFilesAreJudgedByTheLargestChannelDifferenceOfEachPixel) {
  Write(dir / "expected.png", Picture());
  Write(dir / "actual.png", Changed());
  const struct {
    const char* tolerance;
    int status;
    const char* output;
  } cases[] = {
      {"", 3,
       "expected.png: 2 pixels differ (16.667%), largest difference 10\n"
       "1 of 1 frames differ (tolerance 0)\n"},
      {"--tolerance 3", 3,
       "expected.png: 1 pixels differ (8.333%), largest difference 10\n"
       "1 of 1 frames differ (tolerance 3)\n"},
      {"--tolerance 9", 3, "expected.png: 1 pixels differ"},
      {"--tolerance 10", 0, "1 of 1 frames match (tolerance 10)\n"},
  };
  for (const auto& c : cases) {
    const ToolResult r =
        Compare(Quoted("expected.png") + " " + Quoted("actual.png") + " " + c.tolerance);
    EXPECT_EQ(r.status, c.status) << c.tolerance << "\n" << r.output;
    EXPECT_EQ(r.output.rfind(c.output, 0), 0u) << c.tolerance << "\n" << r.output;
  }
  const ToolResult same = Compare(Quoted("expected.png") + " " + Quoted("expected.png"));
  EXPECT_EQ(same.status, 0) << same.output;
  EXPECT_EQ(same.output, "1 of 1 frames match (tolerance 0)\n");
}

// Folders pair their PNG files by name; other files and subfolders are no frames. A frame on one
// side only, or of another size, is a difference.
TEST_F(DruxtoolCompare, FoldersPairFramesByNameAndCountMissingAndResizedOnes) {
  for (const char* side : {"golden", "run"}) {
    fs::create_directories(dir / side / "sub");
    Write(dir / side / "a.png", Picture());
    Write(dir / side / "sub" / "z.png", Picture());
    WriteText(dir / side / "notes.txt", side);
  }
  Write(dir / "golden" / "b.png", Picture());
  KImage narrow = Picture();
  narrow.width = 3;
  narrow.rgba.resize(3 * 3 * 4);
  Write(dir / "run" / "b.png", narrow);
  Write(dir / "golden" / "c.PNG", Picture());
  Write(dir / "run" / "d.png", Picture());
  const ToolResult r = Compare(Quoted("golden") + " " + Quoted("run"));
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_EQ(r.output,
            "b.png: size differs (expected 4x3, actual 3x3)\n"
            "c.PNG: missing in ACTUAL\n"
            "d.png: missing in EXPECTED\n"
            "3 of 4 frames differ (tolerance 0)\n");
}

TEST_F(DruxtoolCompare, ReportShowsExpectedActualAndDiffWithTheFigures) {
  const std::string odd = "a&b <1>.png";  // escaped in the page, percent-encoded in its links
  for (const char* side : {"golden", "run"}) fs::create_directories(dir / side);
  Write(dir / "golden" / odd, Picture());
  Write(dir / "run" / odd, Changed());
  Write(dir / "golden" / "same.png", Picture());
  Write(dir / "run" / "same.png", Picture());
  Write(dir / "golden" / "gone.png", Picture());
  const ToolResult r = Compare(Quoted("golden") + " " + Quoted("run") + " --tolerance 3 --report " +
                               Quoted("report/nested"));
  ASSERT_EQ(r.status, 3) << r.output;
  const fs::path report = dir / "report" / "nested";
  EXPECT_NE(r.output.find("report: " + (report / "index.html").string()), std::string::npos)
      << r.output;

  // The frames are copied as they are; the diff is red beyond the tolerance, dark yellow within
  // it, and elsewhere the expected picture at a third of its luma (299 r + 587 g + 114 b) / 1000.
  EXPECT_EQ(ReadText(report / "expected" / odd), ReadText(dir / "golden" / odd));
  EXPECT_EQ(ReadText(report / "actual" / odd), ReadText(dir / "run" / odd));
  EXPECT_EQ(ReadText(report / "expected" / "gone.png"), ReadText(dir / "golden" / "gone.png"));
  EXPECT_FALSE(fs::exists(report / "expected" / "same.png"));
  KImage diff;
  ASSERT_TRUE(ReadPng((report / "diff" / odd).string(), diff));
  ASSERT_EQ(diff.width, 4);
  ASSERT_EQ(diff.height, 3);
  const struct {
    int x, y;
    uint8_t rgba[4];
  } pixels[] = {
      {1, 0, {255, 0, 0, 255}},    // green +10
      {2, 2, {160, 140, 0, 255}},  // alpha -3
      {0, 0, {11, 11, 11, 255}},   // (0, 20, 200): luma 34
      {3, 0, {14, 14, 14, 255}},   // (30, 20, 197): luma 43
  };
  for (const auto& p : pixels) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(diff.Pixel(p.x, p.y)[c], p.rgba[c]) << p.x << "," << p.y;
  }
  EXPECT_FALSE(fs::exists(report / "diff" / "gone.png"));

  const std::string html = ReadText(report / "index.html");
  for (const char* part : {
           "<strong>2 of 3 frames differ</strong>, 1 match.",
           "Tolerance: 3 per channel",
           "<td>a&amp;b &lt;1&gt;.png</td>",
           "<img src=\"expected/a%26b%20%3C1%3E.png\"",
           "<img src=\"actual/a%26b%20%3C1%3E.png\"",
           "<img src=\"diff/a%26b%20%3C1%3E.png\"",
           "1 changed pixels (8.333%)<br>largest difference 10<br>4x3",
           "<td>gone.png</td>",
           "missing in ACTUAL",
       }) {
    EXPECT_NE(html.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(html.find("same.png"), std::string::npos);
  EXPECT_EQ(html.find("<1>"), std::string::npos);
}

// A report never writes over what it compares: ACTUAL given as the report's own diff folder
// would have its frame replaced by the diff image.
TEST_F(DruxtoolCompare, AReportOverTheComparedFramesIsRefused) {
  fs::create_directories(dir / "golden");
  fs::create_directories(dir / "report" / "diff");
  Write(dir / "golden" / "f.png", Picture());
  Write(dir / "report" / "diff" / "f.png", Changed());
  const std::string before = ReadText(dir / "report" / "diff" / "f.png");
  const ToolResult r =
      Compare(Quoted("golden") + " " + Quoted("report/diff") + " --report " + Quoted("report"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("druxtool compare: the output '" +
                          (dir / "report" / "diff" / "f.png").string() +
                          "' is the input itself; nothing was written"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(ReadText(dir / "report" / "diff" / "f.png"), before);
  EXPECT_FALSE(fs::exists(dir / "report" / "index.html"));
}

TEST_F(DruxtoolCompare, ErrorsEndWithOneAndABadCommandLineWithTwo) {
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "texts");
  WriteText(dir / "texts" / "readme.txt", "no frames here");
  fs::create_directories(dir / "frames");
  Write(dir / "frames" / "f.png", Picture());
  Write(dir / "good.png", Picture());
  WriteText(dir / "fake.png", "GIF89a, not a PNG");
  const std::string png = ReadText(dir / "good.png");
  WriteText(dir / "cut.png", png.substr(0, png.size() / 2));
  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {Quoted("empty") + " " + Quoted("empty"), 1, "holds no PNG files"},
      {Quoted("texts") + " " + Quoted("frames"), 1, "texts' holds no PNG files"},
      {Quoted("frames") + " " + Quoted("texts"), 1, "texts' holds no PNG files"},
      {Quoted("good.png") + " " + Quoted("nowhere.png"), 1, "nowhere.png' does not exist"},
      {Quoted("frames") + " " + Quoted("good.png"), 1, "compare two files or two folders"},
      {Quoted("fake.png") + " " + Quoted("good.png"), 1, "fake.png' is not a PNG file"},
      {Quoted("good.png") + " " + Quoted("cut.png"), 1, "cut.png' as PNG"},
      {Quoted("good.png"), 2, "needs two paths, EXPECTED and ACTUAL; got 1"},
      {Quoted("good.png") + " " + Quoted("good.png") + " --tolerance 256", 2,
       "--tolerance must be a whole number from 0 to 255, not '256'"},
      {Quoted("good.png") + " " + Quoted("good.png") + " --tolerance", 2, "--tolerance needs"},
      {Quoted("good.png") + " " + Quoted("good.png") + " --fuzz 3", 2, "unknown option '--fuzz'"},
  };
  for (const auto& c : cases) {
    const ToolResult r = Compare(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_TRUE(r.output.starts_with("druxtool compare: ")) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
}

// On a terminal (here the pseudo-terminal of `script`) a folder of 20 pairs or more shows
// "k of N pairs" in place; a pair's line first erases it. Redirected, nothing of it shows.
TEST_F(DruxtoolCompare, ProgressShowsOnATerminalOnly) {
  for (const char* side : {"golden", "run"}) {
    fs::create_directories(dir / side);
    for (int i = 0; i < 25; ++i)
      Write(dir / side / ("f" + std::to_string(100 + i) + ".png"), Picture());
  }
  Write(dir / "run" / "f110.png", Changed());
  const std::string command =
      std::string(DRUXTOOL_PATH) + " compare " + Quoted("golden") + " " + Quoted("run");
  const ToolResult terminal = RunTool("script -qec \"" + command + "\" /dev/null", "");
  EXPECT_EQ(terminal.status, 3) << terminal.output;  // script -e passes the status on
  EXPECT_NE(terminal.output.find("\rdruxtool compare: 10 of 25 pairs\r\x1b[Kf110.png: 2 pixels"),
            std::string::npos)
      << terminal.output;
  EXPECT_NE(terminal.output.find("\rdruxtool compare: 25 of 25 pairs\r\n1 of 25 frames differ"),
            std::string::npos)
      << terminal.output;

  const ToolResult piped = Compare(Quoted("golden") + " " + Quoted("run"));
  EXPECT_EQ(piped.status, 3);
  EXPECT_EQ(piped.output.find('\r'), std::string::npos) << piped.output;
}

}  // namespace
}  // namespace drux::test
