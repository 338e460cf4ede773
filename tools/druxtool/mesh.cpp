// mesh - `druxtool mesh FILE.drux --op NAME -o OUT.obj`: evaluates one object operator and
// writes its meshes as Wavefront OBJ (positions in the object's placement, corner normals at
// unit length, the first UV channel), for inspection in any 3D viewer.
//
// The graph is built without the start-up sequence: no scripts run and no server is contacted,
// so the result is the operators' own parameters at time 0.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "describe.h"
#include "engine/project.h"
#include "mesh/object_list.h"
#include "mesh/uv_channel.h"
#include "project_file.h"
#include "subcommand.h"

namespace drux::tool {

namespace {

std::string Usage() {
  return "usage: druxtool mesh FILE.drux --op NAME [-o OUT.obj]\n"
         "  Evaluates the object operator labelled NAME (or at index NAME) and writes its\n"
         "  meshes as Wavefront OBJ to OUT.obj (standard output without -o).\n";
}

void WriteObj(const KObjectList& list, std::ostream& out) {
  out << "# druxtool mesh\n";
  size_t vBase = 1, tBase = 1, nBase = 1;
  for (int i = 0; i < list.size(); ++i) {
    const KBaseObject* o = list.At(i);
    if (!o || !o->IsMesh()) continue;
    const KObject& m = *static_cast<const KObject*>(o);
    const KMatrix34& w = m.transform.world;
    const KMatrix34 r = m.transform.rotation;
    const KUVChannel* uv = nullptr;
    for (const auto& c : m.uv)
      if (c && c->FaceCount() == m.FaceCount()) {
        uv = c.get();
        break;
      }
    out << "o object" << i << "\n";
    for (const KVertex& v : m.vertices) {
      const KVector3 p = TransformPoint(w, {v.position.x, v.position.y, v.position.z});
      out << "v " << p.x << ' ' << p.y << ' ' << p.z << "\n";
    }
    // Corner normals are averages of unit face normals, shorter than 1 where the faces
    // disagree; OBJ readers take "vn" as given, so they are written at unit length.
    for (const KFace& f : m.faces)
      for (const KVector4& n : f.cornerNormal) {
        KVector3 q = TransformVector(r, {n.x, n.y, n.z});
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
        if (length > 0.0f) q = {q.x / length, q.y / length, q.z / length};
        out << "vn " << q.x << ' ' << q.y << ' ' << q.z << "\n";
      }
    if (uv)
      for (const KFaceUV& f : uv->faceUVs)
        for (const KVector4& t : f.corner) out << "vt " << t.x << ' ' << t.y << "\n";
    for (size_t fi = 0; fi < m.faces.size(); ++fi) {
      out << "f";
      for (int k = 0; k < 3; ++k) {
        const size_t corner = fi * 3 + static_cast<size_t>(k);
        out << ' ' << vBase + static_cast<size_t>(m.faces[fi].corner[k]) << '/';
        if (uv) out << tBase + corner;
        out << '/' << nBase + corner;
      }
      out << "\n";
    }
    vBase += m.vertices.size();
    nBase += m.faces.size() * 3;
    if (uv) tBase += m.faces.size() * 3;
  }
}

int Run(const std::vector<std::string>& args) {
  std::string input, opName, output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--op" && i + 1 < args.size()) {
      opName = args[++i];
    } else if (args[i] == "-o" && i + 1 < args.size()) {
      output = args[++i];
    } else if (!args[i].empty() && args[i][0] != '-' && input.empty()) {
      input = args[i];
    } else {
      return UsageError("mesh", "unexpected argument '" + args[i] + "'");
    }
  }
  if (input.empty()) return UsageError("mesh", "no project file given");
  if (opName.empty()) return UsageError("mesh", "no operator given (--op NAME)");
  if (!output.empty() && SameFile(input, output))
    return Fail("mesh", OutputIsInput(output, "give -o FILE.obj"));

  ProjectParseResult parsed;
  std::string error;
  if (!ReadProjectFile(input, parsed, error)) return Fail("mesh", error);
  if (!parsed.Ok()) return Fail("mesh", input + ": not a valid project: " + parsed.FirstError());
  KProject project;
  BuildProject(parsed.data, project);

  size_t index = 0;
  KOperator* op = FindOperator(project, opName, &index);
  if (!op) return Fail("mesh", "no operator '" + opName + "' in " + input);
  if (op->outputKind != kOutputObjects) {
    const std::string fits = SubcommandFor(op->outputKind);
    return Fail("mesh", "operator " + DescribeOperator(*op, index) + " does not output objects" +
                            (fits.empty() ? "" : "; `druxtool " + fits + "` writes it"));
  }
  op->EvaluateIfNeeded();
  const auto* list = dynamic_cast<const KObjectList*>(op->output.get());
  // An empty OBJ would pass for a result: nothing to write is an error.
  size_t meshes = 0;
  if (list) {
    for (int i = 0; i < list->size(); ++i) {
      const KBaseObject* o = list->At(i);
      meshes += o != nullptr && o->IsMesh();
    }
  }
  if (meshes == 0)
    return Fail("mesh", "operator " + DescribeOperator(*op, index) +
                            " produced no meshes (are its inputs missing or empty?)");

  if (output.empty()) {
    WriteObj(*list, std::cout);
    return kExitOk;
  }
  std::ofstream out(output, std::ios::binary);
  if (!out) return Fail("mesh", "cannot write '" + output + "': " + SystemReason());
  WriteObj(*list, out);
  if (!out.flush()) return Fail("mesh", "cannot write '" + output + "': " + SystemReason());
  return kExitOk;
}

const bool registered = RegisterSubcommand(
    {"mesh", "write an object operator's evaluated meshes as Wavefront OBJ", Usage, Run});

}  // namespace

}  // namespace drux::tool
