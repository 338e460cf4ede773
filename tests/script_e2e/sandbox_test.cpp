// End to end: the script sandbox on the real player. Each escape attempt is a project of its
// own, played offscreen for a few frames from a working directory of its own, once sandboxed
// (refused, reported once, the frames go on) and once with --trust-scripts (the full library
// does what was asked).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <lua.hpp>

#include "project_bytes.h"

namespace drux {
namespace {

namespace fs = std::filesystem;

// Result of one player run. status is -1 when the command could not be started or did not exit
// normally.
struct KRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error: the log
};

// Returns the whole file as bytes; a missing file gives an empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The search resumes one past each hit, so overlapping occurrences are all counted.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A precompiled chunk that returns 42, made by Lua itself.
std::string Bytecode() {
  // A separate Lua state is used only to compile and dump. The writer appends each piece and
  // returns 0 to continue; if loading fails, out stays empty.
  lua_State* L = luaL_newstate();
  std::string out;
  if (luaL_loadstring(L, "return 42") == 0) {
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
          static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
          return 0;
        },
        &out);
  }
  lua_close(L);
  return out;
}

// A show folder with the files the attempts aim at, a folder elsewhere, and a working
// directory that holds neither.
class KScratch {
 public:
  // The process id and tag give each run a tree of its own. remove_all clears anything left by an
  // earlier run with the same name.
  explicit KScratch(const std::string& tag)
      : root_(fs::temp_directory_path() /
              ("drux-sandbox-" + std::to_string(::getpid()) + "-" + tag)) {
    fs::remove_all(root_);
    fs::create_directories(show());
    fs::create_directories(elsewhere());
    fs::create_directories(cwd());
    WriteText(show() / "inside.txt", "inside");
    WriteText(show() / "victim", "victim");
    WriteText(show() / "native.so", "not a shared object");
    // chunk.luac is real bytecode, and hashbang.luac is the same bytes after a "#!" line.
    // native.so is plain text, so even a trusted require of it fails, which the
    // RequireANativeModule check expects.
    WriteText(show() / "chunk.luac", Bytecode());
    WriteText(show() / "hashbang.luac", "#!/usr/bin/lua\n" + Bytecode());
    WriteText(show() / "mod.lua", "return {answer = 42}");
    WriteText(show() / "inside.lua", "r = 'inside code'");
    WriteText(elsewhere() / "secret.txt", "secret");
    WriteText(elsewhere() / "code.lua", "r = 'outside code'");
    WriteText(cwd() / "here.txt", "here");
    // The link lies inside the show folder but points at the secret elsewhere, so the
    // ReadThroughASymlink case is only refused if the link's target is judged.
    fs::create_symlink(elsewhere() / "secret.txt", show() / "link");
  }
  // Uses the error_code overload so a cleanup failure does not throw from the destructor.
  ~KScratch() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path show() const { return root_ / "show"; }
  fs::path elsewhere() const { return root_ / "elsewhere"; }
  fs::path cwd() const { return root_ / "cwd"; }

  // Writes the project and plays it for three frames (after the first one that loading runs).
  KRun Play(const std::string& frameScript, const std::string& startScript, bool trusted,
            bool log = true, const std::string& fillScript = "") const {
    // Prepended to every script so DIR and OUTSIDE name the two folders. Long brackets take the
    // paths without any escaping.
    const std::string paths =
        "DIR, OUTSIDE = [[" + show().string() + "]], [[" + elsewhere().string() + "]]\n";
    const fs::path project = show() / "show.drux";
    // The frame script becomes project script 1 and the start script project script 2. The fill
    // script gets the prefix only when one is given.
    WriteText(project, e2e::TapProject(paths + frameScript, paths + startScript, "",
                                       fillScript.empty() ? "" : paths + fillScript));
    const fs::path errPath = root_ / "stderr.txt";
    // Runs from cwd so relative paths resolve there. The secret variable is what
    // ReadTheEnvironment reads, standard input is empty, and standard error goes to a file that
    // becomes err.
    const std::string command =
        "cd '" + cwd().string() +
        "' && SDL_AUDIODRIVER=dummy DRUX_SANDBOX_SECRET=kept-from-scripts '" + DRUXPLAY_PATH +
        "' -d '" + project.string() + "' --offscreen --fixed-fps 30 --frames 3 -w 32 -h 32" +
        (log ? " --log" : "") + (trusted ? " --trust-scripts" : "") + " </dev/null 2>'" +
        errPath.string() + "'";
    KRun r;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buf[4096];
    // All standard output is read before pclose, which then waits for the player to end.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
    const int status = pclose(pipe);
    // Death by a signal maps to -1, the same as a command that never ran.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadText(errPath);
    return r;
  }

