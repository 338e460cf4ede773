// events_file - see events_file.h.
//
// Sections: [Parsing] [Replay]
#include "app/events_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "script/script_host.h"

namespace drux {

// [SECTION] Parsing -------------------------------------------------------------------------------

namespace {

constexpr int64_t kLastFrame = INT32_MAX;  // frame numbers and drag lengths stay below this

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The words of a line up to the first one starting with "#", each with where it starts.
struct KWord {
  std::string_view text;
  size_t at = 0;
};

// Only spaces and tabs separate words, and "#" starts a comment only at the start of a word. For
// example, "10 tap 5 6 # note" gives "10"@0, "tap"@3, "5"@7 and "6"@9, while "a#b" stays one word.
std::vector<KWord> SplitWords(std::string_view line) {
  std::vector<KWord> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') break;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    words.push_back({line.substr(start, i - start), start});
  }
  return words;
}

// from_chars takes a leading '-' but no '+' or blanks, and the whole text must be used. So "12x",
// "" and values too large for int64_t all give nullopt, and the callers' range checks reject
// negatives.
std::optional<int64_t> WholeNumber(std::string_view text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// Compares byte by byte through tolower on unsigned char, so "ESCAPE" and "Escape" both match
// "escape". A difference in length fails before any byte is compared.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Parses one line's words after the frame into `event`; the reason on failure.
class KLineParser {
 public:
  KLineParser(int32_t width, int32_t height) : width_(width), height_(height) {}

  std::string Parse(std::string_view line, const std::vector<KWord>& words, KTimedEvent& event) {
    const std::string_view verb = words[1].text;
    if (verb == "tap") return Point(words, 2, event.x0, event.y0, "tap X Y", 4);
    if (verb == "drag") return Drag(words, event);
    if (verb == "msg") return Message(line, words, event);
    if (verb == "key") return Key(words, event);
    return "unknown verb '" + std::string(verb) + "' (tap, drag, msg or key)";
  }

 private:
  // Words `first` and `first + 1` as a point inside the window; `form` and `count` describe
  // the whole line for the missing- and extra-word messages.
  std::string Point(const std::vector<KWord>& words, size_t first, int32_t& x, int32_t& y,
                    const char* form, size_t count) {
    // The word count is checked first, so words[first] and words[first + 1] exist for both
    // callers.
    if (words.size() != count) return WordCount(words, form, count);
    const auto px = WholeNumber(words[first].text), py = WholeNumber(words[first + 1].text);
    if (!px || !py) {
      return std::string(form) + ": X and Y must be whole numbers of pixels, not '" +
             std::string(words[first].text) + " " + std::string(words[first + 1].text) + "'";
    }
    // Each point must lie in the command-line window. With width 640, x 639 is accepted and x 640
    // is rejected; a width of 0 rejects every point.
    if (*px < 0 || *px >= width_ || *py < 0 || *py >= height_) {
      return "point (" + std::to_string(*px) + ", " + std::to_string(*py) +
             ") is outside the window (x 0.." + std::to_string(width_ - 1) + ", y 0.." +
             std::to_string(height_ - 1) + ")";
    }
    // These narrowing casts cannot lose anything, because the checks above keep each value below
    // an int32_t width or height.
    x = static_cast<int32_t>(*px);
    y = static_cast<int32_t>(*py);
    return {};
  }

  std::string Drag(const std::vector<KWord>& words, KTimedEvent& event) {
    constexpr const char* kForm = "drag X0 Y0 X1 Y1 FRAMES";
    event.kind = KEventKind::kDrag;
    // Both calls pass count 7, so the first call already rejects a wrong number of words and
    // words[6] below exists.
    if (std::string why = Point(words, 2, event.x0, event.y0, kForm, 7); !why.empty()) return why;
    if (std::string why = Point(words, 4, event.x1, event.y1, kForm, 7); !why.empty()) return why;
    const auto frames = WholeNumber(words[6].text);
    // Rejecting 0 keeps StepDrag from dividing by zero frames.
    if (!frames || *frames < 1 || *frames > kLastFrame) {
      return "drag: FRAMES must be a whole number of frames, 1 or more, not '" +
             std::string(words[6].text) + "'";
    }
    event.frames = *frames;
    return {};
  }

  static std::string Message(std::string_view line, const std::vector<KWord>& words,
                             KTimedEvent& event) {
    // Takes no word count, because the text is cut from the raw line. For example, "3 msg  hello #
    // world " gives the text "hello # world".
    event.kind = KEventKind::kMessage;
    // The text is the rest of the line as written, "#" and all; only the blanks around it go.
    std::string_view rest = line.substr(words[1].at + words[1].text.size());
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    if (rest.empty()) return "msg needs a text: msg TEXT";
    event.text = std::string(rest);
    return {};
  }

  static std::string Key(const std::vector<KWord>& words, KTimedEvent& event) {
    // The kind is set before validation; on failure the caller drops the whole list anyway.
    event.kind = KEventKind::kEscape;
    if (words.size() != 3) return WordCount(words, "key escape", 3);
    if (!EqualsIgnoringCase(words[2].text, "escape"))
      return "unknown key '" + std::string(words[2].text) + "' (escape)";
    return {};
  }

  // With too many words, the message names the first extra one: "5 key escape now" gives
  // "unexpected 'now' after FRAME key escape".
  static std::string WordCount(const std::vector<KWord>& words, const char* form, size_t count) {
    if (words.size() < count) return std::string("too few words: FRAME ") + form;
    return "unexpected '" + std::string(words[count].text) + "' after FRAME " + form;
  }

  int32_t width_, height_;
};

}  // namespace

bool ParseEvents(std::string_view text, int32_t width, int32_t height,
                 std::vector<KTimedEvent>& events, std::string* error) {
  events.clear();
  KLineParser parser(width, height);
  // Starts at 0, so the first tap or drag can never conflict.
  int64_t touchFree = 0;  // the first frame at which the touch is no longer held by a drag
  int heldBy = 0;         // the line of that drag
  int lineNumber = 0;
  // Clears the list, so a caller never sees events from a file that failed partway through.
  auto fail = [&](const std::string& why) {
    if (error) *error = std::to_string(lineNumber) + ": " + why;
    events.clear();
    return false;
  };
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++lineNumber;
    // Lines ending in CRLF parse the same as lines ending in LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<KWord> words = SplitWords(line);
    // Blank and comment-only lines are skipped but still counted, so error line numbers match the
    // file.
    if (words.empty()) continue;

    KTimedEvent event;
    event.line = lineNumber;
    const auto frame = WholeNumber(words[0].text);
    if (!frame || *frame < 0 || *frame > kLastFrame)
      return fail("FRAME must be a frame number, 0 or more, not '" + std::string(words[0].text) +
                  "'");
    event.frame = *frame;
    // Equal frames are allowed, and events that share a frame keep their file order.
    if (!events.empty() && event.frame < events.back().frame) {
      return fail("frame " + std::to_string(event.frame) + " comes before frame " +
                  std::to_string(events.back().frame) + " of line " +
                  std::to_string(events.back().line) + " (events go in frame order)");
    }
    if (words.size() < 2) return fail("no verb after the frame (tap, drag, msg or key)");
    if (std::string why = parser.Parse(line, words, event); !why.empty()) return fail(why);

    if (event.kind == KEventKind::kTap || event.kind == KEventKind::kDrag) {
      // For example, a drag at frame 10 with FRAMES 5 sets touchFree to 15: a tap at 14 fails and
      // one at 15 is accepted. Messages and keys are never checked against the touch.
      if (event.frame < touchFree) {
        return fail(std::string(event.kind == KEventKind::kTap ? "tap" : "drag") + " at frame " +
                    std::to_string(event.frame) + " while the drag of line " +
                    std::to_string(heldBy) + " holds the touch until frame " +
                    std::to_string(touchFree));
      }
      if (event.kind == KEventKind::kDrag) {
        touchFree = event.frame + event.frames;
        heldBy = lineNumber;
      }
    }
    events.push_back(std::move(event));
  }
  return true;
}

