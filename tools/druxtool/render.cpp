// render - `druxtool render`: evaluate one bitmap operator headlessly and write its pixels.
//
//   druxtool render FILE.drux --op NAME|INDEX -o OUT.png [--frame-time T] [--float]
//   druxtool render --class NAME [--param Key=Value ...] -o OUT.png [--float]
//
// The project is parsed and its graph built without the start-up sequence (no scripts, no
// message server, no music); the operator and its inputs are evaluated with every time channel
// at T. The PNG has 8 bits per channel (values limited to [0, 1], rounded); --float writes the
// raw float32 RGBA pixels instead, row after row, side x side x 4 floats in host byte order.
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/png_file.h"
#include "describe.h"
#include "engine/class_table.h"
#include "engine/operator.h"
#include "engine/project.h"
#include "engine/project_reader.h"
#include "engine/time_channel.h"
#include "project_json.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

constexpr const char* kName = "render";

// The help text that `druxtool render --help` prints, built only when it is asked for.
std::string Usage() {
  return "usage: druxtool render FILE.drux --op NAME|INDEX -o OUT.png [--frame-time T] [--float]\n"
         "       druxtool render --class NAME [--param Key=Value ...] -o OUT.png [--float]\n\n"
         "Evaluates one bitmap operator (and its inputs) without a window and writes its bitmap:\n"
         "an 8-bit RGBA PNG, or with --float the raw float32 RGBA pixels.\n"
         "--op takes the operator's name or its index in the file; --frame-time sets every time\n"
         "channel to T seconds. --class runs a single operator of that class with its defaults\n"
         "and the given parameters (integers, floats, colours as 0xAARRGGBB, vectors as x,y,z,\n"
         "text as is).\n";
}

// The bitmap as 8-bit RGBA: each value limited to [0, 1] (NaN as 0), times 255, rounded.
KImage EightBitImage(const KBitmap& b) {
  // Builds a square image of side x side pixels with four bytes each, copying row by row from
  // b.row(y). For example 0.5 becomes lround(127.5) = 128, -0.2 becomes 0 and 1.7 becomes 255.
  KImage image;
  image.width = image.height = static_cast<int>(b.side);
  image.rgba.resize(static_cast<size_t>(b.side * b.side * 4));
  for (int64_t y = 0; y < b.side; ++y) {
    const float* s = b.row(y);
    uint8_t* d = image.rgba.data() + y * b.side * 4;
    for (int64_t i = 0; i < b.side * 4; ++i) {
      // s[i] == s[i] is false only for NaN, so NaN is written as 0 rather than going through the
      // clamp.
      float v = s[i] == s[i] ? std::fmin(std::fmax(s[i], 0.0f), 1.0f) : 0.0f;
      d[i] = static_cast<uint8_t>(std::lround(v * 255.0f));
    }
  }
  return image;
}

bool WriteBitmapPng(const std::string& path, const KBitmap& b, std::string& error) {
  std::string why;
  // WritePng reports its reason in `why`, which is put after the path in the message.
  if (WritePng(path, EightBitImage(b), &why)) return true;
  error = "cannot create '" + path + "': " + why;
  return false;
}

bool WriteFloats(const std::string& path, const KBitmap& b, std::string& error) {
  // The file has no header: floatCount floats of 4 bytes each, in host byte order, written
  // straight from the pixel buffer.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.pixels),
            static_cast<std::streamsize>(b.floatCount * 4));
  // Any failure to open or to write leaves the stream failed, so this single check covers both.
  if (!out) error = "cannot write '" + path + "': " + SystemReason();
  return static_cast<bool>(out);
}

// Sets one parameter of `op` from text by its type; false when the name or value does not fit.
bool SetParam(KOperator& op, const std::string& key, const std::string& value) {
  // An unknown parameter name fails here, before any value is parsed.
  const KParamDesc* d = op.FindParam(key);
  if (d == nullptr) return false;
  // std::stol, std::stoul and std::stof throw on text that is not a number or is out of range; the
  // catch below turns that into false.
  try {
    switch (d->type) {
      case kParamInt:
      case kParamHiddenInt:
        // Base 0 lets the text choose the radix: "16" and "0x10" both give 16, and a leading zero
        // reads as octal, so "010" gives 8.
        op.SetBaseInt(d->slot, static_cast<int32_t>(std::stol(value, nullptr, 0)));
        return true;
      case kParamColor:
        // A colour is stored unconverted in its slot, so "0xFF00FF00" is kept as that exact 32-bit
        // value.
        op.baseValues[d->slot] = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
        return true;
      case kParamFloat:
        op.SetBaseFloat(d->slot, std::stof(value));
        return true;
      case kParamVector: {
        // a is the first comma and b the second: for "1,2,3", a = 1 and b = 3, giving "1", "2" and
        // "3". With a fourth part, as in "1,2,3,4", the last piece "3,4" is read by stof as 3.
        size_t a = value.find(','), b = value.find(',', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos) return false;
        // A vector fills three consecutive slots starting at d->slot.
        op.SetBaseFloat(d->slot, std::stof(value.substr(0, a)));
        op.SetBaseFloat(d->slot + 1, std::stof(value.substr(a + 1, b - a - 1)));
        op.SetBaseFloat(d->slot + 2, std::stof(value.substr(b + 1)));
        return true;
      }
      case kParamString:
        // Text is set on the operator as a whole, not through d->slot.
        op.SetBaseString(value);
        return true;
      // Any other parameter type cannot be set from the command line.
      default:
        return false;
    }
  } catch (const std::exception&) {
    return false;
  }
}

