// Loading makes the operators while it reads the sections: the graph must be the one built from
// the fully parsed records, the animation marks must be exactly what an animated operator
// reaches through its outputs, and a file found broken late must leave nothing behind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/project.h"
#include "project/file_builder.h"

namespace drux {
namespace {

using test::FileBuilder;

// `n` records cycling through five classes, with links backward and forward (a cycle among
// them), keyframe tracks on some Checkers, enabled and disabled scripts, strings on the Texts
// and one named Save; `brokenLink` puts a link outside the operator list into the last record.
std::vector<uint8_t> Project(int n, bool brokenLink = false) {
  std::mt19937 rng(5);
  FileBuilder b;
  b.I32(-3).I32(n);
  for (int i = 0; i < n; ++i) {
    const std::string label = "op" + std::to_string(i);
    std::vector<int32_t> links;
    if (i > 0 && rng() % 3 != 0) links.push_back(static_cast<int32_t>(rng() % i));
    if (rng() % 5 == 0) links.push_back(static_cast<int32_t>(rng() % n));  // may point forward
    if (brokenLink && i == n - 1) links.push_back(n);
    const bool script = rng() % 9 == 0, enabled = rng() % 2 == 0;
    switch (i % 5) {
      case 0: {  // Checker, every other one with an integer track on its first slot
        b.RecordHead(label, "Checker", i % 3).Values({6, 8, 2}).I32(0);
        script ? b.I32(enabled ? 5 : -5).Raw("x = 1") : b.I32(0);
        if ((i / 5) % 2 == 0) {
          b.I32(8 + 20).I32(0x100 + kTrackInt).I32(1);
          b.I32(0).I32(4).I32(0).I32(0).I32(0);
        } else {
          b.I32(0);
        }
        break;
      }
      case 1:
        b.RecordHead(label, "Text").Values({5, 77, 10, 20, 64, 0, 0, 0, 0, 0});
        b.Text("label number " + std::to_string(i)).I32(0).I32(0);
        break;
      case 2:
        b.RecordHead(label, "Save").Values({128, 0}).Text(i == 2 ? "pipe" : "").I32(0).I32(0);
        break;
      case 3:
        b.RecordHead(label, "Blur").Values({1, 1, 32, 1, 0}).I32(0).I32(0).I32(0);
        break;
      default:
        b.RecordHead(label, "Box").Values({1}).I32(0);
        script ? b.I32(enabled ? 3 : -3).Raw("y=2") : b.I32(0);
        b.I32(0);
        break;
    }
    b.I32(static_cast<int32_t>(links.size()));
    for (int32_t l : links) b.I32(l);
  }
  b.Scripts("a", "b", "c").Main(n / 2);
  return b.Stored();
}

std::vector<size_t> Indices(const KProject& p, const std::vector<KOperator*>& ops) {
  std::vector<size_t> out;
  for (const KOperator* op : ops)
    for (size_t i = 0; i < p.operators.size(); ++i)
      if (p.operators[i].get() == op) out.push_back(i);
  return out;
}

TEST(StreamingLoad, BuildsTheGraphOfTheParsedRecords) {
  const std::vector<uint8_t> bytes = Project(60);
  KProject loaded, built;
  std::string error;
  ASSERT_EQ(LoadProjectFromBytes(bytes, loaded, &error), 60) << error;
  const ProjectParseResult parsed = ParseProject(bytes);
  ASSERT_TRUE(parsed.Ok());
  BuildProject(parsed.data, built);
  ASSERT_EQ(built.operators.size(), 60u);

  int animated = 0, tracked = 0;
  for (size_t i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    const KOperator &a = *loaded.operators[i], &b = *built.operators[i];
    EXPECT_EQ(a.Class(), b.Class());
    EXPECT_EQ(a.name, b.name);
    // Diagnostics name an operator by its label and its position in the file.
    EXPECT_EQ(a.projectIndex, static_cast<int32_t>(i));
    EXPECT_EQ(b.projectIndex, static_cast<int32_t>(i));
    EXPECT_EQ(a.DiagnosticName(), "op" + std::to_string(i) + " #" + std::to_string(i));
    ASSERT_EQ(a.slotCount, b.slotCount);
    for (int s = 0; s < a.slotCount; ++s) EXPECT_EQ(a.baseValues[s], b.baseValues[s]);
    EXPECT_EQ(a.BaseString(), b.BaseString());
    EXPECT_EQ(a.script, b.script);
    EXPECT_EQ(a.scriptEnabled, b.scriptEnabled);
    EXPECT_EQ(a.timeChannel, b.timeChannel);
    ASSERT_EQ(a.tracks.size(), b.tracks.size());
    for (size_t t = 0; t < a.tracks.size(); ++t) {
      EXPECT_EQ(a.tracks[t].trackKind, b.tracks[t].trackKind);
      EXPECT_EQ(a.tracks[t].keys.size(), b.tracks[t].keys.size());
    }
    EXPECT_EQ(Indices(loaded, a.inputs), Indices(built, b.inputs));
    EXPECT_EQ(Indices(loaded, a.outputs), Indices(built, b.outputs));
    EXPECT_EQ(a.animated, b.animated);
    EXPECT_EQ(a.upstreamAnimated, b.upstreamAnimated);
    animated += a.animated ? 1 : 0;
    tracked += a.tracks.empty() ? 0 : 1;
  }
  EXPECT_GT(animated, 0);
  EXPECT_GT(tracked, 0);
  EXPECT_EQ(loaded.main, loaded.operators[30].get());
  EXPECT_EQ(loaded.script[1], "b");
  // The last Save registered under a name is the loaded project's, as with the two-step build.
  EXPECT_NE(KSaveRegistry::Find("pipe"), nullptr);
}

// Upstream-animated: some input is animated or upstream-animated, i.e. an animated operator
// reaches this one through one or more links. Worked out here by repeated relaxation.
TEST(StreamingLoad, UpstreamMarksAreWhatAnAnimatedOperatorReaches) {
  const std::vector<uint8_t> bytes = Project(200);
  KProject p;
  ASSERT_EQ(LoadProjectFromBytes(bytes, p), 200);
  const size_t n = p.operators.size();
  std::vector<bool> own(n), upstream(n, false);
  for (size_t i = 0; i < n; ++i) {
    const KOperator& op = *p.operators[i];
    bool a = op.scriptEnabled;
    for (const KParamDesc& t : op.tracks) a = a || t.trackKind > 0;
    own[i] = a;
    EXPECT_EQ(op.animated, a) << i;
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < n; ++i)
      for (size_t in : Indices(p, p.operators[i]->inputs))
        if ((own[in] || upstream[in]) && !upstream[i]) upstream[i] = changed = true;
  }
  int marked = 0;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(p.operators[i]->upstreamAnimated, upstream[i]) << i;
    marked += upstream[i] ? 1 : 0;
  }
  EXPECT_GT(marked, 0);
  EXPECT_LT(marked, static_cast<int>(n));
}

