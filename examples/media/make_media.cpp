// make_media - writes the media the showcase embeds or plays, at build time, from nothing but
// arithmetic: a PNG (libpng), a music loop as 16-bit WAV (libsndfile) and a short MJPEG AVI clip
// (FFmpeg's encoder and muxer, through the video tests' clip writer).
//   make_media OUT_DIR     writes OUT_DIR/tiles.png, OUT_DIR/showcase.wav, OUT_DIR/clip.avi
//
// Everything is a pure function of the sample or pixel index, so two builds write the same
// bytes (the encoders are deterministic for equal input and options). No randomness, no clock.
#include <png.h>
#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "video_unit/clip_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

uint8_t ToByte(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// A 256 x 256 tile: glazed rings around four centres over a diagonal weave, so that an image
// texture is told apart from the procedural ones at a glance.
bool WriteTiles(const std::string& path) {
  constexpr int kSide = 256;
  std::vector<uint8_t> rgba(kSide * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double u = (x + 0.5) / kSide, v = (y + 0.5) / kSide;
      const double cu = u < 0.5 ? 0.25 : 0.75, cv = v < 0.5 ? 0.25 : 0.75;
      const double r = std::hypot(u - cu, v - cv) * 4.0;  // 0 at a centre, 1 at the cell edge
      const double ring = 0.5 + 0.5 * std::cos(r * 5.0 * kPi);
      const double weave = 0.5 + 0.5 * std::sin((u + v) * 16.0 * kPi);
      const int cell = (u < 0.5 ? 0 : 1) + (v < 0.5 ? 0 : 2);
      static constexpr std::array<std::array<double, 3>, 4> kGlaze = {
          {{0.95, 0.55, 0.15}, {0.20, 0.60, 0.95}, {0.30, 0.85, 0.45}, {0.90, 0.30, 0.55}}};
      const double edge = r < 0.9 ? 1.0 : 0.25;
      uint8_t* p = &rgba[(y * kSide + x) * 4];
      for (int c = 0; c < 3; ++c) {
        p[c] = ToByte((kGlaze[cell][c] * (0.55 + 0.45 * ring) * edge) + 0.12 * weave * (1 - edge));
      }
      p[3] = 255;
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

// Eight seconds at 120 beats a minute, mono 22050 Hz: a kick on every beat, a bass line on the
// off-beats and a slow minor pad, so the low, middle and high bands of the spectrum move apart.
bool WriteMusic(const std::string& path) {
  constexpr int kRate = 22050;
  constexpr int kSeconds = 8;
  constexpr double kBeat = 0.5;
  static constexpr double kBass[4] = {55.0, 65.41, 49.0, 73.42};     // A1 C2 G1 D2
  static constexpr double kPad[4] = {220.0, 261.63, 329.63, 392.0};  // A3 C4 E4 G4
  std::vector<short> samples(kRate * kSeconds);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double inBeat = std::fmod(t, kBeat);
    const int beat = static_cast<int>(t / kBeat);
    // Kick: a sine falling from 120 to 45 Hz with a fast decay.
    const double kickPhase = 2 * kPi * (45.0 * inBeat + 75.0 * (1 - std::exp(-inBeat * 30)) / 30);
    double s = 0.55 * std::sin(kickPhase) * std::exp(-inBeat * 9);
    // Bass on the second half of each beat, one note per bar of four beats.
    if (inBeat >= kBeat / 2) {
      const double f = kBass[(beat / 4) % 4];
      const double e = std::exp(-(inBeat - kBeat / 2) * 6);
      s += 0.25 * e * (std::sin(2 * kPi * f * t) + 0.4 * std::sin(4 * kPi * f * t));
    }
    // Pad: every voice swells over its own bar; a bright hi-hat tick on the off-beats.
    for (int k = 0; k < 4; ++k) {
      const double swell = 0.5 - 0.5 * std::cos(2 * kPi * (t / 8.0 + k * 0.25));
      s += 0.045 * swell * std::sin(2 * kPi * kPad[k] * t);
    }
    if (inBeat >= kBeat / 2 && inBeat < kBeat / 2 + 0.03) {
      s += 0.08 * std::sin(2 * kPi * 6000.0 * t) * std::sin(2 * kPi * 7919.0 * t);
    }
    samples[i] = static_cast<short>(std::lround(std::clamp(s, -1.0, 1.0) * 30000.0));
  }
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  const sf_count_t written = sf_write_short(f, samples.data(), sf_count_t(samples.size()));
  return sf_close(f) == 0 && written == sf_count_t(samples.size());
}

// Two seconds at 24 frames a second, 160 x 120: a ball bouncing over a sunset gradient with a
// frame counter of bars along the bottom, so the playing frame can be read off the picture.
bool WriteClip(const std::string& path) {
  drux::test::KClipSpec shape;
  shape.codec = AV_CODEC_ID_MJPEG;
  shape.width = 160;
  shape.height = 120;
  shape.frames = 48;
  shape.fps = 24;
  shape.gop = 1;
  shape.fill = [](int i, uint8_t* rgb, int w, int h) {
    const double phase = i / 48.0;
    const double bx = 20 + (w - 40) * (0.5 - 0.5 * std::cos(2 * kPi * phase));
    const double by = h - 30 - (h - 50) * std::abs(std::sin(2 * kPi * phase * 2));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = rgb + (y * w + x) * 3;
        const double g = static_cast<double>(y) / h;
        double r = 0.95 - 0.5 * g, gg = 0.45 + 0.25 * g, b = 0.25 + 0.6 * g;
        if (std::hypot(x - bx, y - by) < 14) r = 1.0, gg = 0.95, b = 0.35;
        if (y >= h - 10 && x < (i + 1) * w / 48 && (x % 4) != 3) r = gg = b = 0.1;
        p[0] = ToByte(r), p[1] = ToByte(gg), p[2] = ToByte(b);
      }
    }
  };
  const std::vector<uint8_t> clip = drux::test::MakeClip(shape);
  if (clip.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(clip.data(), 1, clip.size(), f) == clip.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_media OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct {
    const char* name;
    bool (*write)(const std::string&);
  } const media[] = {
      {"tiles.png", WriteTiles}, {"showcase.wav", WriteMusic}, {"clip.avi", WriteClip}};
  for (const auto& m : media) {
    if (!m.write(dir + "/" + m.name)) {
      std::fprintf(stderr, "make_media: cannot write %s/%s\n", dir.c_str(), m.name);
      return 1;
    }
  }
  return 0;
}
