// list_object - KListObject, its layout pass, its drawing and the List operator.
//
// Sections: [SECTION] Rows and columns, [SECTION] Layout, [SECTION] KListObject,
// [SECTION] Drawing, [SECTION] Operator.
#include "text/list_object.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/color.h"
#include "gl/extensions.h"
#include "gl/gl.h"
#include "gl/matrix_scope.h"
#include "mesh/object_draw.h"
#include "mesh/object_list.h"
#include "render/core/frustum.h"
#include "render/core/material.h"
#include "text/operators.h"
#include "text/text_layout.h"

namespace drux {

// [SECTION] Rows and columns

std::vector<std::string_view> SplitColumns(std::string_view row) {
  // Cuts the row at its first line end; with no newline, find gives npos and substr keeps the rest
  // of the text, so the last row needs no terminator.
  row = row.substr(0, row.find('\n'));
  std::vector<std::string_view> columns;
  size_t start = 0;
  // Each "|" closes one column, so "a||b" gives "a", "", "b", a row without a bar gives one column
  // and an empty row gives one empty column.
  while (true) {
    const size_t bar = row.find('|', start);
    if (bar == std::string_view::npos) {
      columns.push_back(row.substr(start));
      return columns;
    }
    columns.push_back(row.substr(start, bar - start));
    start = bar + 1;
  }
}

int ColumnNumber(std::string_view column) {
  size_t i = 0;
  while (i < column.size() && (column[i] == ' ' || (column[i] >= '\t' && column[i] <= '\r'))) ++i;
  // from_chars accepts a leading "-" but not "+", so the plus sign is stepped over here.
  if (i < column.size() && column[i] == '+') ++i;
  int value = 0;
  // from_chars stops at the first non-digit ("12px" reads 12); no digits or a value outside int
  // gives an error code, and the column then counts as 0.
  const auto [ptr, ec] = std::from_chars(column.data() + i, column.data() + column.size(), value);
  (void)ptr;
  return ec == std::errc() ? value : 0;
}

// [SECTION] Layout

namespace {

// Moves colour (RGB) and, with a highlight style, the sizes towards the highlight by weight w.
void Blend(KListCell& cell, const KListObject& list, const KVector4& colour, int type, float w) {
  // Linear blend of RGB only: w = 1 takes the highlight colour, w = 0 keeps the cell's, and alpha
  // is never touched.
  cell.colour.x += (colour.x - cell.colour.x) * w;
  cell.colour.y += (colour.y - cell.colour.y) * w;
  cell.colour.z += (colour.z - cell.colour.z) * w;
  // Only types 1..3 name a text style; any other highlight type recolours without resizing.
  if (type >= 1 && type <= 3) {
    const KListTextStyle& s = list.styles[static_cast<size_t>(type - 1)];
    cell.size += (s.size - cell.size) * w;
    cell.tracking += (s.tracking - cell.tracking) * w;
    cell.leading += (s.leading - cell.leading) * w;
  }
}

// One highlight (hover or selection) over row slot j: the slot at the position's floor gets
// weight 1 - fraction, the `second` slot weight fraction.
void Highlight(KListCell& cell, const KListObject& list, float pos, float base,
               const KVector4& colour, int type, bool selection) {
  // h is the highlight position relative to slot 0; hoverPos 3.25 with base 2 gives h 1.25, n 1,
  // hf 0.25, so slot 1 blends with weight 0.75 and slot 2 with 0.25.
  const float h = pos - base;
  const float n = std::floor(h);
  const float hf = h - n;
  const float second = selection ? roundUp(h) : n + 1;
  const auto j = static_cast<float>(cell.slot);
  if (j == n) Blend(cell, list, colour, type, 1 - hf);
  if (j == second) Blend(cell, list, colour, type, hf);
  // Only the slot nearest h switches style: for h 1.25, floor(1.75) is 1, so slot 1 takes the
  // highlight style and slot 2 keeps its own.
  if (type >= 1 && type <= 3 && (j == n || j == second) && std::floor(h + 0.5f) == j)
    cell.styleIndex = type - 1;
}

}  // namespace

std::vector<KListCell> LayoutList(const KListObject& list) {
  std::vector<KListCell> cells;
  // The integer part of the scroll picks which row sits in slot 0; the fraction only slides the
  // cells.
  const float base = std::floor(list.scrollPos);
  const float f = list.scrollPos - base;
  // The slide moves every cell by the fraction of one offset step; with the sign vector ExecList
  // stores, scrollPos 2.5, offset y -1 and scrollVector y 1 give d.y -0.5.
  const KVector4 d{list.scrollVector.x * f * list.offset.x, list.scrollVector.y * f * list.offset.y,
                   list.scrollVector.z * f * list.offset.z, 0};
  for (int e = 0; e < 5; ++e) {
    const KListElement& el = list.elements[static_cast<size_t>(e)];
    if (el.type == 0) continue;
    // Only slots that can land on a row are visited, so a huge row count set by a script costs
    // nothing; the cells are the same as walking every slot and skipping the empty ones.
    const double firstRow = std::max(0.0, static_cast<double>(base));
    const double lastRow = std::min(static_cast<double>(list.rowCount),
                                    static_cast<double>(base) + list.visibleElements);
    if (!(firstRow < lastRow)) continue;
    // Example: base -2, visibleElements 5, rowCount 10 give rows 0..3 exclusive, so slots j 2..4
    // show rows 0..2.
    const int j0 = static_cast<int>(firstRow - base), j1 = static_cast<int>(lastRow - base);
    for (int j = j0; j < j1; ++j) {
      const float rowF = base + static_cast<float>(j);
      // Keeps the rowStarts index in range even where base + j rounds in float.
      if (!(rowF >= 0) || rowF >= static_cast<float>(list.rowCount)) continue;
      const int row = static_cast<int>(rowF);
      KListCell cell;
      cell.element = e;
      cell.slot = j;
      cell.row = row;
      cell.colour = el.colour;
      // Type 4 gives index 3, which names no style, so the cell keeps its default size 1 and zero
      // tracking and leading.
      cell.styleIndex = el.type - 1;
      if (cell.styleIndex >= 0 && cell.styleIndex <= 2) {
        const KListTextStyle& s = list.styles[static_cast<size_t>(cell.styleIndex)];
        cell.size = s.size;
        cell.tracking = s.tracking;
        cell.leading = s.leading;
      }
      // Hover is blended before selection, so selection works on the hover-blended values and its
      // style wins where both land on a slot.
      Highlight(cell, list, list.hoverPos, base, list.hoverColor, list.hoverType, false);
      Highlight(cell, list, list.selectionPos, base, list.selectionColor, list.selectionType, true);
      const std::string_view rowText =
          std::string_view(list.text).substr(static_cast<size_t>(list.rowStarts[row]));
      const std::vector<std::string_view> columns = SplitColumns(rowText);
      // A row with fewer columns than this element's index draws nothing for it.
      if (static_cast<size_t>(e) >= columns.size()) continue;
      cell.column = columns[static_cast<size_t>(e)];
      // Example: offset (0, -1, 0) puts slot 3 at the element position minus 3 in y, plus the
      // slide d.
      cell.position = el.position + list.offset * static_cast<float>(j) + d;
      cells.push_back(cell);
    }
  }
  return cells;
}

// [SECTION] KListObject

KListObject::KListObject() {
  kind = kKindList;
}

KListObject::~KListObject() = default;

void KListObject::SetItems(std::string_view t) {
  text.assign(t);
  // Row 0 always starts at 0 and each newline adds the start of the next row, up to kListMaxRows;
  // "a\nb\n" gives starts 0, 2, 4 and three rows, the last empty, and an empty text gives one
  // empty row.
  rowStarts.assign(1, 0);
  for (size_t i = 0; i < text.size() && rowStarts.size() < kListMaxRows; ++i)
    if (text[i] == '\n') rowStarts.push_back(static_cast<int>(i + 1));
  rowCount = static_cast<int>(rowStarts.size());
}

void KListObject::SetTemplate(const KBaseObject& object) {
  // An existing template of the same kind is reused and overwritten; otherwise a new object of
  // that kind replaces it.
  if (!templateObject || templateObject->kind != object.kind)
    templateObject = CreateObjectOfKind(object.kind);
  if (templateObject) object.CopyTo(templateObject.get(), kCopyAll);
}

KFont3D* KListObject::StyleFont(int style) {
  if (style < 0 || style > 2) return nullptr;
  // Fonts are cached per style slot, so later changes to that style's fields do not rebuild its
  // font unless the slot is emptied; slots 3 and 4 are never filled here.
  KFontRef& font = fonts[static_cast<size_t>(style)];
  if (!font) {
    const KListTextStyle& s = styles[static_cast<size_t>(style)];
    font = GetFont(FontFaceForIndex(std::clamp(s.fontIndex, 0, 10)), (s.styleBits & 1) != 0,
                   (s.styleBits & 2) != 0, s.deviation, s.extrusion);
  }
  return font.get();
}

void KListObject::CopyTo(KBaseObject* dst, uint32_t mask) const {
  if (dst == nullptr || dst->kind != kind) return;
  auto* d = static_cast<KListObject*>(dst);
  const uint32_t use = ResolveCopyMask(*d, *this, mask);
  if (use & kCopyAttributes) CopyBaseAttributes(*d);
  // Rebuilding from the text recomputes rowStarts and rowCount for the copy.
  d->SetItems(text);
  d->visibleElements = visibleElements;
  d->offset = offset;
  d->scrollPos = scrollPos;
  d->scrollVector = scrollVector;
  d->selectionColor = selectionColor;
  d->selectionPos = selectionPos;
  d->selectionType = selectionType;
  d->hoverColor = hoverColor;
  d->hoverPos = hoverPos;
  d->hoverType = hoverType;
  // The template is deep-copied through SetTemplate; a source without one leaves the copy without
  // one.
  if (templateObject)
    d->SetTemplate(*templateObject);
  else
    d->templateObject.reset();
  d->elements = elements;
  // The shared_ptr copies make both lists share the same cached fonts.
  d->fonts = fonts;
  d->styles = styles;
}

void KListObject::ComputeBounds() {
  // Without valid local bounds the list uses a fixed cube from -1 to 1; the text extent is not
  // measured.
  if (!bounds.LocalValid()) {
    bounds.localMin = {-1, -1, -1, 0};
    bounds.localMax = {1, 1, 1, 0};
  }
  bounds.FinishLocal();
}

void KListObject::UpdateWorldBounds(int) {
  ComputeBounds();
  KBaseObject::UpdateWorldBounds(0);
}

// [SECTION] Drawing

namespace {

const KFrustum& NoCulling() {
  // Template cells are drawn under their own translation, so they are passed this frustum instead
  // of the list's.
  static const KFrustum frustum;  // disabled: sees everything
  return frustum;
}

// The first texture of a template's material, else of its shader material; null when it has
// neither or no texture in slot 0.
KTexture* TemplateTexture(KBaseObject& t) {
  // A material takes precedence over a shader when the template has both.
  if (t.material) return t.material->textures[0];
  if (t.shader) return t.shader->Textures().textures[0];
  return nullptr;
}

}  // namespace

bool KListObject::Draw(const KFrustum*, int pass, bool skipMaterial, uint32_t kindFilter) {
  if (!visible) return false;
  InitGLExtensions();
  if (showBounds) DrawWorldBox(bounds);
  // Cell positions are in object space, so the whole layout is drawn under the object's world
  // transform.
  const KPushMatrix placed(transform.world);
  KMaterial& rowMaterial = material ? *material : ObjectDefaultMaterial();
  for (const KListCell& cell : LayoutList(*this)) {
    const KListElement& el = elements[static_cast<size_t>(cell.element)];
    if (el.type >= 1 && el.type <= 3) {
      // styleIndex is 0..2 here: types 1..3 set it to type - 1 and a highlight sets only 0..2.
      KFont3D* font = StyleFont(cell.styleIndex);
      if (!skipMaterial) {
        // The GL material keeps the row colour; the stored one is put back at once.
        const KVector4 stored = rowMaterial.diffuse;
        rowMaterial.diffuse = {cell.colour.x, cell.colour.y, cell.colour.z, stored.w};
        rowMaterial.Apply(pass);
        rowMaterial.diffuse = stored;
      }
      // Alignment follows the cell's style, which a highlight may have switched.
      const KListTextStyle& style = styles[static_cast<size_t>(cell.styleIndex)];
      DrawText(font, cell.column, {cell.position.x, cell.position.y, cell.position.z}, cell.size,
               cell.tracking, cell.leading, style.alignment);
      // Each cell's Apply is paired with its Unapply: texture matrices pushed by one Apply would
      // otherwise pile up row after row until the texture matrix stack overflows.
      if (!skipMaterial) rowMaterial.Unapply();
    } else if (el.type == 4 && templateObject) {
      // The push is popped at the end of each cell, so each translation applies to one cell only.
      const KPushMatrix keep;
      glTranslatef(cell.position.x, cell.position.y, cell.position.z);
      if (templateObject->material) {
        // The template's diffuse is overwritten and not restored, so after drawing it keeps the
        // last template cell's colour.
        KVector4& diffuse = templateObject->material->diffuse;
        diffuse = {cell.colour.x, cell.colour.y, cell.colour.z, diffuse.w};
      }
      // The column's number picks the atlas cell: "3" selects cell 3, a non-number cell 0.
      if (KTexture* texture = TemplateTexture(*templateObject))
        texture->atlasIndex = ColumnNumber(cell.column);
      templateObject->Draw(&NoCulling(), pass, skipMaterial, kindFilter);
    }
  }
  return true;
}

// [SECTION] Operator

void ExecList() {
  namespace P = params::List;
  KExecContext& c = ExecContext();
  auto* out = static_cast<KObjectList*>(c.outputObjects);
  // Without an output list nothing is built.
  if (out == nullptr) return;
  auto list = std::make_unique<KListObject>();
  list->visibleElements = c.Int(P::kVisibleElements);
  // Three text styles and five elements, each a block of parameters with the first block's layout.
  constexpr int kStyleStride = P::kFontSize2 - P::kFontSize1;
  constexpr int kElementStride = P::kElement2Pos - P::kElement1Pos;
  // The loops below rely on every style and element block having the first block's layout; this
  // fails the build if the parameter table breaks that.
  static_assert(P::kTesselation3 == P::kTesselation1 + 2 * kStyleStride &&
                P::kElement5Color == P::kElement1Color + 4 * kElementStride);
  for (int n = 0; n < 3; ++n) {
    const int s = kStyleStride * n;
    KListTextStyle& style = list->styles[static_cast<size_t>(n)];
    // The size parameter is in tenths, so 160 gives 16.
    style.size = c.Float(s + P::kFontSize1) / 10.0f;
    style.tracking = c.Float(s + P::kTracking1);
    style.leading = c.Float(s + P::kLeading1);
    style.styleBits = c.Int(s + P::kStyle1);
    style.alignment = c.Int(s + P::kAlignment1);
    style.fontIndex = c.Int(s + P::kFont1);
    style.extrusion = c.Float(s + P::kExtrusion1);
    style.deviation = DeviationFromTesselation(c.Float(s + P::kTesselation1));
  }
  for (int n = 0; n < 5; ++n) {
    const int s = kElementStride * n;
    KListElement& el = list->elements[static_cast<size_t>(n)];
    const KVector3 p = c.Vector(s + P::kElement1Pos);
    el.position = {p.x, p.y, p.z, 0};
    el.type = c.Int(s + P::kElement1Type);
    el.colour = ColorToRGBA(c.Color(s + P::kElement1Color));
  }
  const KVector3 offset = c.Vector(P::kOffset);
  list->offset = {offset.x, offset.y, offset.z, 0};
  list->scrollPos = c.Float(P::kScrollPos);
  // Only each component's sign is kept, so (0.3, -2, 0) becomes (1, -1, 0).
  const KVector3 v = Normalized(c.Vector(P::kScrollVector));
  auto sign = [](float x) { return x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f; };
  list->scrollVector = {sign(v.x), sign(v.y), sign(v.z), 0};
  list->selectionColor = ColorToRGBA(c.Color(P::kSelectionColor));
  list->selectionPos = c.Float(P::kSelectionPos);
  list->selectionType = c.Int(P::kSelectionType);
  list->hoverColor = ColorToRGBA(c.Color(P::kHoverColor));
  list->hoverPos = c.Float(P::kHoverPos);
  list->hoverType = c.Int(P::kHoverType);
  list->SetItems(c.String());
  if (!c.objectInputs.empty()) {
    auto* in = static_cast<KObjectList*>(c.objectInputs[0]);
    // The template is the first object of the first input list, when there is one.
    if (in != nullptr && !in->empty() && in->At(0) != nullptr) list->SetTemplate(*in->At(0));
  }
  // The output list ends up holding exactly this one list object.
  out->Clear();
  out->Append(std::move(list));
}

}  // namespace drux
