// file_builder - hand assembly of project files for the tests, independent of WriteProject.
//
// Appends fields in the order of the file layout and inverts every byte at the end, so a test
// states the bytes it means and knows the offset of every field it corrupts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace drux::test {

class FileBuilder {
 public:
  size_t Size() const { return bytes_.size(); }

  FileBuilder& I32(int32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  FileBuilder& F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return I32(static_cast<int32_t>(u));
  }
  FileBuilder& Raw(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  // A 32-byte text field: the text, then zeros.
  FileBuilder& Field32(std::string_view text) {
    std::string f(text.substr(0, 32));
    f.resize(32, '\0');
    return Raw(f);
  }
  FileBuilder& Zeros(size_t n) { return Raw(std::string(n, '\0')); }
  FileBuilder& Text(std::string_view s) {  // length, then the bytes
    I32(static_cast<int32_t>(s.size()));
    return Raw(s);
  }
  // The fixed part of a record, offsets 0..111.
  FileBuilder& RecordHead(std::string_view label, std::string_view cls, int32_t channel = 0) {
    Field32(label).Field32(cls).Zeros(12).I32(channel);
    return Zeros(32);
  }
  FileBuilder& Values(std::initializer_list<int32_t> values) {
    I32(static_cast<int32_t>(values.size()));
    for (int32_t v : values) I32(v);
    return *this;
  }
  // A record with no string, script or animation, and its links.
  FileBuilder& Plain(std::string_view label, std::string_view cls,
                     std::initializer_list<int32_t> values,
                     std::initializer_list<int32_t> links = {}) {
    RecordHead(label, cls).Values(values).I32(0).I32(0).I32(0);
    return Links(links);
  }
  FileBuilder& Links(std::initializer_list<int32_t> links) {
    I32(static_cast<int32_t>(links.size()));
    for (int32_t l : links) I32(l);
    return *this;
  }
  FileBuilder& Scripts(std::string_view s1 = "", std::string_view s2 = "",
                       std::string_view s3 = "") {
    return Text(s1).Text(s2).Text(s3);
  }
  FileBuilder& Main(int32_t index) { return Raw("MAIN").I32(index); }

  // The bytes as stored on disk.
  std::vector<uint8_t> Stored() const {
    std::vector<uint8_t> out = bytes_;
    for (uint8_t& b : out) b = static_cast<uint8_t>(~b);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Writes `v` at `offset` of plain (not yet inverted) layout, in a stored file.
inline void PatchStored(std::vector<uint8_t>& stored, size_t offset, int32_t v) {
  for (int i = 0; i < 4; ++i) {
    stored[offset + i] = static_cast<uint8_t>(~(static_cast<uint32_t>(v) >> (8 * i)));
  }
}

}  // namespace drux::test
