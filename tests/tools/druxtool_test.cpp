// End-to-end tests of the druxtool binary on real files: pack, dump, validate and classes,
// checked against an independent writer (tests/kat/project_writer.py), the loader and the
// worked example of docs/project-format.md.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "engine/embedded_file.h"
#include "engine/files.h"
#include "engine/project.h"

#include "class_notes.h"
#include "common/run_tool.h"

namespace drux {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Input projects and media used by these tests; DRUX_SOURCE_DIR comes from the build.
const std::string kData = std::string(DRUX_SOURCE_DIR) + "/tests/tools/data/";

using Result = test::ToolResult;

// Runs the druxtool binary the build names with the given argument string. Tests read the exit
// status and the captured output.
Result Tool(const std::string& arguments) {
  return test::RunTool(DRUXTOOL, arguments);
}

// A missing or unreadable file gives an empty vector instead of failing, so a missing output
// simply compares unequal.
std::vector<uint8_t> Bytes(const fs::path& p) {
  return ReadWholeFile(p.string()).value_or(std::vector<uint8_t>{});
}

// Read in binary so the text is compared byte for byte with no newline translation.
std::string Text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Project files store every byte complemented, in little-endian order, so each of the four bytes
// is inverted before it is shifted into place. For example, the stored bytes 02 00 00 00 invert to
// FD FF FF FF, which reads as -3. b.at throws when fewer than four bytes remain.
int32_t StoredInt(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(~b.at(at + i))) << (8 * i);
  return static_cast<int32_t>(v);
}

class Druxtool : public ::testing::Test {
 protected:
  // Each test gets its own directory, named after the process id and the test name, so parallel
  // runs and separate tests never share files. It is wiped before and after the test.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("druxtool_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string At(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(Druxtool, PackMatchesTheIndependentWriterAndDumpReadsIt) {
  // The reference file comes from a separate Python writer, and pack must produce the very same
  // bytes from the JSON of the same project.
  ASSERT_EQ(std::system(("python3 " + std::string(DRUX_SOURCE_DIR) +
                         "/tests/kat/project_writer.py " + At("kat.drux"))
                            .c_str()),
            0);
  const Result pack = Tool("pack " + kData + "kat.json -o " + At("packed.drux"));
  ASSERT_EQ(pack.status, 0) << pack.output;
  EXPECT_EQ(Bytes(At("packed.drux")), Bytes(At("kat.drux")));

  const Result dump = Tool("dump " + At("kat.drux"));
  ASSERT_EQ(dump.status, 0) << dump.output;
  // dump with no -o writes the JSON to standard output.
  const Json j = Json::parse(dump.output);
  const Json& blur = j["operators"][1];
  EXPECT_EQ(blur["class"], "Blur");
  EXPECT_EQ(blur["channel"], 2);
  EXPECT_EQ(blur["params"]["X"], 3);
  EXPECT_EQ(blur["params"]["Mul"], 32);
  // A disabled script dumps as an object with text and enabled; an enabled one, as in operator 0
  // below, dumps as a plain string.
  EXPECT_EQ(blur["script"], Json({{"text", "-- later"}, {"enabled", false}}));
  EXPECT_EQ(blur["tracks"]["X"]["kind"], "int");
  EXPECT_EQ(blur["tracks"]["X"]["keys"], Json::parse("[[0, 1], [30, 5]]"));
  EXPECT_EQ(blur["inputs"], Json::parse(R"(["fill"])"));
  EXPECT_EQ(j["operators"][0]["params"]["Color"], "0xFF336699");
  EXPECT_EQ(j["operators"][0]["script"], "Size = 4");
  EXPECT_EQ(j["scripts"], Json::parse(R"(["s=1", "s=2", "s=3"])"));
  EXPECT_EQ(j["main"], "blur");
}

TEST_F(Druxtool, RichProjectLoadsWithTheRightSlotsAndRoundTripsByteForByte) {
  const Result pack = Tool("pack " + kData + "rich.json -o " + At("rich.drux"));
  ASSERT_EQ(pack.status, 0) << pack.output;
  // The unknown class does not fail the pack; it is reported and the operator loads as a Save.
  EXPECT_NE(pack.output.find("unknown class \"NoSuchClass\" loads as \"Save\""), std::string::npos);
  const std::vector<uint8_t> packed = Bytes(At("rich.drux"));
  ASSERT_GE(packed.size(), 4u);
  // The leading stored int is -3 once complemented (see StoredInt).
  EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 4),
            (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x00}));

  KProject p;
  std::string error;
  // LoadProject returns the number of operators loaded, 12 for this project.
  ASSERT_EQ(LoadProject(At("rich.drux"), p, &error), 12) << error;
  auto op = [&](size_t i) -> KOperator& { return *p.operators.at(i); };
  // Embedded file: the bytes of logo.bin behind the stored name.
  const auto file = ReadEmbeddedFile(op(0).BaseString());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, "C:\\art\\logo.gif");
  EXPECT_EQ(std::vector<uint8_t>(file->bytes.begin(), file->bytes.end()),
            Bytes(kData + "logo.bin"));
  EXPECT_EQ(op(0).BaseInt(0), 3);
  EXPECT_EQ(op(0).BaseInt(1), 0);
  EXPECT_EQ(op(0).BaseInt(2), 1);
  // Code string from a file; hidden integers, given and defaulted.
  EXPECT_EQ(op(1).BaseString(), Text(kData + "quad.glsl"));
  EXPECT_EQ(op(1).BaseInt(0), 17);
  EXPECT_EQ(op(1).BaseInt(3), 512);
  EXPECT_EQ(op(1).BaseInt(4), -5);
  EXPECT_EQ(op(2).BaseInt(1), 1234);  // placeholder slot keeps its stored value
  // Colours, defaults and a colour track.
  EXPECT_EQ(static_cast<uint32_t>(op(3).BaseInt(0)), 0x80102030u);
  EXPECT_EQ(static_cast<uint32_t>(op(3).BaseInt(1)), 0xFF7F0000u);  // default
  EXPECT_EQ(op(3).timeChannel, 3);
  EXPECT_EQ(op(3).TrackOf(1)->trackKind, kTrackColor);
  EXPECT_EQ(op(3).TrackOf(1)->keys.at(1).value[0], 0xFFFFFFFFu);
  // Floats and a float track.
  EXPECT_EQ(op(4).BaseFloat(2), 1.25f);
  EXPECT_EQ(op(4).BaseInt(1), -3);
  EXPECT_EQ(op(4).TrackOf(2)->trackKind, kTrackFloat);
  EXPECT_EQ(std::bit_cast<float>(op(4).TrackOf(2)->keys.at(1).value[0]), 2.5f);
  // Integer track and a disabled script; text string and an enabled script.
  EXPECT_EQ(op(5).TrackOf(1)->trackKind, kTrackInt);
  EXPECT_EQ(op(5).script, "U = U + 1");
  EXPECT_FALSE(op(5).scriptEnabled);
  // The literal is split after \xDF because a hex escape would otherwise take the following e as
  // one more hex digit.
  EXPECT_EQ(op(6).BaseString(),
            "Gr\xFC\xDF"
            "e, drux");  // Windows-1252 in the project
  EXPECT_TRUE(op(6).scriptEnabled);
  EXPECT_EQ(op(6).inputs, (std::vector<KOperator*>{&op(5), &op(4)}));
  // A forward link, vectors and a vector track.
  EXPECT_EQ(op(7).inputs, (std::vector<KOperator*>{&op(8)}));
  EXPECT_EQ(op(9).BaseFloat(0), 1.5f);
  EXPECT_EQ(op(9).BaseFloat(2), 0.125f);
  EXPECT_EQ(op(9).BaseFloat(8), 2.0f);
  EXPECT_EQ(op(9).TrackOf(1)->trackKind, kTrackVector);
  EXPECT_EQ(std::bit_cast<float>(op(9).TrackOf(1)->keys.at(1).value[2]), 360.0f);
  // Unknown class: a Save with the record's values; the main operator; the scripts.
  EXPECT_EQ(op(10).Class()->name, "Save");
  EXPECT_EQ(op(10).BaseInt(0), 5);
  EXPECT_EQ(p.main, &op(11));
  EXPECT_EQ(op(11).BaseFloat(6), 45.5f);
  EXPECT_EQ(p.script[1], Text(kData + "start.lua"));

  // dump -> pack gives the same bytes, inline and with extracted files.
  ASSERT_EQ(Tool("dump " + At("rich.drux") + " -o " + At("dumped.json")).status, 0);
  const Result repack = Tool("pack " + At("dumped.json") + " -o " + At("again.drux"));
  ASSERT_EQ(repack.status, 0) << repack.output;
  EXPECT_EQ(Bytes(At("again.drux")), packed);
  // The JSON goes in a subdirectory so the extracted file's path is written relative to the JSON's
  // own directory, as ../files/...
  fs::create_directories(dir_ / "json");
  const Result extract = Tool("dump " + At("rich.drux") + " --extract " + At("files") + " -o " +
                              At("json/extracted.json"));
  ASSERT_EQ(extract.status, 0) << extract.output;
  // An extracted file is named after its operator index and the original file name.
  EXPECT_EQ(Bytes(dir_ / "files" / "0-logo.gif"), Bytes(kData + "logo.bin"));
  const Json extracted = Json::parse(Text(At("json/extracted.json")));
  EXPECT_EQ(extracted["operators"][0]["string"]["file"], "../files/0-logo.gif");
  ASSERT_EQ(Tool("pack " + At("json/extracted.json") + " -o " + At("third.drux")).status, 0);
  EXPECT_EQ(Bytes(At("third.drux")), packed);
}

