// Tests of the project file parser and writer on hand-assembled files: the layout, the faults
// a file may carry (every one must be refused or handled without reading out of bounds), and
// the round trip WriteProject(ParseProject(bytes)) == bytes.
#include <gtest/gtest.h>

#include <bit>
#include <climits>

#include "engine/project_reader.h"
#include "project/file_builder.h"

namespace drux {
namespace {

using test::FileBuilder;
using test::PatchStored;

// A small project touching every field, with the offsets of the fields the tests corrupt.
struct Rich {
  // The bytes as FileBuilder::Stored() returns them; every test parses this buffer or a patched
  // copy of it.
  std::vector<uint8_t> stored;
  // Each offset is b.Size() taken just before the 32-bit value it names, so PatchStored can
  // overwrite exactly that value. scriptsEnd is where the MAIN tag begins.
  size_t v0, s1, c0, c1, a0, track1, keys1, m1, link1, l1, l3, mainIndex, scriptsEnd;
};

// Builds three records, three project scripts and a MAIN index. It records the offsets along the
// way, so the corruption tests never hard-code positions.
Rich MakeRich() {
  Rich r;
  FileBuilder b;
  // Format mark, then operator count 3. These sit at offsets 0 and 4, which the absolute-offset
  // corruption cases patch.
  b.I32(-3).I32(3);
  // 0: Checker (Size, U, V) on channel 3, an enabled script, an integer track on U.
  b.RecordHead("checker", "Checker", 3);
  r.v0 = b.Size();
  b.Values({6, 8, 2}).I32(0);
  r.c0 = b.Size();
  b.Text("x=1");
  r.a0 = b.Size();
  // The animation data length is 56: Size's empty track takes 8 bytes, and U's track takes 8 bytes
  // of kind and key count plus 40 bytes of keys. The data ends there, so V gets no track.
  b.I32(8 + 8 + 40);
  b.I32(0).I32(0);  // Size: not animated
  r.track1 = b.Size();
  b.I32(kTrackInt);
  r.keys1 = b.Size();
  // Key count 2, then two keys of five 32-bit words each, 20 bytes apiece. The test reads the
  // second key as frame 30 with value 10.
  b.I32(2).I32(0).I32(4).I32(0).I32(0).I32(0).I32(30).I32(10).I32(0).I32(0).I32(0);
  b.Links({});
  // 1: Text with a string, a disabled script and a forward link.
  b.RecordHead("label", "Text");
  b.Values({5, 0, 10, 20, 64, 0, 0, 0, 0, 0});
  r.s1 = b.Size();
  b.Text("hello");
  r.c1 = b.Size();
  // A negative script length marks the script disabled. Its magnitude 6 is the length of "-- off".
  // The trailing 0 is an empty animation block.
  b.I32(-6).Raw("-- off").I32(0);
  r.m1 = b.Size();
  // Link count 2 and a backward link to operator 0. The forward link follows at link1.
  b.I32(2).I32(0);
  r.link1 = b.Size();
  b.I32(2);
  // 2: Blur, fed by operator 1.
  b.Plain("blur", "Blur", {1, 1, 32, 1, 0}, {1});
  r.l1 = b.Size();
  b.Text("frame");
  // Ten bytes with a zero inside. The parser must keep all of them so that the round trip
  // reproduces the file.
  b.Text(std::string("start\0junk", 10));
  r.l3 = b.Size();
  b.Text("");
  // Taken before "MAIN", so a prefix cut anywhere in that 4-byte tag still parses, with the bytes
  // becoming the trailer.
  r.scriptsEnd = b.Size();
  b.Raw("MAIN");
  r.mainIndex = b.Size();
  b.I32(2);
  r.stored = b.Stored();
  return r;
}

TEST(ProjectReader, ReadsEveryFieldOfAHandAssembledFile) {
  const Rich rich = MakeRich();
  const ProjectParseResult r = ParseProject(rich.stored);
  ASSERT_TRUE(r.Ok()) << r.FirstError();
  const ProjectData& d = r.data;
  ASSERT_EQ(d.records.size(), 3u);

  const ProjectRecord& c = d.records[0];
  EXPECT_EQ(c.Label(), "checker");
  EXPECT_EQ(c.ClassName(), "Checker");
  EXPECT_EQ(c.timeChannel, 3);
  EXPECT_EQ(c.values, (std::vector<uint32_t>{6, 8, 2}));
  EXPECT_EQ(c.script, "x=1");
  EXPECT_TRUE(c.scriptEnabled);
  // There are only two tracks because the 56 declared bytes end after U's track; V has none.
  ASSERT_EQ(c.tracks.size(), 2u);  // the data ends after U's track
  EXPECT_TRUE(c.tracks[0].Empty());
  EXPECT_EQ(c.tracks[1].kind, kTrackInt);
  ASSERT_EQ(c.tracks[1].keys.size(), 2u);
  EXPECT_EQ(c.tracks[1].keys[1].frame, 30);
  EXPECT_EQ(c.tracks[1].keys[1].value[0], 10u);
  EXPECT_TRUE(c.links.empty());

  const ProjectRecord& t = d.records[1];
  EXPECT_EQ(t.string, "hello");
  EXPECT_EQ(t.script, "-- off");
  EXPECT_FALSE(t.scriptEnabled);
  EXPECT_EQ(t.links, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(d.records[2].links, (std::vector<int32_t>{1}));

  EXPECT_EQ(d.scripts[0], "frame");
  EXPECT_EQ(d.scripts[1], std::string("start\0junk", 10));  // raw; the loader cuts at the zero
  EXPECT_EQ(d.scripts[2], "");
  EXPECT_TRUE(d.hasMain);
  EXPECT_EQ(d.mainIndex, 2);
  EXPECT_TRUE(d.trailer.empty());
}

// ~(-3) is 2, so a mark written as I32(-3) shows up as the little-endian bytes 02 00 00 00.
TEST(ProjectReader, WriterReproducesTheBytesAndStartsWithTheInvertedMark) {
  const Rich rich = MakeRich();
  const ProjectParseResult r = ParseProject(rich.stored);
  ASSERT_TRUE(r.Ok());
  const std::vector<uint8_t> written = WriteProject(r.data);
  EXPECT_EQ(written, rich.stored);
  ASSERT_GE(written.size(), 4u);
  EXPECT_EQ(written[0], 0x02);
  EXPECT_EQ(written[1], 0x00);
  EXPECT_EQ(written[2], 0x00);
  EXPECT_EQ(written[3], 0x00);
}

// One case overwrites a single 32-bit value, either at a Rich field's offset or at an absolute
// one, and expects rejection.
struct Corruption {
  const char* name;
  size_t Rich::*field;  // null: an absolute offset in `at`
  size_t at;
  int32_t value;
  const char* message;  // part of the expected error
};

TEST(ProjectReader, StructuralFaultsRejectTheFileWithTheirOffset) {
  const Corruption cases[] = {
      {"format mark", nullptr, 0, 5, "format mark is 5"},
      {"operator count 0", nullptr, 4, 0, "not greater than 0"},
      {"operator count -1", nullptr, 4, -1, "not greater than 0"},
      {"operator count huge", nullptr, 4, INT_MAX, "needs at least"},
      {"value count negative", &Rich::v0, 0, -1, "value count is negative"},
      {"value count huge", &Rich::v0, 0, 0x40000000, "value count 1073741824 needs"},
      {"string length negative", &Rich::s1, 0, -5, "string length is negative"},
      {"string length huge", &Rich::s1, 0, INT_MAX, "string length 2147483647 needs"},
      {"script length INT_MIN", &Rich::c0, 0, INT_MIN, "script length -2147483648 needs"},
      {"script length past the end", &Rich::c1, 0, -100000, "script length -100000 needs"},
      {"animation length negative", &Rich::a0, 0, -1, "animation data length is negative"},
      {"animation length huge", &Rich::a0, 0, 1 << 30, "animation data length"},
      {"link count negative", &Rich::m1, 0, -2, "link count is negative"},
      {"link count huge", &Rich::m1, 0, 0x7FFFFFF0, "link count"},
      {"link index negative", &Rich::link1, 0, -1, "names operator -1, outside 0..2"},
      {"link index past the list", &Rich::link1, 0, 3, "names operator 3, outside 0..2"},
      {"script 1 length negative", &Rich::l1, 0, -1, "project script 1 length is negative"},
      {"script 3 length past the end", &Rich::l3, 0, 100, "project script 3 length 100 needs"},
      {"main index past the list", &Rich::mainIndex, 0, 3, "MAIN index 3 is outside 0..2"},
      {"main index negative", &Rich::mainIndex, 0, -1, "MAIN index -1"},
  };
  const Rich rich = MakeRich();
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.name);
    // A pointer-to-member picks that field's offset out of this particular build, so a layout
    // change moves the patch along with it.
    const size_t offset = c.field ? rich.*c.field : c.at;
    std::vector<uint8_t> bytes = rich.stored;
    PatchStored(bytes, offset, c.value);
    const ProjectParseResult r = ParseProject(bytes);
    ASSERT_FALSE(r.Ok());
    const auto error = std::find_if(r.problems.begin(), r.problems.end(), [](const auto& p) {
      return p.severity == ProjectProblem::kError;
    });
    // The error must point at the start of the bad value itself, not at its record or section.
    EXPECT_EQ(error->offset, offset);
    EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
  }
}

TEST(ProjectReader, IndexFaultsAreAllReported) {
  Rich rich = MakeRich();
  PatchStored(rich.stored, rich.link1, 7);
  PatchStored(rich.stored, rich.mainIndex, 9);
  const ProjectParseResult r = ParseProject(rich.stored);
  // Parsing goes on past the first bad index, so both are counted. The link comes first in the
  // file, so its message, prefixed "offset N: ", is the first error.
  EXPECT_EQ(r.ErrorCount(), 2u);
  EXPECT_EQ(r.FirstError().rfind("offset " + std::to_string(rich.link1) + ": ", 0), 0u)
      << r.FirstError();
}

TEST(ProjectReader, TrackRunningPastItsDataEndsTheAnimationAndKeepsTheRest) {
  Rich rich = MakeRich();
  // 1000 keys at 20 bytes each need 20000 bytes, far past the 56 declared.
  PatchStored(rich.stored, rich.keys1, 1000);  // U's track claims 1000 keys
  const ProjectParseResult r = ParseProject(rich.stored);
  ASSERT_TRUE(r.Ok()) << r.FirstError();
  const ProjectRecord& c = r.data.records[0];
  EXPECT_EQ(c.tracks.size(), 1u);
  // 48 = 56 − 8: everything after Size's empty track is kept as raw bytes, which is why the write
  // at the next line still matches.
  EXPECT_EQ(c.animationTail.size(), 48u);  // U's header and keys, kept unread
  EXPECT_EQ(WriteProject(r.data), rich.stored);
  EXPECT_TRUE(std::any_of(r.problems.begin(), r.problems.end(), [&](const ProjectProblem& p) {
    return p.offset == rich.track1 && p.message.find("1000 keys") != std::string::npos;
  }));
}

TEST(ProjectReader, AVectorTrackOnAnIntegerIsKeptWithAWarning) {
  Rich rich = MakeRich();
  // Only the kind word changes, so the key bytes still fit. The parse succeeds and a warning is
  // produced instead of an error.
  PatchStored(rich.stored, rich.track1, kTrackVector);
  const ProjectParseResult r = ParseProject(rich.stored);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.data.records[0].tracks[1].LoadedKind(), kTrackVector);
  EXPECT_TRUE(std::any_of(r.problems.begin(), r.problems.end(), [](const ProjectProblem& p) {
    return p.message.find("a vector track on parameter 'U' writes nothing") != std::string::npos;
  }));
}

