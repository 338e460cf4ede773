// text_object - K3DTextObject (kind 5), lines of extruded outline text placed with tracking,
// leading and alignment, and the 3DText operator that makes one.
#pragma once

#include <string>
#include <string_view>

#include "mesh/object.h"
#include "text/font3d.h"

namespace drux {

class K3DTextObject : public KBaseObject {
 public:
  K3DTextObject();
  K3DTextObject(const char* face, bool bold, bool italic, float deviation, float extrusion);
  ~K3DTextObject() override = default;

  KVector4 position;
  float tracking = 0;
  float leading = 0;
  int alignment = 0;  // 0 left, 1 centre, 2 right
  float extrusion = 0;
  int lineCount = 0;
  std::string text;
  float size = 12;
  KFontRef font;

  void SetText(std::string_view t);
  void SetSize(float s);

  void CopyTo(KBaseObject* dst, uint32_t mask) const override;
  bool Draw(const KFrustum* frustum, int pass, bool skipMaterial, uint32_t kindFilter) override;
  void ComputeBounds() override;
  void UpdateWorldBounds(int instance) override;
};

}  // namespace drux
