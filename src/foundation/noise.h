// noise - KNoiseTable: 2^18 lattice values in [-1, 1) from RANMAR seeded (1802, 9373).
//
// Filled once per process on first use; single-threaded, so the fill flag needs no lock.
#pragma once

#include <cstddef>

namespace drux {

class KNoiseTable {
 public:
  static constexpr size_t kSize = 262144;
  // Fills on the first call; later calls return the same table.
  static const float* ensureFilled();
};

}  // namespace drux