TEST(ProjectReader, TrackKindKeepsOnlyItsLowByteAsASignedByte) {
  ProjectTrack t;
  // The 0x100 lies above the low byte and is dropped. Then 0xFF read as a signed byte is −1.
  t.kind = 0x100 + kTrackFloat;
  EXPECT_EQ(t.LoadedKind(), kTrackFloat);
  t.kind = 0xFF;
  EXPECT_EQ(t.LoadedKind(), -1);
}

TEST(ProjectReader, UnterminatedFieldsAreReadAsTheir32Bytes) {
  FileBuilder b;
  const std::string longName(32, 'N');
  b.I32(-3).I32(1);
  // The label is 32 bytes with no zero, and the class name is "Checker" plus 25 X's, also exactly
  // 32 bytes.
  b.Raw(longName).Raw("Checker").Raw(std::string(25, 'X')).Zeros(12).I32(0).Zeros(32);
  b.Values({5, 4, 4}).I32(0).I32(0).I32(0).Links({});
  b.Scripts();
  const ProjectParseResult r = ParseProject(b.Stored());
  ASSERT_TRUE(r.Ok()) << r.FirstError();
  const ProjectRecord& rec = r.data.records[0];
  EXPECT_EQ(rec.Label(), longName);
  EXPECT_EQ(rec.ClassName(), "Checker" + std::string(25, 'X'));
  // A class name matching no entry resolves to the table's "Save" entry.
  EXPECT_EQ(RecordClass(rec).name, "Save");  // unknown name
  EXPECT_FALSE(r.data.hasMain);
  EXPECT_EQ(WriteProject(r.data), b.Stored());
}