// JSON is UTF-8, the project Windows-1252: pack converts texts (string parameters, operator and
// project scripts, text files), dump converts back, "hex" stays bytes, and a character the code
// page lacks stops pack with one line naming the operator and the character.
TEST_F(Druxtool, TextsAreWindows1252InTheProjectAndUtf8InTheJson) {
  // Known answers from Python's cp1252 codec: every byte 0x80..0xFF that has a character, and
  // the texts below.
  const std::string high =
      "€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ\u00a0¡¢£¤¥¦§¨©ª«¬\u00ad®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ"
      "×"
      "ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ";
  // The five bytes 81, 8D, 8F, 90 and 9D are absent from this list because Windows-1252 gives them
  // no character.
  const std::string highHex =
      "8082838485868788898a8b8c8e9192939495969798999a9b9c9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1"
      "b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
      "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
  // Two lower-case hex digits per byte; the three-byte buffer holds both digits and the
  // terminating NUL.
  auto hexOf = [](const std::string& bytes) {
    std::string h;
    char buf[3];
    for (unsigned char c : bytes) {
      std::snprintf(buf, sizeof buf, "%02x", c);
      h += buf;
    }
    return h;
  };
  // A UTF-8 file that starts with a byte order mark: the expected hex below begins with the
  // script's own text, so the mark is dropped in conversion.
  std::ofstream(At("utf8.lua"), std::ios::binary) << "\xEF\xBB\xBF-- „Grüße“ – naïve\n";
  // These bytes are not valid UTF-8 and are expected to be stored unchanged.
  std::ofstream(At("ansi.lua"), std::ios::binary) << "-- caf\xE9\n";
  std::ofstream(At("texts.json")) << R"js({
  "operators": [
    {"name": "title", "class": "Text", "string": "Café €5", "script": "-- “quoted” — ok"},
    {"name": "all", "class": "Text", "string": ")js" +
                                         high + R"js("},
    {"name": "raw", "class": "Text", "string": {"hex": "c3a9ff81"}},
    {"name": "fromFile", "class": "Text", "string": "x", "script": {"file": "utf8.lua"}},
    {"name": "legacy", "class": "Text", "string": "y", "script": {"file": "ansi.lua"}}
  ],
  "scripts": ["print('Ærø')"],
  "main": "title"
})js";
  ASSERT_EQ(Tool("pack " + At("texts.json") + " -o " + At("texts.drux")).status, 0);
  KProject p;
  std::string error;
  ASSERT_EQ(LoadProject(At("texts.drux"), p, &error), 5) << error;
  // "Café €5" in Windows-1252 is 43 61 66 E9 20 80 35: é is E9 and the euro sign is 80.
  EXPECT_EQ(hexOf(p.operators[0]->BaseString()), "436166e9208035");
  EXPECT_EQ(p.operators[0]->script, "-- \x93quoted\x94 \x97 ok");
  EXPECT_EQ(hexOf(p.operators[1]->BaseString()), highHex);
  EXPECT_EQ(hexOf(p.operators[2]->BaseString()), "c3a9ff81");  // bytes as they are
  EXPECT_EQ(hexOf(p.operators[3]->script),
            "2d2d20"
            "844772fcdf65932096206e61ef7665"
            "0a");
  EXPECT_EQ(p.operators[4]->script, "-- caf\xE9\n");  // not UTF-8: Windows-1252 already
  // Æ is C6 and ø is F8 in Windows-1252.
  EXPECT_EQ(p.script[0], "print('\xC6r\xF8')");

  // dump gives the texts back as UTF-8; bytes without a character stay hex; pack again gives
  // the same project byte for byte.
  const Result dump = Tool("dump " + At("texts.drux") + " -o " + At("dumped.json"));
  ASSERT_EQ(dump.status, 0) << dump.output;
  const Json j = Json::parse(Text(At("dumped.json")));
  EXPECT_EQ(j["operators"][0]["string"], "Café €5");
  EXPECT_EQ(j["operators"][0]["script"], "-- “quoted” — ok");
  EXPECT_EQ(j["operators"][1]["string"], high);
  EXPECT_EQ(j["operators"][2]["string"], Json({{"hex", "c3a9ff81"}}));
  EXPECT_EQ(j["operators"][3]["script"], "-- „Grüße“ – naïve\n");
  EXPECT_EQ(j["scripts"][0], "print('Ærø')");
  ASSERT_EQ(Tool("pack " + At("dumped.json") + " -o " + At("again.drux")).status, 0);
  EXPECT_EQ(Bytes(At("again.drux")), Bytes(At("texts.drux")));

  // Characters Windows-1252 has no byte for: one line, the operator and the character.
  struct KCase {
    std::string json, message;
  };
  // Each message names where the character sits (operator and field, or project script number),
  // the character itself and its code point.
  const KCase cases[] = {
      {R"({"operators": [{"name": "menu", "class": "Text", "string": "Next → page"}]})",
       R"(operator 0 ("menu") "string": "→" (U+2192) has no Windows-1252 byte)"},
      {R"({"operators": [{"class": "Text", "script": {"text": "-- 😀"}}]})",
       R"(operator 0 "script": "😀" (U+1F600) has no Windows-1252 byte)"},
      {R"({"operators": [{"class": "Text"}], "scripts": ["a", "Ω"]})",
       R"(project script 2: "Ω" (U+03A9) has no Windows-1252 byte)"},
  };
  for (const KCase& c : cases) {
    std::ofstream(At("bad.json")) << c.json;
    const Result r = Tool("pack " + At("bad.json") + " -o " + At("bad.drux"));
    EXPECT_EQ(r.status, 1) << c.json;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // Exactly one newline means the refusal is a single line, and the next check shows nothing was
    // written.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_FALSE(fs::exists(At("bad.drux")));
  }
}

