// list_object - KListObject (kind 9), the scrolling list of the interface prototypes, and the
// List operator.
//
// Rows come from a multi-line text, each split at "|" into columns; five elements draw columns
// 1..5 at their own positions, in a text style or as the template object (a texture-atlas cell
// chosen by the column's number). A fractional scroll position slides the rows; fractional hover
// and selection positions blend their colour (and style sizes) over two neighbouring rows.
//
// LayoutList is the CPU pass (which cells are drawn, where, in what colour and size); Draw turns
// its cells into GL calls.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/object.h"
#include "text/font3d.h"

namespace drux {

inline constexpr int kListMaxRows = 4096;

struct KListTextStyle {
  float size = 16;
  float tracking = 16;
  float leading = 16;
  int styleBits = 16;  // bit 0 bold, bit 1 italic
  int alignment = 0;
  int fontIndex = 0;
  float extrusion = 0;
  float deviation = 7;
};

struct KListElement {
  KVector4 position;
  KVector4 colour;
  int type = 0;  // 0 not drawn, 1..3 text style, 4 template object
};

// One element of one row as it will be drawn.
struct KListCell {
  int element = 0;  // 0..4
  int slot = 0;     // row slot j
  int row = 0;      // row index
  std::string_view column;
  KVector4 position;   // in object space
  KVector4 colour;     // RGB blended, alpha of the element
  int styleIndex = 0;  // 0..2 text style, else none
  float size = 1, tracking = 0, leading = 0;
};

class KListObject : public KBaseObject {
 public:
  KListObject();
  ~KListObject() override;

  int visibleElements = 0;
  std::array<KListTextStyle, 3> styles{};
  std::array<KListElement, 5> elements{};
  KVector4 offset;
  KVector4 scrollVector;
  float scrollPos = 0;
  KVector4 selectionColor{1, 1, 1, 1};
  float selectionPos = 0;
  int selectionType = 1;
  KVector4 hoverColor{1, 1, 1, 1};
  float hoverPos = 0;
  int hoverType = 1;
  std::string text;
  std::vector<int> rowStarts;
  int rowCount = 0;
  std::array<KFontRef, 5> fonts;
  std::unique_ptr<KBaseObject> templateObject;

  void SetItems(std::string_view t);
  void SetTemplate(const KBaseObject& object);
  // The font of text style 0..2, built on first use.
  KFont3D* StyleFont(int style);

  void CopyTo(KBaseObject* dst, uint32_t mask) const override;
  bool Draw(const KFrustum* frustum, int pass, bool skipMaterial, uint32_t kindFilter) override;
  void ComputeBounds() override;
  void UpdateWorldBounds(int instance) override;
};

// The cells Draw draws, in drawing order (element by element, then row slot by row slot).
std::vector<KListCell> LayoutList(const KListObject& list);
// The columns of a row (text up to its line end, split at every "|"; empty columns kept).
std::vector<std::string_view> SplitColumns(std::string_view row);
// A column as the template's atlas cell: a decimal integer as stream extraction reads it (after
// leading blanks, an optional sign and digits); 0 when it is not a number.
int ColumnNumber(std::string_view column);

}  // namespace drux
