// graph - `druxtool graph FILE.drux -o graph.svg`: a picture of the operator graph.
//
// One box per operator (its name and class), filled by what it outputs, an arrow from each input
// to the operator that takes it (numbered where the order matters), the main operator drawn
// with a double border, animated operators with their channel and tracks, scripted ones marked
// "script". Written as DOT text (.dot) or laid out and drawn by Graphviz's library (.svg,
// .png). Read from the parsed file alone: nothing is built or evaluated.
#include <gvc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "describe.h"
#include "engine/class_table.h"
#include "engine/files.h"
#include "engine/output.h"
#include "project_file.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

constexpr char kName[] = "graph";
namespace fs = std::filesystem;

// Fill colours by output kind, light enough for black text.
struct KKindStyle {
  int32_t kind;
  const char* fill;
  const char* legend;
};
constexpr KKindStyle kKindStyles[] = {
    {kOutputBitmap, "#f6d5a8", "bitmap"},    {kOutputTexture, "#f3eb9c", "texture"},
    {kOutputObjects, "#b9d4f1", "mesh"},     {kOutputLight, "#fff7d6", "light"},
    {kOutputScene, "#bfe3b4", "scene"},      {kOutputRender, "#f2b8c0", "camera / render"},
    {kOutputSave, "#dddddd", "save / load"}, {kOutputLoad, "#dddddd", nullptr},
};

const char* FillFor(int32_t kind) {
  for (const KKindStyle& s : kKindStyles)
    if (s.kind == kind) return s.fill;
  return "#ffffff";
}

// A DOT string literal: quotes and backslashes escaped, line feeds as DOT's line breaks, other
// control bytes dropped.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

std::string NodeLabel(const ProjectData& d, size_t i) {
  const ProjectRecord& r = d.records[i];
  const KOperatorClass& cls = RecordClass(r);
  std::string label = r.Label().empty() ? "#" + std::to_string(i) : std::string(r.Label());
  label += "\n" + std::string(r.ClassName());
  std::string tracks;
  for (size_t t = 0; t < r.tracks.size() && t < cls.params.size(); ++t)
    if (!r.tracks[t].keys.empty()) tracks += (tracks.empty() ? "" : ", ") + cls.params[t].name;
  if (!tracks.empty()) label += "\nchannel " + std::to_string(r.timeChannel) + ": " + tracks;
  if (r.scriptEnabled && !r.script.empty()) label += "\nscript";
  return label;
}

std::string ProjectDot(const ProjectData& d, const std::string& title) {
  std::string dot =
      "digraph drux {\n  graph [rankdir=LR, fontname=\"DejaVu Sans\", label=" + Quoted(title) +
      ", labelloc=t];\n"
      "  node [shape=box, style=\"rounded,filled\", fontname=\"DejaVu Sans\", "
      "fontsize=10];\n  edge [fontname=\"DejaVu Sans\", fontsize=8, color=\"#555555\"];\n";
  for (size_t i = 0; i < d.records.size(); ++i) {
    const ProjectRecord& r = d.records[i];
    const KOperatorClass& cls = RecordClass(r);
    bool animated = false;
    for (const ProjectTrack& t : r.tracks) animated = animated || !t.keys.empty();
    const bool scripted = r.scriptEnabled && !r.script.empty();
    const bool main = d.hasMain && d.mainIndex == static_cast<int32_t>(i);
    std::string style = std::string("fillcolor=\"") + FillFor(cls.outputKind) + "\"";
    if (main) style += ", peripheries=2, penwidth=2";
    if (animated || scripted) style += ", color=\"#c0392b\", fontcolor=\"#7b241c\"";
    dot += "  n" + std::to_string(i) + " [label=" + Quoted(NodeLabel(d, i)) + ", " + style + "];\n";
  }
  for (size_t i = 0; i < d.records.size(); ++i) {
    const std::vector<int32_t>& links = d.records[i].links;
    for (size_t k = 0; k < links.size(); ++k) {
      if (links[k] < 0 || static_cast<size_t>(links[k]) >= d.records.size()) continue;
      dot += "  n" + std::to_string(links[k]) + " -> n" + std::to_string(i);
      if (links.size() > 1) dot += " [label=\"" + std::to_string(k + 1) + "\"]";
      dot += ";\n";
    }
  }
  // The key: one box per kind, and what the borders mean.
  dot +=
      "  subgraph cluster_key {\n    label=\"key\"; fontsize=10; color=\"#bbbbbb\"; rank=same;\n";
  int k = 0;
  for (const KKindStyle& s : kKindStyles) {
    if (s.legend == nullptr) continue;
    const std::string id = "key" + std::to_string(k++);
    dot += "    " + id + " [label=" + Quoted(s.legend) + ", fillcolor=\"" + s.fill + "\"];\n";
  }
  dot +=
      "    key_main [label=\"main operator\", fillcolor=\"#ffffff\", peripheries=2, "
      "penwidth=2];\n    key_anim [label=\"animated or scripted\", fillcolor=\"#ffffff\", "
      "color=\"#c0392b\", fontcolor=\"#7b241c\"];\n";
  dot += "  }\n}\n";
  return dot;
}

