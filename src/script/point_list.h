// point_list - KPointList, the handwriting ink that the scripts publish in g_hwrcnt/g_points.
//
// Refreshed once per frame after the receive pass; the Lines operator draws it, reading the
// integers in x, y pairs (a member below -999 marks a pen lift). The count is bounded by the
// values g_points actually holds and by kPointListMax, and kept even, so a reader never walks
// past the values or reads half a pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drux {

inline constexpr int32_t kPointListMax = 1 << 20;  // integers

class KPointList {
 public:
  void clear();
  void refresh();  // from g_hwrcnt and g_points; the script stack is left as it was
  bool hasLine() const { return count_ > 1 && !items_.empty(); }
  int32_t size() const { return count_; }
  const int32_t* data() const { return items_.data(); }
  int32_t capacity() const { return static_cast<int32_t>(items_.size()); }

 private:
  std::vector<int32_t> items_;  // zero-filled when (re)allocated
  int32_t count_ = 0;
};

KPointList& PointList();

}  // namespace drux
