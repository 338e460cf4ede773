// classes - `druxtool classes [NAME] [--json]`: the operator class table, or one class.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "class_notes.h"
#include "describe.h"
#include "engine/class_table.h"
#include "engine/output.h"
#include "project_json.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

// Maps a parameter's type code to the word used in the printed tables and in the JSON "type"
// field. A code outside the known set shows as "?" instead of failing.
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

// Only codes 0 to 3 have a name. A negative code or one of 4 and above prints "?", so a bad value
// never indexes past the array.
const char* ClassTypeName(int32_t type) {
  static const char* kNames[] = {"normal", "select", "save", "load"};
  return type >= 0 && type < 4 ? kNames[type] : "?";
}

// Callers pass a string parameter's `max` field as its kind. 0, 1 and 2 read text, file and code,
// and anything else reads "?".
const char* StringKindName(uint32_t kind) {
  static const char* kNames[] = {"text", "file", "code"};
  return kind < 3 ? kNames[kind] : "?";
}

// The double that prints as the float's shortest decimal: 0.2, not 0.20000000298023224.
double PlainFloat(float value) {
  // Goes through ShortFloat's text so that JSON dumps the short decimal. For example, 0.2f becomes
  // "0.2", which strtod reads as the double 0.2.
  return std::strtod(ShortFloat(value).c_str(), nullptr);
}

// Default and maximum in the parameter's own representation; null where the class has none.
Json DefaultJson(const KOperatorClass& cls, const KParamDesc& p, bool maximum) {
  // `def` and `max` are raw 32-bit words, and the parameter type decides how to read them. Ints
  // are read as signed, floats by reinterpreting the bits, and colours as hex text.
  const uint32_t raw = maximum ? p.max : p.def;
  switch (p.type) {
    case kParamInt:
    case kParamHiddenInt:
      return static_cast<int32_t>(raw);
    case kParamFloat:
      return PlainFloat(std::bit_cast<float>(raw));
    case kParamColor:
      return Hex32(raw);
    case kParamVector:
      // A vector has no maximum. Its default is not `p.def` but three consecutive words of the
      // class defaults, starting at its slot: slot 4 reads defaults[4], [5] and [6].
      if (maximum) return nullptr;
      return Json::array({PlainFloat(std::bit_cast<float>(cls.defaults[p.slot])),
                          PlainFloat(std::bit_cast<float>(cls.defaults[p.slot + 1])),
                          PlainFloat(std::bit_cast<float>(cls.defaults[p.slot + 2]))});
    // Placeholders, strings and unknown types give null. The printers leave a null value out or
    // show it as an empty cell.
    default:
      return nullptr;
  }
}

// String parameters carry "stringKind" in place of "default" and "maximum". "note" is present only
// when the notes table has one for that exact parameter name.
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
    if (const std::string_view note = ParamNote(cls.name, p.name); !note.empty())
      j["note"] = std::string(note);
    params.push_back(std::move(j));
  }
  // "outputKind" is the raw number and "output" its name. Any lifetime other than kLifetimeKeep is
  // reported as "replace".
  return {{"position", cls.position},
          {"name", cls.name},
          {"outputKind", cls.outputKind},
          {"output", OutputKindName(cls.outputKind)},
          {"lifetime", cls.outputLifetime == kLifetimeKeep ? "keep" : "replace"},
          {"classType", ClassTypeName(cls.classType)},
          {"slotCount", cls.slotCount},
          {"inputs", std::string(ClassInputs(cls.name))},
          {"params", std::move(params)}};
}

// What the numbers of the parameters mean: choices and units, one parameter a line.
void PrintNotes(const KOperatorClass& cls) {
  // The heading is printed once, just before the first parameter that has a note. A class with no
  // notes adds nothing.
  bool any = false;
  for (const KParamDesc& p : cls.params) {
    const std::string_view note = ParamNote(cls.name, p.name);
    if (note.empty()) continue;
    if (!any) std::printf("  what the values mean:\n");
    any = true;
    // The quotes are added before padding, so the 24-column width includes them. `%.*s` is used
    // because a string_view need not end in a null.
    std::printf("    %-24s  %.*s\n", ("\"" + p.name + "\"").c_str(), static_cast<int>(note.size()),
                note.data());
  }
}

