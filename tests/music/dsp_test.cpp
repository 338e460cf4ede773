// dsp_test - the spectrum and the equaliser, directly and through a playing track. Expected
// band values and filter gains come from a short independent computation (direct DFT with a
// periodic Hann window; the cookbook peaking filter's |H| at the test frequency).
#include <cstring>
#include <random>

#include "music/music_fixture.h"

namespace drux {
namespace {

constexpr double kRate = 44100.0;

double BinHz(double bin) {
  return bin * kRate / kSpectrumSize;
}

struct KSpectrumCase {
  double bin, amplitude, phase;
  std::array<float, kSpectrumBands> bands;
};

TEST(Spectrum, SinesLandInTheirBands) {
  const KSpectrumCase cases[] = {
      {10, 1.0, 0.3, {0, 0.25f}},
      {43, 1.0, 0.0, {0, 0, 0, 0, 0, 0.25f}},
      {43.5,
       0.5,
       1.0,
       {0.0000024f, 0.0000047f, 0.0000119f, 0.0000441f, 0.0005622f, 0.1313660f, 0.0005624f,
        0.0000444f, 0.0000122f, 0.0000050f, 0.0000025f, 0.0000014f, 0.0000009f, 0.0000006f,
        0.0000004f, 0.0000003f}},
      // Bin 128 is not among the 128 magnitudes, so band 15 holds 0.4 + 0.8 over 8.
      {127, 0.8, 2.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.15f}},
  };
  for (const KSpectrumCase& c : cases) {
    SCOPED_TRACE(c.bin);
    std::array<float, kSpectrumSize> samples;
    for (int n = 0; n < kSpectrumSize; ++n)
      samples[n] = static_cast<float>(
          c.amplitude * std::sin(2.0 * std::numbers::pi * BinHz(c.bin) * n / kRate + c.phase));
    std::array<float, kSpectrumBins> bins;
    Spectrum256(samples, bins);
    std::array<float, kSpectrumBands> bands;
    SpectrumBands(bins, bands);
    for (int i = 0; i < kSpectrumBands; ++i) EXPECT_NEAR(bands[i], c.bands[i], 2e-6) << i;
  }
}

TEST_F(MusicTest, SineOnBandFiveBinsPeaksBandFive) {
  // Bin 43 (7407.4 Hz) at amplitude 0.5 on both channels: band 5 reads 0.5 × 0.25.
  std::string path = WriteSine("b5.wav", KSoundFileType::kWav, 1.0, BinHz(43));
  ASSERT_EQ(RunScript("music[1].cmd=1 music[1].trackname='" + path + "'"), 0);
  updateMusic();
  Pull(4000);
  updateMusic();
  int peak = 1;
  for (int i = 1; i <= kSpectrumBands; ++i) {
    if (Field(1, "fft[" + std::to_string(i) + "]") > Field(1, "fft[" + std::to_string(peak) + "]"))
      peak = i;
  }
  EXPECT_EQ(peak, 6) << "script index of band 5";
  EXPECT_NEAR(Field(1, "fft[6]"), 0.125, 0.002);
  EXPECT_LT(Field(1, "fft[5]"), 0.002);
  EXPECT_LT(Field(1, "fft[7]"), 0.002);
}

std::vector<float> Noise(int frames) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(static_cast<size_t>(frames) * 2);
  for (float& x : v) x = u(rng);
  return v;
}

TEST(Equaliser, FlatIsBitIdentical) {
  std::vector<float> in = Noise(4096);
  std::vector<float> out = in;
  KEqualiser eq;
  eq.process(out.data(), 4096);
  EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0);
  // Switching a band on and back off leaves nothing behind either.
  eq.setGain(0, 6.0f);
  eq.setGain(2, -3.0f);
  std::vector<float> scratch = in;
  eq.process(scratch.data(), 4096);
  EXPECT_NE(std::memcmp(in.data(), scratch.data(), in.size() * sizeof(float)), 0);
  eq.setGain(0, 0.0f);
  eq.setGain(2, 0.0f);
  out = in;
  eq.process(out.data(), 4096);
  EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0);
}

