// modifiers_transform - object placement: "Set Transform", "Set Transform2" (animated from an
// embedded file), "NullTransform" (frames from a placeholder block) and "Shake".
//
// These copy nothing but what changed upstream (mask 0) and set the transform of every object of
// any kind; the input object's transform is applied first.
#include <cmath>
#include <cstring>

#include "engine/embedded_file.h"
#include "engine/param_slots.h"
#include "mesh/embedded_mesh.h"
#include "mesh/exec_util.h"
#include "mesh/operators.h"

namespace drux {

void ExecSetTransform() {
  namespace P = params::SetTransform;
  KObjectList* out = BeginModifier(0);
  if (!out) return;
  const KExecContext& c = ExecContext();
  out->SetTransform(c.Vector(P::kPosition), c.Vector(P::kRotation), c.Vector(P::kScale),
                    c.Vector(P::kPivot), ObjectInput(0));
}

void ExecSetTransform2() {
  namespace P = params::SetTransform2;
  KObjectList* out = BeginModifier(0);
  if (!out) return;
  const KExecContext& c = ExecContext();
  // The time is Param. (TimeIndex names a table of time records that nothing fills, so it
  // selects nothing here.)
  const float t = c.Float(P::kParam);
  const auto file = ReadEmbeddedFile(c.String());
  if (!file) return;
  KMatrix34 m;
  if (!ReadTransformAnimation(file->bytes, t, m)) return;
  out->SetTransformMatrix(m, ObjectInput(0));
}

void ApplyNullTransform(KObjectList& out, float timeValue, std::span<const uint8_t> block) {
  KBaseObject* first = out.At(0);
  if (!first || std::isnan(timeValue)) return;
  const double f = std::trunc(static_cast<double>(timeValue));
  const uint64_t frames = block.size() / 48;
  // A frame outside the data is not read: the transform stays as copied.
  if (f < 0 || f >= static_cast<double>(frames)) return;
  float m[12];
  std::memcpy(m, block.data() + static_cast<size_t>(f) * 48, sizeof m);
  first->SetTransformFromFloats(m, nullptr);
}

void ExecNullTransform() {
  KObjectList* out = OutputList();
  if (!out || ExecContext().inputCount <= 0 || !ObjectInput(0)) return;
  // The placeholder slot holds a number from the file, never a block: an empty output.
  out->Clear();
}

void ExecShake() {
  namespace P = params::Shake;
  KObjectList* out = BeginModifier(0);
  if (!out) return;
  const KExecContext& c = ExecContext();
  const KVector3 position = c.Vector(P::kPosition), rotation = c.Vector(P::kRotation),
                 scale = c.Vector(P::kScale);
  const int type = c.Int(P::kType);
  const float g = static_cast<float>(c.Int(P::kRandomness)) * 0.1f, v = c.Float(P::kValue) * 10.0f,
              U = c.Float(P::kScaleUniformness);
  out->Broadcast([&](KBaseObject& o) { o.ApplyShake(position, rotation, scale, type, g, v, U); });
}

}  // namespace drux