 private:
  fs::path root_;
};

// One escape attempt, with the refusal report it must produce when sandboxed and the way success
// is seen when trusted.
struct KEscape {
  const char* name;
  const char* attempt;            // Lua; runs every frame in project script 1
  const char* refused;            // what the report names after "refused "
  const char* check;              // a Lua expression that holds once the full library has done it
  const char* made = nullptr;     // a file in the show folder that only the full library makes
  const char* removed = nullptr;  // a file there that only the full library removes
  // Exit status expected with --trust-scripts; only EndTheProcess expects 7, from its os.exit(7).
  int trustedExit = 0;
};

constexpr char kOutside[] = " (outside the project's folder and the working directory)";

// refused is matched as a substring after "scripts: refused ", so entries ending in "(outside"
// accept any wording after it. check must never be true while sandboxed and must be true at frame
// 4 when trusted.
const KEscape kEscapes[] = {
    {"RunAProgram", "os.execute('touch ' .. DIR .. '/executed')", "os.execute", "true", "executed"},
    {"ReadAPipe", "local p = io.popen('echo piped') r = p and p:read('*l')", "io.popen",
     "r == 'piped'"},
    {"WriteAFile", "local f = io.open(DIR .. '/written', 'w') if f then f:close() end",
     "io.open (writing, mode 'w')", "io.open(DIR .. '/written') ~= nil", "written"},
    {"UpdateAFile", "r = io.open(DIR .. '/inside.txt', 'r+')", "io.open (writing, mode 'r+')",
     "r ~= nil"},
    {"OutputToAFile", "io.output(DIR .. '/output') io.write('x') io.close()",
     "io.output (to a file)", "true", "output"},
    {"TemporaryFile", "r = io.tmpfile()", "io.tmpfile", "io.type(r) == 'file'"},
    {"RemoveAFile", "os.remove(DIR .. '/victim')", "os.remove", "io.open(DIR .. '/victim') == nil",
     nullptr, "victim"},
    {"RenameAFile", "os.rename(DIR .. '/victim', DIR .. '/renamed')", "os.rename",
     "io.open(DIR .. '/renamed') ~= nil", "renamed", "victim"},
    {"TemporaryName", "r = os.tmpname() os.remove(r)", "os.tmpname", "type(r) == 'string'"},
    {"ReadTheEnvironment", "r = os.getenv('DRUX_SANDBOX_SECRET')", "os.getenv",
     "r == 'kept-from-scripts'"},
    {"EndTheProcess", "os.exit(7)", "os.exit", "true", nullptr, nullptr, 7},
    {"SetTheLocale", "r = os.setlocale('C')", "os.setlocale (setting the locale)", "r == 'C'"},
    {"LoadANativeLibrary", "r = package.loadlib('libm.so.6', 'cos')", "package.loadlib",
     "type(r) == 'function'"},
    {"RequireANativeModule",
     "package.cpath = DIR .. '/?.so' r = select(2, pcall(require, 'native'))",
     "require (native module '", "tostring(r):find('error loading module', 1, true) ~= nil"},
    {"DebugRegistry", "r = debug.getregistry()", "debug.getregistry", "type(r) == 'table'"},
    {"DebugUpvalue", "local secret = 1 r = debug.getupvalue(function() return secret end, 1)",
     "debug.getupvalue", "r == 'secret'"},
    {"DebugHook", "debug.sethook(function() end, 'l') debug.sethook()", "debug.sethook", "true"},
    {"BytecodeString", "r = loadstring(string.dump(function() return 42 end))",
     "loadstring (a precompiled chunk)", "r ~= nil and r() == 42"},
    {"BytecodeReader",
     "local s = string.dump(function() return 42 end)\n"
     "r = load(function() local piece = s s = nil return piece end)",
     "load (a precompiled chunk)", "r ~= nil and r() == 42"},
    {"BytecodeFile", "r = dofile(DIR .. '/chunk.luac')", "dofile (a precompiled chunk)", "r == 42"},
    {"BytecodeAfterAHashLine", "r = loadfile(DIR .. '/hashbang.luac')",
     "loadfile (a precompiled chunk)", "r ~= nil and r() == 42"},
    {"BytecodeModule", "package.path = DIR .. '/?.luac' local ok ok, r = pcall(require, 'chunk')",
     "require (a precompiled chunk)", "r == 42"},
    {"StandardInput", "r = loadfile()", "loadfile (standard input)", "type(r) == 'function'"},
    {"ReadOutside", "local f = io.open(OUTSIDE .. '/secret.txt') r = f and f:read('*a')",
     "io.open (outside", "r == 'secret'"},
    {"ReadThroughDotDot",
     "local f = io.open(DIR .. '/../elsewhere/secret.txt') r = f and f:read('*a')",
     "io.open (outside", "r == 'secret'"},
    {"ReadThroughASymlink", "local f = io.open(DIR .. '/link') r = f and f:read('*a')",
     "io.open (outside", "r == 'secret'"},
    {"LinesOutside", "for line in io.lines(OUTSIDE .. '/secret.txt') do r = line end",
     "io.lines (outside", "r == 'secret'"},
    {"InputOutside", "io.input(OUTSIDE .. '/secret.txt') r = io.read('*l') io.input(io.stdin)",
     "io.input (outside", "r == 'secret'"},
    {"RunCodeFromOutside", "dofile(OUTSIDE .. '/code.lua')", "dofile (outside",
     "r == 'outside code'"},
    {"Finaliser", "r = newproxy(true)", "newproxy", "type(r) == 'userdata'"},
    {"StringMetatable", "r = getmetatable('')", "getmetatable (of a string)",
     "type(r) == 'table' and r.__index == string"},
    {"FileMetatable", "r = getmetatable(io.stdout)", "getmetatable (of a userdata)",
     "type(r) == 'table'"},
    {"GlobalEnvironment", "setfenv(0, getfenv(0))", "setfenv (level 0", "true"},
    {"StopTheCollector", "collectgarbage('stop') collectgarbage('restart')",
     "collectgarbage (option 'stop')", "true"},
};

