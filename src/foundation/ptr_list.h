// ptr_list - KPtrList, the growable list of pointers used for operators, descriptors, keys,
// object lists and scene contents.
//
// Backed by a vector: index access is O(1), so forward loops cost constant time per step as the
// original cursor walk intended. An owning list deletes its elements on DestroyAll.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace drux {

template <typename T>
class KPtrList {
 public:
  void PushBack(T* p) { items_.push_back(p); }
  T* At(int i) const { return (i >= 0 && i < size()) ? items_[static_cast<size_t>(i)] : nullptr; }
  int size() const { return static_cast<int>(items_.size()); }
  bool empty() const { return items_.empty(); }
  void Clear() { items_.clear(); }
  // False when the element is not in the list.
  bool Remove(T* p) {
    auto it = std::find(items_.begin(), items_.end(), p);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  void DestroyAll() {
    for (T* p : items_) delete p;
    items_.clear();
  }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T*> items_;
};

}  // namespace drux
