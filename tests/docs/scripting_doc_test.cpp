// scripting_doc_test - every example of docs/scripting.md, run through the real script host, and
// what each shows compared with the block that follows it in the document.
//
// A ```lua block is an example; the ```text block right after it (if any) is what it shows: the
// script log's "LUA" and "scripts: repeated" lines, then the lines its directive asks for. An
// example without such a block must show nothing. A directive is an HTML comment right before
// the block, `<!-- example: KEY=VALUE ... -->`:
//   script=startup (default) | frame     project script 2 (run twice, as at start-up) or 1
//   operator="CLASS"                     the script of an operator of that class, evaluated
//                                        in every frame; show=PARAM,... prints its values after
//   frames=N (default 1)                 frames after the one before the first frame
//   channel=N                            prints "channel N = value" after the frames
//   server / send="TEXT"                 a message server on 127.0.0.1 that sends TEXT before
//                                        the first frame; prints what it received
//   touch="X,Y,down;X,Y,up"              mouse steps in a 1280 x 720 window, before the first
//                                        frame, through the touch tracker
//   music                                a four-second song.wav in the working directory and
//                                        the threadless audio output, 1/30 s per frame
// Frames follow the player's order: messages, druxtime, project script 1, the state pass
// (which moves the channels), then the operator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engine/class_table.h"
#include "engine/operator.h"
#include "engine/time_channel.h"
#include "foundation/diagnostics.h"
#include "platform/socket.h"
#include "platform/sound_decoder.h"
#include "script/framing.h"
#include "script/install.h"
#include "script/log.h"
#include "script/message_client.h"
#include "script/music.h"
#include "script/operator_script.h"
#include "script/sandbox.h"
#include "script/script_host.h"
#include "script/state_pass.h"
#include "script/touch_tracker.h"

namespace drux {
namespace {

namespace fs = std::filesystem;

constexpr double kFps = 30;
constexpr int kWindowWidth = 1280, kWindowHeight = 720;

struct KExample {
  int line = 0;  // of the ```lua fence, for messages
  std::string code;
  std::map<std::string, std::string> directive;
  bool hasOutput = false;
  std::string output;
};

// `KEY=VALUE KEY="VALUE WITH BLANKS" FLAG`
std::map<std::string, std::string> ParseDirective(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t key = i;
    while (i < text.size() && text[i] != '=' && text[i] != ' ') ++i;
    std::string name = text.substr(key, i - key);
    std::string value;
    if (i < text.size() && text[i] == '=') {
      ++i;
      if (i < text.size() && text[i] == '"') {
        const size_t end = text.find('"', i + 1);
        value = text.substr(i + 1, end - i - 1);
        i = end + 1;
      } else {
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        value = text.substr(start, i - start);
      }
    }
    if (!name.empty()) out[name] = value;
  }
  return out;
}

std::vector<KExample> ReadExamples(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::vector<KExample> examples;
  std::string directive;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.starts_with("<!-- example:")) {
      directive = l.substr(13, l.rfind("-->") - 13);
      continue;
    }
    if (l != "```lua") {
      if (!l.empty() && !l.starts_with("```")) directive.clear();
      continue;
    }
    KExample e;
    e.line = static_cast<int>(i + 1);
    e.directive = ParseDirective(directive);
    directive.clear();
    for (++i; i < lines.size() && lines[i] != "```"; ++i) e.code += lines[i] + "\n";
    size_t next = i + 1;
    while (next < lines.size() && lines[next].empty()) ++next;
    if (next < lines.size() && lines[next] == "```text") {
      e.hasOutput = true;
      for (i = next + 1; i < lines.size() && lines[i] != "```"; ++i) e.output += lines[i] + "\n";
    }
    examples.push_back(std::move(e));
  }
  return examples;
}

// A parameter's working value as the document writes it.
std::string ShowParam(const KOperator& op, const std::string& name, const std::string& text) {
  for (const KParamDesc& p : op.params) {
    if (p.name != name) continue;
    const uint32_t* v = &op.workingValues[p.slot];
    char buf[160];
    switch (p.type) {
      case kParamInt:
        std::snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(*v));
        break;
      case kParamFloat:
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(std::bit_cast<float>(*v)));
        break;
      case kParamColor:
        std::snprintf(buf, sizeof buf, "0x%08X", *v);
        break;
      case kParamVector:
        std::snprintf(buf, sizeof buf, "{x = %g, y = %g, z = %g}",
                      static_cast<double>(std::bit_cast<float>(v[0])),
                      static_cast<double>(std::bit_cast<float>(v[1])),
                      static_cast<double>(std::bit_cast<float>(v[2])));
        break;
      case kParamString: {
        std::string quoted = "\"";
        for (char c : text) quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
        return name + " = " + quoted + "\"";
      }
      default:
        return name + " = ?";
    }
    return name + " = " + buf;
  }
  return name + ": no such parameter";
}

class ScriptingDoc : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("drux-doc-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    home_ = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  std::vector<std::string> Run(const KExample& e);

  fs::path dir_, home_;
};