int RunRender(const std::vector<std::string>& args) {
  std::string file, opName, className, outPath;
  std::vector<std::string> params;
  float frameTime = 0.0f;
  bool asFloat = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the argument after the option and advances i past it; it fails when the option is the
    // last argument.
    auto next = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--op") {
      if (!next(opName)) return UsageError(kName, "--op needs a name or index");
    } else if (a == "--class") {
      if (!next(className)) return UsageError(kName, "--class needs a class name");
    } else if (a == "--param") {
      if (!next(v) || v.find('=') == std::string::npos)
        return UsageError(kName, "--param needs Key=Value");
      params.push_back(v);
    } else if (a == "-o" || a == "--output") {
      if (!next(outPath)) return UsageError(kName, "-o needs a file");
    } else if (a == "--frame-time") {
      if (!next(v)) return UsageError(kName, "--frame-time needs seconds");
      try {
        frameTime = std::stof(v);
      } catch (const std::exception&) {
        return UsageError(kName, "--frame-time needs seconds");
      }
    } else if (a == "--float") {
      asFloat = true;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError(kName, "unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return UsageError(kName, "more than one project file");
    }
  }
  if (outPath.empty()) return UsageError(kName, "no output file (-o)");
  // Exactly one of a project file and --class must be given.
  if (className.empty() == file.empty())
    return UsageError(kName, "give either FILE.drux with --op, or --class");
  // Stops the output from overwriting the project being read.
  if (!file.empty() && SameFile(file, outPath))
    return Fail(kName, OutputIsInput(outPath, "give -o FILE.png"));

  KProject project;
  std::unique_ptr<KOperator> single;
  KOperator* target = nullptr;
  size_t targetIndex = 0;
  if (!className.empty()) {
    int pos = FindClass(className);
    const KOperatorClass& cls = ClassTable()[static_cast<size_t>(pos)];
    // Only an exact name match is accepted; otherwise the error suggests the nearest registered
    // classes.
    if (cls.name != className)
      return Fail(kName, "no class named '" + className + "'" + NearestClasses(className));
    single = std::make_unique<KOperator>(cls);
    // Every slot starts at the class default, so parameters that are not given keep it. --param
    // values are then applied in command-line order, so a repeated key ends with its last value.
    const auto defaults = DefaultSlots(cls);
    for (int s = 0; s < single->slotCount; ++s)
      single->baseValues[s] = defaults[static_cast<size_t>(s)];
    for (const std::string& p : params) {
      // eq is always found, because the argument loop rejects a --param without '='.
      size_t eq = p.find('=');
      if (!SetParam(*single, p.substr(0, eq), p.substr(eq + 1)))
        return Fail(kName, "cannot set parameter '" + p + "' of " + className);
    }
    target = single.get();
  } else {
    if (opName.empty()) return UsageError(kName, "--op is needed with a project file");
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail(kName, "cannot open '" + file + "': " + SystemReason());
    // Reads the whole file into memory for ParseProject.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    ProjectParseResult parsed = ParseProject(bytes);
    if (!parsed.Ok()) return Fail(kName, file + ": " + parsed.FirstError());
    // The graph is built without the start-up sequence, so no scripts, message server or music
    // run.
    BuildProject(parsed.data, project);
    // targetIndex is only used to describe the operator in messages; in --class mode it stays 0.
    target = FindOperator(project, opName, &targetIndex);
    if (target == nullptr) return Fail(kName, "no operator '" + opName + "' in " + file);
  }
  if (target->outputKind != kOutputBitmap) {
    // When another subcommand can write this output kind, the message names it.
    const std::string fits = SubcommandFor(target->outputKind);
    return Fail(kName, "operator " + DescribeOperator(*target, targetIndex) + " is not a bitmap" +
                           (fits.empty() ? "; only bitmap operators can be rendered"
                                         : "; `druxtool " + fits + "` writes it"));
  }

  // Time channels 1 to 1024 are all set to the same frame time before evaluation, so every
  // animated input sees T.
  for (int c = 1; c <= 1024; ++c) SetCurrent(c, frameTime, frameTime);
  target->EvaluateIfNeeded();
  // The cast follows from the kOutputBitmap check above; a missing or empty result is still
  // reported as a failure.
  const auto* bitmap = static_cast<const KBitmap*>(target->output.get());
  if (bitmap == nullptr || bitmap->empty())
    return Fail(kName, "the operator produced an empty bitmap");
  std::string error;
  bool ok =
      asFloat ? WriteFloats(outPath, *bitmap, error) : WriteBitmapPng(outPath, *bitmap, error);
  if (!ok) return Fail(kName, error);
  // On success, prints the output path and the bitmap's width and height, which are both its side.
  std::printf("%s: %lld x %lld\n", outPath.c_str(), static_cast<long long>(bitmap->side),
              static_cast<long long>(bitmap->side));
  return kExitOk;
}

// Registers the subcommand during static initialisation; the stored bool serves only to run that
// call.
const bool registered = RegisterSubcommand(
    {kName, "evaluate one bitmap operator and write it as PNG", Usage, RunRender});

}  // namespace

}  // namespace drux::tool
