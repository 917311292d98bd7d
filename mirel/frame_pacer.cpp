#include "frame_pacer.h"

#include <algorithm>
#include <cmath>

namespace mirel {

int FramePacer::frames_for(double now_ms) {
  const double elapsed = now_ms - last_ms_;
  const bool fresh = !started_ || elapsed > kPauseMs || !std::isfinite(elapsed);
  started_ = true;
  last_ms_ = now_ms;
  if (fresh) {
    carry_ms_ = 0.0;
    return 1;
  }
  // A clock that stepped back runs nothing and counts on from its new reading.
  if (elapsed < 0.0) return 0;

  carry_ms_ += elapsed;
  const int due = static_cast<int>(std::floor((carry_ms_ + kSlackMs) / kFrameMs));
  const int frames = std::clamp(due, 0, kMaxFramesPerCall);
  carry_ms_ = std::min(carry_ms_ - frames * kFrameMs, kPauseMs);
  return frames;
}

void FramePacer::restart() {
  started_ = false;
  carry_ms_ = 0.0;
}

}  // namespace mirel