std::vector<std::string> ScriptingDoc::Run(const KExample& e) {
  const auto& d = e.directive;
  auto has = [&d](const char* key) { return d.count(key) > 0; };
  const int frames = has("frames") ? std::stoi(d.at("frames")) : 1;
  const std::string as = has("script") ? d.at("script") : "startup";

  std::vector<std::string> log;
  SetScriptTrust(false, (dir_ / "doc.drux").string());
  InstallScriptHooks();
  ResetTimeChannels();
  ResetChannelOps();
  TouchTracker().reset();
  SetMessageSink([&log](std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.starts_with("LUA") || line.starts_with("scripts: repeated")) log.emplace_back(line);
  });

  KManualAudioDevice* audio = nullptr;
  if (has("music")) {
    fs::current_path(dir_);
    std::vector<float> samples(4 * 44100 * 2);
    for (size_t i = 0; i < samples.size() / 2; ++i)
      samples[2 * i] = samples[2 * i + 1] =
          0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 110 * i / 44100.0));
    std::string error;
    EXPECT_TRUE(EncodeSoundFile("song.wav", KSoundFileType::kWav, samples, 2, 44100, &error))
        << error;
    audio = &UseManualAudio();
  }

  KTcpListener listener;
  KTcpSocket peer;
  const bool server = has("server") || has("send");
  CreateScriptState();
  if (server) {
    EXPECT_TRUE(listener.Listen(0));
    SetMessageServerPort(listener.Port());
    ConnectMessageServer();
    KPollEntry wait{listener.Handle()};
    EXPECT_GT(PollHandles({&wait, 1}, 3000), 0);
    peer = listener.Accept();
  }

  std::unique_ptr<KOperator> op;
  if (has("operator")) {
    const int pos = FindClass(d.at("operator"));
    EXPECT_EQ(ClassTable()[static_cast<size_t>(pos)].name, d.at("operator"));
    const KOperatorClass& cls = ClassTable()[static_cast<size_t>(pos)];
    op = std::make_unique<KOperator>(cls);
    // A fresh operator as a JSON source without "params" makes it: every slot at its default.
    const std::array<uint32_t, 64> defaults = DefaultSlots(cls);
    std::copy_n(defaults.begin(), cls.slotCount, op->workingValues.get());
    op->script = e.code;
  }
  auto runProject = [&](int number) {
    KScriptOriginScope origin(KScriptOrigin::ProjectScript(number));
    RunChunk(e.code);
  };
  auto frontHalf = [&](float t) {
    PublishPlayerTime(t);
    if (as == "frame") runProject(1);
    SyncScriptState(t);
  };

  // Start-up: scripts 2 and 3 run before and after the load operators; then the prime step.
  if (as == "startup" && !op) {
    runProject(2);
    runProject(2);
  }
  frontHalf(0);
  if (has("touch")) {
    std::stringstream steps(d.at("touch"));
    for (std::string step; std::getline(steps, step, ';');) {
      KTouchInput input;
      char state[8] = {};
      EXPECT_EQ(std::sscanf(step.c_str(), "%d,%d,%7s", &input.x, &input.y, state), 3) << step;
      input.leftDown = std::string(state) == "down";
      input.width = kWindowWidth;
      input.height = kWindowHeight;
      TouchTracker().track(input);
    }
  }
  if (has("send")) {
    const std::string framed = FrameForPlayer(d.at("send"));
    EXPECT_EQ(peer.Send(std::span<const char>(framed.data(), framed.size())).count, framed.size());
  }
  for (int f = 0; f < frames; ++f) {
    const float t = static_cast<float>(f / kFps);
    if (server) MessageClient().pollMessages();
    frontHalf(t);
    if (op) {
      op->workingString = op->BaseString();
      KScriptOriginScope origin(KScriptOrigin::Operator("example", op->Class()->name));
      RunOperatorScript(*op, ChannelTime(op->timeChannel), &op->workingString);
    }
    if (audio) audio->pull(static_cast<int>(kAudioRate / kFps));
  }
  ReportRepeatedScriptErrors();

  if (op && has("show")) {
    std::stringstream names(d.at("show"));
    for (std::string name; std::getline(names, name, ',');)
      log.push_back(ShowParam(*op, name, op->workingString));
  }
  if (has("channel")) {
    char line[64];
    std::snprintf(line, sizeof line, "channel %d = %g", std::stoi(d.at("channel")),
                  static_cast<double>(ChannelTime(std::stoi(d.at("channel")))));
    log.push_back(line);
  }
  if (server) {
    MessageClient().flush();
    std::string got;
    char buf[4096];
    for (;;) {
      KPollEntry ready{peer.Handle()};
      if (PollHandles({&ready, 1}, 200) <= 0) break;
      const KIoResult r = peer.Receive(buf);
      if (r.status != KIoStatus::kDone || r.count == 0) break;
      got.append(buf, r.count);
    }
    std::vector<std::string> messages;
    KServerStreamSplitter().Feed(got, messages);
    for (const std::string& m : messages) log.push_back("server receives: " + m);
    MessageClient().close();
  }
  SetMessageSink(nullptr);
  CloseScriptState();
  if (audio) ShutdownMusic();
  fs::current_path(home_);
  return log;
}

TEST_F(ScriptingDoc, EveryExampleShowsWhatTheDocumentSays) {
  const std::vector<KExample> examples =
      ReadExamples(std::string(DRUX_SOURCE_DIR) + "/docs/scripting.md");
  ASSERT_GE(examples.size(), 15u);
  for (const KExample& e : examples) {
    SCOPED_TRACE("docs/scripting.md:" + std::to_string(e.line));
    std::string shown;
    for (const std::string& line : Run(e)) shown += line + "\n";
    EXPECT_EQ(shown, e.output);
  }
}

}  // namespace
}  // namespace drux