TEST_F(Druxtool, DumpKeepsWhatTheReadableFormCannotCarry) {
  // Odd but loadable bytes: an unterminated label, unused fields, a short value list, a
  // truncated track, bytes after the project.
  std::vector<uint8_t> b;
  // Writes a 32-bit value little-endian; the whole buffer is complemented once it is complete.
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k)
      b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  auto raw = [&](const std::string& s) { b.insert(b.end(), s.begin(), s.end()); };
  i32(-3);
  i32(1);
  raw(std::string(32, 'L'));
  // The explicit length keeps the embedded NUL and the bytes after it, which the const char*
  // constructor would cut off at the NUL.
  raw(std::string("Checker\0ab", 10) + std::string(22, '\0'));
  raw(std::string(12, '\x07'));
  i32(2000);
  raw(std::string(32, '\x01'));
  i32(2);
  i32(5);
  i32(-1);  // two values for three slots
  i32(3);
  // The explicit length is needed again, both to keep the NUL and to keep bytes that are not
  // UTF-8.
  raw(std::string("\xff\xfe\x00", 3));  // string bytes that are not UTF-8
  i32(0);
  i32(12);
  i32(1);
  i32(99);
  i32(0);  // a track claiming 99 keys
  i32(0);  // no links
  i32(0);
  i32(0);
  i32(0);
  raw("tail");
  // Complements every byte, matching how stored ints are read with StoredInt.
  for (uint8_t& x : b) x = static_cast<uint8_t>(~x);
  WriteBytes(At("odd.drux"), b);

  const Result validate = Tool("validate " + At("odd.drux"));
  EXPECT_EQ(validate.status, 0) << validate.output;
  EXPECT_NE(validate.output.find("warning"), std::string::npos);
  ASSERT_EQ(Tool("dump " + At("odd.drux") + " -o " + At("odd.json")).status, 0);
  const Json j = Json::parse(Text(At("odd.json")));
  EXPECT_TRUE(j["operators"][0].contains("labelHex"));
  EXPECT_TRUE(j["operators"][0].contains("classHex"));
  EXPECT_TRUE(j["operators"][0].contains("values"));
  EXPECT_TRUE(j.contains("trailerHex"));
  ASSERT_EQ(Tool("pack " + At("odd.json") + " -o " + At("odd2.drux")).status, 0);
  // Packing the dump gives back the exact input, so the hex fields in the JSON carry every byte
  // the readable fields cannot.
  EXPECT_EQ(Bytes(At("odd2.drux")), b);
}

TEST_F(Druxtool, ValidateReportsEveryProblemWithItsOffset) {
  ASSERT_EQ(Tool("pack " + kData + "kat.json -o " + At("good.drux")).status, 0);
  const Result ok = Tool("validate " + At("good.drux"));
  EXPECT_EQ(ok.status, 0);
  EXPECT_NE(ok.output.find(": ok: 2 operators, main 1 \"blur\""), std::string::npos) << ok.output;
  EXPECT_NE(ok.output.find(": warning: the main operator, operator 1 \"blur\" (Blur), outputs a "
                           "bitmap and draws nothing: make a Camera (or Overlay) that shows it the "
                           "main operator\n"),
            std::string::npos)
      << ok.output;

  std::vector<uint8_t> bad = Bytes(At("good.drux"));
  // The main operator's index is the project's last stored int.
  const size_t mainAt = bad.size() - 4;
  // The blur record's only link is the four bytes before the first script length.
  const size_t linkAt = mainAt - 4 - 3 * (4 + 3) - 4;
  ASSERT_EQ(StoredInt(bad, linkAt), 0);
  // Writes main index 9 and link target 2 as complemented little-endian ints. Both lie outside the
  // two operators, which gives the two errors counted below.
  for (int k = 0; k < 4; ++k) bad[mainAt + k] = static_cast<uint8_t>(~(k == 0 ? 9 : 0));
  for (int k = 0; k < 4; ++k) bad[linkAt + k] = static_cast<uint8_t>(~(k == 0 ? 2 : 0));
  WriteBytes(At("bad.drux"), bad);
  const Result r = Tool("validate " + At("bad.drux"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("error at offset " + std::to_string(linkAt) + " (0x"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("link 0 names operator 2, outside 0..1"), std::string::npos);
  EXPECT_NE(r.output.find("error at offset " + std::to_string(mainAt)), std::string::npos);
  EXPECT_NE(r.output.find("rejected: 2 error(s)"), std::string::npos);

  bad = Bytes(At("good.drux"));
  // Cutting 9 bytes off the end leaves script 3 with only 2 of its 3 bytes, as the expected
  // message spells out.
  bad.resize(bad.size() - 9);  // inside script 3
  WriteBytes(At("cut.drux"), bad);
  const Result cut = Tool("validate " + At("cut.drux"));
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.output.find("project script 3 length 3 needs 3 bytes but only 2 remain"),
            std::string::npos)
      << cut.output;
  // dump refuses a file that fails validation rather than dumping part of it.
  const Result dump = Tool("dump " + At("cut.drux"));
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.output.find("not a valid project"), std::string::npos);
}

