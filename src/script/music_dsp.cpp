// music_dsp - radix-2 FFT of 256 points, band means, RBJ peaking biquads (see header).
#include "script/music_dsp.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace drux {

namespace {

// Built once on first use. It holds the window, the twiddle factors and the bit-reversed index of
// every sample.
struct KFftTables {
  std::array<float, kSpectrumSize> window{};
  std::array<std::complex<double>, kSpectrumSize / 2> twiddle{};
  std::array<int, kSpectrumSize> reversed{};
  KFftTables() {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    for (int n = 0; n < kSpectrumSize; ++n) {
      // Periodic Hann: its spectrum is exactly 1/2, 1/4, 1/4 on a bin and its neighbours.
      window[n] = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * n / kSpectrumSize));
      int r = 0;
      // Reverses 8 bits, matching 256 points. For example, n = 1 gives 128 and n = 3 gives 192.
      for (int bit = 0, v = n; bit < 8; ++bit, v >>= 1) r = (r << 1) | (v & 1);
      reversed[n] = r;
    }
    // Half a turn is enough. A stage of length len uses twiddle[k * 256/len] with k < len/2, so
    // the index stays below 128.
    for (int k = 0; k < kSpectrumSize / 2; ++k)
      twiddle[k] = std::polar(1.0, -kTwoPi * k / kSpectrumSize);
  }
};

const KFftTables& Tables() {
  static const KFftTables tables;
  return tables;
}

}  // namespace

void Spectrum256(std::span<const float, kSpectrumSize> samples,
                 std::span<float, kSpectrumBins> bins) {
  const KFftTables& t = Tables();
  std::array<std::complex<double>, kSpectrumSize> x;
  // Windowed samples go straight to their bit-reversed slots, so the butterflies below run in
  // place.
  for (int n = 0; n < kSpectrumSize; ++n) x[t.reversed[n]] = samples[n] * t.window[n];
  // Stages of length 2, 4, ..., 256. Each one merges two half-length transforms with the factor
  // exp(-2πik/len).
  for (int len = 2; len <= kSpectrumSize; len <<= 1) {
    int step = kSpectrumSize / len;
    for (int start = 0; start < kSpectrumSize; start += len) {
      for (int k = 0; k < len / 2; ++k) {
        std::complex<double> odd = t.twiddle[k * step] * x[start + k + len / 2];
        x[start + k + len / 2] = x[start + k] - odd;
        x[start + k] += odd;
      }
    }
  }
  // A full-scale sine on a bin gives magnitude N/2 × 0.5 (the mean of the Hann window) = N/4.
  // Multiplying by 4/N therefore reads about 1.0.
  constexpr double kScale = 4.0 / kSpectrumSize;
  for (int k = 0; k < kSpectrumBins; ++k) bins[k] = static_cast<float>(std::abs(x[k]) * kScale);
}

void SpectrumBands(std::span<const float, kSpectrumBins> bins,
                   std::span<float, kSpectrumBands> bands) {
  constexpr int kPerBand = kSpectrumBins / kSpectrumBands;
  for (int i = 0; i < kSpectrumBands; ++i) {
    float sum = 0;
    for (int k = 0; k < kPerBand; ++k) sum += bins[i * kPerBand + k];
    bands[i] = sum / kPerBand;
  }
}

// a = 10^(gain/40), so the peak at the centre is a² in amplitude. At +6 dB that is about 2. At 0
// dB, a = 1 and the filter passes the input unchanged.
KBiquad PeakingBiquad(double centreHz, double rateHz, double bandwidthSemitones, double gainDb) {
  double a = std::pow(10.0, gainDb / 40.0);
  double w0 = 2.0 * std::numbers::pi * centreHz / rateHz;
  double octaves = bandwidthSemitones / 12.0;
  double alpha = std::sin(w0) * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / std::sin(w0));
  // Every coefficient is divided by a0, so process assumes a leading output coefficient of 1.
  double a0 = 1.0 + alpha / a;
  KBiquad q;
  q.b0 = (1.0 + alpha * a) / a0;
  q.b1 = -2.0 * std::cos(w0) / a0;
  q.b2 = (1.0 - alpha * a) / a0;
  q.a1 = -2.0 * std::cos(w0) / a0;
  q.a2 = (1.0 - alpha / a) / a0;
  return q;
}

KEqualiser::KEqualiser(double rateHz) : rate_(rateHz) {}

void KEqualiser::setGain(int band, float gainDb) {
  if (band < 0 || band >= kEqBands) return;
  // NaN counts as 0 dB. Any other value is clamped to ±kEqMaxGainDb before the coefficients are
  // built.
  if (std::isnan(gainDb)) gainDb = 0;
  gainDb = std::fmin(std::fmax(gainDb, -kEqMaxGainDb), kEqMaxGainDb);
  KBand& b = bands_[band];
  b.gainDb = gainDb;
  // A band switched off forgets its history, so switching it on again starts clean.
  if (gainDb == 0.0f) b.state = {};
  b.coeffs = PeakingBiquad(kEqCentresHz[band], rate_, kEqBandwidthSemitones, gainDb);
}

float KEqualiser::gain(int band) const {
  return band >= 0 && band < kEqBands ? bands_[band].gainDb : 0.0f;
}

void KEqualiser::process(float* stereo, int frames) {
  for (KBand& b : bands_) {
    // Bands at 0 dB are skipped. setGain has already cleared their state, so they resume from
    // silence.
    if (b.gainDb == 0.0f) continue;
    const KBiquad& q = b.coeffs;
    for (int c = 0; c < 2; ++c) {
      auto& s = b.state[c];
      for (int i = 0; i < frames; ++i) {
        double x = stereo[2 * i + c];
        // s[0] and s[1] hold the two previous inputs and s[2] and s[3] the two previous outputs,
        // kept separately for each interleaved channel.
        double y = q.b0 * x + q.b1 * s[0] + q.b2 * s[1] - q.a1 * s[2] - q.a2 * s[3];
        s[1] = s[0];
        s[0] = x;
        s[3] = s[2];
        s[2] = y;
        stereo[2 * i + c] = static_cast<float>(y);
      }
    }
  }
}

void KEqualiser::reset() {
  // Clears only the filter histories; gains and coefficients stay. play calls this at every start.
  for (KBand& b : bands_) b.state = {};
}

}  // namespace drux