bool ReadEventsFile(const std::string& path, int32_t width, int32_t height,
                    std::vector<KTimedEvent>& events, std::string* error) {
  std::error_code ec;
  // Uses the error_code form, so a failed check returns false instead of throwing, and the open
  // below then reports the problem.
  if (std::filesystem::is_directory(path, ec)) {
    if (error) *error = path + ": is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // bad() separates a read error from the normal end of the file that stops the iterator.
  if (in.bad()) {
    if (error) *error = path + ": cannot be read";
    return false;
  }
  std::string why;
  if (!ParseEvents(text, width, height, events, &why)) {
    // The parser's reason already starts with the line number, which gives "path:N: reason".
    if (error) *error = path + ":" + why;
    return false;
  }
  return true;
}

// [SECTION] Replay --------------------------------------------------------------------------------

KEventReplay::KEventReplay(std::vector<KTimedEvent> events, int32_t width, int32_t height)
    : events_(std::move(events)) {
  // The touch record carries the command-line window size, like the main loop's own record.
  touch_.width = width;
  touch_.height = height;
}

// Each change reaches the tracker as a window event would: a move, then the button.
void KEventReplay::Touch(int32_t x, int32_t y, bool down) {
  // The tracker is called only on a change, a move before a button change. Repeating the current
  // state sends nothing.
  if (x != touch_.x || y != touch_.y) {
    touch_.x = x;
    touch_.y = y;
    TouchTracker().track(touch_);
  }
  if (down != touch_.leftDown) {
    touch_.leftDown = down;
    TouchTracker().track(touch_);
  }
}

void KEventReplay::StepDrag(int64_t frame) {
  const KTimedEvent& d = *drag_;
  // For example, a drag at frame 10 from (0,0) to (100,50) over 4 frames gives t = 0.25 at frame
  // 11 and (25,13), since lround(12.5) is 13. At frame 14, t = 1 gives (100,50) with the button
  // up.
  const double t = static_cast<double>(frame - d.frame) / static_cast<double>(d.frames);
  const auto along = [t](int32_t a, int32_t b) {
    return static_cast<int32_t>(std::lround(a + (b - a) * t));
  };
  // The release depends on being called with exactly d.frame + d.frames; the main loop passes
  // every frame number in turn.
  const bool last = frame == d.frame + d.frames;
  Touch(along(d.x0, d.x1), along(d.y0, d.y1), !last);
  // drag_ points into events_, which is never resized after construction, so it stays valid until
  // it is cleared here.
  if (last) drag_ = nullptr;
}

bool KEventReplay::BeforeFrame(int64_t frame) {
  // A drag under way moves first; an event of the frame it is released in comes after.
  if (drag_ != nullptr) StepDrag(frame);
  // The test is <= rather than ==, so every event due by this frame fires, including any whose
  // frame has already passed.
  for (; next_ < events_.size() && events_[next_].frame <= frame; ++next_) {
    const KTimedEvent& e = events_[next_];
    switch (e.kind) {
      case KEventKind::kTap:
        // Moves to the point with the button up, then presses and releases, all before this one
        // frame.
        Touch(e.x0, e.y0, false);
        Touch(e.x0, e.y0, true);
        Touch(e.x0, e.y0, false);
        break;
      case KEventKind::kDrag:
        Touch(e.x0, e.y0, false);
        Touch(e.x0, e.y0, true);
        // Only the press happens now; each later BeforeFrame call moves the touch through
        // StepDrag. A new drag at the release frame comes after the old one is released.
        drag_ = &e;
        break;
      case KEventKind::kMessage:
        CallScriptFunction("add_msg", e.text);
        break;
      case KEventKind::kEscape:
        // Needed because the return skips the loop's own increment; without it a later call would
        // replay the same escape.
        ++next_;
        return true;
    }
  }
  return false;
}

}  // namespace drux