double Rms(const float* stereo, int frames, int channel) {
  double sum = 0;
  for (int i = 0; i < frames; ++i) sum += double{stereo[2 * i + channel]} * stereo[2 * i + channel];
  return std::sqrt(sum / frames);
}

struct KGainCase {
  int band;
  float gainDb;
  double hz;
  double expected;  // |H| at hz
};

TEST(Equaliser, PeakGainsAndClamp) {
  const KGainCase cases[] = {
      {0, 12.0f, 80.0, 3.981072},    // +12 dB at the centre
      {0, 12.0f, 8000.0, 1.000018},  // far from it: untouched
      {1, 6.0f, 1000.0, 1.995262},  {2, -12.0f, 8000.0, 0.251189},
      {0, -40.0f, 80.0, 0.177828},  // clamped to -15 dB
      {0, 40.0f, 80.0, 5.623413},   // clamped to +15 dB
  };
  for (const KGainCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.band << " " << c.gainDb << " @" << c.hz);
    KEqualiser eq;
    eq.setGain(c.band, c.gainDb);
    const int frames = 2 * 44100;
    std::vector<float> s(frames * 2);
    for (int i = 0; i < frames; ++i)
      s[2 * i] = s[2 * i + 1] =
          static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * c.hz * i / kRate));
    std::vector<float> in = s;
    eq.process(s.data(), frames);
    // The second second: the filter has settled, and it holds whole periods of every test tone.
    const int from = 44100;
    for (int ch = 0; ch < 2; ++ch)
      EXPECT_NEAR(Rms(&s[2 * from], 44100, ch) / Rms(&in[2 * from], 44100, ch), c.expected,
                  c.expected * 0.003);
  }
  KEqualiser eq;
  eq.setGain(0, std::nanf(""));
  EXPECT_EQ(eq.gain(0), 0.0f);
  eq.setGain(3, 5.0f);  // no such band
  EXPECT_EQ(eq.gain(3), 0.0f);
}

// The same through the script: cmd 5 with bass = 12 on a playing track.
TEST_F(MusicTest, BassCommandRaisesEightyHertzOnly) {
  auto measure = [&](const std::string& path, const char* bass) {
    ShutdownMusic();
    device = &UseManualAudio();
    EXPECT_EQ(RunScript(std::string("music[1].cmd=1 music[1].trackname='") + path + "'"), 0);
    updateMusic();
    EXPECT_EQ(RunScript("music[1].cmd=3 music[1].volume=1"), 0);
    updateMusic();
    EXPECT_EQ(RunScript(std::string("music[1].cmd=5 music[1].bass=") + bass), 0);
    updateMusic();
    std::vector<float> out = Pull(2 * 44100);
    return Rms(&out[2 * 44100], 44100, 0);
  };
  std::string low = WriteSine("80.wav", KSoundFileType::kWav, 2.5, 80.0, 0.1);
  std::string high = WriteSine("8k.wav", KSoundFileType::kWav, 2.5, 8000.0, 0.1);
  EXPECT_NEAR(measure(low, "12") / measure(low, "0"), 3.981072, 0.02);
  double highRatio = measure(high, "12") / measure(high, "0");
  EXPECT_LT(std::fabs(20.0 * std::log10(highRatio)), 1.0);
}

TEST_F(MusicTest, FlatTrackOutputIsUnchangedByAnEqualiserRoundTrip) {
  std::string path = WriteSine("n.wav", KSoundFileType::kWav, 0.5, 523.0, 0.7);
  auto play = [&](bool touchEq) {
    MusicTrack(0).load(path);
    MusicTrack(0).setVolume(1.0f);
    if (touchEq) {
      MusicTrack(0).setBandGain(0, 9.0f);
      MusicTrack(0).setBandGain(0, 0.0f);
    }
    MusicTrack(0).play();
    return Pull(8192);
  };
  std::vector<float> plain = play(false);
  std::vector<float> roundTrip = play(true);
  ASSERT_EQ(plain.size(), roundTrip.size());
  EXPECT_EQ(std::memcmp(plain.data(), roundTrip.data(), plain.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace drux
