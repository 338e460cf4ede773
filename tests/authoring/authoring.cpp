// authoring - see authoring.h.
#include "authoring.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "common/run_tool.h"

namespace drux::test {

using Clock = std::chrono::steady_clock;

// The process id and the tag keep concurrent test processes and different tests apart;
// `remove_all` first clears whatever an earlier process with the same id left behind.
KScratch::KScratch(const std::string& tag) {
  dir_ = fs::temp_directory_path() / ("drux-authoring-" + std::to_string(::getpid()) + "-" + tag);
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

// The `error_code` overload keeps a failed removal from throwing out of a destructor.
KScratch::~KScratch() {
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

// Writes everything to "<path>.part" and closes that stream before the rename, so the bytes are
// flushed by the time `path` is replaced; a reader opening `path` sees either the old file or the
// whole new one.
void ReplaceFile(const fs::path& path, const std::string& bytes) {
  const fs::path temporary = path.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::rename(temporary, path);
}

// For an `out` of "show.drux" the JSON goes to "show.drux.json" and druxtool writes
// "show.drux.packed.drux", which is then renamed onto "show.drux".
std::string PackProject(const std::string& json, const fs::path& out) {
  const fs::path source = out.string() + ".json";
  {
    std::ofstream f(source, std::ios::binary | std::ios::trunc);
    f << json;
  }
  const fs::path packed = out.string() + ".packed.drux";
  // Scripts that do not compile are what some tests are about: packed as they are.
  ToolResult r = RunTool(DRUXTOOL, "pack --allow-script-errors '" + source.string() + "' -o '" +
                                       packed.string() + "'");
  // When druxtool fails but prints nothing, a fixed message stands in for its output, so an empty
  // return means success.
  if (r.status != 0) return r.output.empty() ? "druxtool pack failed" : r.output;
  fs::rename(packed, out);
  return "";
}

KChild::KChild(const std::string& program, const std::vector<std::string>& args,
               const fs::path& cwd, bool withStdout) {
  int err[2];
  // Both ends are close-on-exec; the dup2 actions give the child its own inheritable copies as
  // descriptors 1 and 2. On failure `pid_` stays -1 and `started()` is false.
  if (::pipe2(err, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // With `withStdout` both output streams share the one pipe, so their lines interleave in
  // `log()`.
  if (withStdout)
    posix_spawn_file_actions_adddup2(&fa, err[1], 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  // The child starts in `cwd`, so relative paths among `args` resolve there.
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // `raw` points into the strings of `argv`, which must stay alive until `posix_spawn` returns.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  // `posix_spawn`, unlike `posix_spawnp`, does not search PATH, so `program` is a path. `err_` is
  // set even when the spawn fails, so the destructor still closes it.
  if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, raw.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(err[1]);
  err_ = err[0];
}

KChild::~KChild() {
  // A child still running is killed and reaped, so no process outlives the test.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (err_ >= 0) ::close(err_);
}

// Complete lines already buffered are matched before any new read. A trailing partial line waits
// in `buffered_` for its newline. Lines that do not match are still appended to `log_`.
std::optional<std::string> KChild::WaitForLine(const std::function<bool(const std::string&)>& match,
                                               std::chrono::milliseconds patience) {
  const auto end = Clock::now() + patience;
  for (;;) {
    for (size_t nl; (nl = buffered_.find('\n')) != std::string::npos;) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      log_ += line + "\n";
      if (match(line)) return line;
    }
    // The remaining time is recomputed on every pass, so several reads together never wait longer
    // than `patience`.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || err_ < 0) return std::nullopt;
    struct pollfd p {
      err_, POLLIN, 0
    };
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = ::read(err_, buf, sizeof buf);
    // A `read` of 0 means every writer has closed the pipe, in practice that the child has exited.
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<size_t>(n));
  }
}

void KChild::Signal(int signal) {
  if (pid_ > 0 && !exited_) ::kill(pid_, signal);
}

// `waitpid` with `WNOHANG` is polled, with 10 ms of pipe reading between polls. After the exit, a
// further 200 ms of reading collects the last lines. A child ended by SIGTERM (15) reports 128 +
// 15 = 143.
std::optional<int> KChild::Wait(std::chrono::milliseconds patience) {
  const auto end = Clock::now() + patience;
  while (Clock::now() < end) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      WaitForLine([](const std::string&) { return false; }, std::chrono::milliseconds(200));
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Keep the pipe drained so that a chatty child never blocks on it.
    WaitForLine([](const std::string&) { return false; }, std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// Polls every 5 ms. The final check counts a file that appears right at the deadline.
bool WaitForFile(const fs::path& path, std::chrono::milliseconds patience) {
  const auto end = Clock::now() + patience;
  while (Clock::now() < end) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return fs::exists(path);
}

namespace {

// Owns every FFmpeg object of one decode. The FFmpeg free functions accept null, so any early
// return from `DecodeVideo` releases whatever was allocated so far.
struct KDemuxer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* scaler = nullptr;
  ~KDemuxer() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
  }
};

// Returns null when no decoder exists or it cannot be opened; `avcodec_free_context` nulls `c` in
// that case.
AVCodecContext* OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (avcodec_parameters_to_context(c, stream->codecpar) < 0 ||
      avcodec_open2(c, codec, nullptr) < 0)
    avcodec_free_context(&c);
  return c;
}

// Every frame the decoder has ready, into `out`.
void Drain(KDemuxer& d, AVCodecContext* codec, KDecodedVideo& out) {
  // Stops when the decoder needs more input or is fully drained. Unreferencing each frame lets
  // `d.frame` be reused for the next one.
  while (avcodec_receive_frame(codec, d.frame) == 0) {
    if (codec == d.video) {
      KImage image;
      image.width = d.frame->width;
      image.height = d.frame->height;
      image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
      // Input and output sizes are equal and sampling is point, so only the pixel format changes.
      // The cached context is rebuilt only when the size or format differs.
      d.scaler = sws_getCachedContext(d.scaler, image.width, image.height,
                                      static_cast<AVPixelFormat>(d.frame->format), image.width,
                                      image.height, AV_PIX_FMT_RGBA, SWS_POINT | SWS_ACCURATE_RND,
                                      nullptr, nullptr, nullptr);
      uint8_t* planes[1] = {image.rgba.data()};
      const int strides[1] = {image.width * 4};
      sws_scale(d.scaler, d.frame->data, d.frame->linesize, 0, image.height, planes, strides);
      out.frames.push_back(std::move(image));
    } else {
      // Only the left channel is kept. Planar formats read plane 0; interleaved ones take every
      // second sample. Other formats push 0. Int16 values are divided by 32768, so -32768 becomes
      // -1.0.
      const auto format = static_cast<AVSampleFormat>(d.frame->format);
      for (int i = 0; i < d.frame->nb_samples; ++i) {
        float v = 0;
        if (format == AV_SAMPLE_FMT_FLTP) v = reinterpret_cast<const float*>(d.frame->data[0])[i];
        if (format == AV_SAMPLE_FMT_S16P)
          v = reinterpret_cast<const int16_t*>(d.frame->data[0])[i] / 32768.0f;
        if (format == AV_SAMPLE_FMT_S16)
          v = reinterpret_cast<const int16_t*>(d.frame->data[0])[i * 2] / 32768.0f;
        if (format == AV_SAMPLE_FMT_FLT)
          v = reinterpret_cast<const float*>(d.frame->data[0])[i * 2];
        out.audio.push_back(v);
      }
    }
    av_frame_unref(d.frame);
  }
}

}  // namespace

KDecodedVideo DecodeVideo(const fs::path& path) {
  KDecodedVideo out;
  KDemuxer d;
  if (avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0) {
    out.error = "cannot open";
    return out;
  }
  if (avformat_find_stream_info(d.format, nullptr) < 0) {
    out.error = "no stream information";
    return out;
  }
  out.container = d.format->iformat->name;
  int videoIndex = -1, audioIndex = -1;
  for (unsigned i = 0; i < d.format->nb_streams; ++i) {
    const AVStream* s = d.format->streams[i];
    // Only the first stream of each kind is decoded; packets of later streams match neither index
    // and are skipped.
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
      videoIndex = static_cast<int>(i);
      d.video = OpenDecoder(s);
      out.width = s->codecpar->width;
      out.height = s->codecpar->height;
      out.fps = av_q2d(s->avg_frame_rate);
      out.videoCodec = avcodec_get_name(s->codecpar->codec_id);
    } else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audioIndex < 0) {
      audioIndex = static_cast<int>(i);
      d.audio = OpenDecoder(s);
      out.audioRate = s->codecpar->sample_rate;
      out.audioCodec = avcodec_get_name(s->codecpar->codec_id);
    }
  }
  if (d.video == nullptr) {
    out.error = "no decodable video stream";
    return out;
  }
  int rc;
  while ((rc = av_read_frame(d.format, d.packet)) == 0) {
    AVCodecContext* codec = d.packet->stream_index == videoIndex   ? d.video
                            : d.packet->stream_index == audioIndex ? d.audio
                                                                   : nullptr;
    if (codec != nullptr && avcodec_send_packet(codec, d.packet) == 0) Drain(d, codec, out);
    av_packet_unref(d.packet);
  }
  // `AVERROR_EOF` is the normal end. For any other code, the frames decoded so far are kept
  // alongside the error.
  if (rc != AVERROR_EOF) out.error = "read stopped before the end";
  for (AVCodecContext* codec : {d.video, d.audio}) {
    if (codec == nullptr) continue;
    // A null packet puts the decoder into drain mode, so frames it still holds come out.
    avcodec_send_packet(codec, nullptr);
    Drain(d, codec, out);
  }
  return out;
}

// Alpha is ignored. Mismatched sizes or an empty image give 0. A mean squared error of 6.5 gives
// 10·log10(65025 / 6.5) ≈ 40 dB.
double Psnr(const KImage& a, const KImage& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 0;
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      const double d = static_cast<double>(a.rgba[i + c]) - b.rgba[i + c];
      sum += d * d;
      ++n;
    }
  }
  // Identical images would divide by zero, so they get 99 dB.
  if (sum == 0) return 99;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

}  // namespace drux::test
