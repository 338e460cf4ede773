// point_list - KPointList refresh from the script variables (see point_list.h).
#include "script/point_list.h"

#include <algorithm>

#include <lua.hpp>

#include "script/script_host.h"

namespace drux {

void KPointList::clear() {
  items_.clear();
  items_.shrink_to_fit();
  count_ = 0;
}

void KPointList::refresh() {
  int32_t count = std::min(GetScriptInt("g_hwrcnt"), kPointListMax);
  // The buffer only grows, and its new size is the capacity, so a count of 6 against a capacity of
  // 4 reallocates six zeros.
  if (count > capacity()) items_.assign(static_cast<size_t>(count), 0);
  count_ = 0;
  lua_State* L = ScriptState();
  if (count < 2 || !L) return;

  int base = lua_gettop(L);
  if (RunScript("return g_points") == 0 && lua_gettop(L) > base && lua_istable(L, -1)) {
    int32_t n = 0;
    lua_pushnil(L);
    // lua_next ends at the table's last entry, so n never exceeds what g_points holds; popping the
    // value keeps the key for the next step.
    while (n < count && lua_next(L, -2) != 0) {
      items_[n++] = RoundToInt32(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    // An odd count drops its last value: 5 becomes 4.
    count_ = n & ~1;
  }
  lua_settop(L, base);
}

KPointList& PointList() {
  static KPointList list;
  return list;
}

}  // namespace drux
