// register - see register.h. One table row per class; "Load PDB", "MeshAnim" and "Morph" keep
// their empty routines.
#include "mesh/register.h"

#include "engine/class_table.h"
#include "engine/output.h"
#include "mesh/object_list.h"
#include "mesh/operators.h"

namespace drux {

namespace {
struct Binding {
  const char* name;
  KExecuteRoutine routine;
};
constexpr Binding kBindings[] = {
    {"Box", ExecBox},
    {"Shape", ExecShape},
    {"Sponge", ExecSponge},
    {"Load F3D", ExecLoadF3D},
    {"NullObj", ExecNullObj},
    {"Bend", ExecBend},
    {"Twist", ExecTwist},
    {"Taper", ExecTaper},
    {"Displace", ExecDisplace},
    {"Vertex Noize", ExecVertexNoize},
    {"Mirror", ExecMirror},
    {"Clone", ExecClone},
    {"Transform", ExecTransform},
    {"Set Transform", ExecSetTransform},
    {"Set Transform2", ExecSetTransform2},
    {"NullTransform", ExecNullTransform},
    {"Shake", ExecShake},
    {"Mesh Options", ExecMeshOptions},
    {"UVW", ExecUVW},
    {"NullUV", ExecNullUV},
    {"Merge", ExecMerge},
    {"Collapse", ExecCollapse},
    {"Subdiv", ExecSubdiv},
    {"Smooth", ExecSmooth},
    {"Reduction", ExecReduction},
    // A bitmap class; it reads objects, so the meshes bind it (after the bitmap table).
    {"UV", ExecUVLayout},
};
}  // namespace

void RegisterMeshOperators() {
  for (const Binding& b : kBindings) BindExecute(b.name, b.routine);
  SetObjectListFactory(&MeshObjectListFactory());
}

}  // namespace drux