TEST_F(Druxtool, ValidateWarnsOfCallsASandboxedRunRefuses) {
  // Refused calls are looked for in code only: the os.execute in a comment and the one in the
  // disabled script must not be reported, and os.clock is allowed.
  std::ofstream(At("calls.json")) << R"json({
    "operators": [
      {"name": "fill", "class": "Fill", "script": "-- os.execute in a comment\nos.remove('x')"},
      {"name": "off", "class": "Fill", "script": {"text": "os.execute('x')", "enabled": false}}
    ],
    "scripts": ["t = os.clock()", "local f = io.open('out.txt', 'w')\nprint(debug.getinfo(1))"],
    "main": "fill"
})json";
  ASSERT_EQ(Tool("pack " + At("calls.json") + " -o " + At("calls.drux")).status, 0);
  const Result r = Tool("validate " + At("calls.drux"));
  EXPECT_EQ(r.status, 0) << r.output;  // warnings only: the file loads
  // The three calls, and a Fill as the main operator draws nothing.
  EXPECT_NE(r.output.find(", 4 warning(s)\n"), std::string::npos) << r.output;
  for (const char* line :
       {": warning: project script 2, line 1: io.open in mode 'w' (writing) is refused in a "
        "sandboxed run (druxplay --trust-scripts allows it)\n",
        ": warning: project script 2, line 2: debug.getinfo is refused",
        ": warning: script of operator 0 \"fill\", line 2: os.remove is refused"}) {
    EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
  }
  EXPECT_EQ(r.output.find("os.execute"), std::string::npos) << r.output;
}

TEST_F(Druxtool, ClassesListsTheTable) {
  const Result r = Tool("classes --json");
  ASSERT_EQ(r.status, 0);
  const Json j = Json::parse(r.output);
  // The JSON array has 105 entries and holds renderCol twice, at indices 101 and 104.
  ASSERT_EQ(j.size(), 105u);
  EXPECT_EQ(j[101]["name"], "renderCol");
  EXPECT_EQ(j[104]["name"], "renderCol");
  EXPECT_EQ(j[86]["name"], "List");
  EXPECT_EQ(j[86]["slotCount"], 64);
  // Parameter names are listed exactly as registered, trailing space included.
  EXPECT_EQ(j[92]["params"][1]["name"], "Seed ");
  EXPECT_EQ(j[8]["params"][6], Json::parse(
                                   R"({"name": "Basis", "type": "vector", "slot": 6,
                                      "default": [1.0, 0.0, 0.0], "maximum": null,
                                      "note": "weights of the nearest, second and third point's distance"})"));
  EXPECT_EQ(j[21]["params"][1]["stringKind"], "file");
  EXPECT_EQ(j[12]["params"][0]["default"], "0xFF000000");
  const Result text = Tool("classes");
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.output.find("\"Light inf.\"  output 256 (light), keep, normal, 6 slots"),
            std::string::npos);
}

TEST_F(Druxtool, CommandLineErrorsAreOneClearLine) {
  fs::copy_file(kData + "kat.json", At("p.json"));
  std::ofstream(At("badparam.json")) << R"({"operators": [{"class": "Blur", "params": {"Z": 1}}]})";
  std::ofstream(At("badinput.json"))
      << R"({"operators": [{"class": "Blur", "inputs": ["nobody"]}]})";
  std::ofstream(At("badjson.json")) << "{";
  std::ofstream(At("convert.json"))
      << R"({"operators": [{"class": "Load PNG", "string": {"file": "p.json", "convert": "nope"}}]})";
  // Status 2 marks a command line that cannot be run and status 1 a failure while running.
  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"", 2, "usage: druxtool COMMAND"},
      {"frobnicate", 2, "druxtool: unknown command 'frobnicate'"},
      {"dump", 2, "druxtool dump: no project file given"},
      {"dump " + At("missing.drux"), 1, "druxtool dump: cannot open"},
      {"validate --strict x.drux", 2, "unknown option '--strict'"},
      {"pack " + At("badparam.json"), 1, "class \"Blur\" has no parameter \"Z\" (it has \"X\""},
      {"pack " + At("badinput.json"), 1, "no operator is named \"nobody\""},
      {"pack " + At("badjson.json"), 1, "not valid JSON"},
      {"pack " + At("convert.json"), 1, "unknown converter \"nope\""},
      {"classes Blur extra", 2, "one class name at a time"},
      {"classes --brief", 2, "unknown option '--brief'"},
      {"info", 2, "druxtool info: no project file given"},
      {"info " + At("missing.drux"), 1,
       "druxtool info: cannot open '" + At("missing.drux") + "': No such file or directory"},
      {"info " + dir_.string(), 1, "it is a directory"},
      {"pack " + At("missing.json"), 1,
       "druxtool pack: cannot open '" + At("missing.json") + "': No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Tool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // Only the status-1 failures are held to a single output line.
    if (c.status == 1) {
      EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
  }
  // pack without -o writes beside the JSON; every command has its own help.
  EXPECT_EQ(Tool("pack " + At("p.json")).status, 0);
  EXPECT_TRUE(fs::exists(At("p.drux")));
  for (const char* command : {"classes", "dump", "info", "pack", "validate"}) {
    const Result help = Tool(std::string(command) + " --help");
    EXPECT_EQ(help.status, 0);
    // rfind with start position 0 matches only at the start, so this is a check that the output
    // starts with the usage line.
    EXPECT_EQ(help.output.rfind(std::string("usage: druxtool ") + command, 0), 0u) << help.output;
  }
}