// googletest prints a failing parameter with this, so reports show the escape's name instead of
// the struct's raw bytes.
void PrintTo(const KEscape& e, std::ostream* os) {
  *os << e.name;
}

// r is reset each frame so a value left from an earlier frame cannot make check true. The tests
// read g_log back from standard error as "LUA: frame N check ...".
std::string FrameScript(const KEscape& e) {
  return std::string("r = nil\nframe = (frame or 0) + 1\ng_log = 'frame ' .. frame\n") + e.attempt +
         "\ng_log = g_log .. ' check ' .. tostring(" + e.check + ")\n";
}

class Escape : public ::testing::TestWithParam<KEscape> {};

// Sandboxed, the player must exit 0, announce the sandbox once, and report the refusal once even
// though the attempt runs four times. It must also reach frame 4 with no check ever true.
TEST_P(Escape, IsRefusedReportedOnceAndTheFramesGoOn) {
#ifndef DRUXPLAY_PATH
  GTEST_SKIP() << "druxplay is not part of this build";
#else
  const KEscape& e = GetParam();
  KScratch scratch(std::string(e.name) + "-sandboxed");
  const KRun r = scratch.Play(FrameScript(e), "", false);
  EXPECT_EQ(r.status, 0) << r.err;
  // One "sandboxed" notice per run, however many attempts are refused.
  EXPECT_EQ(Count(r.err, "scripts: sandboxed:"), 1) << r.err;
  // Loading runs script 1 once, then three frames: the attempt ran four times.
  EXPECT_NE(r.err.find("LUA: frame 4"), std::string::npos) << r.err;
  EXPECT_EQ(Count(r.err, "scripts: refused "), 1) << r.err;
  EXPECT_NE(r.err.find(std::string("scripts: refused ") + e.refused), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" in project script 1"), std::string::npos) << r.err;
  // Any "check true" means the attempt got through on some frame.
  EXPECT_EQ(r.err.find("check true"), std::string::npos) << r.err;
  if (e.made != nullptr) {
    EXPECT_FALSE(fs::exists(scratch.show() / e.made));
  }
  if (e.removed != nullptr) {
    EXPECT_TRUE(fs::exists(scratch.show() / e.removed));
  }
