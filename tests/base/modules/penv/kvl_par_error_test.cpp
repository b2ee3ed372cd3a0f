// Parallel error reporting without the abort: the print with process numbers, the handler
// at actions 0 and 1, and agreement on an error code.
#include <gtest/gtest.h>

#include <string>

#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "tests/base/modules/penv/penv_test_env.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using kvl_test::stderr_of;

// Error codes are read at action 0; afterwards the program's defaults are back.
struct ParError : kvl_test::ErrorStateTest {
  void TearDown() override {
    kvl_test::ErrorStateTest::TearDown();
    kvl_clear_global_checks();
    kvl_set_erraction(kvl_act_abort_);
  }
  // The reporting process: 2 when there is one, else the last.
  static int reporter() { return penv_size() > 2 ? 2 : penv_size() - 1; }
  static std::string header(int me) {
    return "Process: " + std::to_string(me) + ".  KORVEL Error (4010) in subroutine: kvl_foo\n";
  }
};

TEST_F(ParError, PrintCarriesTheProcessNumber) {
  const int me = penv_rank();
  if (me == reporter()) kvl_errpush(4010, "kvl_foo", {.a_err = "kvl_bar"});
  const std::string err = stderr_of([] { kvl_perror(penv_world(), false); });
  if (me == reporter()) {
    EXPECT_EQ(err, header(me) + "Error from call to subroutine kvl_bar\n");
  } else {
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(kvl_get_numerr(), 0);
  EXPECT_TRUE(kvl_errstatus_ok());
}

TEST_F(ParError, VerbosityTwoShowsEveryRecordNewestFirst) {
  kvl_set_errverbosity(2);
  kvl_errpush(30, "kvl_first", {.i_err = {3, 9}});
  kvl_errpush(4010, "kvl_foo", {.a_err = "kvl_first"});
  const std::string err = stderr_of([] { kvl_par_error_print_stack(penv_world()); });
  const std::string sep(50, '=');
  const std::string me = std::to_string(penv_rank());
  EXPECT_EQ(err.find(sep + "\n" + header(penv_rank())), 0u) << err;
  EXPECT_NE(err.find(sep + "\nProcess: " + me + ".  KORVEL Error (30) in subroutine: kvl_first\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TEST_F(ParError, NothingPendingPrintsNothingAndDoesNotAbort) {
  kvl_warning_push(4010, "kvl_foo");
  EXPECT_EQ(stderr_of([] {
              kvl_perror(penv_world());  // abrt absent: would abort if anything were fatal
              kvl_check_error(penv_world());
            }),
            "");
  EXPECT_EQ(kvl_get_numerr(), 1);
}

TEST_F(ParError, HandlerAtActionsZeroAndOne) {
  kvl_errpush(4010, "kvl_foo");
  EXPECT_EQ(stderr_of([] { kvl_par_error_handler(penv_world(), kvl_act_ret_); }), "");
  EXPECT_EQ(kvl_get_numerr(), 1);

  const std::string err = stderr_of([] { kvl_par_error_handler(penv_world(), kvl_act_print_); });
  EXPECT_EQ(err.find(header(penv_rank())), 0u) << err;
  int32_t act = -1;
  kvl_get_erraction(act);
  EXPECT_EQ(act, kvl_act_print_);
  EXPECT_EQ(kvl_get_numerr(), 0);
}

TEST_F(ParError, CheckErrorPrintsWhatIsPending) {
  kvl_errpush(4010, "kvl_foo");
  EXPECT_EQ(stderr_of([] { kvl_check_error(penv_world(), false); }).find(header(penv_rank())), 0u);
}

// A routine following the idiom on a context: its failure ends in the parallel handler.
void failing_routine(const kvl_ctxt_type& ctxt, int32_t& info) {
  kvl_err_scope es("kvl_foo", ctxt);
  info = es.fail(4010, {.a_err = "kvl_bar"});
}

TEST_F(ParError, ErrorScopeOnAContextUsesTheParallelHandler) {
  kvl_set_erraction(kvl_act_print_);
  int32_t info = 0;
  EXPECT_EQ(stderr_of([&] { failing_routine(penv_world(), info); }),
            header(penv_rank()) + "Error from call to subroutine kvl_bar\n");
  EXPECT_EQ(info, 4010);
  int32_t act = -1;
  kvl_get_erraction(act);
  EXPECT_EQ(act, kvl_act_print_);
}

TEST_F(ParError, ErrcommAgreesOnTheCodeOfLargestMagnitude) {
  const int me = penv_rank();
  struct Case {
    const char* what;
    int32_t reporter_code;
    int32_t want;
  };
  for (const Case& c : {Case{"4010 on one", 4010, 4010}, Case{"-5 on one", -5, -5}}) {
    SCOPED_TRACE(c.what);
    int32_t err = me == reporter() ? c.reporter_code : 0;
    kvl_errcomm_i(penv_world(), err);  // global checks off: unchanged
    EXPECT_EQ(err, me == reporter() ? c.reporter_code : 0);
    kvl_set_global_checks(true);
    fckvl_errcomm(penv_world(), err);
    EXPECT_EQ(err, c.want);
    kvl_clear_global_checks();
  }
  // Equal magnitudes of both signs: every process ends with the same code.
  kvl_set_global_checks(true);
  int32_t err = me % 2 ? -7 : 7;
  kvl_errcomm_i(penv_world(), err);
  EXPECT_EQ(err, 7);
  // A context without a communicator exchanges nothing.
  const kvl_ctxt_type none;
  err = me == reporter() ? 4010 : 0;
  kvl_errcomm_i(none, err);
  EXPECT_EQ(err, me == reporter() ? 4010 : 0);
}

}  // namespace
