// Evaluation, caching, change propagation, select/save/load and the guards, with fake outputs.
#include <gtest/gtest.h>

#include <bit>

#include "engine/fake_outputs.h"
#include "engine/hooks.h"
#include "engine/time_channel.h"

namespace drux {
namespace {

using test::ExecRecord;
using test::Graph;
using test::Records;

// SetUp installs the recording routine and output factories, resets the global channels and clears
// the save registry and script hook, so no state carries over between tests. TearDown clears the
// hook again because tests install lambdas that capture nothing lasting.
class Evaluation : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallFakes();
    ResetTimeChannels();
    KSaveRegistry::Clear();
    EngineHooks().runOperatorScript = nullptr;
  }
  void TearDown() override { EngineHooks().runOperatorScript = nullptr; }
  // One frame as the player does it: the main operator is always asked again.
  static void Frame(KOperator* main) {
    // Clearing only main's flag forces main to run every frame while its inputs keep their cached
    // results unless something marks them stale.
    main->upToDate = false;
    main->EvaluateIfNeeded();
  }
  // The map's operator[] inserts a zeroed record, so an operator that never ran reads 0 runs.
  static int Runs(const KOperator* op) { return Records()[op].runs; }
};

TEST_F(Evaluation, StaticGraphRunsOnceThenOnlyMain) {
  Graph g;
  KOperator* fill = g.Add("Fill");
  KOperator* blur = g.Add("Blur");
  KOperator* mix = g.Add("Mixer");
  KOperator* fill2 = g.Add("Fill");
  blur->Link(fill);
  mix->Link(blur);
  mix->Link(fill2);
  g.Finish();
  for (int frame = 0; frame < 5; ++frame) Frame(mix);
  EXPECT_EQ(Runs(fill), 1);
  EXPECT_EQ(Runs(blur), 1);
  EXPECT_EQ(Runs(fill2), 1);
  EXPECT_EQ(Runs(mix), 5);
  // Both linked bitmaps reach the mixer's routine even on frames where the inputs themselves were
  // taken from cache.
  EXPECT_EQ(Records()[mix].bitmapInputs, 2);
}

// A Reduction is the costliest mesh operator to run: in a scene drawn every frame it runs once
// while nothing above it moves, and again each frame only while its input is animated.
TEST_F(Evaluation, AStaticReductionRunsOnceUnderAnAnimatedScene) {
  Graph g;
  KOperator* box = g.Add("Box");
  KOperator* reduce = g.Add("Reduction");
  KOperator* place = g.Add("Set Transform");  // animated: the object turns every frame
  KOperator* scene = g.Add("Scene");
  KOperator* camera = g.Add("Camera");
  KOperator* twist = g.Add("Twist");  // a second branch: an animated input this time
  KOperator* reduceMoving = g.Add("Reduction");
  reduce->Link(box);
  place->Link(reduce);
  twist->Link(box);
  reduceMoving->Link(twist);
  scene->Link(place);
  scene->Link(reduceMoving);
  camera->Link(scene);
  // Each key is a time plus slot values; only place and twist get tracks, so box and reduce stay
  // unanimated.
  const KKey turn[] = {{0, {0, 0, 0, 0}}, {100, {0, 0, 0x43B40000u, 0}}};
  place->AddTrack(1, kTrackVector, turn);  // Rotation
  const KKey angle[] = {{0, {0}}, {100, {90}}};
  twist->AddTrack(2, kTrackInt, angle);  // Angle
  g.Finish();
  for (int frame = 0; frame < 6; ++frame) {
    // Channel 0 is the one the keyed operators follow here, so moving it to each frame's time
    // changes their values every frame.
    SetCurrent(0, static_cast<float>(frame), frame);
    Frame(camera);
  }
  // Box feeds both branches but runs once: the animated twist below it reuses box's cached output,
  // and reduce stays cached although place downstream runs every frame.
  EXPECT_EQ(Runs(box), 1);
  EXPECT_EQ(Runs(reduce), 1);
  EXPECT_EQ(Runs(place), 6);
  EXPECT_EQ(Runs(reduceMoving), 6);
}

