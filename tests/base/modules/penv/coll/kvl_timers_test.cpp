// The timer table: registration, growth, reset and release, timing on a scripted clock, and
// the printed lines, per process and combined over the processes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "korvel/base/modules/auxil/kvl_alloc_fault.hpp"
#include "korvel/base/modules/kvl_timers.hpp"
#include "coll_env.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

std::vector<double> readings;
std::size_t next_reading = 0;
double scripted_clock() { return next_reading < readings.size() ? readings[next_reading++] : 0.0; }

// Fresh, empty timer storage and a clock that returns `r` in turn.
class Timers : public ::testing::Test {
 protected:
  void script(std::vector<double> r) {
    readings = std::move(r);
    next_reading = 0;
  }
  void SetUp() override {
    kvl_free_timers();
    old_ = kvl::timers::set_clock(&scripted_clock);
    script({});
  }
  void TearDown() override {
    kvl::alloc_fault::disarm();
    kvl::timers::set_clock(old_);
    kvl_free_timers();
  }
  static std::string printed(const kvl_print_timers_args& args) {
    ::testing::internal::CaptureStdout();
    kvl_print_timers(coll_ctxt(), args);
    return ::testing::internal::GetCapturedStdout();
  }

 private:
  kvl::timers::Clock old_ = nullptr;
};

const std::string kNeverStopped =
    "t1:                                  Sum:       0.00 Avg:       0.00 Max:       0.00 Min: **********\n";

TEST_F(Timers, NeverStoppedTimerPrintsAsterisksForItsMinimum) {
  EXPECT_EQ(kvl_get_timer_idx("t1"), 1);
  const std::string line = printed({.global = false});
  EXPECT_EQ(line, kNeverStopped);
  EXPECT_EQ(line.size(), 101u);
}

TEST_F(Timers, ThreeIntervalsGiveSumAverageMaximumAndMinimum) {
  const int32_t t = kvl_get_timer_idx("solve");
  script({10.0, 11.0, 20.0, 22.0, 30.0, 33.0});
  for (int k = 0; k < 3; ++k) {
    kvl_tic(t);
    kvl_toc(t);
  }
  EXPECT_EQ(kvl_get_timer(t), 3.0);
  EXPECT_EQ(printed({.global = false}),
            "solve:                               Sum:       6.00 Avg:       2.00 Max:       3.00 Min:       1.00\n");
}

TEST_F(Timers, StopWithoutStartMeasuresFromZero) {
  const int32_t t = kvl_get_timer_idx("x");
  script({12.5});
  kvl_toc(t);
  EXPECT_EQ(kvl_get_timer(t), 12.5);
}

TEST_F(Timers, IndicesOutsideTheRegisteredOnesAreIgnored) {
  const int32_t t = kvl_get_timer_idx("t1");
  script({1.0, 2.0, 3.0, 4.0, 5.0, 6.0});
  for (int32_t bad : {-1, 0, t + 1}) {
    kvl_tic(bad);
    kvl_toc(bad);
    EXPECT_EQ(kvl_get_timer(bad), 0.0);
  }
  EXPECT_EQ(next_reading, 0u);  // the clock was never read
  EXPECT_EQ(printed({.global = false}), kNeverStopped);
  EXPECT_EQ(printed({.idx = t + 1, .global = false}), "");
}

TEST_F(Timers, DescriptionsAreCutPaddedAndKeptOverAReset) {
  const std::string fifty(50, 'd');
  EXPECT_EQ(kvl_get_timer_idx(fifty), 1);
  const std::string thirty_five(35, 'e');
  EXPECT_EQ(kvl_get_timer_idx(thirty_five), 2);
  // 40 characters and the colon do not fit the label field: its leftmost 36 are written.
  EXPECT_EQ(printed({.idx = 1, .global = false}).substr(0, 37), std::string(36, 'd') + " ");
  // 35 characters and the colon fill it exactly.
  EXPECT_EQ(printed({.idx = 2, .global = false}).substr(0, 37), thirty_five + ": ");

  kvl_reset_timers();
  EXPECT_EQ(kvl_get_timer_idx(), 1);  // no description: the slot keeps its old one
  EXPECT_EQ(printed({.global = false}).substr(0, 36), std::string(36, 'd'));
}

TEST_F(Timers, CapacityGrowsInStepsOfFifty) {
  for (int32_t k = 1; k <= 50; ++k) ASSERT_EQ(kvl_get_timer_idx("t"), k);
  const int32_t last = kvl_get_timer_idx("t51");
  EXPECT_EQ(last, 51);
  script({1.0, 4.0});
  kvl_tic(last);
  kvl_toc(last);
  EXPECT_EQ(kvl_get_timer(last), 3.0);
  // The grown slot started clean.
  EXPECT_EQ(printed({.idx = 51, .global = false}),
            "t51:                                 Sum:       3.00 Avg:       3.00 Max:       3.00 Min:       3.00\n");
}

