// compare_report - `druxtool compare --report DIR`: a folder a person can open after a failed run
// (or a CI job can keep as an artefact) with everything in it. Each pair that is not the same has
// its frames copied under expected/ and actual/ and, where the sizes agree, its diff image under
// diff/, all by the frame's name; index.html shows them side by side with the figures. Files of
// an earlier report in DIR are overwritten, never removed; index.html names only this run's. A
// report that would write over a frame it compares (ACTUAL given as DIR/diff, say) is refused
// before anything is written.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "bitmap/png_file.h"
#include "compare.h"
#include "describe.h"

namespace drux::tool {

namespace fs = std::filesystem;

namespace {

std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A file name as one segment of a relative URL: a "#", "?", "%" or blank in it stays a name.
std::string UrlSegment(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// One picture cell: the image, linked to itself at full size, or why there is none.
std::string ImageCell(const std::string& folder, const KPairResult& p, bool present) {
  if (!present) return "<td class=\"none\">none</td>";
  const std::string url = folder + "/" + UrlSegment(p.name);
  return "<td><a href=\"" + url + "\"><img src=\"" + url + "\" alt=\"" + folder + " " +
         EscapeHtml(p.name) + "\"></a></td>";
}

std::string Figures(const KPairResult& p) {
  char text[256];
  switch (p.verdict) {
    case KPairVerdict::kDiffers:
      std::snprintf(text, sizeof text,
                    "%lld changed pixels (%.3f%%)<br>largest difference %d<br>%dx%d",
                    static_cast<long long>(p.changedPixels),
                    100.0 * static_cast<double>(p.changedPixels) /
                        (static_cast<double>(p.expectedWidth) * p.expectedHeight),
                    p.largestDifference, p.expectedWidth, p.expectedHeight);
      return text;
    case KPairVerdict::kSizeDiffers:
      std::snprintf(text, sizeof text, "size differs<br>expected %dx%d<br>actual %dx%d",
                    p.expectedWidth, p.expectedHeight, p.actualWidth, p.actualHeight);
      return text;
    case KPairVerdict::kMissingActual:
      return "missing in ACTUAL";
    case KPairVerdict::kMissingExpected:
      return "missing in EXPECTED";
    case KPairVerdict::kSame:
      break;
  }
  return {};
}

bool CopyInto(const std::string& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec && error) *error = "cannot copy '" + from + "' to '" + to.string() + "': " + ec.message();
  return !ec;
}

// The frames and the diff image of one pair that is not the same.
bool WritePairFiles(const fs::path& dir, const KPairResult& p, int tolerance, std::string* error) {
  if (!p.expected.empty() && !CopyInto(p.expected, dir / "expected" / p.name, error)) return false;
  if (!p.actual.empty() && !CopyInto(p.actual, dir / "actual" / p.name, error)) return false;
  if (p.verdict != KPairVerdict::kDiffers) return true;
  KImage expected, actual;
  std::string why;
  // Read a moment ago by the comparison; a failure now means the files changed meanwhile.
  if (!ReadPng(p.expected, expected, &why) || !ReadPng(p.actual, actual, &why) ||
      expected.width != actual.width || expected.height != actual.height) {
    if (error) *error = "'" + p.name + "' changed while it was compared";
    return false;
  }
  const fs::path diff = dir / "diff" / p.name;
  if (!WritePng(diff.string(), DiffImage(expected, actual, tolerance), &why)) {
    if (error) *error = "cannot write '" + diff.string() + "': " + why;
    return false;
  }
  return true;
}

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;background:#f4f4f4;color:#222}"
    "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:6px;vertical-align:top;"
    "background:#fff}img{max-width:360px;image-rendering:pixelated}"
    ".none{color:#999;text-align:center;vertical-align:middle}"
    ".red{color:#d00;font-weight:bold}.yellow{color:#a08c00;font-weight:bold}";

std::string IndexHtml(const KReportInput& in, size_t differing) {
  const std::vector<KPairResult>& pairs = *in.pairs;
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>druxtool compare</title>"
      "<style>" +
      std::string(kStyle) + "</style></head><body>\n<h1>druxtool compare</h1>\n";
  html += "<p>Expected: <code>" + EscapeHtml(in.expectedRoot) + "</code><br>Actual: <code>" +
          EscapeHtml(in.actualRoot) + "</code><br>Tolerance: " + std::to_string(in.tolerance) +
          " per channel</p>\n";
  html += "<p><strong>" + std::to_string(differing) + " of " + std::to_string(pairs.size()) +
          " frames differ</strong>, " + std::to_string(pairs.size() - differing) + " match.</p>\n";
  if (differing == 0) return html + "</body></html>\n";
  html +=
      "<p>Diff: the expected frame dimmed, <span class=\"red\">red</span> where a channel "
      "differs by more than the tolerance, <span class=\"yellow\">dark yellow</span> where it "
      "differs within it.</p>\n<table>\n<tr><th>Frame</th><th>Expected</th><th>Actual</th>"
      "<th>Diff</th><th>Figures</th></tr>\n";
  for (const KPairResult& p : pairs) {
    if (p.verdict == KPairVerdict::kSame) continue;
    html += "<tr><td>" + EscapeHtml(p.name) + "</td>";
    html += ImageCell("expected", p, !p.expected.empty());
    html += ImageCell("actual", p, !p.actual.empty());
    html += ImageCell("diff", p, p.verdict == KPairVerdict::kDiffers);
    html += "<td>" + Figures(p) + "</td></tr>\n";
  }
  return html + "</table>\n</body></html>\n";
}

}  // namespace

bool WriteReport(const KReportInput& in, std::string* error) {
  const fs::path dir = in.dir;
  std::error_code ec;
  size_t differing = 0;
  for (const KPairResult& p : *in.pairs) {
    if (p.verdict == KPairVerdict::kSame) continue;
    ++differing;
    for (const char* sub : {"expected", "actual", "diff"}) {
      const std::string out = (dir / sub / p.name).string();
      if ((!p.expected.empty() && SameFile(p.expected, out)) ||
          (!p.actual.empty() && SameFile(p.actual, out))) {
        if (error) *error = OutputIsInput(out, "choose another --report folder");
        return false;
      }
    }
  }
  fs::create_directories(dir, ec);
  for (const char* sub : {"expected", "actual", "diff"}) {
    if (!ec && differing > 0) fs::create_directories(dir / sub, ec);
  }
  if (ec) {
    if (error) *error = "cannot make the report folder '" + dir.string() + "': " + ec.message();
    return false;
  }
  for (const KPairResult& p : *in.pairs) {
    if (p.verdict != KPairVerdict::kSame && !WritePairFiles(dir, p, in.tolerance, error))
      return false;
  }
  const fs::path index = dir / "index.html";
  std::ofstream out(index, std::ios::binary | std::ios::trunc);
  out << IndexHtml(in, differing);
  out.close();
  if (!out) {
    if (error) *error = "cannot write '" + index.string() + "'";
    return false;
  }
  return true;
}

}  // namespace drux::tool
