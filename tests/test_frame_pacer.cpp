// Game frames per screen refresh: game time keeps to the clock on screens of
// any rate, and pauses and odd clocks neither burst nor go negative.
#include "frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mirel {
namespace {

// A deterministic wobble in [-amplitude, amplitude] ms, the same on every
// standard library.
class Jitter {
 public:
  explicit Jitter(double amplitude) : amplitude_(amplitude) {}
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    const double unit = static_cast<double>(state_ >> 11) / 9007199254740992.0;  // [0, 1)
    return amplitude_ * (2.0 * unit - 1.0);
  }

 private:
  double amplitude_;
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

// Refresh times of a `hz` screen starting at `start_ms` for `seconds`, each
// moved by up to `jitter_ms` (the refresh grid itself does not drift).
std::vector<double> refreshes(double hz, double seconds, double jitter_ms = 0.0, double start_ms = 1000.0) {
  Jitter jitter(jitter_ms);
  std::vector<double> times;
  const int count = static_cast<int>(std::lround(hz * seconds));
  for (int i = 0; i <= count; ++i) times.push_back(start_ms + i * 1000.0 / hz + jitter.next());
  return times;
}

struct Counts {
  int total = 0;
  std::vector<int> counts;
};

Counts feed(FramePacer& pacer, const std::vector<double>& times) {
  Counts run;
  for (double t : times) {
    const int n = pacer.frames_for(t);
    run.counts.push_back(n);
    run.total += n;
  }
  return run;
}

void expect_counts_within(const Counts& run, int low, int high, const std::string& what) {
  for (std::size_t i = 0; i < run.counts.size(); ++i) {
    ASSERT_GE(run.counts[i], low) << what << ", refresh " << i;
    ASSERT_LE(run.counts[i], high) << what << ", refresh " << i;
  }
}

TEST(FramePacer, GameTimeKeepsToTheClockAtEveryRate) {
  struct Case {
    double hz;
    double jitter_ms;
  };
  const Case cases[] = {{30, 0},   {60, 0},   {75, 0},  {120, 0}, {144, 0},     {30, 3},
                        {60, 1.5}, {75, 1.5}, {120, 1}, {144, 1}, {59.94, 0.5}, {240, 0.5}};
  for (const Case& c : cases) {
    for (double seconds : {1.0, 10.0, 60.0}) {
      FramePacer pacer;
      const Counts run = feed(pacer, refreshes(c.hz, seconds, c.jitter_ms));
      const std::string what = std::to_string(c.hz) + " Hz, jitter " + std::to_string(c.jitter_ms) + " ms, " +
                               std::to_string(seconds) + " s";
      EXPECT_NEAR(run.total, 60.0 * seconds, 1.0) << what;
      expect_counts_within(run, 0, FramePacer::kMaxFramesPerCall, what);
    }
  }
}

TEST(FramePacer, EvenScreensGetAnEvenRhythm) {
  // A 60 Hz screen whose refresh times wobble still runs exactly one frame
  // per refresh (no 0-then-2 stutter), a 30 Hz one two, a 120 Hz one one
  // frame every other refresh.
  struct Case {
    double hz;
    double jitter_ms;
    std::vector<int> pattern;
  };
  const Case cases[] = {{60, 0, {1}}, {60, 1.5, {1}}, {30, 0, {2}}, {30, 1.5, {2}}, {120, 0, {0, 1}}};
  for (const Case& c : cases) {
    FramePacer pacer;
    const Counts run = feed(pacer, refreshes(c.hz, 5.0, c.jitter_ms));
    ASSERT_EQ(run.counts[0], 1) << "the first call";
    for (std::size_t i = 1; i < run.counts.size(); ++i) {
      ASSERT_EQ(run.counts[i], c.pattern[(i - 1) % c.pattern.size()])
          << c.hz << " Hz, jitter " << c.jitter_ms << " ms, refresh " << i;
    }
  }
}

TEST(FramePacer, FirstCallAndRestartRunExactlyOne) {
  for (double start : {0.0, 16.0, 123456.75, -5000.0}) {
    FramePacer pacer;
    EXPECT_EQ(pacer.frames_for(start), 1) << "first call at " << start;
    EXPECT_EQ(pacer.frames_for(start + 100.0), FramePacer::kMaxFramesPerCall) << "100 ms later";
    // After a restart the time since the last call does not count, however
    // long or short it was.
    for (double gap : {1.0, 100.0, 249.0, 10000.0}) {
      pacer.restart();
      start += gap;
      EXPECT_EQ(pacer.frames_for(start), 1) << "restart, then " << gap << " ms";
    }
  }
}

TEST(FramePacer, LongPauseIsDroppedNotCaughtUp) {
  // One second at 60 Hz, a gap (hidden tab, stopped loop), one more second.
  for (double gap_ms : {300.0, 5000.0, 3600.0 * 1000.0}) {
    FramePacer pacer;
    const std::vector<double> before = refreshes(60, 1.0, 0.5, 0.0);
    feed(pacer, before);
    const double resume = before.back() + gap_ms;
    EXPECT_EQ(pacer.frames_for(resume), 1) << "first refresh after a " << gap_ms << " ms gap";
    std::vector<double> after = refreshes(60, 1.0, 0.5, resume);
    after.erase(after.begin());
    const Counts run = feed(pacer, after);
    EXPECT_NEAR(run.total, 60.0, 1.0) << "the second after a " << gap_ms << " ms gap";
    expect_counts_within(run, 0, 1, "60 Hz after the gap");
  }
}

TEST(FramePacer, ShortStallIsMadeUpTwoFramesAtATime) {
  // A refresh that comes late (a busy page) but within the pause threshold
  // is game time all the same: on a screen faster than 30 Hz the refreshes
  // after it make it up, never more than two frames each, and game time ends
  // level with the clock.
  struct Case {
    double hz;
    double stall_ms;
  };
  const Case cases[] = {{60, 50}, {60, 120}, {60, 240}, {144, 50}, {144, 240}, {75, 200}, {120, 200}};
  for (const Case& c : cases) {
    FramePacer pacer;
    std::vector<double> times = refreshes(c.hz, 1.0, 0.0, 0.0);
    const double resume = times.back() + c.stall_ms;
    for (double t : refreshes(c.hz, 1.0, 0.0, resume)) times.push_back(t);
    const Counts run = feed(pacer, times);
    const std::string what = std::to_string(c.hz) + " Hz, stall of " + std::to_string(c.stall_ms) + " ms";
    expect_counts_within(run, 0, FramePacer::kMaxFramesPerCall, what);
    EXPECT_NEAR(run.total, 1 + times.back() / FramePacer::kFrameMs, 1.0) << what;
  }
}

TEST(FramePacer, SlowScreenPlaysSlowerWithoutALaterBurst) {
  // A 20 Hz screen gets two frames a refresh (40 a second) and no more; when
  // it speeds up again, at most the carried kPauseMs is made up.
  FramePacer pacer;
  const std::vector<double> slow = refreshes(20, 5.0, 0.0, 0.0);
  const Counts slow_run = feed(pacer, slow);
  expect_counts_within(slow_run, 0, FramePacer::kMaxFramesPerCall, "20 Hz");
  EXPECT_EQ(slow_run.total, 1 + 2 * (static_cast<int>(slow.size()) - 1));

  std::vector<double> fast = refreshes(60, 1.0, 0.0, slow.back());
  fast.erase(fast.begin());
  const Counts fast_run = feed(pacer, fast);
  expect_counts_within(fast_run, 0, FramePacer::kMaxFramesPerCall, "60 Hz after 20 Hz");
  EXPECT_GE(fast_run.total, 60);
  EXPECT_LE(fast_run.total, 60 + FramePacer::kPauseMs / FramePacer::kFrameMs + 1);
}

TEST(FramePacer, ClockGoingBackRunsNothingThenCountsOn) {
  for (double back_ms : {0.5, 20.0, 1000.0, 1e9}) {
    FramePacer pacer;
    const std::vector<double> times = refreshes(60, 0.5, 0.0, 10000.0);
    const double back = times.back() - back_ms;
    feed(pacer, times);
    EXPECT_EQ(pacer.frames_for(back), 0) << "a step back of " << back_ms << " ms";
    std::vector<double> after = refreshes(60, 1.0, 0.0, back);
    after.erase(after.begin());
    const Counts run = feed(pacer, after);
    expect_counts_within(run, 0, 1, "after a step back");
    EXPECT_NEAR(run.total, 60.0, 1.0) << "the second after a step back of " << back_ms << " ms";
  }
  // A clock that keeps wobbling back and forth never gives a negative count.
  FramePacer pacer;
  Jitter jitter(30.0);
  double t = 0.0;
  for (int i = 0; i < 2000; ++i) {
    t += 5.0 + jitter.next();
    ASSERT_GE(pacer.frames_for(t), 0) << "call " << i;
  }
}

}  // namespace
}  // namespace mirel