TEST_F(Druxtool, PackRefusesWhatItsDocumentationCallsErrorsAndWarnsAboutRanges) {
  std::ofstream(At("t.obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const struct {
    const char* name;
    const char* json;
    const char* error;  // the whole line after "druxtool pack: FILE: "
  } cases[] = {
      {"field", R"({"operators": [{"name": "n", "class": "Perlin", "colour": 1}]})",
       "operators[0].colour: unknown field \"colour\" (known here: index, name, labelHex, class, "
       "unknownClass, classHex, channel, unusedHex, params, values, string, script, tracks, "
       "trackCount, animationTailHex, inputs)"},
      {"top", R"({"operators": [{"class": "Perlin"}], "mian": 0})",
       "mian: unknown field \"mian\" (known here: operators, scripts, main, trailerHex, format, "
       "channels)"},
      {"track",
       R"({"operators": [{"class": "Blur", "tracks": {"X": {"kind": "int", "key": []}}}]})",
       "operators[0].tracks.X.key: unknown field \"key\" (known here: kind, keys)"},
      {"script", R"({"operators": [{"class": "Blur"}], "scripts": ["", {"txt": "x"}]})",
       "scripts[1].txt: unknown field \"txt\" (known here: text, hex, file)"},
      {"option",
       R"({"operators": [{"class": "Load F3D", "string": {"file": "t.obj", "convert": "obj-simple", "options": {"scale": 2}}}]})",
       "operators[0].string.options.scale: converter \"obj-simple\" has no option \"scale\" (it "
       "takes: packed)"},
      {"none",
       R"({"operators": [{"class": "Load F3D", "string": {"file": "t.obj", "convert": "obj-full", "options": {"packed": true}}}]})",
       "operators[0].string.options.packed: converter \"obj-full\" has no option \"packed\" (it "
       "takes none)"},
      {"typo", R"({"operators": [{"name": "n", "class": "Perlim"}]})",
       "operators[0].class: no class is named \"Perlim\"; did you mean \"Perlin\"? "
       "(\"unknownClass\" keeps a name on purpose; `druxtool classes` lists them all)"},
      {"blank", R"({"operators": [{"name": "n", "class": "Lightinf"}]})",
       "operators[0].class: no class is named \"Lightinf\"; did you mean \"Light inf.\"? "
       "(\"unknownClass\" keeps a name on purpose; `druxtool classes` lists them all)"},
      {"far", R"({"operators": [{"name": "n", "class": "Teapot"}]})",
       "operators[0].class: no class is named \"Teapot\" (\"unknownClass\" keeps a name on "
       "purpose; `druxtool classes` lists them all)"},
      {"known", R"({"operators": [{"unknownClass": "Blur"}]})",
       "operators[0].unknownClass: \"Blur\" is a known class; write \"class\""},
  };
  for (const auto& c : cases) {
    const std::string json = At(std::string(c.name) + ".json");
    std::ofstream(json) << c.json;
    const Result r = Tool("pack " + json + " -o " + At("out.drux"));
    EXPECT_EQ(r.status, 1) << c.name;
    // The whole output is compared, so the message must be exactly this one line, with no extra
    // lines before or after it.
    EXPECT_EQ(r.output, "druxtool pack: " + json + ": " + c.error + "\n") << c.name;
    EXPECT_FALSE(fs::exists(At("out.drux"))) << c.name;
  }

  // Beyond the registered maximum (Perlin's Size goes up to 8): packed as given, with a warning
  // naming operator and parameter; a value at the maximum says nothing.
  std::ofstream(At("range.json")) << R"({"operators": [
      {"name": "big", "class": "Perlin", "params": {"Size": 12, "Octave": 8}},
      {"name": "odd", "unknownClass": "Perlinn", "params": {"index": 999}}]})";
  const Result r = Tool("pack " + At("range.json") + " -o " + At("range.drux"));
  ASSERT_EQ(r.status, 0) << r.output;
  // Three warnings in order: the out-of-range Size, the deliberate unknown class and the missing
  // main operator. Octave at 8 sits at its maximum and adds nothing.
  EXPECT_EQ(r.output,
            "druxtool pack: warning: operator 0 (\"big\") parameter \"Size\": 12 is above the "
            "class's maximum 8 (packed as given)\n"
            "druxtool pack: warning: operator 1 (\"odd\"): unknown class \"Perlinn\" loads as "
            "\"Save\"\n"
            "druxtool pack: warning: " +
                At("range.json") +
                ": there is no main operator: the player draws nothing (name a camera as "
                "\"main\")\n");
  const Json dumped = Json::parse(Tool("dump " + At("range.drux")).output);
  EXPECT_EQ(dumped["operators"][0]["params"]["Size"], 12);
  // The deliberate unknown class comes back marked, so dump and pack agree.
  EXPECT_EQ(dumped["operators"][1]["unknownClass"], "Perlinn");
  // The dump writes an unknown class under unknownClass only, so packing the dump treats it as
  // deliberate again.
  EXPECT_FALSE(dumped["operators"][1].contains("class"));
}

TEST_F(Druxtool, FloatRangesWarnWithTheShortestDecimal) {
  // Found through the class table so the test follows the registration: the first float
  // parameter with a maximum, set a little above it.
  const Json classes = Json::parse(Tool("classes --json").output);
  std::string cls, param;
  double max = 0;
  // Keeps the first float parameter with a positive maximum, in class-table order.
  for (const Json& c : classes) {
    for (const Json& p : c["params"]) {
      if (cls.empty() && p["type"] == "float" && p["maximum"].get<double>() > 0) {
        cls = c["name"], param = p["name"], max = p["maximum"].get<double>();
      }
    }
  }
  ASSERT_FALSE(cls.empty());
  std::ofstream(At("f.json"))
      << Json({{"operators", {{{"class", cls}, {"params", {{param, max + 0.5}}}}}}}).dump();
  const Result r = Tool("pack " + At("f.json") + " -o " + At("f.drux"));
  ASSERT_EQ(r.status, 0) << r.output;
  char expected[256];
  // The value is formatted with %g, so for example a maximum of 2 set to 2.5 reads "2.5 is above
  // the class's maximum 2".
  std::snprintf(expected, sizeof expected, "parameter \"%s\": %g is above the class's maximum %g",
                param.c_str(), max + 0.5, max);
  EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
}

TEST_F(Druxtool, ClassesShowsOneClassAsAPersonWritesIt) {
  const Result perlin = Tool("classes Perlin");
  ASSERT_EQ(perlin.status, 0) << perlin.output;
  EXPECT_EQ(perlin.output.substr(0, perlin.output.find('\n')),
            "\"Perlin\" (class 27): outputs bitmap, output replaced, normal class, 5 slots");
  // From the class name to its code in one step; a class with an empty routine says so.
  EXPECT_NE(perlin.output.find("\n  routine: ExecPerlin in src/bitmap/generators_noise.cpp\n"),
            std::string::npos)
      << perlin.output;
  const Result uv = Tool("classes UV");
  EXPECT_NE(uv.output.find("\n  routine: ExecUV in src/mesh/uv_layout.cpp\n"), std::string::npos)
      << uv.output;
  const Result morph = Tool("classes Morph");
  EXPECT_NE(morph.output.find("\n  routine: none\n"), std::string::npos) << morph.output;
  EXPECT_NE(perlin.output.find(
                "  \"Size\"                    int          5                         8\n"),
            std::string::npos)
      << perlin.output;
  // Floats as written (0.2, never 0.20000000298023224), in the table and in JSON alike.
  const Result all = Tool("classes --json");
  std::smatch long_;
  // A digit, a point and eight or more digits is taken as a float printed at full precision.
  EXPECT_FALSE(std::regex_search(all.output, long_, std::regex("[0-9]\\.[0-9]{8,}")))
      << "a float printed in full: " << long_.str();
  EXPECT_NE(all.output.find("\"default\": 0.2,"), std::string::npos);
  const Json one = Json::parse(Tool("classes \"Light inf.\" --json").output);
  EXPECT_EQ(one["name"], "Light inf.");
  const Result typo = Tool("classes Blurr");
  EXPECT_EQ(typo.status, 1);
  // The unknown name gets a suggestion of the nearest class name, on one line with status 1.
  EXPECT_EQ(typo.output, "druxtool classes: no class is named \"Blurr\"; did you mean \"Blur\"?\n");
}

