// sandbox_scan - the static scan for refused calls (see sandbox_scan.h): a small Lua 5.1 lexer
// and the patterns over its tokens.
#include "script/sandbox_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "script/sandbox.h"

namespace drux {

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] Tokens
// ---------------------------------------------------------------------------------------------

struct KToken {
  // A kString token holds the decoded value rather than the source text, so the patterns compare
  // what Lua itself would see: a "\n" escape arrives as a line end.
  enum class Kind { kName, kString, kNumber, kSymbol };
  Kind kind;
  std::string text;  // a name, a number, a symbol, or a string's value
  // The line the token starts on, counted from 1; every finding reports the line of the token that
  // caused it.
  int line;
};

// Walks the text once, with the cursor i_ and the line counter line_ shared by all the readers
// below, so Tokens is meant to be called once per lexer.
class KLexer {
 public:
  explicit KLexer(std::string_view text) : s_(text) {}

  // Each step starts on a character that is not space and not comment. The order of the tests
  // decides the kind: a letter or '_' starts a name, a digit or a '.' before a digit starts a
  // number (".5" is a number, while "a.b" yields '.'), a quote or a long bracket starts a string,
  // and anything else is a symbol.
  std::vector<KToken> Tokens() {
    std::vector<KToken> out;
    while (SkipSpaceAndComments()) {
      const char c = s_[i_];
      const int line = line_;
      // Keywords come out as kName too, which lets ArgumentIs recognise a literal nil.
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t start = i_;
        while (i_ < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
          ++i_;
        out.push_back({KToken::Kind::kName, std::string(s_.substr(start, i_ - start)), line});
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && i_ + 1 < s_.size() &&
                  std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
        out.push_back({KToken::Kind::kNumber, Number(), line});
      } else if (c == '"' || c == '\'') {
        out.push_back({KToken::Kind::kString, QuotedString(), line});
      } else if (c == '[' && LongBracketLevel() >= 0) {
        out.push_back({KToken::Kind::kString, LongString(), line});
      } else if (s_.substr(i_, 2) == "..") {
        const size_t n = s_.substr(i_, 3) == "..." ? 3 : 2;
        out.push_back({KToken::Kind::kSymbol, std::string(s_.substr(i_, n)), line});
        i_ += n;
      } else {
        out.push_back({KToken::Kind::kSymbol, std::string(1, c), line});
        ++i_;
      }
    }
    return out;
  }

 private:
  // False at the end of the text.
  bool SkipSpaceAndComments() {
    // Only '\n' advances line_, so a "\r\n" pair counts as one line.
    while (i_ < s_.size()) {
      if (s_[i_] == '\n') {
        ++line_;
        ++i_;
      } else if (std::isspace(static_cast<unsigned char>(s_[i_]))) {
        ++i_;
      } else if (s_.substr(i_, 2) == "--") {
        i_ += 2;
        if (i_ < s_.size() && s_[i_] == '[' && LongBracketLevel() >= 0) {
          LongString();
        } else {
          while (i_ < s_.size() && s_[i_] != '\n') ++i_;
        }
      } else {
        return true;
      }
    }
    return false;
  }

  // At '[': the number of '=' of a long bracket "[==[", or -1 when it is none.
  int LongBracketLevel() const {
    // At "[==[" the scan stops at offset 3, giving level 2; "[=x" or a '[' at the end of the text
    // gives -1.
    size_t j = i_ + 1;
    while (j < s_.size() && s_[j] == '=') ++j;
    return j < s_.size() && s_[j] == '[' ? static_cast<int>(j - i_ - 1) : -1;
  }

  std::string LongString() {
    const int level = LongBracketLevel();
    // Moves past the opening '[', the level's '=' signs and the second '['.
    i_ += static_cast<size_t>(level) + 2;
    // Lua drops a line end that comes straight after the opening bracket, and it still counts as a
    // line here.
    if (i_ < s_.size() && s_[i_] == '\r') ++i_;  // the first line end is not part of it
    if (i_ < s_.size() && s_[i_] == '\n') {
      ++line_;
      ++i_;
    }
    const std::string close = "]" + std::string(static_cast<size_t>(level), '=') + "]";
    // A long string that is never closed runs to the end of the text.
    const size_t end = s_.find(close, i_);
    const size_t stop = end == std::string_view::npos ? s_.size() : end;
    std::string value(s_.substr(i_, stop - i_));
    // The lines inside the value are counted so that the tokens after it report the right lines.
    for (char ch : value) line_ += ch == '\n' ? 1 : 0;
    i_ = end == std::string_view::npos ? s_.size() : end + close.size();
    return value;
  }

