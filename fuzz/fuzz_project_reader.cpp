// fuzz_project_reader - libFuzzer target for the project file parser.
//
// Any input must parse without reading out of bounds (AddressSanitizer watches), and whatever
// parses must write back to exactly the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/project_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const drux::ProjectParseResult result = drux::ParseProject(bytes);
  if (result.Ok()) {
    const std::vector<uint8_t> written = drux::WriteProject(result.data);
    if (written.size() != size || !std::equal(written.begin(), written.end(), data)) std::abort();
  }
  return 0;
}