// info on the bundled showcase, checked row by row against its dump. Packed from the build's
// copy of its JSON, which has the media made at build time beside it.
TEST_F(Druxtool, InfoTabulatesTheShowcase) {
  const std::string json = std::string(DRUX_BINARY_DIR) + "/examples/showcase.json";
  ASSERT_EQ(Tool("pack " + json + " -o " + At("showcase.drux")).status, 0);
  const Result info = Tool("info " + At("showcase.drux"));
  ASSERT_EQ(info.status, 0) << info.output;
  const Json dump = Json::parse(Tool("dump " + At("showcase.drux")).output);
  const Json classes = Json::parse(Tool("classes --json").output);
  auto outputOf = [&](const std::string& cls) {
    for (const Json& c : classes)
      if (c["name"] == cls) return c["output"].get<std::string>();
    return std::string("?");
  };
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(info.output);
  std::string line;
  // The first line gives the file and its operator count; a header row and one row per operator
  // follow.
  std::getline(lines, line);
  EXPECT_EQ(line,
            At("showcase.drux") + ": " + std::to_string(dump["operators"].size()) + " operators");
  // Rows are read until the main: line, which is left in line for the check after the loop.
  while (std::getline(lines, line) && !line.starts_with("main:")) {
    std::vector<std::string> cells;
    size_t at = line.find_first_not_of(' ');
    while (at != std::string::npos) {
      // Cells are split at runs of two or more spaces, so a cell such as a class name with one
      // inner space stays whole.
      size_t end = line.find("  ", at);
      cells.push_back(line.substr(at, end == std::string::npos ? end : end - at));
      at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
    }
    rows.push_back(cells);
  }
  // One header row plus one row per operator.
  ASSERT_EQ(rows.size(), dump["operators"].size() + 1);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"#", "name", "class", "output", "in", "channel",
                                               "animated", "script"}));
  std::map<std::string, size_t> indexOf;
  for (const Json& op : dump["operators"]) indexOf[op["name"]] = op["index"];
  for (const Json& op : dump["operators"]) {
    const size_t i = op["index"];
    std::string inputs, animated;
    // Inputs are named in the dump and numbered in the table, so names are mapped back to indices.
    for (const Json& in : op.value("inputs", Json::array()))
      inputs += (inputs.empty() ? "" : ",") + std::to_string(indexOf[in]);
    const Json tracks = op.value("tracks", Json::object());
    for (const auto& [name, track] : tracks.items())
      animated += (animated.empty() ? "" : ",") + name;
    const std::vector<std::string> expected = {
        std::to_string(i),
        op["name"],
        op["class"],
        outputOf(op["class"]),
        inputs.empty() ? "-" : inputs,
        std::to_string(op.value("channel", 0)),
        animated.empty() ? "-" : animated,
        op.contains("script") ? std::to_string(op["script"].get<std::string>().size()) + " bytes"
                              : "-"};
    EXPECT_EQ(rows[i + 1], expected) << line;
  }
  const std::string mainName = dump["main"];
  EXPECT_EQ(line, "main: #" + std::to_string(indexOf[mainName]) + " '" + mainName + "'");
  // The last line lists the three project scripts with their roles and sizes, and nothing may
  // follow it.
  std::getline(lines, line);
  EXPECT_EQ(line, "project scripts: 1 (every frame) " +
                      std::to_string(dump["scripts"][0].get<std::string>().size()) +
                      " bytes, 2 (start) " +
                      std::to_string(dump["scripts"][1].get<std::string>().size()) +
                      " bytes, 3 (start) " +
                      std::to_string(dump["scripts"][2].get<std::string>().size()) + " bytes");
  EXPECT_FALSE(std::getline(lines, line)) << line;
}

// The worked example of the format documentation packs to the offsets it describes.
TEST_F(Druxtool, WorkedExampleOfTheDocumentationHolds) {
  const std::string doc = Text(std::string(DRUX_SOURCE_DIR) + "/docs/project-format.md");
  const size_t section = doc.find("## Worked example");
  ASSERT_NE(section, std::string::npos);
  // Adding 8 skips the eight characters of the opening fence line, ```json and its newline.
  const size_t begin = doc.find("```json\n", section) + 8;
  const size_t end = doc.find("```", begin);
  std::ofstream(At("example.json")) << doc.substr(begin, end - begin);
  const Result pack = Tool("pack " + At("example.json") + " -o " + At("example.drux"));
  ASSERT_EQ(pack.status, 0) << pack.output;
  const std::vector<uint8_t> b = Bytes(At("example.drux"));
  EXPECT_EQ(StoredInt(b, 0), -3);
  EXPECT_EQ(StoredInt(b, 4), 7);
  // Offsets are those the documentation gives for this example: Perlin's value count at 120, then
  // its values from 124, with Octave's the second.
  EXPECT_EQ(StoredInt(b, 120), 5);      // Perlin's value count
  EXPECT_EQ(StoredInt(b, 124 + 4), 4);  // Octave's default
  std::string cls;
  // The class name is read byte by byte until a stored 0xFF, which is a complemented NUL.
  for (size_t i = 160 + 32; b[i] != 0xFF; ++i) cls += static_cast<char>(~b[i]);
  EXPECT_EQ(cls, "GL Texture");
  // The camera record: channel 1 at offset 76; after 11 slots, an empty string and no script,
  // 64 bytes of animation data.
  std::string decoded;
  // Complementing the whole file lets the label be searched as plain text. The trailing NUL in the
  // pattern keeps a longer label starting with camera from matching.
  for (uint8_t x : b) decoded += static_cast<char>(~x);
  const size_t camera = decoded.find(std::string("camera\0", 7));
  ASSERT_NE(camera, std::string::npos);
  EXPECT_EQ(StoredInt(b, camera + 76), 1);
  EXPECT_EQ(StoredInt(b, camera + 112), 11);
  // 112 + 4 + 44 + 8: past the count, past 11 four-byte slots, then past the empty string and the
  // absent script, which the documentation gives as 8 bytes.
  EXPECT_EQ(StoredInt(b, camera + 112 + 4 + 44 + 8), 64);
  // The last two stored ints: a fixed value checked as given, then the main operator's index 5.
  EXPECT_EQ(StoredInt(b, b.size() - 8), 0x4E49414D);
  EXPECT_EQ(StoredInt(b, b.size() - 4), 5);
  // Scripts 1 and 2 are empty; script 3 holds the requests of the "channels" block.
  const Json dumped = Json::parse(Tool("dump " + At("example.drux")).output);
  EXPECT_EQ(dumped["scripts"][0], "");
  EXPECT_EQ(dumped["scripts"][1], "");
  EXPECT_NE(dumped["scripts"][2].get<std::string>().find(
                "g_time_current[1], g_time_target[1], g_time_speed[1] = 0, 1e30, 1\n"),
            std::string::npos);
  EXPECT_EQ(dumped["operators"][4]["inputs"], Json::parse(R"(["mat", "lamp"])"));
}

