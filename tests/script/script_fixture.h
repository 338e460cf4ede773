// script_fixture - a fresh Lua state per test with the script log captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <lua.hpp>

#include "foundation/diagnostics.h"
#include "script/script_host.h"
#include "script/state_pass.h"

namespace drux {

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateScriptState();
    // One line per diagnostic, without its newline.
    SetMessageSink([this](std::string_view line) {
      if (line.ends_with('\n')) line.remove_suffix(1);
      log.emplace_back(line);
    });
  }
  void TearDown() override {
    SetMessageSink(nullptr);
    ResetChannelOps();
    SetMusicStep(nullptr);
    CloseScriptState();
  }
  int Top() const { return lua_gettop(ScriptState()); }
  // Log lines that start with `prefix`.
  int LogCount(std::string_view prefix) const {
    int n = 0;
    for (const std::string& l : log) n += l.starts_with(prefix) ? 1 : 0;
    return n;
  }

  std::vector<std::string> log;
};

}  // namespace drux
