// The static scan for calls that a sandboxed run refuses: what it finds, on which line, and
// what it leaves alone (comments, strings, fields of other tables, allowed arguments).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "script/sandbox_scan.h"

namespace drux {
namespace {

using namespace std::string_view_literals;

struct KScanCase {
  std::string_view script;
  std::vector<std::string> found;  // "LINE: MESSAGE START", in order
};

const KScanCase kCases[] = {
    {"os.execute('ls')", {"1: os.execute is refused"}},
    {"local x = 1\n\nio.popen('ls')", {"3: io.popen is refused"}},
    {"os [ \"remove\" ] ('f')", {"1: os.remove is refused"}},
    {"local e = os.getenv\nos.exit()", {"1: os.getenv is refused", "2: os.exit is refused"}},
    {"package.loadlib('x.so', 'f') p = newproxy(true)",
     {"1: package.loadlib is refused", "1: newproxy is refused"}},
    {"debug.getinfo(1) debug.traceback()", {"1: debug.getinfo is refused"}},
    {"f = io.open('a', 'w') g = io.open('b', \"a+\") h = io.open('c', 'rb') k = io.open('d')",
     {"1: io.open in mode 'w' (writing) is refused",
      "1: io.open in mode 'a+' (writing) is refused"}},
    {"io.output('log.txt') io.output(io.stdout) io.output()", {"1: io.output to a file"}},
    {"os.setlocale('de_DE') os.setlocale() os.setlocale(nil, 'all')",
     {"1: os.setlocale (setting the locale)"}},
    {"collectgarbage('stop') collectgarbage('count') collectgarbage()",
     {"1: collectgarbage(\"stop\") is refused"}},
    {"setfenv(0, {}) setfenv(1, {}) setfenv(f, {})", {"1: setfenv(0, ...) is refused"}},
    {"local mt = getmetatable('') local t = getmetatable({})", {"1: getmetatable of a string"}},
    {"dofile() loadfile() dofile('a.lua') loadfile 'b.lua'",
     {"1: dofile of standard input", "1: loadfile of standard input"}},
    {"f = loadstring(string.dump(g))", {"1: string.dump makes a precompiled chunk"}},
    {"f = loadstring('\\27Lua\\81')", {"1: a precompiled chunk in a string"}},
    // Nothing to find.
    {"-- os.execute('ls')\n--[==[ io.popen() ]==]\nprint('os.execute') s = [[debug.getinfo]]", {}},
    {"t.os.execute() obj:os() x.debug.getinfo() y = os.clock() + os.time()", {}},
    {"local s = 'a\\'os.execute' .. \"\\\"io.popen\"", {}},
    {"x = 1e-5 + 0x1F + .5 os = nil", {}},
    // Lines count inside long strings and comments.
    {"s = [[\n\n]] --[[\n]]\nos.remove('f')", {"5: os.remove is refused"}},
    // The text ends at its first zero byte, as the player runs it.
    {"print(1)\0os.execute('ls')"sv, {}},
};

TEST(SandboxScan, FindsTheCallsASandboxedRunRefuses) {
  for (const KScanCase& c : kCases) {
    const std::vector<KSandboxFinding> found = ScanForRefusedCalls(c.script);
    ASSERT_EQ(found.size(), c.found.size()) << c.script;
    for (size_t i = 0; i < found.size(); ++i) {
      const std::string got = std::to_string(found[i].line) + ": " + found[i].message;
      EXPECT_TRUE(got.starts_with(c.found[i])) << c.script << "\n  got: " << got;
    }
  }
}

}  // namespace
}  // namespace drux