// No command writes over its own input: the file stays as it was and the refusal is one line.
TEST_F(Druxtool, NoCommandOverwritesItsInput) {
  fs::copy_file(kData + "kat.json", At("p.json"));
  ASSERT_EQ(Tool("pack " + At("p.json") + " -o " + At("p.drux")).status, 0);
  // The symlink and the ../ path below name the same file under another spelling, so the tool must
  // notice the output is the input even when the path strings differ.
  fs::create_symlink(At("p.drux"), At("link.drux"));
  const std::vector<uint8_t> json = Bytes(At("p.json")), drux = Bytes(At("p.drux"));
  const struct {
    std::string args;
    std::string line;
  } cases[] = {
      {"pack " + At("p.json") + " -o " + At("p.json"),
       "druxtool pack: the output '" + At("p.json") +
           "' is the input itself; nothing was written (give -o FILE.drux)"},
      {"pack " + At("p.json") + " -o " + dir_.string() + "/../" + dir_.filename().string() +
           "/p.json",
       "is the input itself"},
      {"dump " + At("p.drux") + " -o " + At("p.drux"),
       "druxtool dump: the output '" + At("p.drux") + "' is the input itself"},
      {"dump " + At("link.drux") + " -o " + At("p.drux"), "is the input itself"},
      {"graph " + At("p.drux") + " -o " + At("link.drux"), "druxtool graph: the output"},
      {"mesh " + At("p.drux") + " --op 0 -o " + At("p.drux"), "druxtool mesh: the output"},
      {"render " + At("p.drux") + " --op 0 -o " + At("p.drux"), "druxtool render: the output"},
      {"pack " + dir_.string(), "druxtool pack: '" + dir_.string() +
                                    "' is a directory; give its JSON file (druxtool pack " +
                                    (dir_ / "presentation.json").string() + ")"},
  };
  for (const auto& c : cases) {
    const Result r = Tool(c.args);
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
  // The inputs are byte-identical afterwards, and the link is still a link rather than a file
  // written over it.
  EXPECT_EQ(Bytes(At("p.json")), json);
  EXPECT_EQ(Bytes(At("p.drux")), drux);
  EXPECT_TRUE(fs::is_symlink(At("link.drux")));
}

// pack and validate compile every script (an error names the script and line and stops pack),
// and warn of what loads but does nothing: cycles, a main that draws nothing, channels outside
// 0..1024, tracks that do not fit.
TEST_F(Druxtool, PackAndValidateCompileScriptsAndCheckTheGraph) {
  std::ofstream(At("syntax.json")) << R"({"operators": [
      {"name": "cam", "class": "Camera"},
      {"name": "spinner", "class": "Set Transform", "script": "local a = 1\nif a then"}],
    "scripts": ["", "x = = 1"], "main": "cam"})";
  Result r = Tool("pack " + At("syntax.json") + " -o " + At("syntax.drux"));
  EXPECT_EQ(r.status, 1);
  // Both broken scripts are reported, each on its own line ending in "nothing was written", and no
  // file is made.
  EXPECT_EQ(r.output, "druxtool pack: " + At("syntax.json") +
                          ": project script 2:1: unexpected symbol near '='; nothing was written\n"
                          "druxtool pack: " +
                          At("syntax.json") +
                          ": operator \"spinner\" (Set Transform):2: 'end' expected near '<eof>'; "
                          "nothing was written\n");
  EXPECT_FALSE(fs::exists(At("syntax.drux")));
  // On purpose (a stored project with a broken script, dumped and packed again): warnings.
  r = Tool("pack --allow-script-errors " + At("syntax.json") + " -o " + At("syntax.drux"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("druxtool pack: warning: " + At("syntax.json") +
                          ": project script 2:1: unexpected symbol near '='\n"),
            std::string::npos)
      << r.output;

  // The same project written without pack: validate names the scripts and fails.
  ProjectData bad;
  bad.records.resize(2);
  bad.records[0].SetClassName("Camera");
  bad.records[1].SetClassName("Set Transform");
  bad.records[1].SetLabel("spinner");
  bad.records[1].script = "local a = 1\nif a then";
  bad.records[1].scriptEnabled = true;
  // Each record gets as many values as its class has slots in the class table.
  bad.records[1].values.resize(
      static_cast<size_t>(ClassTable()[FindClass("Set Transform")].slotCount));
  bad.records[0].values.resize(static_cast<size_t>(ClassTable()[FindClass("Camera")].slotCount));
  bad.hasMain = true;
  WriteBytes(At("bad.drux"), WriteProject(bad));
  r = Tool("validate " + At("bad.drux"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(
      r.output.find(": scripts that do not compile: 2 operators, main 0 \"\", scripts of 0/0/0 "
                    "bytes, 1 error(s), 0 warning(s)\n"),
      std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find(": error: operator \"spinner\" (Set Transform):2: 'end' expected near "
                          "'<eof>'\n"),
            std::string::npos)
      << r.output;

  std::ofstream(At("warn.json")) << R"({"operators": [
      {"name": "a", "class": "Blur", "inputs": ["b"]},
      {"name": "b", "class": "Blur", "inputs": ["a"], "channel": 2000},
      {"name": "t", "class": "Set Transform", "tracks": {"Scale": {"kind": "float", "keys": [[0, 1]]}}}],
    "main": "t"})";
  r = Tool("pack " + At("warn.json") + " -o " + At("warn.drux"));
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string w = "druxtool pack: warning: " + At("warn.json") + ": ";
  // Four warnings, in this order: the a/b input cycle, a main operator that outputs a mesh,
  // channel 2000 past 1024, and a track whose kind does not match its parameter.
  EXPECT_EQ(r.output,
            w +
                "the inputs form a cycle: operator 0 \"a\" (Blur) <- operator 1 \"b\" (Blur) <- "
                "operator 0 \"a\" (Blur); the player stops evaluating where it closes: remove "
                "one of these inputs\n" +
                w +
                "the main operator, operator 2 \"t\" (Set Transform), outputs a mesh and "
                "draws nothing: make a Camera (or Overlay) that shows it the main operator\n" +
                w +
                "operator 1 \"b\" (Blur): time channel 2000 is outside 0..1024 and reads "
                "channel 0\n" +
                w +
                "operator 2 \"t\" (Set Transform): the track of \"Scale\" does not fit the "
                "parameter's type and writes nothing\n");
  r = Tool("validate " + At("warn.drux"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(": warning: the inputs form a cycle"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(": warning: the main operator, operator 2"), std::string::npos);
}

// The "channels" block: start-up requests after project script 3's own text, a looping
// channel on the first line of script 1, and one-line errors naming the JSON path.
TEST_F(Druxtool, ChannelsBlockBecomesScriptText) {
  std::ofstream(At("ch.json")) << R"({"operators": [{"class": "Camera"}],
    "scripts": ["x = 1\ny = 2", "", "z = 3"],
    "channels": {"7": {"from": 1, "to": 2.5, "speed": 0.5}, "3": {"loop": 4, "speed": 2}},
    "main": 0})";
  ASSERT_EQ(Tool("pack " + At("ch.json") + " -o " + At("ch.drux")).status, 0);
  const Json j = Json::parse(Tool("dump " + At("ch.drux")).output);
  // The loop for channel 3 is one do ... end block in front of script 1's own text on its first
  // line. Script 1 gains no line, so its line numbers stay as written.
  EXPECT_EQ(j["scripts"][0],
            "do local t = (druxtime * 2) % 4 + 0 g_time_current[3], g_time_target[3] = t, t "
            "g_time_update_current[3], g_time_update_target[3] = 1, 1 end x = 1\ny = 2");
  // Ranged channels are added after script 3's own text under a marker comment, one assignment
  // line for the values and one for the update flags.
  EXPECT_EQ(
      j["scripts"][2],
      "z = 3\n-- \"channels\" of the JSON source, added by druxtool pack\n"
      "g_time_current[7], g_time_target[7], g_time_speed[7] = 1, 2.5, 0.5\n"
      "g_time_update_current[7], g_time_update_target[7], g_time_update_speed[7] = 1, 1, 1\n");
  const struct {
    const char* channels;
    const char* error;
  } bad[] = {
      {R"({"0": {}})",
       "channels.0: channels are numbered 1..1024 (channel 0 is the fixed clock "
       "of unanimated operators)"},
      {R"({"1025": {}})", "channels.1025: channels are numbered 1..1024"},
      {R"({"1": {"sped": 1}})", "channels.1: unknown field \"sped\" (from, to, speed, loop)"},
      {R"({"1": {"speed": 0}})", "channels.1.speed: must be above 0"},
      {R"({"1": {"speed": "fast"}})", "channels.1.speed: must be a number"},
      {R"({"1": {"loop": 2, "to": 3}})", "channels.1: \"loop\" and \"to\" exclude each other"},
      {R"([1])", "channels: must be an object of channel numbers"},
  };
  // Each bad block goes into an otherwise valid project, so the one error seen comes from the
  // channels alone.
  for (const auto& c : bad) {
    std::ofstream(At("bad.json"))
        << R"({"operators": [{"class": "Camera"}], "main": 0, "channels": )" << c.channels << "}";
    const Result r = Tool("pack " + At("bad.json") + " -o " + At("bad.drux"));
    EXPECT_EQ(r.status, 1) << c.channels;
    EXPECT_NE(r.output.find("druxtool pack: " + At("bad.json") + ": " + c.error), std::string::npos)
        << r.output;
  }
}

