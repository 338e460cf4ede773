// classes - `druxtool classes [--json]`: the operator class table.
#include <bit>
#include <cstdio>
#include <iostream>

#include "engine/class_table.h"
#include "engine/output.h"
#include "project_json.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

const char* TypeName(int8_t type) {
  switch (type) {
    case kParamColor:
      return "colour";
    case kParamInt:
      return "int";
    case kParamFloat:
      return "float";
    case kParamString:
      return "string";
    case kParamVector:
      return "vector";
    case kParamPlaceholder:
      return "placeholder";
    case kParamHiddenInt:
      return "hidden int";
    default:
      return "?";
  }
}

const char* KindName(int32_t kind) {
  switch (kind) {
    case kOutputLoad:
      return "load";
    case kOutputSave:
      return "save";
    case kOutputTexture:
      return "texture";
    case kOutputRender:
      return "render";
    case kOutputBitmap:
      return "bitmap";
    case kOutputScene:
      return "scene";
    case kOutputObjects:
      return "objects";
    case kOutputLight:
      return "light";
    default:
      return "?";
  }
}

const char* ClassTypeName(int32_t type) {
  static const char* kNames[] = {"normal", "select", "save", "load"};
  return type >= 0 && type < 4 ? kNames[type] : "?";
}

const char* StringKindName(uint32_t kind) {
  static const char* kNames[] = {"text", "file", "code"};
  return kind < 3 ? kNames[kind] : "?";
}

// Default and maximum in the parameter's own representation; null where the class has none.
Json DefaultJson(const KOperatorClass& cls, const KParamDesc& p, bool maximum) {
  const uint32_t raw = maximum ? p.max : p.def;
  switch (p.type) {
    case kParamInt:
    case kParamHiddenInt:
      return static_cast<int32_t>(raw);
    case kParamFloat:
      return static_cast<double>(std::bit_cast<float>(raw));
    case kParamColor:
      return Hex32(raw);
    case kParamVector:
      if (maximum) return nullptr;
      return Json::array({std::bit_cast<float>(cls.defaults[p.slot]),
                          std::bit_cast<float>(cls.defaults[p.slot + 1]),
                          std::bit_cast<float>(cls.defaults[p.slot + 2])});
    default:
      return nullptr;
  }
}

Json ClassJson(const KOperatorClass& cls) {
  Json params = Json::array();
  for (const KParamDesc& p : cls.params) {
    Json j = {{"name", p.name}, {"type", TypeName(p.type)}, {"slot", p.slot}};
    if (p.type == kParamString) {
      j["stringKind"] = StringKindName(p.max);
    } else {
      j["default"] = DefaultJson(cls, p, false);
      j["maximum"] = DefaultJson(cls, p, true);
    }
    params.push_back(std::move(j));
  }
  return {{"position", cls.position},
          {"name", cls.name},
          {"outputKind", cls.outputKind},
          {"output", KindName(cls.outputKind)},
          {"lifetime", cls.outputLifetime == kLifetimeKeep ? "keep" : "replace"},
          {"classType", ClassTypeName(cls.classType)},
          {"slotCount", cls.slotCount},
          {"params", std::move(params)}};
}

int RunClasses(const std::vector<std::string>& args) {
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else {
      return UsageError("classes", "unexpected argument '" + a + "'");
    }
  }
  const auto& table = ClassTable();
  if (json) {
    Json out = Json::array();
    for (int i = 1; i <= kClassCount; ++i) out.push_back(ClassJson(table[i]));
    std::cout << PrettyJson(out);
    return kExitOk;
  }
  for (int i = 1; i <= kClassCount; ++i) {
    const KOperatorClass& cls = table[i];
    std::printf("%3d \"%s\"  output %d (%s), %s, %s, %d slots\n", cls.position, cls.name.c_str(),
                cls.outputKind, KindName(cls.outputKind),
                cls.outputLifetime == kLifetimeKeep ? "keep" : "replace",
                ClassTypeName(cls.classType), cls.slotCount);
    for (const KParamDesc& p : cls.params) {
      std::printf("      slot %2d  %-12s \"%s\"", p.slot, TypeName(p.type), p.name.c_str());
      if (p.type == kParamString) {
        std::printf("  kind %s", StringKindName(p.max));
      } else {
        const Json def = DefaultJson(cls, p, false), max = DefaultJson(cls, p, true);
        if (!def.is_null()) std::printf("  default %s", def.dump().c_str());
        if (!max.is_null()) std::printf("  maximum %s", max.dump().c_str());
      }
      std::printf("\n");
    }
  }
  return kExitOk;
}

const bool registered = RegisterSubcommand(
    {"classes", "list the operator classes and their parameters",
     [] {
       return std::string(
           "usage: druxtool classes [--json]\n\n"
           "Lists the 105 operator classes in table order: position, name, output kind, output\n"
           "lifetime, class type and slot count, then each parameter with its slot, type, name,\n"
           "default and maximum (for strings the kind: text, file or code). With --json the same "
           "as\n"
           "one JSON array.\n");
     },
     RunClasses});

}  // namespace

}  // namespace drux::tool
