// music_dsp - the signal processing of the music tracks: the 256-point spectrum and the
// three-band peaking equaliser.
//
// Spectrum: 256 mono samples, periodic Hann window, magnitudes of bins 0..127 scaled by 4/256,
// so that a full-scale sine centred on a bin reads 1.0 there (the window's coherent gain is
// 1/2 and a real sine puts half its energy in the mirrored bin) and 0.5 on each neighbour.
// Equaliser: per band one peaking biquad (Robert Bristow-Johnson's cookbook), bandwidth in
// semitones, gain in dB clamped to ±15. A band at exactly 0 dB is skipped, so a flat
// equaliser leaves the samples bit for bit as they were.
#pragma once

#include <array>
#include <span>

namespace drux {

inline constexpr int kSpectrumSize = 256;
inline constexpr int kSpectrumBins = kSpectrumSize / 2;
inline constexpr int kSpectrumBands = 16;

// `samples` oldest first; `bins` receives the 128 magnitudes.
void Spectrum256(std::span<const float, kSpectrumSize> samples,
                 std::span<float, kSpectrumBins> bins);
// Band i = mean of bins 8i .. 8i + 7.
void SpectrumBands(std::span<const float, kSpectrumBins> bins,
                   std::span<float, kSpectrumBands> bands);

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 (coefficients divided by a0).
struct KBiquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
KBiquad PeakingBiquad(double centreHz, double rateHz, double bandwidthSemitones, double gainDb);

inline constexpr int kEqBands = 3;
inline constexpr float kEqMaxGainDb = 15.0f;
inline constexpr std::array<float, kEqBands> kEqCentresHz = {80.0f, 1000.0f, 8000.0f};
inline constexpr float kEqBandwidthSemitones = 6.0f;

// Three peaking bands over interleaved stereo at one sample rate.
class KEqualiser {
 public:
  explicit KEqualiser(double rateHz = 44100.0);
  // Out-of-range bands are ignored; the gain is clamped (NaN counts as 0 dB).
  void setGain(int band, float gainDb);
  float gain(int band) const;
  void process(float* stereo, int frames);
  void reset();  // forget the filters' history

 private:
  struct KBand {
    float gainDb = 0;
    KBiquad coeffs;
    std::array<std::array<double, 4>, 2> state{};  // per channel: x1, x2, y1, y2
  };
  double rate_;
  std::array<KBand, kEqBands> bands_;
};

}  // namespace drux