TEST_F(Druxtool, GraphDrawsTheShowcase) {
  const std::string showcase = std::string(DRUX_BINARY_DIR) + "/examples/showcase.drux";
  ASSERT_EQ(Tool("graph " + showcase + " -o " + At("g.dot")).status, 0);
  const std::string dot = Text(At("g.dot"));
  // The main operator (the last one, "frame") has a double border; its inputs are numbered.
  EXPECT_NE(dot.find("[label=\"frame\\nrenderCol\", fillcolor=\"#f2b8c0\", peripheries=2"),
            std::string::npos)
      << dot;
  EXPECT_NE(dot.find("channel 1: Rotation\\nscript\", fillcolor=\"#b9d4f1\", color=\"#c0392b\""),
            std::string::npos);
  EXPECT_NE(dot.find(" [label=\"2\"];"), std::string::npos);
  const Result svg = Tool("graph " + showcase + " -o " + At("g.svg"));
  ASSERT_EQ(svg.status, 0) << svg.output;
  const std::string text = Text(At("g.svg"));
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find(">blob shader</text>"), std::string::npos);
  ASSERT_EQ(Tool("graph " + showcase + " -o " + At("g.png")).status, 0);
  const std::vector<uint8_t> png = Bytes(At("g.png"));
  ASSERT_GT(png.size(), 8u);
  // A PNG file starts with the byte 0x89 followed by PNG, so byte 1 is P.
  EXPECT_EQ(png[1], 'P');
  const Result bad = Tool("graph " + showcase + " -o " + At("g.jpg"));
  // An extension other than .svg, .png or .dot is refused with the usage status 2.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("the output must end in .svg, .png or .dot"), std::string::npos);
}

// Every class and parameter the notes name exists, every class has its inputs written down, and
// `classes NAME` shows them with the choices and units.
TEST_F(Druxtool, ClassNotesNameRealClassesAndParametersAndShowInClasses) {
  // An empty parameter name marks a note about the class alone.
  for (const auto& [cls, param] : tool::NotedNames()) {
    const int pos = FindClass(cls);
    ASSERT_EQ(ClassTable()[static_cast<size_t>(pos)].name, cls) << cls;
    if (param.empty()) continue;
    bool found = false;
    for (const KParamDesc& p : ClassTable()[static_cast<size_t>(pos)].params)
      found = found || p.name == param;
    EXPECT_TRUE(found) << cls << " has no parameter " << param;
  }
  // Table positions 1 through kClassCount must each have written inputs.
  for (int i = 1; i <= kClassCount; ++i)
    EXPECT_FALSE(tool::ClassInputs(ClassTable()[i].name).empty()) << ClassTable()[i].name;

  const Result shape = Tool("classes Shape");
  ASSERT_EQ(shape.status, 0);
  EXPECT_NE(shape.output.find("  inputs: none\n"), std::string::npos) << shape.output;
  EXPECT_NE(shape.output.find("  what the values mean:\n    \"TessX\""), std::string::npos);
  EXPECT_NE(shape.output.find("\n    \"Type\"                    0 cylinder whose outline is the "
                              "superformula"),
            std::string::npos)
      << shape.output;
  const Json light = Json::parse(Tool("classes \"Light inf.\" --json").output);
  // A class with no inputs reports the word none rather than an empty value.
  EXPECT_EQ(light["inputs"], "none");
  EXPECT_EQ(light["params"][3]["note"], "direction around, tenths of a degree (900 = 90 degrees)");
  const Json list = Json::parse(Tool("classes List --json").output);
  EXPECT_NE(list["params"][1]["note"].get<std::string>().find("columns of a row separated by |"),
            std::string::npos);
  // "renderCol" is in the table twice; the loader and `classes` take the first.
  EXPECT_EQ(Json::parse(Tool("classes renderCol --json").output)["position"], 102);
}

}  // namespace
}  // namespace drux