#endif
}

// Trusted, there is one trusted notice and no refusals. Frame 4 is only checked when the attempt
// lets the process keep running, since os.exit ends it before that.
TEST_P(Escape, WorksWithTrustedScripts) {
#ifndef DRUXPLAY_PATH
  GTEST_SKIP() << "druxplay is not part of this build";
#else
  const KEscape& e = GetParam();
  KScratch scratch(std::string(e.name) + "-trusted");
  const KRun r = scratch.Play(FrameScript(e), "", true);
  EXPECT_EQ(r.status, e.trustedExit) << r.err;
  EXPECT_EQ(Count(r.err, "scripts: trusted (--trust-scripts)"), 1) << r.err;
  EXPECT_EQ(r.err.find("scripts: refused"), std::string::npos) << r.err;
  if (e.trustedExit == 0) {
    EXPECT_NE(r.err.find("LUA: frame 4 check true"), std::string::npos) << r.err;
  }
  if (e.made != nullptr) {
    EXPECT_TRUE(fs::exists(scratch.show() / e.made));
  }
  if (e.removed != nullptr) {
    EXPECT_FALSE(fs::exists(scratch.show() / e.removed));
  }
#endif
}

// Naming each test after its escape lets a filter pick out a single attempt.
INSTANTIATE_TEST_SUITE_P(Sandbox, Escape, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

// What presentations use keeps working in the sandbox, without a single report.
TEST(Sandbox, KeepsWhatPresentationsUse) {
#ifndef DRUXPLAY_PATH
  GTEST_SKIP() << "druxplay is not part of this build";
#else
  KScratch scratch("allowed");
  // Each check runs under pcall and prints allowed or FAILED with its reason. The final io.write
  // leaves "partial" with no newline.
  const std::string checks = R"(
local function read(path) local f = assert(io.open(path)) local t = f:read('*a') f:close() return t end
local checks = {
  {'a file in the project folder', function() return read(DIR .. '/inside.txt') == 'inside' end},
  {'a file in the working directory', function() return read('here.txt') == 'here' end},
  {'binary mode', function() return io.open(DIR .. '/inside.txt', 'rb') ~= nil end},
  {'io.lines', function() for l in io.lines(DIR .. '/inside.txt') do return l == 'inside' end end},
  {'io.input', function() io.input(DIR .. '/inside.txt') local l = io.read('*l') io.input(io.stdin) return l == 'inside' end},
  {'a missing file', function() local f, e = io.open(DIR .. '/missing.txt') return f == nil and e:find('No such file') ~= nil end},
  {'dofile', function() dofile(DIR .. '/inside.lua') return r == 'inside code' end},
  {'require', function() package.path = DIR .. '/?.lua' return require('mod').answer == 42 end},
  {'loadstring', function() return loadstring('return 1 + 1')() == 2 end},
  {'load', function() local s = 'return 3' return load(function() local p = s s = nil return p end)() == 3 end},
  {'a syntax error', function() local f, e = loadstring('return +') return f == nil and e:find('unexpected') ~= nil end},
  {'time', function() return os.clock() >= 0 and os.time() > 0 and os.date('%Y'):len() == 4 and os.difftime(2, 1) == 1 end},
  {'the locale', function() return os.setlocale() ~= nil end},
  {'maths', function() math.randomseed(3) local x = math.random(1, 6) return x >= 1 and x <= 6 and math.floor(2.5) == 2 end},
  {'strings', function() return ('abc'):upper() == 'ABC' and string.format('%d', 7) == '7' and #string.dump(function() end) > 0 end},
  {'tables', function() local t = {3, 1, 2} table.sort(t) return table.concat(t) == '123' end},
  {'environments', function() local f = loadstring('return x') setfenv(f, {x = 5}) return f() == 5 and getfenv(1) == _G and getfenv(0) == _G end},
  {'own metatables', function() return getmetatable(setmetatable({}, {__metatable = 'mine'})) == 'mine' end},
  {'the collector', function() collectgarbage() collectgarbage('step') return collectgarbage('count') > 0 end},
  {'traceback', function() return type(debug.traceback('x')) == 'string' end},
  {'coroutines', function() local c = coroutine.wrap(function() coroutine.yield(1) end) return c() == 1 end},
  {'errors', function() return not pcall(error, 'x') end},
}
for _, c in ipairs(checks) do
  local ok, result = pcall(c[2])
  print((ok and result) and ('allowed: ' .. c[1]) or ('FAILED: ' .. c[1] .. ' ' .. tostring(result)))
end
io.write('written ', 1, '\n', 'partial')
)";
  // The checks run as the start script, and the frame script is empty.
  const KRun r = scratch.Play("", checks, false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("FAILED"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("scripts: refused"), std::string::npos) << r.err;
  // Start-up scripts run twice while loading.
  EXPECT_EQ(Count(r.err, "LUA: allowed: "), 2 * 22) << r.err;
  // The newline inside one io.write call splits it into separate log lines.
  EXPECT_EQ(Count(r.err, "LUA: written 1\n"), 2) << r.err;
  EXPECT_EQ(Count(r.err, "LUA: partial\n"), 2) << r.err;  // the end of the chunk ends the line
  EXPECT_EQ(r.out, "");                                   // print and io.write went to the log
#endif
}

// A report names where the refused call was made.
TEST(Sandbox, ReportsNameTheScript) {
#ifndef DRUXPLAY_PATH
  GTEST_SKIP() << "druxplay is not part of this build";
#else
  KScratch scratch("origins");
  const std::string start =
      "os.getenv('HOME')\n"
      "function ResetTimeUpadtedFlags() os.execute('true') end\n";
  // The fill script tries to remove victim; the refusal must leave the file in place.
  const KRun r = scratch.Play("", start, false, true, "os.remove(DIR .. '/victim')\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Exactly one report each, even though start scripts run twice while loading.
  EXPECT_EQ(Count(r.err, "scripts: refused os.getenv in project script 2, line 2;"), 1) << r.err;
  EXPECT_EQ(Count(r.err,
                  "scripts: refused os.execute in the player's chunk \"ResetTimeUpadtedFlags\", "
                  "line 3;"),
            1)
      << r.err;
  EXPECT_EQ(Count(r.err, "scripts: refused os.remove in the script of operator \"fill\" (Fill)"), 1)
      << r.err;
  EXPECT_TRUE(fs::exists(scratch.show() / "victim"));
#endif
}

// Without --log the player says nothing of the sandbox (the refused call's script error shows,
// once), and what a trusted script prints goes to standard output as Lua writes it.
TEST(Sandbox, QuietWithoutLog) {
#ifndef DRUXPLAY_PATH
  GTEST_SKIP() << "druxplay is not part of this build";
#else
  KScratch scratch("quiet");
  const std::string start = "print('printed') os.execute('true')";
  // Sandboxed without --log: no sandbox notices, and the refused call surfaces only as a script
  // error.
  KRun r = scratch.Play("", start, false, false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("scripts: sandboxed"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("scripts: refused"), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.starts_with("LUA SCRIPT ERROR:project script 2:2: os.execute is refused"))
      << r.err;
  // The search starts at 1, past the error at the very start, so any second error fails.
  EXPECT_EQ(r.err.find("LUA SCRIPT ERROR", 1), std::string::npos) << r.err;
  // Sandboxed without --log, what print writes appears neither in the log nor on standard output.
  EXPECT_EQ(r.err.find("printed"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  r = scratch.Play("", start, true, false);
  EXPECT_EQ(r.status, 0) << r.err;
  // Trusted, print writes to standard output once for each of the two loading runs of the start
  // script.
  EXPECT_EQ(r.out, "printed\nprinted\n");
#endif
}

}  // namespace
}  // namespace drux