// The operators are evaluated one after another in the same process, so stale pointers from an
// earlier kind would show up in a later record.
TEST_F(Evaluation, EachExecutionSeesOnlyTheOutputOfItsOwnKind) {
  // One operator of each kind after another: what one left in the context must not reach the
  // next (a render operator has no output of its own).
  const struct {
    const char* cls;
    int own;  // index into ExecRecord::outputs, -1 for none
  } runs[] = {{"Fill", 0},  {"GL Texture", 1}, {"Box", 2}, {"Light local", 3},
              {"Scene", 4}, {"Camera", -1},    {"Fill", 0}};
  Graph g;
  for (const auto& r : runs) {
    KOperator* op = g.Add(r.cls);
    op->EvaluateIfNeeded();
    const ExecRecord& seen = Records()[op];
    ASSERT_EQ(seen.runs, 1) << r.cls;
    for (int k = 0; k < 5; ++k) {
      // The outputs array is ordered bitmap, texture, objects, light, scene. Only the operator's
      // own kind may be set, and every other pointer must be null.
      const KOutputObject* expected = k == r.own ? op->output.get() : nullptr;
      EXPECT_EQ(seen.outputs[static_cast<size_t>(k)], expected) << r.cls << ", output " << k;
    }
    // Camera has own == -1, so no output is required of it.
    if (r.own >= 0) EXPECT_NE(op->output, nullptr) << r.cls;
  }
}

TEST_F(Evaluation, AnimatedUpstreamRunsEverythingDownstream) {
  Graph g;
  KOperator* fill = g.Add("Fill");
  KOperator* blur = g.Add("Blur");
  KOperator* mix = g.Add("Mixer");
  KOperator* side = g.Add("Fill");
  blur->Link(fill);
  mix->Link(blur);
  mix->Link(side);
  const KKey ramp[] = {{0, {3}}, {30, {6}}};
  fill->AddTrack(0, kTrackInt, ramp);
  g.Finish();
  // Finish (UpdateAnimated) marks the keyed operator animated and flags only operators that depend
  // on it. The unlinked side operator stays unflagged and keeps its cached result.
  EXPECT_TRUE(fill->animated);
  EXPECT_TRUE(blur->upstreamAnimated);
  EXPECT_TRUE(mix->upstreamAnimated);
  EXPECT_FALSE(side->upstreamAnimated);
  for (int frame = 0; frame < 4; ++frame) Frame(mix);
  EXPECT_EQ(Runs(fill), 4);
  EXPECT_EQ(Runs(blur), 4);
  EXPECT_EQ(Runs(side), 1);
  // Channel 0 was never moved, so the track is read at time 0 and gives the first key's value, 3.
  EXPECT_EQ(fill->BaseInt(0), 3);  // channel 0 is at time 0: the first key
}

TEST_F(Evaluation, KeyframesFollowTheOperatorsChannel) {
  Graph g;
  KOperator* fill = g.Add("Fill");
  fill->timeChannel = 7;
  const KKey ramp[] = {{0, {0}}, {30, {100}}};
  fill->AddTrack(0, kTrackInt, ramp);
  g.Finish();
  // At the default 30 fps, 0.5 s on channel 7 is frame 15, halfway between the keys at 0 and 30,
  // giving 50. Channel 0 would have given 0.
  SetCurrent(7, 0.5f, 0);
  Frame(fill);
  EXPECT_EQ(fill->BaseInt(0), 50);
}

TEST_F(Evaluation, ScriptIncrementsPersistButTextChangesLastOneExecution) {
  Graph g;
  KOperator* text = g.Add("Text");
  text->SetBaseString("loaded");
  text->scriptEnabled = true;
  g.Finish();
  // The hook gets the operator and a scratch copy of the string. Changes to workingValues carry
  // into the base values, so three runs give PosX 3, while scratch rewrites reach only that run's
  // routine.
  EngineHooks().runOperatorScript = [](KOperator& op, float, std::string* scratch) {
    op.workingValues[2] = op.workingValues[2] + 1;  // PosX
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(*scratch, "loaded");
    *scratch = "scripted";
  };
  for (int i = 0; i < 3; ++i) text->EvaluateIfNeeded();
  EXPECT_EQ(Runs(text), 3);
  EXPECT_EQ(text->BaseInt(2), 3);
  EXPECT_EQ(Records()[text].text, "scripted");
  // Neither the base string nor workingString takes the script's rewrite.
  EXPECT_EQ(text->BaseString(), "loaded");
  EXPECT_EQ(text->workingString, "loaded");
}

