// Tests of LoadProject: records become operators with the right slots, strings, scripts,
// tracks and links; the start-up sequence runs through the hooks in order; files the player
// must not load leave the project empty and run nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>

#include "engine/hooks.h"
#include "engine/loading.h"
#include "engine/project.h"
#include "engine/time_channel.h"
#include "project/file_builder.h"

namespace drux {
namespace {

using test::FileBuilder;

// Records every hook call; restores the hooks afterwards.
class HookLog {
 public:
  HookLog() {
    saved_ = EngineHooks();
    auto& h = EngineHooks();
    h.createScriptState = [this] { calls.push_back("state"); };
    h.connectMessageServer = [this] { calls.push_back("server"); };
    h.initMusic = [this] { calls.push_back("music"); };
    h.runChunk = [this](std::string_view text) { calls.push_back("run:" + std::string(text)); };
    h.executeObserver = [this](const KOperator& op, double) { calls.push_back("exec:" + op.name); };
  }
  ~HookLog() { EngineHooks() = saved_; }
  std::vector<std::string> calls;

 private:
  KEngineHooks saved_;
};

// Six operators: a keyframed Checker, a Text with a disabled script, a Save and a Load
// connected by name, a Blur fed forward by the Load, and a Box with a vector track on its
// integer slot.
std::vector<uint8_t> SampleProject(bool withMain = true) {
  FileBuilder b;
  b.I32(-3).I32(6);
  b.RecordHead("checker", "Checker", 7).Values({6, 8, 2}).I32(0).Text("Size = Size");
  b.I32(8 + 8 + 40).I32(0).I32(0).I32(0x100 + kTrackInt).I32(2);
  b.I32(0).I32(4).I32(0).I32(0).I32(0).I32(30).I32(10).I32(0).I32(0).I32(0);
  b.Links({});
  b.RecordHead("text", "Text", 5000).Values({5, 77, 10, 20, 64, 0, 0, 0, 0, 0});
  b.Text("hello").I32(-6).Raw("-- off").I32(0).Links({});
  b.RecordHead("save", "Save").Values({128, 0}).Text("pipe").I32(0).I32(0).Links({0, 1});
  b.RecordHead("load", "Load").Values({128, 0}).Text("pipe").I32(0).I32(0).Links({});
  b.Plain("blur", "Blur", {1, 1, 32, 1, 0}, {3});
  b.RecordHead("box", "Box").Values({1}).I32(0).I32(0).I32(8 + 20).I32(kTrackVector).I32(1);
  b.I32(0).F32(1).F32(2).F32(3).I32(0).Links({4});
  b.Scripts("frame", std::string("second\0junk", 11), "third");
  if (withMain) b.Main(4);
  return b.Stored();
}

TEST(LoadProject, RecordsBecomeOperatorsWithTheirSlotsStringsScriptsAndTracks) {
  KProject p;
  std::string error;
  ASSERT_EQ(LoadProjectFromBytes(SampleProject(), p, &error), 6) << error;
  ASSERT_EQ(p.operators.size(), 6u);

  const KOperator& checker = *p.operators[0];
  EXPECT_EQ(checker.name, "checker");
  EXPECT_EQ(checker.Class()->name, "Checker");
  EXPECT_EQ(checker.BaseInt(0), 6);
  EXPECT_EQ(checker.BaseInt(1), 8);
  EXPECT_EQ(checker.BaseInt(2), 2);
  EXPECT_EQ(checker.timeChannel, 7);
  EXPECT_EQ(checker.script, "Size = Size");
  EXPECT_TRUE(checker.scriptEnabled);
  ASSERT_NE(checker.TrackOf(1), nullptr);
  EXPECT_EQ(checker.TrackOf(1)->trackKind, kTrackInt);  // 0x101: the low byte
  ASSERT_EQ(checker.TrackOf(1)->keys.size(), 2u);
  EXPECT_EQ(checker.TrackOf(1)->keys[1].frame, 30);
  EXPECT_EQ(checker.TrackOf(0), nullptr);  // an empty track of kind 0 is no track
  // The descriptors are the class's own, not copies.
  EXPECT_EQ(checker.params.data(), checker.Class()->params.data());
  EXPECT_TRUE(checker.animated);

  const KOperator& text = *p.operators[1];
  EXPECT_EQ(text.BaseString(), "hello");
  EXPECT_EQ(text.BaseInt(1), 0);  // the stored 77 is replaced: the block lives beside the slots
  EXPECT_EQ(text.BaseInt(2), 10);
  EXPECT_EQ(text.timeChannel, 5000);  // stored as read
  EXPECT_EQ(text.script, "-- off");
  EXPECT_FALSE(text.scriptEnabled);
  EXPECT_FALSE(text.animated);

  EXPECT_EQ(KSaveRegistry::Find("pipe"), p.operators[2].get());
  EXPECT_EQ(p.main, p.operators[4].get());
  EXPECT_EQ(p.script[0], "frame");
  EXPECT_EQ(p.script[1], "second");  // cut at its first zero
  EXPECT_EQ(p.script[2], "third");
  EXPECT_EQ(LoadingState().loadTotal, 6);
}

TEST(LoadProject, LinksMayPointForwardAndCarryTheAnimationMarks) {
  KProject p;
  ASSERT_EQ(LoadProjectFromBytes(SampleProject(), p), 6);
  KOperator& save = *p.operators[2];
  KOperator& blur = *p.operators[4];
  KOperator& box = *p.operators[5];
  ASSERT_EQ(save.inputs.size(), 2u);
  EXPECT_EQ(save.inputs[0], p.operators[0].get());
  EXPECT_EQ(save.inputs[1], p.operators[1].get());
  ASSERT_EQ(blur.inputs.size(), 1u);
  EXPECT_EQ(blur.inputs[0], p.operators[3].get());  // a link to a later record
  ASSERT_EQ(box.inputs.size(), 1u);
  EXPECT_EQ(box.inputs[0], &blur);
  EXPECT_TRUE(save.upstreamAnimated);  // the keyframed checker feeds it
  EXPECT_TRUE(box.animated);           // a track kind above 0, even one that writes nothing
}

TEST(LoadProject, AVectorTrackOnAnIntegerSlotWritesNothing) {
  KProject p;
  ASSERT_EQ(LoadProjectFromBytes(SampleProject(), p), 6);
  KOperator& box = *p.operators[5];
  ASSERT_NE(box.TrackOf(0), nullptr);
  EXPECT_EQ(box.TrackOf(0)->trackKind, kTrackVector);
  box.EvaluateIfNeeded();
  EXPECT_EQ(box.BaseInt(0), 1);
}

TEST(LoadProject, StartupRunsScriptsTwoAndThreeAroundTheLoadOperators) {
  HookLog log;
  KProject p;
  ASSERT_EQ(LoadProjectFromBytes(SampleProject(), p), 6);
  const std::vector<std::string> expected = {"state",     "server",    "music",      "run:second",
                                             "run:third", "exec:load", "run:second", "run:third"};
  EXPECT_EQ(log.calls, expected);
}

TEST(LoadProject, UnknownClassBecomesASaveOperatorWithTheRecordsValues) {
  FileBuilder b;
  b.I32(-3).I32(1).RecordHead("x", "NoSuchClass").Values({42, 9}).Text("name");
  b.I32(0).I32(0).Links({}).Scripts();
  KProject p;
  ASSERT_EQ(LoadProjectFromBytes(b.Stored(), p), 1);
  const KOperator& op = *p.operators[0];
  EXPECT_EQ(op.Class()->name, "Save");
  EXPECT_EQ(op.classType, kClassSave);
  EXPECT_EQ(op.BaseInt(0), 42);
  EXPECT_EQ(op.BaseString(), "name");
  EXPECT_EQ(KSaveRegistry::Find("name"), &op);
  EXPECT_EQ(p.main, nullptr);  // no MAIN tag
}

TEST(LoadProject, ValueCountOtherThanTheSlotCount) {
  FileBuilder b;
  b.I32(-3).I32(2);
  b.Plain("short", "Checker", {9});      // U and V are not stored: 0, not the default
  b.Plain("long", "Box", {1, 2, 3, 4});  // extra values are ignored
  b.Scripts();
  KProject p;
  ASSERT_EQ(LoadProjectFromBytes(b.Stored(), p), 2);
  EXPECT_EQ(p.operators[0]->BaseInt(0), 9);
  EXPECT_EQ(p.operators[0]->BaseInt(1), 0);
  EXPECT_EQ(p.operators[0]->BaseInt(2), 0);
  EXPECT_EQ(p.operators[1]->BaseInt(0), 1);
}

TEST(LoadProject, FileWithoutMainLoadsEveryOperatorButHasNoMain) {
  KProject p;
  EXPECT_EQ(LoadProjectFromBytes(SampleProject(false), p), 6);
  EXPECT_EQ(p.main, nullptr);
}

class LoadProjectFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("drux_loader_" + std::to_string(::getpid()) + "_" + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(LoadProjectFiles, ExtensionTestIgnoresCase) {
  HookLog log;
  KProject p;
  EXPECT_EQ(LoadProject(Write("SHOW.DRUX", SampleProject()), p), 6);
  EXPECT_EQ(LoadProject(Write("show.Drux", SampleProject()), p), 6);
}

// Files the player must not load: empty project, no hook called, no script run.
TEST_F(LoadProjectFiles, RejectedFilesLeaveAnEmptyProjectAndRunNoScript) {
  std::vector<uint8_t> badMark = SampleProject();
  test::PatchStored(badMark, 0, -4);
  std::vector<uint8_t> noOperators = SampleProject();
  test::PatchStored(noOperators, 4, 0);
  std::vector<uint8_t> negativeCount = SampleProject();
  test::PatchStored(negativeCount, 4, -6);
  std::vector<uint8_t> truncated = SampleProject();
  truncated.resize(truncated.size() - 30);
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string why;
  } cases[] = {
      {"show.drx", SampleProject(), "extension"},    {"empty.drux", {}, "cannot read"},
      {"mark.drux", badMark, "offset 0:"},           {"none.drux", noOperators, "offset 4:"},
      {"negative.drux", negativeCount, "offset 4:"}, {"cut.drux", truncated, "runs past"},
  };
  HookLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KProject p;
    ASSERT_EQ(LoadProject(Write("good.drux", SampleProject()), p), 6);  // something to replace
    log.calls.clear();
    std::string error;
    EXPECT_EQ(LoadProject(Write(c.name, c.bytes), p, &error), 0);
    EXPECT_TRUE(p.operators.empty());
    EXPECT_EQ(p.main, nullptr);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  KProject p;
  std::string error;
  EXPECT_EQ(LoadProject((dir_ / "missing.drux").string(), p, &error), 0);
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace drux
