// obj_import - embed converters "obj-simple" and "obj-full": a Wavefront OBJ file becomes the
// simple or the full embedded mesh variant, so that authors can bring real models into a
// project ({"file": "model.obj", "convert": "obj-simple"}).
//
// Polygons are triangulated as fans. "s N" starts smoothing group N (bit (N - 1) mod 32; "s off"
// gives group 0, which creases against everything); faces before any "s" are in group 1.
// "usemtl" numbers the materials in order of appearance (materialId). The full variant carries
// corner normals (the file's, or the face normal) and the file's texture coordinates as channel 1.
// Options: {"packed": true} stores the simple variant's coordinates as 16-bit steps.
#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "embed_converter.h"
#include "mesh/embedded_mesh.h"

namespace drux::tool {

namespace {

struct ObjData {
  KMeshSource mesh;
  bool anyNormals = true;
};

// A 1-based (or negative, relative) OBJ index as a 0-based one; -1 when out of range.
int64_t Resolve(long long i, size_t count) {
  if (i > 0 && static_cast<size_t>(i) <= count) return i - 1;
  if (i < 0 && static_cast<size_t>(-i) <= count) return static_cast<int64_t>(count) + i;
  return -1;
}

bool ParseObj(std::span<const uint8_t> bytes, ObjData& out, std::string& error) {
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<KVector3> vt, vn;
  int32_t group = 1, material = 0;
  std::map<std::string, int32_t> materials;
  std::string line;
  size_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream ls(line);
    std::string tag;
    if (!(ls >> tag) || tag[0] == '#') continue;
    if (tag == "v" || tag == "vt" || tag == "vn") {
      KVector3 p;
      ls >> p.x >> p.y;
      if (!(ls >> p.z)) p.z = 0;
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        error = "line " + std::to_string(lineNo) + ": not a finite number";
        return false;
      }
      (tag == "v" ? out.mesh.positions : tag == "vt" ? vt : vn).push_back(p);
    } else if (tag == "s") {
      std::string g;
      ls >> g;
      if (g == "off" || g == "0") {
        group = 0;
      } else {
        const long n = std::strtol(g.c_str(), nullptr, 10);
        group = n > 0 ? static_cast<int32_t>(1u << ((n - 1) % 32)) : 1;
      }
    } else if (tag == "usemtl") {
      std::string name;
      ls >> name;
      auto it = materials.emplace(name, static_cast<int32_t>(materials.size())).first;
      material = it->second;
    } else if (tag == "f") {
      struct Corner {
        int64_t v, t, n;
      };
      std::vector<Corner> poly;
      std::string word;
      while (ls >> word) {
        Corner c{-1, -1, -1};
        long long idx[3] = {0, 0, 0};
        int part = 0;
        std::string cur;
        for (size_t i = 0; i <= word.size(); ++i) {
          if (i == word.size() || word[i] == '/') {
            if (!cur.empty() && part < 3) idx[part] = std::strtoll(cur.c_str(), nullptr, 10);
            cur.clear();
            ++part;
          } else {
            cur += word[i];
          }
        }
        c.v = Resolve(idx[0], out.mesh.positions.size());
        if (c.v < 0) {
          error = "line " + std::to_string(lineNo) + ": vertex index out of range";
          return false;
        }
        c.t = idx[1] ? Resolve(idx[1], vt.size()) : -1;
        c.n = idx[2] ? Resolve(idx[2], vn.size()) : -1;
        poly.push_back(c);
      }
      if (poly.size() < 3) {
        error = "line " + std::to_string(lineNo) + ": a face needs three corners";
        return false;
      }
      for (size_t k = 1; k + 1 < poly.size(); ++k) {
        const Corner tri[3] = {poly[0], poly[k], poly[k + 1]};
        KMeshSource::Face f;
        f.smoothGroups = group;
        f.materialId = material;
        const KVector3 &a = out.mesh.positions[tri[0].v], &b = out.mesh.positions[tri[1].v],
                       &c = out.mesh.positions[tri[2].v];
        const KVector3 fn = Normalized(Cross(b - a, c - a));
        for (int j = 0; j < 3; ++j) {
          f.corner[j] = static_cast<int32_t>(tri[j].v);
          f.normal[j] = tri[j].n >= 0 ? vn[tri[j].n] : fn;
          if (tri[j].n < 0) out.anyNormals = false;
          f.uv[j] = tri[j].t >= 0 ? vt[tri[j].t] : KVector3{};
          if (tri[j].t >= 0) out.mesh.hasUV = true;
        }
        out.mesh.faces.push_back(f);
      }
    }
  }
  if (out.mesh.positions.size() < 3 || out.mesh.faces.empty()) {
    error = "the OBJ file has no triangles";
    return false;
  }
  if (out.mesh.positions.size() > 0x7fffffff / 12 || out.mesh.faces.size() > 0x7fffffff / 80) {
    error = "the OBJ file is too large for an embedded mesh";
    return false;
  }
  return true;
}

std::optional<std::vector<uint8_t>> Convert(std::span<const uint8_t> bytes,
                                            const nlohmann::ordered_json& options, bool full,
                                            std::string& error) {
  ObjData obj;
  if (!ParseObj(bytes, obj, error)) return std::nullopt;
  if (full) return EncodeFullMesh(obj.mesh);
  bool packed = false;
  if (options.is_object() && options.contains("packed")) {
    if (!options["packed"].is_boolean()) {
      error = "option \"packed\" must be true or false, not " + options["packed"].dump();
      return std::nullopt;
    }
    packed = options["packed"].get<bool>();
  }
  return EncodeSimpleMesh(obj.mesh, packed);
}

const bool registeredSimple = RegisterEmbedConverter(
    "obj-simple", "Wavefront OBJ -> embedded mesh, simple variant (options: packed)",
    [](std::span<const uint8_t> b, const nlohmann::ordered_json& o, std::string& e) {
      return Convert(b, o, false, e);
    },
    {"packed"});
const bool registeredFull = RegisterEmbedConverter(
    "obj-full", "Wavefront OBJ -> embedded mesh, full variant with normals and UVs",
    [](std::span<const uint8_t> b, const nlohmann::ordered_json& o, std::string& e) {
      return Convert(b, o, true, e);
    });

}  // namespace

}  // namespace drux::tool
