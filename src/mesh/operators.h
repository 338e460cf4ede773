// operators - the execute routines of the mesh operator classes and the pieces they share.
//
// Routines take no arguments and work through ExecContext(); each is named after its class.
// Generators: generators.cpp. Modifiers: modifiers_deform.cpp, modifiers_copies.cpp,
// modifiers_transform.cpp, modifiers_list.cpp, subdivide_ops.cpp.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/math.h"

namespace drux {

class KObject;
class KObjectList;

// --- generators ---
void ExecBox();
void ExecShape();
void ExecSponge();
void ExecLoadF3D();
void ExecNullObj();

// Superformula radius for an angle and the six shape values.
float Superformula(float phi, float alpha, float beta, float gamma, float mu, float a, float b);
// Builds a "Shape" surface into `mesh` (arrays released, identity transform, normals computed).
void BuildShape(KObject& mesh, int tessX, int tessY, int type, const KVector3& par1,
                const KVector3& par2, const KVector3& offset);
void BuildSponge(KObject& mesh, int iterations, float chance1, float chance2, uint32_t seed);
// "NullObj" on a data block (empty span: no block).
void GenerateNullObj(KObjectList& out, std::span<const uint8_t> block);

// --- modifiers ---
void ExecBend();
void ExecTwist();
void ExecTaper();
void ExecDisplace();
void ExecVertexNoize();
void ExecMirror();
void ExecClone();
void ExecTransform();
void ExecSetTransform();
void ExecSetTransform2();
void ExecNullTransform();
void ExecShake();
void ExecMeshOptions();
void ExecUVW();
void ExecNullUV();
void ExecMerge();
void ExecCollapse();
void ExecSubdiv();
void ExecSmooth();
void ExecReduction();
// The "UV" bitmap operator: the UV layout of its object input (uv_layout.cpp).
void ExecUV();

// "NullUV" and "NullTransform" on their data blocks, after the copy.
void ApplyNullUV(KObjectList& out, int channel, std::span<const uint8_t> block);
void ApplyNullTransform(KObjectList& out, float timeValue, std::span<const uint8_t> block);

}  // namespace drux
