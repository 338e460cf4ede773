// register - the mesh classes by name, each with its execute routine (operators.h) and the file
// that defines it; installs the object-list factory. "Load PDB", "MeshAnim" and "Morph" have an
// empty routine and are not bound.
#include "mesh/register.h"

#include <mutex>

#include "engine/class_table.h"
#include "mesh/object_list.h"
#include "mesh/operators.h"

namespace drux {

namespace {

constexpr KExecuteBinding kBindings[] = {
    DRUX_BINDING("Box", ExecBox, "src/mesh/generators.cpp"),
    DRUX_BINDING("Shape", ExecShape, "src/mesh/generators.cpp"),
    DRUX_BINDING("Sponge", ExecSponge, "src/mesh/generators.cpp"),
    DRUX_BINDING("Load F3D", ExecLoadF3D, "src/mesh/generators.cpp"),
    DRUX_BINDING("NullObj", ExecNullObj, "src/mesh/generators.cpp"),
    DRUX_BINDING("Bend", ExecBend, "src/mesh/modifiers_deform.cpp"),
    DRUX_BINDING("Twist", ExecTwist, "src/mesh/modifiers_deform.cpp"),
    DRUX_BINDING("Taper", ExecTaper, "src/mesh/modifiers_deform.cpp"),
    DRUX_BINDING("Displace", ExecDisplace, "src/mesh/modifiers_deform.cpp"),
    DRUX_BINDING("Vertex Noize", ExecVertexNoize, "src/mesh/modifiers_deform.cpp"),
    DRUX_BINDING("Mirror", ExecMirror, "src/mesh/modifiers_deform.cpp"),
    DRUX_BINDING("Clone", ExecClone, "src/mesh/modifiers_copies.cpp"),
    DRUX_BINDING("Transform", ExecTransform, "src/mesh/modifiers_copies.cpp"),
    DRUX_BINDING("Set Transform", ExecSetTransform, "src/mesh/modifiers_transform.cpp"),
    DRUX_BINDING("Set Transform2", ExecSetTransform2, "src/mesh/modifiers_transform.cpp"),
    DRUX_BINDING("NullTransform", ExecNullTransform, "src/mesh/modifiers_transform.cpp"),
    DRUX_BINDING("Shake", ExecShake, "src/mesh/modifiers_transform.cpp"),
    DRUX_BINDING("Mesh Options", ExecMeshOptions, "src/mesh/modifiers_list.cpp"),
    DRUX_BINDING("UVW", ExecUVW, "src/mesh/modifiers_list.cpp"),
    DRUX_BINDING("NullUV", ExecNullUV, "src/mesh/modifiers_list.cpp"),
    DRUX_BINDING("Merge", ExecMerge, "src/mesh/modifiers_list.cpp"),
    DRUX_BINDING("Collapse", ExecCollapse, "src/mesh/modifiers_list.cpp"),
    DRUX_BINDING("Subdiv", ExecSubdiv, "src/mesh/subdivide_ops.cpp"),
    DRUX_BINDING("Smooth", ExecSmooth, "src/mesh/subdivide_ops.cpp"),
    DRUX_BINDING("Reduction", ExecReduction, "src/mesh/subdivide_ops.cpp"),
    // A bitmap class that draws the UV layout of its object input.
    DRUX_BINDING("UV", ExecUV, "src/mesh/uv_layout.cpp"),
};

}  // namespace

void RegisterMeshOperators() {
  static std::once_flag bound;  // fixtures call this again; the classes bind once
  std::call_once(bound, [] { BindExecutes(kBindings); });
  SetObjectListFactory(&MeshObjectListFactory());
}

}  // namespace drux