// Each of the three per-slot arrays failing in turn, at the first set-up and at a growth:
// registration gives -1 with the failing reallocation's 4025 record, registers nothing, and
// succeeds once memory is back.
TEST_F(Timers, FailedSetUpOrGrowthRegistersNothing) {
  int32_t saved_action = 0;
  kvl_get_erraction(saved_action);
  kvl_test::reset_error_state();
  struct Case {
    int64_t succeed;  // allocations that succeed before the failing one
    const char* name;
    int64_t count;
    const char* text;
  };
  const Case cases[] = {{0, "kvl_r_m_d_rk2", 7 * 50, "real(kvl_dpk_)"},
                        {1, "kvl_r_m_m_rk1", 50, "integer(kvl_mpk_)"},
                        {2, "kvl_string_item_real", 50, "type(kvl_string_item)"}};
  for (const bool growth : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (growth ? " at growth" : " at set-up"));
      kvl_free_timers();
      if (growth) {
        for (int32_t k = 1; k <= 50; ++k) ASSERT_EQ(kvl_get_timer_idx("t"), k);
      }
      kvl::alloc_fault::arm(c.succeed);
      EXPECT_EQ(kvl_get_timer_idx("lost"), -1);
      kvl::alloc_fault::disarm();
      ASSERT_EQ(kvl_get_numerr(), 1);
      const kvl_test::ErrorRecord r = kvl_test::pop_error_record();
      EXPECT_EQ(r.code, 4025);
      EXPECT_EQ(r.name, c.name);
      EXPECT_EQ(r.ints[0], growth ? 2 * c.count : c.count);
      EXPECT_EQ(r.text, c.text);
      // Nothing was registered: the next index is the one the failed call would have had.
      const int32_t next = growth ? 51 : 1;
      EXPECT_EQ(kvl_get_timer_idx("kept"), next);
      script({1.0, 3.0});
      kvl_tic(next);
      kvl_toc(next);
      EXPECT_EQ(printed({.idx = next, .global = false}),
                "kept:                                Sum:       2.00 Avg:       2.00 Max:       2.00 Min:       2.00\n");
    }
  }
  kvl_clean_errstack();
  kvl_set_erraction(saved_action);
}

// A set-up to fewer slots that fails after the record table has shrunk: the registrations
// beyond the new capacity are inert instead of reaching past the table.
TEST_F(Timers, FailedShrinkingSetUpLeavesNoIndexBeyondTheStorage) {
  int32_t saved_action = 0;
  kvl_get_erraction(saved_action);
  kvl_test::reset_error_state();
  for (int32_t k = 1; k <= 30; ++k) ASSERT_EQ(kvl_get_timer_idx("t"), k);
  kvl::alloc_fault::arm(1);  // the records shrink, the counts fail
  kvl_init_timers(10);
  kvl::alloc_fault::disarm();
  EXPECT_EQ(kvl_get_numerr(), 1);
  kvl_clean_errstack();
  kvl_set_erraction(saved_action);

  script({1.0, 2.0});
  kvl_tic(20);
  kvl_toc(20);
  EXPECT_EQ(kvl_get_timer(20), 0.0);
  EXPECT_EQ(next_reading, 0u);
  const std::string out = printed({.global = false});
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10);
  EXPECT_EQ(kvl_get_timer_idx("next"), 11);
}

TEST_F(Timers, IndicesFromBeforeAFreeAreInert) {
  const int32_t t = kvl_get_timer_idx("t1");
  kvl_free_timers();
  script({1.0, 2.0});
  kvl_tic(t);
  kvl_toc(t);
  EXPECT_EQ(kvl_get_timer(t), 0.0);
  EXPECT_EQ(printed({.global = false}), "");
  EXPECT_EQ(printed({}), "");  // collective, with no storage anywhere
  EXPECT_EQ(kvl_get_timer_idx("again"), 1);
}

TEST_F(Timers, LocalPrintingByOneProcessOrAll) {
  kvl_get_timer_idx("t1");
  EXPECT_EQ(printed({.proc = 0, .global = false}), coll_rank() == 0 ? kNeverStopped : "");
  EXPECT_EQ(printed({.proc = -1, .global = false}), kNeverStopped);
}

TEST_F(Timers, GlobalPrintingTakesTheLargestValuesAndTheSmallestMinimum) {
  const int32_t t = kvl_get_timer_idx("t1");
  // Process 1: intervals 0.2 and 4.8 (total 5); every other process 0.5 and 2.5 (total 3).
  if (coll_rank() == 1) {
    script({0.0, 0.2, 1.0, 5.8});
  } else {
    script({0.0, 0.5, 1.0, 3.5});
  }
  for (int k = 0; k < 2; ++k) {
    kvl_tic(t);
    kvl_toc(t);
  }
  const std::string out = printed({});
  if (coll_rank() != 0) {
    EXPECT_EQ(out, "");
  } else if (coll_np() == 1) {
    EXPECT_EQ(out, "t1:                                  Sum:       3.00 Avg:       1.50 Max:       2.50 Min:       0.50\n");
  } else {
    EXPECT_EQ(out, "t1:                                  Sum:       5.00 Avg:       2.50 Max:       4.80 Min:       0.20\n");
  }
}

TEST_F(Timers, GlobalPrintingCombinesOnlyTheTimersEveryProcessHolds) {
  // Process 0 registers 60 timers (two chunks of slots), the others one.
  const int32_t mine = coll_rank() == 0 ? 60 : 1;
  for (int32_t k = 0; k < mine; ++k) kvl_get_timer_idx("t" + std::to_string(k + 1));
  const std::string out = printed({});
  if (coll_rank() != 0) {
    EXPECT_EQ(out, "");
  } else if (coll_np() == 1) {
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 60);
  } else {
    EXPECT_EQ(out, kNeverStopped);
  }
  EXPECT_EQ(printed({.idx = 2}), coll_rank() == 0 && coll_np() == 1 ? "t2:" + kNeverStopped.substr(3) : "");
}

}  // namespace
