// files - see files.h. std::filesystem stands in for the platform's directory enumeration.
#include "engine/files.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace drux {

namespace fs = std::filesystem;

namespace {
std::string ForwardSlashes(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}
}  // namespace

std::string CurrentDirectory() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return ec ? std::string() : ForwardSlashes(p.string());
}

std::string DirectoryOf(std::string_view path) {
  const std::string s = ForwardSlashes(path);
  const size_t slash = s.rfind('/');
  // For example, "a/b\c.txt" gives "a/b/" and "c.txt" gives "".
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

std::string ExtensionOf(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(path.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // A directory is refused before the file is opened for reading.
  if (fs::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  return in.good();
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  char chunk[65536];
  // The final short read sets failbit, but gcount still reports its bytes, so they are appended
  // before the loop ends.
  while (in) {
    in.read(chunk, sizeof chunk);
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  }
  // Only bad() marks a read error, since eof and fail are the normal end. An empty result counts
  // as a failure.
  if (in.bad() || bytes.empty()) return std::nullopt;
  return bytes;
}

int ListFiles(const std::string& pattern, std::vector<std::string>& list) {
  const std::string dir = DirectoryOf(pattern);
  // dir keeps its trailing slash, so for "data\*.png" the mask is "*.png".
  const std::string mask = ForwardSlashes(pattern).substr(dir.size());
  std::error_code ec;
  // An empty dir lists ".", and the names are appended without a prefix.
  fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec);
  if (ec) return static_cast<int>(list.size());

  struct Entry {
    std::string name;
    bool isDirectory;
  };
  std::vector<Entry> entries;
  // increment(ec) turns an enumeration error into the end of the loop instead of a throw.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    std::error_code sec;
    // symlink_status looks at the entry itself, so a link to a directory is not taken as a
    // directory.
    const fs::file_status own = it->symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(own)) {
      entries.push_back({name, true});
    } else if (fs::is_symlink(own)) {
      // A link is listed only when it leads to something that is not a directory.
      if (!fs::is_directory(it->status(sec)) && !sec) entries.push_back({name, false});
    } else {
      entries.push_back({name, false});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });

  for (const Entry& e : entries) {
    if (!e.isDirectory) {
      list.push_back(dir + e.name);
    } else if (e.name != "." && e.name != ".." && e.name != ".svn") {
      // A directory is entered only if its own name matches the mask, and everything inside it is
      // then listed through "*".
      ListFiles(dir + e.name + "/*", list);
    }
  }
  // The count includes entries that were in the list before the call.
  return static_cast<int>(list.size());
}

}  // namespace drux
