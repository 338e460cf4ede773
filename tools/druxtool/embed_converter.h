// embed_converter - conversions applied to a file while `pack` embeds it.
//
// A project JSON may ask for one by name: {"file": "model.obj", "convert": "obj-simple",
// "options": {...}}. Converters register themselves from their own file with a static
// registrar, exactly like subcommands:
//   static const bool registered = RegisterEmbedConverter("obj-simple", "summary", Convert);
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace drux::tool {

// Takes the file's bytes and the JSON "options" (null when absent); returns the bytes to embed,
// or nullopt with a one-line reason in `error`.
using EmbedConverter = std::function<std::optional<std::vector<uint8_t>>(
    std::span<const uint8_t> bytes, const nlohmann::ordered_json& options, std::string& error)>;

struct EmbedConverterEntry {
  std::string name;
  std::string summary;
  EmbedConverter convert;
  std::vector<std::string> options;  // the names "options" may hold; any other is an error
};

bool RegisterEmbedConverter(std::string name, std::string summary, EmbedConverter convert,
                            std::vector<std::string> options = {});
const EmbedConverterEntry* FindEmbedConverter(const std::string& name);
const std::vector<EmbedConverterEntry>& EmbedConverters();

}  // namespace drux::tool
