// embedded_block - the string block of a file-kind parameter (Load PNG's or Load AVI's File),
// as the project reader hands it to an operator: name length, name, byte count m, then m bytes
// of which the last is not part of the file. Header-only: tests and benchmarks include it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drux::test {

inline std::string EmbeddedFileBlock(const std::vector<uint8_t>& file,
                                     const std::string& name = "a.png") {
  std::string s;
  auto put32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  put32(static_cast<uint32_t>(name.size()));
  s += name;
  put32(static_cast<uint32_t>(file.size() + 1));
  s.append(reinterpret_cast<const char*>(file.data()), file.size());
  s.push_back('\0');
  return s;
}

}  // namespace drux::test