// Routines keep what they made from a block (a video decoder) while its text revision stays: the
// number must change with the block and with every rewrite, and never repeat for another block.
TEST_F(Evaluation, TextRevisionFollowsTheBlockAndItsRewrites) {
  Graph g;
  KOperator* video = g.Add("Load AVI");  // a file-kind block: no script ever sees it
  KOperator* other = g.Add("Load AVI");
  KOperator* text = g.Add("Text");
  video->SetBaseString("clip bytes");
  other->SetBaseString("clip bytes");
  video->scriptEnabled = text->scriptEnabled = true;
  g.Finish();
  // The hook appends "!" whenever it is handed a scratch string. Text has no base string set, so
  // each run starts fresh and records just "!".
  EngineHooks().runOperatorScript = [](KOperator&, float, std::string* scratch) {
    if (scratch != nullptr) *scratch += "!";
  };
  for (int i = 0; i < 3; ++i) {
    for (KOperator* op : {video, other, text}) op->EvaluateIfNeeded();
  }
  // The file-kind block is never handed a scratch string, so its text and revision stay the same
  // on all three runs, and the revision is nonzero.
  const std::vector<uint64_t>& v = Records()[video].textRevisions;
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NE(v[0], 0u);
  EXPECT_EQ(v[1], v[0]);
  EXPECT_EQ(v[2], v[0]);
  EXPECT_EQ(Records()[video].text, "clip bytes") << "read in place, never rewritten";
  // The revision is tied to the block, not to its content: identical bytes in another block get
  // another number.
  EXPECT_NE(Records()[other].textRevisions[0], v[0]) << "the same bytes in another block";
  const std::vector<uint64_t>& t = Records()[text].textRevisions;
  EXPECT_EQ(Records()[text].text, "!");
  EXPECT_NE(t[1], t[0]) << "a rewrite lasts one execution and is named anew each time";
  EXPECT_NE(t[2], t[1]);

  // Setting a new base string must give the block a revision it has not had before.
  video->SetBaseString("another clip");
  video->EvaluateIfNeeded();
  EXPECT_EQ(Records()[video].text, "another clip");
  EXPECT_NE(Records()[video].textRevisions.back(), v[0]);
}

TEST_F(Evaluation, SelectClampsIndexAndEvaluatesOnlyThatInput) {
  Graph g;
  KOperator* sel = g.Add("SelectGLTex");
  KOperator* in[3];
  for (auto& i : in) {
    i = g.Add("GL Texture");
    sel->Link(i);
  }
  g.Finish();
  struct Case {
    int32_t index;
    int32_t stored;
    const KOperator* ran;
  };
  // Index 7 is clamped to the last input (2), -4 to the first (0), and 1 is kept. The clamped
  // value is written back to slot 0.
  const Case cases[] = {{7, 2, in[2]}, {-4, 0, in[0]}, {1, 1, in[1]}};
  for (const Case& c : cases) {
    Records().clear();
    sel->SetBaseInt(0, c.index);
    Frame(sel);
    EXPECT_EQ(sel->BaseInt(0), c.stored);
    // Only the selected input runs; the other two never execute.
    for (const KOperator* i : in) EXPECT_EQ(Runs(i), i == c.ran ? 1 : 0);
    EXPECT_EQ(Records()[sel].textureInputs, 0);  // the routine sees no inputs
    // The inputs are marked stale again so that the next case's chosen input can run and be
    // counted, since Records() was cleared.
    in[0]->upToDate = in[1]->upToDate = in[2]->upToDate = false;
  }
}

TEST_F(Evaluation, SaveAndLoadConnectByNameWithKinds) {
  Graph g;
  KOperator* fill = g.Add("Fill");
  KOperator* box = g.Add("Box");
  KOperator* save = g.Add("Save");
  KOperator* load = g.Add("Load");
  KOperator* consumer = g.Add("Merge");
  save->SetBaseString("shared");
  load->SetBaseString("shared");
  save->Link(fill);
  save->Link(box);
  consumer->Link(load);
  g.Finish();
  // Save must run first so that its name is registered before the load resolves it.
  Frame(save);  // publishes the name
  Frame(consumer);
  EXPECT_EQ(load->saveSource, save);
  // The load hands the consumer the save's own inputs: one bitmap from Fill and one object list
  // from Box, two exec inputs in all.
  EXPECT_EQ(Records()[consumer].bitmapInputs, 1);
  EXPECT_EQ(Records()[consumer].objectInputs, 1);
  EXPECT_EQ(consumer->execInputs.size(), 2u);

  // Once the load names nothing registered, its source resets to null and the consumer gets no
  // bitmap.
  load->SetBaseString("missing");
  Frame(consumer);
  EXPECT_EQ(load->saveSource, nullptr);
  EXPECT_EQ(Records()[consumer].bitmapInputs, 0);
}