// One class as a person reads it: a header line, where its routine is, which inputs it takes,
// a table of its parameters, then what their values mean.
void PrintClass(const KOperatorClass& cls) {
  std::printf("\"%s\" (class %d): outputs %s, output %s, %s class, %d slots\n", cls.name.c_str(),
              cls.position, OutputKindName(cls.outputKind),
              cls.outputLifetime == kLifetimeKeep ? "kept" : "replaced",
              ClassTypeName(cls.classType), cls.slotCount);
  // The routine is looked up by class position. A null binding means the class has no routine,
  // which is printed as "none".
  if (const KExecuteBinding* b = ExecuteBinding(cls.position)) {
    std::printf("  routine: %.*s in %.*s\n", static_cast<int>(b->routineName.size()),
                b->routineName.data(), static_cast<int>(b->sourceFile.size()),
                b->sourceFile.data());
  } else {
    std::printf("  routine: none\n");
  }
  if (const std::string_view inputs = ClassInputs(cls.name); !inputs.empty())
    std::printf("  inputs: %.*s\n", static_cast<int>(inputs.size()), inputs.data());
  // A class without parameters returns here, skipping both the parameter table and the notes.
  if (cls.params.empty()) {
    std::printf("  no parameters\n");
    return;
  }
  std::printf("  %-4s  %-24s  %-11s  %-24s  %s\n", "slot", "parameter", "type", "default",
              "maximum");
  for (const KParamDesc& p : cls.params) {
    std::string def, max;
    if (p.type == kParamString) {
      // For a string parameter, the default column shows its kind in parentheses and the maximum
      // column stays empty.
      def = std::string("(") + StringKindName(p.max) + ")";
    } else {
      const Json d = DefaultJson(cls, p, false), m = DefaultJson(cls, p, true);
      // Turns a value into a table cell. Null becomes an empty cell, a colour string loses its
      // JSON quotes, a vector prints as "(x, y, z)", and numbers print as JSON dumps them.
      auto text = [](const Json& j) -> std::string {
        if (j.is_null()) return "";
        if (j.is_string()) return j.get<std::string>();
        if (j.is_array()) {
          std::string out = "(";
          for (size_t i = 0; i < j.size(); ++i) out += (i ? ", " : "") + j[i].dump();
          return out + ")";
        }
        return j.dump();
      };
      def = text(d);
      max = text(m);
    }
    std::printf("  %4d  %-24s  %-11s  %-24s  %s\n", p.slot, ("\"" + p.name + "\"").c_str(),
                TypeName(p.type), def.c_str(), max.c_str());
  }
  PrintNotes(cls);
}

// `--json` may appear anywhere, and at most one name is accepted. Any other argument starting with
// a dash, or a second name, is a usage error.
int RunClasses(const std::vector<std::string>& args) {
  bool json = false;
  std::string name;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("classes", "unknown option '" + a + "'");
    } else if (name.empty()) {
      name = a;
    } else {
      return UsageError("classes", "one class name at a time (quote names with blanks)");
    }
  }
  // Classes are read at indices 1 to kClassCount in every loop here; index 0 is never visited.
  const auto& table = ClassTable();
  if (!name.empty()) {
    const KOperatorClass* found = nullptr;
    // The first of a name, as the loader finds it ("renderCol" is there twice).
    for (int i = 1; i <= kClassCount && found == nullptr; ++i) {
      if (table[i].name == name) found = &table[i];
    }
    // The nearest class names are appended to the error message as suggestions.
    if (found == nullptr)
      return Fail("classes", "no class is named \"" + name + "\"" + NearestClasses(name));
    if (json) {
      std::cout << PrettyJson(ClassJson(*found));
    } else {
      PrintClass(*found);
    }
    return kExitOk;
  }
  // Without a name, `--json` prints one array of every class in table order.
  if (json) {
    Json out = Json::array();
    for (int i = 1; i <= kClassCount; ++i) out.push_back(ClassJson(table[i]));
    std::cout << PrettyJson(out);
    return kExitOk;
  }
  // The plain listing puts one line per class, with the output kind as both number and name,
  // followed by one indented line per parameter.
  for (int i = 1; i <= kClassCount; ++i) {
    const KOperatorClass& cls = table[i];
    std::printf("%3d \"%s\"  output %d (%s), %s, %s, %d slots\n", cls.position, cls.name.c_str(),
                cls.outputKind, OutputKindName(cls.outputKind),
                cls.outputLifetime == kLifetimeKeep ? "keep" : "replace",
                ClassTypeName(cls.classType), cls.slotCount);
    for (const KParamDesc& p : cls.params) {
      std::printf("      slot %2d  %-12s \"%s\"", p.slot, TypeName(p.type), p.name.c_str());
      if (p.type == kParamString) {
        std::printf("  kind %s", StringKindName(p.max));
      } else {
        const Json def = DefaultJson(cls, p, false), max = DefaultJson(cls, p, true);
        // A null default or maximum (placeholders, a vector's maximum) is omitted from the line
        // instead of being printed as null.
        if (!def.is_null()) std::printf("  default %s", def.dump().c_str());
        if (!max.is_null()) std::printf("  maximum %s", max.dump().c_str());
      }
      std::printf("\n");
    }
  }
  return kExitOk;
}

// Registration happens during static initialisation through this namespace-scope bool. The lambda
// builds the help text only when it is asked for.
const bool registered = RegisterSubcommand(
    {"classes", "list the operator classes and their parameters",
     [] {
       return std::string(
           "usage: druxtool classes [NAME] [--json]\n\n"
           "Lists the 105 operator classes in table order: position, name, output kind, output\n"
           "lifetime, class type and slot count, then each parameter with its slot, type, name,\n"
           "default and maximum (for strings the kind: text, file or code). With --json the\n"
           "same as one JSON array.\n\n"
           "With NAME (quoted when it has blanks: \"Light inf.\") only that class: its execute\n"
           "routine and the source file that defines it (\"routine: ExecBlur in\n"
           "src/bitmap/filters_blur.cpp\"; \"routine: none\" for a class whose routine is\n"
           "empty), the inputs it takes in their order, a table of its parameters with their\n"
           "defaults and maxima, then what the values mean: numbered choices (blend modes,\n"
           "fonts, shape types, ...) and units (tenths of a degree, hundredths of a unit).\n"
           "--json carries the same as \"inputs\" and a \"note\" per parameter.\n");
     },
     RunClasses});

}  // namespace

}  // namespace drux::tool
