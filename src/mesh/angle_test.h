// angle_test - the smoothing-angle test of the corner normal averaging (normals.cpp) without an
// acos or a division per pair of faces.
//
// The test decides exactly as "AngleBetween(a, b) <= angle" with the lengths precomputed: a
// threshold cosine is found once (the smallest cosine whose acos is within the angle; acos is
// monotonic), and the rounded quotient dot / lengths is compared with it by a product in double
// that gives the same answer as the float division would, bit for bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/math.h"

namespace drux {

// Floats in an order where the integer order is the float order (-0 and +0 share a key).
inline int32_t OrderedKey(float f) {
  const int32_t i = std::bit_cast<int32_t>(f);
  return i >= 0 ? i : INT32_MIN - i;
}
inline float FromOrderedKey(int32_t k) {
  return std::bit_cast<float>(k >= 0 ? k : INT32_MIN - k);
}

// "AngleBetween(a, b) <= angle" as a cosine comparison, for the corner normal averaging.
class KAngleTest {
 public:
  explicit KAngleTest(float angle) : angle_(angle) {
    int32_t lo = OrderedKey(-1.0f), hi = OrderedKey(1.0f);
    if (!(std::acos(1.0f) <= angle)) {
      none_ = true;
      return;
    }
    // Smallest cosine in [-1, 1] whose acos is within the angle.
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (std::acos(FromOrderedKey(mid)) <= angle)
        hi = mid;
      else
        lo = mid + 1;
    }
    threshold_ = FromOrderedKey(lo);
    // The float quotient dot / lengths reaches the threshold exactly when the real quotient
    // reaches the point where rounding starts to land on the threshold (or above): halfway to
    // the float below it, included when a tie rounds up to it (even last bit). So the test needs
    // no division: both sides of "dot >= edge * lengths" are exact in double (25 + 24 bits).
    // At -1 the clamp makes every ordered quotient pass; that case keeps the division.
    if (threshold_ > -1.0f) {
      const float top = threshold_ == 0.0f ? -0.0f : threshold_;  // -0 compares equal to +0
      const float below = std::nextafter(top, -2.0f);
      edge_ = (static_cast<double>(below) + static_cast<double>(top)) * 0.5;
      edgeIncluded_ = (std::bit_cast<uint32_t>(top) & 1u) == 0;
      exact_ = true;
    }
  }
  // lengthProduct = |a| * |b|, both precomputed per face.
  bool Within(const KVector4& a, const KVector4& b, float lengthProduct) const {
    if (lengthProduct == 0.0f) return 0.0f <= angle_;
    if (none_) return false;
    const float d = a.Dot(b);
    if (exact_ && lengthProduct < std::numeric_limits<float>::infinity()) {
      const double lhs = static_cast<double>(d), rhs = edge_ * static_cast<double>(lengthProduct);
      return edgeIncluded_ ? lhs >= rhs : lhs > rhs;  // a NaN dot fails both, as it fails below
    }
    return Divided(d, lengthProduct);
  }
  // Within, for a finite, nonzero lengthProduct when Exact().
  bool WithinExact(const KVector4& a, const KVector4& b, float lengthProduct) const {
    const double lhs = static_cast<double>(a.Dot(b)),
                 rhs = edge_ * static_cast<double>(lengthProduct);
    return edgeIncluded_ ? lhs >= rhs : lhs > rhs;
  }
  bool Exact() const { return exact_; }
  // The exact test's terms: Within is "dot >= Edge() * lengthProduct" in double, ">" when the
  // edge itself is not included.
  double Edge() const { return edge_; }
  bool EdgeIncluded() const { return edgeIncluded_; }

 private:
  bool Divided(float d, float lengthProduct) const {
    float c = d / lengthProduct;
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    return c >= threshold_;
  }

  float angle_;
  float threshold_ = 2.0f;
  bool none_ = false;
  bool exact_ = false;
  bool edgeIncluded_ = false;
  double edge_ = 0;
};

}  // namespace drux
