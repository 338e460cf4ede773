// hosek_wilkie_spectral - the published Hosek-Wilkie spectral sky datasets for 320, 360 and
// 400 nm (BSD licence; see the .cpp), the three channels the sky generator uses.
//
// Coefficients: per channel 2 albedos x 10 turbidities x 6 elevation control points x 9
// configuration values. Radiances: 2 albedos x 10 turbidities x 6 control points.
#pragma once

namespace drux {

inline constexpr int kHosekCoefficientCount = 2 * 10 * 6 * 9;
inline constexpr int kHosekRadianceCount = 2 * 10 * 6;

// Index 0: 320 nm, 1: 360 nm, 2: 400 nm.
extern const double kHosekSpectralCoefficients[3][kHosekCoefficientCount];
extern const double kHosekSpectralRadiances[3][kHosekRadianceCount];

}  // namespace drux
