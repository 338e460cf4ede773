// project_load - reading, parsing and building a 10,000-operator project.
//
// The ratio LoadFromBytes / ReadWholeFile (the goal is at most 3) says what the checked parser and
// the graph building cost on top of getting the bytes into memory; ParseAndBuild is the same work
// through the two-step interface tools use, which keeps every parsed record. The project is a mix
// of generator, filter and mesh records with strings, scripts, tracks and links, built once into a
// temporary file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "engine/files.h"
#include "engine/project.h"

namespace {

using namespace drux;

constexpr int kOperators = 10000;

ProjectData MakeProject(int count) {
  ProjectData data;
  const char* classes[] = {"Checker", "Blur", "Text", "Set Transform", "Material"};
  for (int i = 0; i < count; ++i) {
    ProjectRecord r;
    const char* cls = classes[i % 5];
    r.SetClassName(cls);
    r.SetLabel("op" + std::to_string(i));
    const KOperatorClass& c = RecordClass(r);
    const auto defaults = DefaultSlots(c);
    r.values.assign(defaults.begin(), defaults.begin() + c.slotCount);
    r.timeChannel = i % 4;
    if (i % 5 == 2) r.string = "label number " + std::to_string(i);
    if (i % 7 == 0) r.script = "x = x + 1", r.scriptEnabled = (i % 14 == 0);
    if (i % 5 == 3) {  // a vector track on Set Transform's Rotation
      r.tracks.resize(2);
      r.tracks[1].kind = kTrackVector;
      r.tracks[1].keys = {KKey{0, {0, 0, 0, 0}}, KKey{120, {0, 0, 0x43B40000u, 0}}};
    }
    if (i > 0) r.links.push_back(i - 1);
    if (i > 10 && i % 3 == 0) r.links.push_back(i - 10);
    data.records.push_back(std::move(r));
  }
  data.scripts[0] = "frame = 1";
  data.hasMain = true;
  data.mainIndex = count - 1;
  return data;
}

const std::string& ProjectPath() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "drux_bench_10000.drux").string();
    const std::vector<uint8_t> bytes = WriteProject(MakeProject(kOperators));
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }();
  return path;
}

void BM_ReadWholeFile(benchmark::State& state) {
  const std::string& path = ProjectPath();
  for (auto _ : state) benchmark::DoNotOptimize(ReadWholeFile(path));
}
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);

void BM_ParseProject(benchmark::State& state) {
  const std::vector<uint8_t> bytes = *ReadWholeFile(ProjectPath());
  for (auto _ : state) benchmark::DoNotOptimize(ParseProject(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseProject)->Unit(benchmark::kMillisecond);

// Building the graph alone from parsed data: operators, descriptors, tracks, links, marks.
void BM_BuildProject(benchmark::State& state) {
  const ProjectParseResult parsed = ParseProject(*ReadWholeFile(ProjectPath()));
  KProject project;
  for (auto _ : state) {
    BuildProject(parsed.data, project);
    benchmark::DoNotOptimize(project.operators.data());
  }
}
BENCHMARK(BM_BuildProject)->Unit(benchmark::kMillisecond);

// Parse and build from bytes already in memory, the work reading the file is compared with;
// taking down the previous graph is left out of the timing.
void BM_ParseAndBuild(benchmark::State& state) {
  const std::vector<uint8_t> bytes = *ReadWholeFile(ProjectPath());
  KProject project;
  for (auto _ : state) {
    const ProjectParseResult parsed = ParseProject(bytes);
    BuildProject(parsed.data, project);
    state.PauseTiming();
    project.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ParseAndBuild)->Unit(benchmark::kMillisecond);

// Parse and build as loading does it (LoadProjectFromBytes: operators made as the sections are
// read, no hooks installed), from bytes already in memory: the figure compared with the read.
void BM_LoadFromBytes(benchmark::State& state) {
  const std::vector<uint8_t> bytes = *ReadWholeFile(ProjectPath());
  KProject project;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LoadProjectFromBytes(bytes, project));
    state.PauseTiming();
    project.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadFromBytes)->Unit(benchmark::kMillisecond);

// Read, parse and build the graph (operators, links, marks); each iteration also destroys the
// previous iteration's operators.
void BM_LoadProject(benchmark::State& state) {
  const std::string& path = ProjectPath();
  KProject project;
  for (auto _ : state) benchmark::DoNotOptimize(LoadProject(path, project));
  state.counters["operators"] = static_cast<double>(project.operators.size());
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);

}  // namespace