TEST(ProjectReader, BytesAfterTheScriptsWithoutMainAreKept) {
  FileBuilder b;
  // Three bytes are too short to be a MAIN tag, so they are kept as the trailer and written back.
  b.I32(-3).I32(1).Plain("a", "Box", {0}).Scripts().Raw("MAI");
  const ProjectParseResult r = ParseProject(b.Stored());
  ASSERT_TRUE(r.Ok());
  EXPECT_FALSE(r.data.hasMain);
  EXPECT_EQ(r.data.trailer.size(), 3u);
  EXPECT_EQ(WriteProject(r.data), b.Stored());
}

// Every prefix of a valid file: only the complete file, or one cut before the MAIN tag, parses.
TEST(ProjectReader, EveryPrefixIsRejectedOrComplete) {
  const Rich rich = MakeRich();
  for (size_t n = 0; n < rich.stored.size(); ++n) {
    const std::vector<uint8_t> prefix(rich.stored.begin(), rich.stored.begin() + n);
    const ProjectParseResult r = ParseProject(prefix);
    // A prefix parses only when it ends at scriptsEnd or up to 3 bytes into the tag. At scriptsEnd
    // + 4 the tag "MAIN" is complete but lacks its index, so that prefix is refused. The loop
    // stops before the full file.
    const bool canParse = n >= rich.scriptsEnd && n < rich.scriptsEnd + 4;
    EXPECT_EQ(r.Ok(), canParse) << "prefix of " << n << " bytes";
    if (r.Ok()) {
      EXPECT_EQ(WriteProject(r.data), prefix);
    }
  }
}

// Each byte replaced by a few values: whatever parses must write back to the same bytes.
TEST(ProjectReader, EverySingleByteChangeIsRejectedOrRoundTrips) {
  const Rich rich = MakeRich();
  for (size_t i = 0; i < rich.stored.size(); ++i) {
    // Zero, one, and the edges of the signed and unsigned byte ranges, so a patched value can
    // become a small count, a negative value or a large one.
    for (uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<uint8_t> bytes = rich.stored;
      bytes[i] = v;
      const ProjectParseResult r = ParseProject(bytes);
      if (r.Ok()) {
        // Changes that are rejected are fine. Anything accepted must not lose or invent bytes.
        EXPECT_EQ(WriteProject(r.data), bytes) << "byte " << i << " = " << int(v);
      }
    }
  }
}

}  // namespace
}  // namespace drux
