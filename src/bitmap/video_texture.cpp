// video_texture - KAVI and the "Load AVI" operator; see video_texture.h.
//
// Diagnostics keep the texts project authors know from the player's log. Beyond them, two
// states are reported once per attached video and leave it not ready: a stream with no frames
// (showFrame would otherwise divide by zero) and a frame size that cannot be a texture. A clip
// whose data ends before the frames its header promises plays what decodes and says once where
// it ends.
#include "bitmap/video_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmap/operators.h"
#include "bitmap/texture.h"
#include "engine/embedded_file.h"
#include "engine/exec_context.h"
#include "engine/param_slots.h"
#include "foundation/diagnostics.h"
#include "gl/extensions.h"
#include "platform/video_reader.h"

namespace drux {

namespace {

// Before the first context MaxTextureSize() is 0; a video then gets the smallest size GL
// guarantees.
int VideoMaxSide() {
  const int m = MaxTextureSize();
  return m > 0 ? m : 1024;
}

}  // namespace

KAVI::KAVI(KTexture* texture, std::span<const uint8_t> data, std::string_view name)
    : data_(data.begin(), data.end()) {
  if (texture == nullptr || data_.empty()) return;
  InitGLExtensions();

  KVideoOpenError error = KVideoOpenError::kNone;
  reader_ = KVideoReader::Open(data_, name, VideoMaxSide(), &error);
  switch (error) {
    case KVideoOpenError::kNone:
      break;
    case KVideoOpenError::kNoDemuxer:
      PrintMessage("KAVI: Unable to install IO Proc.");
      return;
    case KVideoOpenError::kOpenFailed:
      PrintMessage("%s failed to open AVI stream from memory.\n", kVideoPseudoFileName);
      return;
    case KVideoOpenError::kNoDecoder:
      opened_ = true;
      PrintMessage(
          "failed to open video. Decompressor is missing. Installing the right video codec may "
          "solve this problem.\n");
      return;
    case KVideoOpenError::kNoFrames:
      opened_ = true;
      PrintMessage("%s: the video stream has no frames.\n", kVideoPseudoFileName);
      return;
    case KVideoOpenError::kBadSize:
      opened_ = true;
      PrintMessage("%s: the video frame size is not usable as a texture.\n", kVideoPseudoFileName);
      return;
  }
  opened_ = true;
  width_ = reader_->width();
  height_ = reader_->height();
  frameCount_ = reader_->frameCount();
  msPerFrame_ = reader_->durationMs() / frameCount_;

  // The reader's buffer is black until a frame is read: the texture starts black.
  texture->upload2D(width_, height_, GL_RGB, GL_UNSIGNED_BYTE, false, texture->linear, nullptr,
                    texture->anisotropyLevel, false);
  glBindTexture(GL_TEXTURE_2D, texture->glName);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               reader_->pixels());
  glName_ = texture->glName;
  ready_ = glName_ != 0;
}

KAVI::~KAVI() = default;

bool KAVI::plays(std::span<const uint8_t> data) const {
  return data.size() == data_.size() &&
         (data.empty() || std::memcmp(data.data(), data_.data(), data.size()) == 0);
}

void KAVI::showFrame(int64_t n) {
  if (!ready_) return;
  const int frame = static_cast<int>(std::max<int64_t>(n, 0) % frameCount_);
  // A frame that would not decode is not tried again every execution while Time stays on it.
  if (frame == requested_) return;
  requested_ = frame;
  if (!reader_->ReadFrame(frame)) return;
  shownFrame_ = reader_->currentFrame();
  if (!endReported_ && reader_->lastFrame() < frameCount_ - 1) {
    endReported_ = true;
    PrintMessage(
        "Load AVI %s: the video data ends at frame %d (%d of its %d frames decode); later times "
        "show frame %d.\n",
        ExecContext().OperatorName().c_str(), reader_->lastFrame(), reader_->lastFrame() + 1,
        frameCount_, reader_->lastFrame());
  }

  GLint bound = 0, alignment = 4, rowLength = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, glName_);
  // Rows arrive bottom first, as GL counts them; RGBA rows need no padding at any width.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE,
                  reader_->pixels());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
}

void AttachVideo(KTexture& texture, std::span<const uint8_t> data, std::string_view name) {
  if (texture.valid) texture.release();
  // The old decoder and its copy of the bytes go before the new ones are made.
  texture.video.reset();
  texture.linear = true;
  texture.mipmap = false;
  texture.anisotropyLevel = 0;
  texture.video = std::make_shared<KAVI>(&texture, data, name);
}

int64_t VideoFrameAt(float t, double msPerFrame) {
  const double framesPerSecond = msPerFrame > 0.0 ? 1000.0 / msPerFrame : 24.0;
  double q = static_cast<double>(t) * framesPerSecond;
  // Scripts may write any value: below zero, NaN or infinite times all show frame 0.
  if (!(q > 0.0) || !std::isfinite(q)) return 0;
  // A time computed as k / rate lands up to half a float step (2^-24 of itself) below k / rate;
  // that much plus a thousandth of a frame lifts it back without moving any other time further.
  q += kVideoFrameTolerance + q * 0x1p-24;
  return static_cast<int64_t>(std::min(std::trunc(q), 9.0e18));
}

void ShowVideoAt(KTexture& texture, float t) {
  if (!texture.video) return;
  KAVI& video = *texture.video;
  const KVideoReader* reader = video.reader();
  if (reader != nullptr && reader->timestamped()) {
    video.showFrame(reader->FrameAt(t));
  } else {
    video.showFrame(VideoFrameAt(t, video.msPerFrameExact()));
  }
}

void ExecLoadAVI() {
  namespace P = params::LoadAVI;
  InitGLExtensions();
  KExecContext& ctx = ExecContext();
  auto* out = static_cast<KTexture*>(ctx.outputTexture);
  if (out == nullptr) return;
  const uint64_t revision = ctx.textRevision;
  const bool known = out->video && revision != 0 && out->video->textRevision() == revision;
  if (!known) {
    if (std::optional<KEmbeddedFile> file = ReadEmbeddedFile(ctx.String());
        file && !file->bytes.empty()) {
      // A new block with the same bytes (a reload, a key that writes the same file) keeps the
      // decoder and the frame it shows.
      if (!out->video || !out->video->plays(file->bytes)) {
        AttachVideo(*out, file->bytes, file->name);
      }
      out->video->setTextRevision(revision);
    }
  }
  ShowVideoAt(*out, ctx.Float(P::kTime));
}

}  // namespace drux
