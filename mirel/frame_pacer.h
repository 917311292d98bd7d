// Game frames for a loop the display drives. The game counts time in frames
// of 1/60 s (the answer message lasts 60 of them), but a browser calls its
// frame function once per refresh of the screen, which may be 30, 60, 75,
// 120 or 144 times a second. Given the time of each refresh, the pacer says
// how many whole game frames to run so that game time keeps to the clock.
// It knows nothing of SDL or the browser; the browser entry feeds it.
#pragma once

namespace mirel {

class FramePacer {
 public:
  // One game frame, in milliseconds.
  static constexpr double kFrameMs = 1000.0 / 60.0;
  // The most game frames one refresh runs: enough for a 30 Hz screen. Time
  // a late refresh could not cover is carried and made up by the following
  // refreshes, two frames at a time.
  static constexpr int kMaxFramesPerCall = 2;
  // A gap longer than this is a pause (hidden tab, loop stopped while idle):
  // the time is dropped instead of caught up. It also bounds the time
  // carried: a screen too slow to keep up plays slower, without a backlog
  // that would run in a burst once it speeds up.
  static constexpr double kPauseMs = 250.0;
  // Refresh times wander by a millisecond or two (the loop reads the clock
  // when its callback runs, not at the refresh itself); a frame that is this
  // close to due runs now and its lead is taken from the next one, so a
  // 60 Hz screen gets one frame per refresh instead of alternating 0 and 2.
  static constexpr double kSlackMs = kFrameMs / 4.0;

  // The game frames to run for a refresh at `now_ms` (any clock in
  // milliseconds that only moves forward; a step back runs nothing). The
  // first call, and the first after restart(), runs exactly one.
  int frames_for(double now_ms);

  // Forgets the clock: for a loop that was stopped and starts again, whose
  // first refresh must run one frame whatever time has passed.
  void restart();

 private:
  bool started_ = false;
  double last_ms_ = 0.0;
  // Time owed to the game, less the frames already run for it; within
  // [-kSlackMs, kPauseMs].
  double carry_ms_ = 0.0;
};

}  // namespace mirel
