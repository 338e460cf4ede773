// project_bytes - the bytes of a small project for the end-to-end tests of the player.
#pragma once

#include <cstdint>
#include <string>

#include "engine/class_table.h"

namespace drux::e2e {

inline void Int(std::string& out, int32_t v) {
  out.append(reinterpret_cast<const char*>(&v), 4);
}
inline void Field32(std::string& out, const std::string& s) {
  std::string f = s;
  f.resize(32, '\0');
  out += f;
}
inline void Text(std::string& out, const std::string& s) {
  Int(out, static_cast<int32_t>(s.size()));
  out += s;
}

// A project of one Fill operator (MAIN) and three scripts, laid out as the format stores it
// (little-endian, every byte inverted on disk).
// thirdScript is project script 3, fillScript the Fill operator's own script.
inline std::string TapProject(const std::string& frameScript, const std::string& startScript,
                              const std::string& thirdScript = "",
                              const std::string& fillScript = "") {
  const KOperatorClass& fill = ClassTable()[FindClass("Fill")];
  std::string body;
  Int(body, -3);
  Int(body, 1);
  Field32(body, "fill");
  Field32(body, "Fill");
  body.append(12, '\0');
  Int(body, 0);  // time channel
  body.append(32, '\0');
  auto slots = DefaultSlots(fill);
  Int(body, fill.slotCount);
  for (int i = 0; i < fill.slotCount; ++i) Int(body, static_cast<int32_t>(slots[i]));
  Text(body, "");  // string
  Text(body, fillScript);
  Int(body, 0);  // animation bytes
  Int(body, 0);  // links
  Text(body, frameScript);
  Text(body, startScript);
  Text(body, thirdScript);
  body += "MAIN";
  Int(body, 0);
  for (char& c : body) c = static_cast<char>(~c);
  return body;
}

}  // namespace drux::e2e
