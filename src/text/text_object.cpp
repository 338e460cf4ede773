// text_object - K3DTextObject and the 3DText operator (see text_object.h).
#include "text/text_object.h"

#include <algorithm>

#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "mesh/object_draw.h"
#include "mesh/object_list.h"
#include "render/core/frustum.h"
#include "text/operators.h"
#include "text/text_layout.h"

namespace drux {

// kind must match for CopyTo, which ignores targets of any other kind.
K3DTextObject::K3DTextObject() {
  kind = kKind3DText;
}

K3DTextObject::K3DTextObject(const char* face, bool bold, bool italic, float deviation,
                             float extrusionDepth)
    : K3DTextObject() {
  // extrusion is also kept on the object, because TextBounds uses it for the box depth.
  font = GetFont(face, bold, italic, deviation, extrusionDepth);
  extrusion = extrusionDepth;
}

void K3DTextObject::SetText(std::string_view t) {
  text.assign(t);
  // lineCount is the number of newlines plus one, so "" gives 1 and "a\n" gives 2. Bounds are
  // recomputed at once.
  lineCount = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  UpdateWorldBounds(0);
}

void K3DTextObject::SetSize(float s) {
  size = s;
  UpdateWorldBounds(0);
}

void K3DTextObject::CopyTo(KBaseObject* dst, uint32_t mask) const {
  if (dst == nullptr || dst->kind != kind) return;
  auto* d = static_cast<K3DTextObject*>(dst);
  // Only the base attributes depend on the resolved mask. The text fields below are copied
  // whatever the mask is.
  const uint32_t use = ResolveCopyMask(*d, *this, mask);
  if (use & kCopyAttributes) CopyBaseAttributes(*d);
  d->font = font;
  d->text = text;
  d->position = position;
  d->size = size;
  d->tracking = tracking;
  d->leading = leading;
  d->alignment = alignment;
  d->extrusion = extrusion;
  d->lineCount = lineCount;
}

void K3DTextObject::ComputeBounds() {
  // A default ±1 box is used only when no valid local box exists yet. Without a font or text, a
  // valid earlier box is kept.
  if (!bounds.LocalValid()) {
    bounds.localMin = {-1, -1, -1, 0};
    bounds.localMax = {1, 1, 1, 0};
  }
  if (font && !text.empty()) {
    const KTextBox box = TextBounds(font->glyphMetrics, font->maxGlyphHeight, text, lineCount,
                                    position, size, tracking, leading, alignment, extrusion);
    bounds.localMin = box.min;
    bounds.localMax = box.max;
  }
  bounds.FinishLocal();
}

void K3DTextObject::UpdateWorldBounds(int) {
  // The instance argument is ignored, and the world bounds always follow a fresh local box.
  ComputeBounds();
  KBaseObject::UpdateWorldBounds(0);
}

bool K3DTextObject::Draw(const KFrustum* frustum, int pass, bool skipMaterial, uint32_t) {
  if (!visible) return false;
  InitGLExtensions();
  // The bounds box is drawn before the culling test, so it shows even when the text is culled.
  if (showBounds) DrawWorldBox(bounds);
  if (!SphereVisible(frustum, bounds.worldCentre, bounds.worldRadius)) return false;
  const KAppliedMaterial applied =
      skipMaterial ? KAppliedMaterial::kNone : ApplyObjectMaterial(*this, pass);
  {
    const KPushMatrix placed(transform.world);
    // The w of position is dropped.
    DrawText(font.get(), text, {position.x, position.y, position.z}, size, tracking, leading,
             alignment);
  }
  UnapplyObjectMaterial(*this, applied);
  return true;
}

void Exec3DText() {
  namespace P = params::Text3D;
  KExecContext& c = ExecContext();
  auto* out = static_cast<KObjectList*>(c.outputObjects);
  if (out == nullptr) return;
  const int style = c.Int(P::kStyle);
  const char* face = FontFaceForIndex(c.Int(P::kFont));
  // Style bit 1 selects bold and bit 2 selects italic.
  auto object = std::make_unique<K3DTextObject>(face, (style & 1) != 0, (style & 2) != 0,
                                                DeviationFromTesselation(c.Float(P::kTesselation)),
                                                c.Float(P::kExtrusion));
  // These fields are set before SetText and SetSize because both recompute bounds from them.
  // SetSize comes last, so the final box uses the final size.
  object->alignment = c.Int(P::kAlignment);
  object->leading = c.Float(P::kLeading);
  object->tracking = c.Float(P::kTracking);
  const KVector3 p = c.Vector(P::kPosition);
  object->position = {p.x, p.y, p.z, 0};
  object->SetText(c.String());
  // Font size 120 gives size 12.
  object->SetSize(c.Float(P::kFontSize) / 10.0f);
  // The output list is emptied first, so each execution leaves exactly one text object.
  out->Clear();
  out->Append(std::move(object));
}

}  // namespace drux