TEST_F(Evaluation, SaveRegistryNames) {
  // Registering an operator under a new name drops its old one. A 32-character name is not
  // registered, while 31 characters are. Remove drops the operator's entry.
  KOperator a(ClassTable()[1]), b(ClassTable()[1]);
  KSaveRegistry::Register("alpha", &a);
  KSaveRegistry::Register("beta", &a);  // replaces a's name
  EXPECT_EQ(KSaveRegistry::Find("alpha"), nullptr);
  EXPECT_EQ(KSaveRegistry::Find("beta"), &a);
  const std::string longName(32, 'x');
  KSaveRegistry::Register(longName, &b);
  EXPECT_EQ(KSaveRegistry::Find(longName), nullptr);
  KSaveRegistry::Register(std::string(31, 'x'), &b);
  EXPECT_EQ(KSaveRegistry::Find(std::string(31, 'x')), &b);
  KSaveRegistry::Remove(&a);
  EXPECT_EQ(KSaveRegistry::Find("beta"), nullptr);
}

TEST_F(Evaluation, ChangeCounterWraps) {
  Graph g;
  KOperator* fill = g.Add("Fill");
  g.Finish();
  // Each run bumps changeCount, and from this value one run brings it back to 0 rather than
  // letting it grow further.
  fill->changeCount = 268435454;
  Frame(fill);
  EXPECT_EQ(fill->changeCount, 0u);
  Frame(fill);
  EXPECT_EQ(fill->changeCount, 1u);
}

// a's evaluation runs the shared Box and reports the change. b, evaluated later, finds Box cached
// and already seen, so b and its object list both get "unchanged".
TEST_F(Evaluation, SharedInputChangeIsSeenByTheFirstConsumerOnly) {
  Graph g;
  KOperator* src = g.Add("Box");
  KOperator* a = g.Add("Bend");
  KOperator* b = g.Add("Twist");
  a->Link(src);
  b->Link(src);
  g.Finish();
  Frame(a);
  EXPECT_TRUE(a->inputsChanged);
  Frame(b);
  EXPECT_FALSE(b->inputsChanged);
  EXPECT_EQ(Runs(src), 1);
  auto* objects = static_cast<test::FakeObjects*>(b->output.get());
  EXPECT_FALSE(objects->inputChanged);
}

TEST_F(Evaluation, BitmapInputsAreBroughtToTheLargestSide) {
  Graph g;
  KOperator* small = g.Add("Fill");
  KOperator* large = g.Add("Fill");
  KOperator* mix = g.Add("Mixer");
  mix->Link(small);
  mix->Link(large);
  g.Finish();
  small->EvaluateIfNeeded();
  large->EvaluateIfNeeded();
  // Large is set to 512 after its run; the mixer's inputs are resized to the largest side, so the
  // small one (256) also arrives at 512.
  static_cast<test::FakeBitmap*>(large->output.get())->side = 512;
  Frame(mix);
  EXPECT_EQ(Records()[mix].bitmapSides, (std::vector<int64_t>{512, 512}));
}

// a and b link each other and self links itself, so evaluation must stop when it meets an operator
// already in progress. scriptEnabled keeps a animated so that it reruns each frame.
TEST_F(Evaluation, CyclesAndSelfLinksTerminate) {
  Graph g;
  KOperator* a = g.Add("Blur");
  KOperator* b = g.Add("Blur");
  KOperator* self = g.Add("Blur");
  a->Link(b);
  b->Link(a);
  self->Link(self);
  a->scriptEnabled = true;  // keeps the cycle animated
  g.Finish();
  for (int i = 0; i < 3; ++i) {
    Frame(a);
    Frame(self);
  }
  EXPECT_EQ(Runs(a), 3);
  EXPECT_GE(Runs(b), 1);
  EXPECT_EQ(Runs(self), 3);
  // Its previous output is replaced before the routine runs, so it is not handed in as an input.
  EXPECT_EQ(Records()[self].bitmapInputs, 0);
}

