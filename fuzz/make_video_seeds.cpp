// make_video_seeds - writes small AVI clips made by FFmpeg's encoders (MJPEG, MPEG-4 part 2,
// raw video; odd and even sizes) into a folder, as the seed corpus of fuzz_video_reader.
//   make_video_seeds DIR
#include <cstdio>
#include <string>

#include "video_unit/clip_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_video_seeds DIR\n");
    return 2;
  }
  struct KSeed {
    const char* name;
    AVCodecID codec;
    int width, height, frames, gop;
  };
  const KSeed seeds[] = {
      {"mjpeg_16x16.avi", AV_CODEC_ID_MJPEG, 16, 16, 3, 1},
      {"mjpeg_13x7.avi", AV_CODEC_ID_MJPEG, 13, 7, 2, 1},
      {"mpeg4_32x16.avi", AV_CODEC_ID_MPEG4, 32, 16, 6, 3},
      {"raw_3x5.avi", AV_CODEC_ID_RAWVIDEO, 3, 5, 2, 1},
      {"raw_8x8.avi", AV_CODEC_ID_RAWVIDEO, 8, 8, 3, 1},
  };
  for (const KSeed& s : seeds) {
    drux::test::KClipSpec shape;
    shape.codec = s.codec;
    shape.width = s.width;
    shape.height = s.height;
    shape.frames = s.frames;
    shape.gop = s.gop;
    const std::vector<uint8_t> clip = drux::test::MakeClip(shape);
    const std::string path = std::string(argv[1]) + "/" + s.name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(clip.data(), 1, clip.size(), f) != clip.size()) return 1;
    std::fclose(f);
  }
  return 0;
}
