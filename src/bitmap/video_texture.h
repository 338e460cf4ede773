// video_texture - KAVI, a video embedded in the project shown as a GL texture, and the
// "Load AVI" operator that drives it from its Time parameter.
//
// The KAVI keeps its own copy of the embedded bytes (the decoder reads them between executions,
// while the operator's string block may be replaced) and a platform video reader over that copy.
// The operator looks at its block only when the block's text revision changes: an execution whose
// frame stays the same costs a few comparisons, one whose frame changes its decode and one texture
// update. The texture is created once at the video's size; each shown frame
// replaces its image. A KAVI belongs to the KTexture it was attached to (KTexture::video) and
// dies with the last record sharing that texture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "gl/gl.h"

namespace drux {

class KTexture;
class KVideoReader;

// The name the memory file is known by in diagnostics.
inline constexpr const char* kVideoPseudoFileName = "test.DRUX+";

class KAVI {
 public:
  // Opens the video in `data` and creates `texture`'s image at its size (black). Stays not ready
  // when texture or data is missing, or the video cannot be opened. `name` is the embedded
  // file's name; its extension may select a container other than AVI.
  KAVI(KTexture* texture, std::span<const uint8_t> data, std::string_view name = {});
  virtual ~KAVI();
  KAVI(const KAVI&) = delete;
  KAVI& operator=(const KAVI&) = delete;

  // Shows frame n mod frameCount (negative n shows frame 0); nothing when not ready. Past the
  // end of a clip whose data is cut short its last frame shows, and one message says so.
  void showFrame(int64_t n);
  // Whether this video was made from exactly these bytes.
  bool plays(std::span<const uint8_t> data) const;
  // The text revision (KExecContext::textRevision) of the block last found to hold these bytes:
  // while an execution sees the same number, the block is neither read nor compared again.
  uint64_t textRevision() const { return textRevision_; }
  void setTextRevision(uint64_t revision) { textRevision_ = revision; }

  bool ready() const { return ready_; }
  bool opened() const { return opened_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int frameCount() const { return frameCount_; }
  float msPerFrame() const { return static_cast<float>(msPerFrame_); }
  double msPerFrameExact() const { return msPerFrame_; }
  int shownFrame() const { return shownFrame_; }  // -1 before the first
  const KVideoReader* reader() const { return reader_.get(); }

 private:
  std::vector<uint8_t> data_;  // before reader_: the reader borrows it
  std::unique_ptr<KVideoReader> reader_;
  GLuint glName_ = 0;  // the texture's name at creation; shared records keep it alive
  int width_ = 0, height_ = 0;
  int frameCount_ = 0;
  double msPerFrame_ = 0.0;
  int shownFrame_ = -1;
  int requested_ = -1;
  uint64_t textRevision_ = 0;
  bool ready_ = false;
  bool opened_ = false;
  bool endReported_ = false;
};

// Releases the texture's GL image if it has one, sets linear filtering without mipmaps or
// anisotropy, and gives it a new KAVI over `data` (the old one, if any, is closed first).
void AttachVideo(KTexture& texture, std::span<const uint8_t> data, std::string_view name = {});
// Shows the frame of time t (seconds) of the attached video. AVI: frame VideoFrameAt(t), 24
// frames per second when the video states no duration. Other containers: the frame whose
// presentation interval holds t (KVideoReader::FrameAt), so a variable frame rate keeps its
// timing. Nothing without a video.
void ShowVideoAt(KTexture& texture, float t);
// Added to t / secondsPerFrame before truncating, with the float's rounding: in frames.
inline constexpr double kVideoFrameTolerance = 1e-3;
// The frame index time t selects: trunc(t / secondsPerFrame + tolerance), secondsPerFrame =
// msPerFrame / 1000, or 1/24 when msPerFrame is not above 0; the tolerance is a thousandth of a
// frame plus 2^-24 of the quotient (a float's rounding), so frame k shows from t = k / rate, the
// float nearest it included (truncation alone showed k - 1 for many k at matched rates). It
// stays below a tenth of a frame up to 10 hours at 30 fps. Negative or non-finite
// times give 0. Worked in double: in single precision msPerFrame * 0.001 comes out a hair above
// 1/25 and Time equal to a 25 fps clip's length would show its last frame instead of frame 0.
int64_t VideoFrameAt(float t, double msPerFrame);

}  // namespace drux