// The path blur, load, save, blur forms a loop through the save registry. Frame(save) runs blur
// once through the save's inputs and Frame(blur) once more, with no endless recursion.
TEST_F(Evaluation, SaveLoadCycleTerminates) {
  Graph g;
  KOperator* save = g.Add("Save");
  KOperator* load = g.Add("Load");
  KOperator* blur = g.Add("Blur");
  save->SetBaseString("loop");
  load->SetBaseString("loop");
  blur->Link(load);
  save->Link(blur);  // blur consumes the save's inputs, which is blur itself
  g.Finish();
  Frame(save);
  Frame(blur);
  EXPECT_EQ(load->saveSource, save);
  EXPECT_EQ(Runs(blur), 2);
}

// A render operator runs on every call, never becomes up to date, never bumps changeCount and has
// no output, while its cached scene runs once.
TEST_F(Evaluation, RenderOperatorsRunEveryTimeAndNeverChange) {
  Graph g;
  KOperator* cam = g.Add("Camera");
  KOperator* scene = g.Add("Scene");
  cam->Link(scene);
  g.Finish();
  for (int i = 0; i < 3; ++i) cam->EvaluateIfNeeded();
  EXPECT_EQ(Runs(cam), 3);
  EXPECT_EQ(Runs(scene), 1);
  EXPECT_EQ(cam->changeCount, 0u);
  EXPECT_FALSE(cam->upToDate);
  EXPECT_EQ(cam->output, nullptr);
}

// With 20 chained diamonds the last join is reached by 2^20 paths. The test requires that all 60
// dependents end stale and that the walk finishes.
TEST_F(Evaluation, InvalidationReachesEveryDependentOnceAcrossDiamonds) {
  Graph g;
  KOperator* top = g.Add("Fill");
  KOperator* prev = top;
  std::vector<KOperator*> all;
  for (int i = 0; i < 20; ++i) {
    KOperator* l = g.Add("Blur");
    KOperator* r = g.Add("Blur");
    KOperator* join = g.Add("Mixer");
    l->Link(prev);
    r->Link(prev);
    join->Link(l);
    join->Link(r);
    all.insert(all.end(), {l, r, join});
    prev = join;
  }
  g.Finish();
  for (KOperator* o : all) o->upToDate = true;
  top->InvalidateDependents();
  for (KOperator* o : all) EXPECT_FALSE(o->upToDate);
}

// GL CubeMap keeps its output object across runs (kLifetimeKeep), so the pointer from the first
// run is the same one after the second run.
TEST_F(Evaluation, KeepLifetimeKeepsTheOutputObject) {
  Graph g;
  KOperator* cube = g.Add("GL CubeMap");
  KOperator* tex = g.Add("GL Texture");
  cube->scriptEnabled = tex->scriptEnabled = true;
  g.Finish();
  cube->EvaluateIfNeeded();
  tex->EvaluateIfNeeded();
  const KOutputObject* keptCube = cube->output.get();
  tex->output.get();
  cube->EvaluateIfNeeded();
  tex->EvaluateIfNeeded();
  EXPECT_EQ(cube->output.get(), keptCube);
  EXPECT_NE(tex->output, nullptr);
}

}  // namespace
}  // namespace drux

namespace drux {
namespace {

// While a chain evaluates, dependents off the evaluation path are still left stale.
TEST_F(Evaluation, SideBranchesOfTheEvaluationPathAreInvalidated) {
  // Side hangs off mid but is not on main's path. After main reruns src and mid, side and
  // sideBelow must be stale, and the next sideBelow frame reruns side but reuses mid's new result,
  // so mid runs twice in all.
  Graph g;
  KOperator* src = g.Add("Fill");
  KOperator* mid = g.Add("Blur");
  KOperator* main = g.Add("Mixer");
  KOperator* side = g.Add("Blur");
  KOperator* sideBelow = g.Add("Blur");
  mid->Link(src);
  main->Link(mid);
  side->Link(mid);
  sideBelow->Link(side);
  g.Finish();
  Frame(sideBelow);
  EXPECT_TRUE(side->upToDate);
  EXPECT_TRUE(sideBelow->upToDate);
  src->upToDate = false;  // as after an edit upstream
  mid->upToDate = false;
  main->upToDate = false;
  Frame(main);
  EXPECT_EQ(Runs(src), 2);
  EXPECT_FALSE(side->upToDate);
  EXPECT_FALSE(sideBelow->upToDate);
  Frame(sideBelow);
  EXPECT_EQ(Runs(side), 2);
  EXPECT_EQ(Runs(mid), 2);
}

}  // namespace
}  // namespace drux