// Lays out and draws `dot` in `format` (svg, png) with Graphviz; false with a reason.
bool RenderDot(const std::string& dot, const char* format, std::string& bytes, std::string& why) {
  GVC_t* gvc = gvContext();
  if (gvc == nullptr) {
    why = "Graphviz could not start";
    return false;
  }
  Agraph_t* g = agmemread(dot.c_str());
  bool ok = false;
  if (g == nullptr) {
    why = "Graphviz could not read the graph";
  } else if (gvLayout(gvc, g, "dot") != 0) {
    why = "Graphviz could not lay the graph out";
  } else {
    char* data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(gvc, g, format, &data, &length) == 0 && data != nullptr) {
      bytes.assign(data, length);
      ok = true;
    } else {
      why = std::string("Graphviz cannot write ") + format + " here";
    }
    gvFreeRenderData(data);
    gvFreeLayout(gvc, g);
  }
  if (g != nullptr) agclose(g);
  gvFreeContext(gvc);
  return ok;
}

// Written beside the target and renamed, as pack does: a failure leaves no half file.
bool WriteWhole(const std::string& path, const std::string& bytes, std::string& why) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush()) {
      why = SystemReason();
      std::error_code ec;
      fs::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) why = ec.message();
  return !ec;
}

int Run(const std::vector<std::string>& args) {
  std::string input, output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) return UsageError(kName, "-o needs a file");
      output = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return UsageError(kName, "unknown option '" + args[i] + "'");
    } else if (input.empty()) {
      input = args[i];
    } else {
      return UsageError(kName, "only one project file at a time");
    }
  }
  if (input.empty()) return UsageError(kName, "no project file given");
  if (output.empty()) return UsageError(kName, "no output file (-o graph.svg, .png or .dot)");
  if (SameFile(input, output)) return Fail(kName, OutputIsInput(output, "give -o graph.svg"));
  const std::string extension = ExtensionOf(output);
  if (extension != ".svg" && extension != ".png" && extension != ".dot")
    return UsageError(kName, "the output must end in .svg, .png or .dot, not '" + output + "'");

  ProjectParseResult parsed;
  std::string error;
  if (!ReadLoadableProject(input, parsed, error)) return Fail(kName, error);
  const std::string dot = ProjectDot(parsed.data, fs::path(input).filename().string());
  std::string bytes = dot;
  if (extension != ".dot" && !RenderDot(dot, extension.c_str() + 1, bytes, error))
    return Fail(kName, "cannot draw '" + output + "': " + error + " (write .dot instead)");
  if (!WriteWhole(output, bytes, error))
    return Fail(kName, "cannot write '" + output + "': " + error);
  return kExitOk;
}

const bool registered = RegisterSubcommand(
    {kName, "draw the operator graph (SVG, PNG or DOT)",
     [] {
       return std::string(
           "usage: druxtool graph FILE.drux -o OUT.svg|OUT.png|OUT.dot\n\n"
           "Draws the project's operator graph with Graphviz: one box per operator (name and\n"
           "class), filled by what it outputs (bitmap, texture, mesh, light, scene, camera),\n"
           "an arrow from each input to the operator that takes it (numbered when there are\n"
           "several, in their order), a double border on the main operator and a red one on\n"
           "operators that are animated (their channel and tracks) or have a script. .dot\n"
           "writes the graph as DOT text for other tools.\n");
     },
     Run});

}  // namespace

}  // namespace drux::tool
