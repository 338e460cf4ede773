// embed_converter - the registry of embed converters (see embed_converter.h).
#include "embed_converter.h"

namespace drux::tool {

namespace {
// A function-local static makes the table exist on first use. Registrars in other files may run in
// any order during static initialisation.
std::vector<EmbedConverterEntry>& Table() {
  static std::vector<EmbedConverterEntry> table;
  return table;
}
}  // namespace

bool RegisterEmbedConverter(std::string name, std::string summary, EmbedConverter convert,
                            std::vector<std::string> options) {
  // A repeated name is appended too, and FindEmbedConverter returns the earliest one registered.
  Table().push_back({std::move(name), std::move(summary), std::move(convert), std::move(options)});
  // It always returns true, so the call can initialise a static bool.
  return true;
}

// A linear search in registration order; null when no converter has that name.
const EmbedConverterEntry* FindEmbedConverter(const std::string& name) {
  for (const EmbedConverterEntry& e : Table()) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

const std::vector<EmbedConverterEntry>& EmbedConverters() {
  return Table();
}

}  // namespace drux::tool