  std::string QuotedString() {
    // Reading stops at the matching quote, at a raw line end or at the end of the text; an
    // unfinished string ends before its line end, which the next skip then counts.
    const char quote = s_[i_++];
    std::string value;
    while (i_ < s_.size() && s_[i_] != quote && s_[i_] != '\n') {
      char c = s_[i_++];
      if (c == '\\' && i_ < s_.size()) {
        c = s_[i_++];
        switch (c) {
          case 'n':
            value += '\n';
            break;
          case 't':
            value += '\t';
            break;
          case 'r':
            value += '\r';
            break;
          case 'a':
            value += '\a';
            break;
          case 'b':
            value += '\b';
            break;
          case 'f':
            value += '\f';
            break;
          case 'v':
            value += '\v';
            break;
          case '\n':
            ++line_;
            value += '\n';
            break;
          default:
            // A decimal escape takes up to three digits: "\0651" reads 0, 6 and 5 as code 65, and
            // the '1' that follows stays ordinary text.
            if (std::isdigit(static_cast<unsigned char>(c))) {
              int code = c - '0';
              for (int k = 0;
                   k < 2 && i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])); ++k)
                code = code * 10 + (s_[i_++] - '0');
              value += static_cast<char>(code);
            } else {
              // Every other escaped character, such as a backslash or a quote, stands for itself.
              value += c;
            }
        }
        continue;
      }
      value += c;
    }
    // The closing quote is consumed only when it is there.
    if (i_ < s_.size() && s_[i_] == quote) ++i_;
    return value;
  }

  // Reads letters, digits, '.' and '_' greedily, so "0x1F" and "3.5e10" each become one token; a
  // sign is taken only right after an 'e' or 'E' outside hex, so "1e-5" is one token while "0xe-1"
  // stops before the '-'.
  std::string Number() {
    const size_t start = i_;
    const bool hex = s_.substr(i_, 2) == "0x" || s_.substr(i_, 2) == "0X";
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_') {
        ++i_;
      } else if ((c == '+' || c == '-') && !hex && (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E')) {
        ++i_;
      } else {
        break;
      }
    }
    return std::string(s_.substr(start, i_ - start));
  }

  // A view into the caller's text, which must outlive the lexer.
  std::string_view s_;
  size_t i_ = 0;
  int line_ = 1;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] Patterns
// ---------------------------------------------------------------------------------------------

class KScan {
 public:
  explicit KScan(std::vector<KToken> tokens) : t_(std::move(tokens)) {}

  // The first pass tests each global name, as a library field or as a base function; the second
  // pass flags every string literal that starts like a precompiled chunk. Comments never reach
  // either pass.
  std::vector<KSandboxFinding> Run() {
    for (size_t i = 0; i < t_.size(); ++i) {
      if (!IsGlobalName(i)) continue;
      const std::string& name = t_[i].text;
      // next starts just after the name, and Field moves it past a field, so Arguments always
      // looks at what follows the whole reference.
      size_t next = i + 1;
      const std::string field = Field(i, next);
      if (!field.empty()) {
        LibraryField(i, name, field, next);
      } else {
        BaseFunction(i, name, next);
      }
    }
    for (const KToken& token : t_) {
      if (token.kind == KToken::Kind::kString && IsPrecompiledChunk(token.text))
        Add(token.line, "a precompiled chunk in a string cannot be loaded in a sandboxed run");
    }
    return std::move(found_);
  }

 private:
  // An empty text accepts any token of that kind, and an index past the end never matches, so
  // lookahead beyond the last token is harmless.
  bool Is(size_t i, KToken::Kind kind, std::string_view text = {}) const {
    return i < t_.size() && t_[i].kind == kind && (text.empty() || t_[i].text == text);
  }
  bool IsSymbol(size_t i, std::string_view text) const {
    return Is(i, KToken::Kind::kSymbol, text);
  }

  // A name that is not a field of something else (x.os, x:os).
  bool IsGlobalName(size_t i) const {
    // Only a preceding '.' or ':' rules a name out, so a local variable with a library's name is
    // treated as the global.
    return Is(i, KToken::Kind::kName) && !(i > 0 && (IsSymbol(i - 1, ".") || IsSymbol(i - 1, ":")));
  }

  // The field after the name at i (`.f` or `["f"]`); `next` moves past it.
  std::string Field(size_t i, size_t& next) const {
    // Recognises one level of field, written as os.execute or os["execute"].
    if (IsSymbol(i + 1, ".") && Is(i + 2, KToken::Kind::kName)) {
      next = i + 3;
      return t_[i + 2].text;
    }
    if (IsSymbol(i + 1, "[") && Is(i + 2, KToken::Kind::kString) && IsSymbol(i + 3, "]")) {
      next = i + 4;
      return t_[i + 2].text;
    }
    return {};
  }