// A chain of operators each fed by the one before, the first animated by its script: every
// other one is upstream-animated. Spreading the mark once recursed as deep as the chain is long,
// at load and when a script was switched at run time.
TEST(StreamingLoad, AVeryLongChainIsMarkedWithoutRecursing) {
  constexpr int kChain = 400000;
  FileBuilder b;
  b.I32(-3).I32(kChain);
  for (int i = 0; i < kChain; ++i) {
    b.RecordHead("", "Box").Values({1}).I32(0);
    i == 0 ? b.I32(3).Raw("y=2") : b.I32(0);
    b.I32(0);
    i == 0 ? b.I32(0) : b.I32(1).I32(i - 1);
  }
  b.Scripts();
  KProject p;
  ASSERT_EQ(LoadProjectFromBytes(b.Stored(), p), kChain);
  EXPECT_TRUE(p.operators[0]->animated);
  EXPECT_FALSE(p.operators[0]->upstreamAnimated);
  int marked = 0;
  for (const auto& op : p.operators) marked += op->upstreamAnimated ? 1 : 0;
  EXPECT_EQ(marked, kChain - 1);
  EXPECT_TRUE(p.operators.back()->upstreamAnimated);

  // Turning the script off at run time takes the marks down the whole chain, and back on.
  for (const bool enabled : {false, true}) {
    p.operators[0]->scriptEnabled = enabled;
    p.operators[0]->UpdateAnimated();
    marked = 0;
    for (const auto& op : p.operators) marked += op->upstreamAnimated ? 1 : 0;
    EXPECT_EQ(marked, enabled ? kChain - 1 : 0);
  }
}

TEST(StreamingLoad, AFileBrokenInItsLastSectionLeavesNothingBehind) {
  KProject earlier;
  ASSERT_EQ(LoadProjectFromBytes(Project(10), earlier), 10);
  KOperator* pipe = KSaveRegistry::Find("pipe");
  ASSERT_NE(pipe, nullptr);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> truncated = Project(40);
  truncated.resize(truncated.size() - 40);  // into the last section
  const Case cases[] = {{"link outside the list", Project(40, true)}, {"truncated", truncated}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KProject p;
    std::string error;
    EXPECT_EQ(LoadProjectFromBytes(c.bytes, p, &error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(p.operators.empty());
    EXPECT_EQ(p.main, nullptr);
    // The broken file's Save named "pipe" never registered; the earlier one still answers.
    EXPECT_EQ(KSaveRegistry::Find("pipe"), pipe);
  }
}

}  // namespace
}  // namespace drux