  // The arguments of a call at `at`, each as its range of tokens; none when it is no call.
  struct KArgs {
    bool call = false;
    std::vector<std::pair<size_t, size_t>> ranges;  // [first, last)
  };
  // Only a string literal or a '(' counts as a call. "f()" is a call with no ranges; when the
  // parenthesis is never closed, the last argument is not recorded.
  KArgs Arguments(size_t at) const {
    KArgs args;
    if (Is(at, KToken::Kind::kString)) {
      args.call = true;
      args.ranges.push_back({at, at + 1});
      return args;
    }
    if (!IsSymbol(at, "(")) return args;
    args.call = true;
    int depth = 0;
    size_t start = at + 1;
    for (size_t j = at + 1; j < t_.size(); ++j) {
      // Any opening bracket deepens the nesting and any closing one ends it, whatever its type, so
      // f(g(a, b), c) yields two ranges.
      if (IsSymbol(j, "(") || IsSymbol(j, "{") || IsSymbol(j, "[")) ++depth;
      const bool close = IsSymbol(j, ")") || IsSymbol(j, "}") || IsSymbol(j, "]");
      if (close && depth == 0) {
        if (j > start) args.ranges.push_back({start, j});
        break;
      }
      if (close) --depth;
      if (depth == 0 && IsSymbol(j, ",")) {
        args.ranges.push_back({start, j});
        start = j + 1;
      }
    }
    return args;
  }
  // The value of an argument that is one string literal.
  bool StringArgument(const KArgs& args, size_t n, std::string& value) const {
    // n counts from 0.
    if (args.ranges.size() <= n) return false;
    const auto [first, last] = args.ranges[n];
    // The argument must be one literal token: "w" .. "" does not count as a string.
    if (last != first + 1 || !Is(first, KToken::Kind::kString)) return false;
    value = t_[first].text;
    return true;
  }
  bool ArgumentIs(const KArgs& args, size_t n, KToken::Kind kind, std::string_view text) const {
    if (args.ranges.size() <= n) return false;
    const auto [first, last] = args.ranges[n];
    return last == first + 1 && Is(first, kind, text);
  }

  void Add(int line, std::string message) { found_.push_back({line, std::move(message)}); }
  void Refused(size_t i, const std::string& what) {
    Add(t_[i].line, what + " is refused in a sandboxed run");
  }

  void LibraryField(size_t i, const std::string& table, const std::string& field, size_t next) {
    for (const KRefusedName& r : AlwaysRefusedNames()) {
      if (r.table == table && r.field == field) return Refused(i, table + "." + field);
    }
    if (table == "debug" && field != "traceback") return Refused(i, "debug." + field);
    if (table == "string" && field == "dump") {
      return Add(t_[i].line,
                 "string.dump makes a precompiled chunk, which a sandboxed run does not load");
    }
    const KArgs args = Arguments(next);
    std::string value;
    // A mode given as a literal other than "r" or "rb" is refused; a mode that is left out or
    // computed at run time passes this scan.
    if (table == "io" && field == "open" && StringArgument(args, 1, value) && value != "r" &&
        value != "rb") {
      return Refused(i, "io.open in mode '" + value + "' (writing)");
    }
    // A string here is a file name; io.output() with no argument, or with a variable, passes.
    if (table == "io" && field == "output" && StringArgument(args, 0, value))
      return Refused(i, "io.output to a file");
    // Any first argument other than a literal nil sets the locale; os.setlocale() and
    // os.setlocale(nil, "all") only ask for it.
    if (table == "os" && field == "setlocale" && !args.ranges.empty() &&
        !ArgumentIs(args, 0, KToken::Kind::kName, "nil")) {
      return Refused(i, "os.setlocale (setting the locale)");
    }
  }

  // A name on the always-refused list is reported even where it is only mentioned and not called;
  // the remaining tests need an actual call.
  void BaseFunction(size_t i, const std::string& name, size_t next) {
    for (const KRefusedName& r : AlwaysRefusedNames()) {
      if (r.table.empty() && r.field == name) return Refused(i, name);
    }
    const KArgs args = Arguments(next);
    if (!args.call) return;
    std::string value;
    if (name == "collectgarbage" && StringArgument(args, 0, value) &&
        (value == "stop" || value == "setpause" || value == "setstepmul")) {
      return Refused(i, "collectgarbage(\"" + value + "\")");
    }
    // strtod also reads "0.0" and "0x0" as zero, so those forms are refused too.
    if (name == "setfenv" && !args.ranges.empty() &&
        args.ranges[0].second == args.ranges[0].first + 1 &&
        Is(args.ranges[0].first, KToken::Kind::kNumber) &&
        std::strtod(t_[args.ranges[0].first].text.c_str(), nullptr) == 0) {
      return Refused(i, "setfenv(0, ...)");
    }
    if (name == "getmetatable" && StringArgument(args, 0, value))
      return Refused(i, "getmetatable of a string");
    // Only empty parentheses count here: these calls then read standard input.
    if ((name == "dofile" || name == "loadfile") && args.ranges.empty())
      return Refused(i, name + " of standard input");
  }

  std::vector<KToken> t_;
  // The findings come out in token order, with those for precompiled strings after the rest.
  std::vector<KSandboxFinding> found_;
};

}  // namespace

std::vector<KSandboxFinding> ScanForRefusedCalls(std::string_view script) {
  // The text is cut at its first NUL byte; with none, find returns npos and the min keeps the
  // whole text.
  script = script.substr(0, std::min(script.find('\0'), script.size()));
  return KScan(KLexer(script).Tokens()).Run();
}

}  // namespace drux
