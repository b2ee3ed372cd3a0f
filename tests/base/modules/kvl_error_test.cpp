/*
 * Tests the error stack through its public functions: records are pushed with a code, a routine
 * name, integers and a text, and then popped, printed or cleaned. The stack, the action taken on
 * an error, the verbosity and the debug settings are global state that every function here reads
 * or changes, so the tests run in a fixture and the order of calls within a test matters. The last
 * part covers kvl_err_scope, which wraps a routine: it saves the action, records a failure under
 * the name of the routine, and restores the action when it ends.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <string>
#include <type_traits>

#include "korvel/base/modules/infra/kvl_type_traits.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "tests/support/kvl_test_error.hpp"

namespace {

using ErrorStack = kvl_test::ErrorStateTest;
using kvl_test::stderr_of;

// Starts with values that the tests never push, so an output that kvl_errpop did not write can be
// told from one it wrote.
struct Popped {
  int32_t code = -99;
  kvl::RoutineName name{"untouched"};
  std::array<int64_t, 5> ints{-1, -1, -1, -1, -1};
  kvl::ErrorText text{"untouched"};
};

// Takes the newest record off the stack; on an empty stack the starting values come back.
Popped pop() {
  Popped p;
  kvl_errpop(p.code, p.name, p.ints, p.text);
  return p;
}

using Ints = std::array<int64_t, 5>;

// The line printed before each record when the verbosity is 2; at verbosity 1 it is absent.
const std::string kSep(50, '=');
const std::string kCdall = "KORVEL Error (4010) in subroutine: kvl_cdall\nError from call to subroutine kvl_cdalv\n";

// Each list fills the slots from the first one, in the order m, e, i, l, and a later list
// overwrites an earlier one. In the case with all four, m gives {10, 11, 12, 13, 0}, e makes it
// {20, 21, 22, 13, 0}, i {30, 31, 22, 13, 0} and l {40, 31, 22, 13, 0}. Values past the fifth are
// dropped and unfilled slots are zero.
TEST_F(ErrorStack, IntegerFillOrder) {
  const int32_t seven[] = {1, 2, 3, 4, 5, 6, 7};
  struct {
    const char* what;
    kvl_err_args args;
    Ints want;
  } cases[] = {
      {"i over m", {.i_err = {7, 8}, .m_err = {1, 2, 3}}, {7, 8, 3, 0, 0}},
      {"l over m", {.l_err = {9}, .m_err = {1, 2, 3, 4, 5, 6}}, {9, 2, 3, 4, 5}},
      {"first five of seven", {.i_err = seven}, {1, 2, 3, 4, 5}},
      {"e over m, sign kept", {.m_err = {-1, -2, -3}, .e_err = {-5000000000LL}}, {-5000000000LL, -2, -3, 0, 0}},
      {"m, e, i, l", {.i_err = {30, 31}, .l_err = {40}, .m_err = {10, 11, 12, 13}, .e_err = {20, 21, 22}},
       {40, 31, 22, 13, 0}},
      {"none", {}, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    kvl_errpush(30, "r", c.args);
    const Popped p = pop();
    EXPECT_EQ(p.code, 30) << c.what;
    EXPECT_EQ(p.ints, c.want) << c.what;
  }
  EXPECT_TRUE(kvl_errstatus_ok());
}

// Records come back newest first, so "short" is popped before the long name. Names take 20
// characters and texts 40; a text not given is all blanks.
TEST_F(ErrorStack, NameAndTextAreCutAndPadded) {
  kvl_errpush(4010, "abcdefghijklmnopqrstuvwxy", {.a_err = std::string(45, 't')});
  kvl_errpush(4010, "short");
  Popped p = pop();
  EXPECT_EQ(p.name.full(), "short               ");
  EXPECT_EQ(p.text.full(), std::string(40, ' '));
  p = pop();
  EXPECT_EQ(p.name.full(), "abcdefghijklmnopqrst");
  EXPECT_EQ(p.text.full(), std::string(40, 't'));
}

TEST_F(ErrorStack, StatusAndCounts) {
  EXPECT_TRUE(kvl_errstatus_ok());
  kvl_warning_push(1, "w");
  EXPECT_TRUE(kvl_errstatus_warning());
  kvl_errpush(4010, "kvl_cdall", {.a_err = "kvl_cdalv"});
  EXPECT_TRUE(kvl_errstatus_fatal());
  EXPECT_EQ(kvl_get_errstatus(), kvl_err_fatal_);
  kvl_warning_push(1, "w");  // a warning never lowers a fatal status
  EXPECT_EQ(kvl_get_errstatus(), kvl_err_fatal_);
  EXPECT_EQ(kvl_get_numerr(), 3);
  // Removes the newer warning; the error and the first warning remain, so the status must still be
  // fatal.
  pop();
  EXPECT_EQ(kvl_get_errstatus(), kvl_err_fatal_);
  kvl_clean_errstack();
  EXPECT_EQ(kvl_get_numerr(), 0);
  EXPECT_TRUE(kvl_errstatus_ok());
  kvl_clean_errstack();  // empty: nothing changes
  EXPECT_TRUE(kvl_errstatus_ok());
}

TEST_F(ErrorStack, PopOnEmptyStackLeavesOutputs) {
  const Popped p = pop();
  EXPECT_EQ(p.code, -99);
  EXPECT_EQ(p.name, "untouched");
  EXPECT_EQ(p.ints, (Ints{-1, -1, -1, -1, -1}));
  EXPECT_EQ(p.text, "untouched");
  EXPECT_TRUE(kvl_errstatus_ok());
}

TEST_F(ErrorStack, AchErrpopFillsTheTopReport) {
  kvl::Array1<kvl::MessageLine> msg;
  kvl_ach_errpop(msg);  // empty stack: the array stays absent
  EXPECT_FALSE(msg.allocated());
  kvl_errpush(30, "kvl_mmsort", {.i_err = {3, 2}});
  kvl_errpush(4010, "kvl_cdall", {.a_err = "kvl_cdalv"});
  // Allocated with five lines on purpose: the pop must bring the array to the size of the report,
  // two lines, and keep nothing of the old extent.
  ASSERT_TRUE(msg.allocate(5));
  kvl_ach_errpop(msg);
  ASSERT_EQ(msg.size(), 2);
  EXPECT_EQ(msg(1), "KORVEL Error (4010) in subroutine: kvl_cdall");
  EXPECT_EQ(msg(2), "Error from call to subroutine kvl_cdalv");
  EXPECT_TRUE(kvl_errstatus_fatal());
  kvl_ach_errpop(msg);
  // The older record has code 30, whose message takes two lines after the header.
  ASSERT_EQ(msg.size(), 3);
  EXPECT_EQ(msg(3), "current value is 2");
  EXPECT_TRUE(kvl_errstatus_ok());
}

TEST_F(ErrorStack, SerrorPrintsOneRecordAndEmptiesTheStack) {
  kvl_errpush(4010, "kvl_cdall", {.a_err = "kvl_cdalv"});
  EXPECT_EQ(kvl_get_numerr(), 1);
  EXPECT_EQ(stderr_of(kvl_serror), kCdall);
  EXPECT_EQ(kvl_get_numerr(), 0);
  EXPECT_TRUE(kvl_errstatus_ok());
}

// A stack holding only warnings is neither printed nor emptied, unlike one that holds an error.
TEST_F(ErrorStack, SerrorWithOnlyWarningsPrintsNothing) {
  kvl_warning_push(2, "w", {.a_err = "x"});
  EXPECT_EQ(stderr_of(kvl_serror), "");
  EXPECT_EQ(kvl_get_numerr(), 1);
  EXPECT_TRUE(kvl_errstatus_warning());
}

TEST_F(ErrorStack, VerbosityOneShowsNewestOnlyTwoShowsAll) {
  // Pushes from the innermost routine outwards, as a failing chain of calls does, so the newest
  // record belongs to the outermost routine.
  const auto push3 = [] {
    kvl_errpush(30, "kvl_mmsort", {.i_err = {3, 2}});
    kvl_errpush(4010, "kvl_inner", {.a_err = "kvl_mmsort"});
    kvl_errpush(4010, "kvl_cdall", {.a_err = "kvl_cdalv"});
  };
  push3();
  kvl_set_errverbosity(1);
  EXPECT_EQ(stderr_of(kvl_serror), kCdall);
  // The two older records are discarded too, although they were never shown; push3 therefore has
  // to run again for the next part.
  EXPECT_EQ(kvl_get_numerr(), 0);

  push3();
  kvl_set_errverbosity(2);
  EXPECT_EQ(stderr_of(kvl_serror), kSep + "\n" + kCdall + kSep +
                                       "\nKORVEL Error (4010) in subroutine: kvl_inner\n"
                                       "Error from call to subroutine kvl_mmsort\n" +
                                       kSep +
                                       "\nKORVEL Error (30) in subroutine: kvl_mmsort\n"
                                       "input argument n. 3 has an invalid value\ncurrent value is 2\n");
  EXPECT_EQ(kvl_get_numerr(), 0);
  EXPECT_TRUE(kvl_errstatus_ok());
}

TEST_F(ErrorStack, HandlerActions) {
  // 0: nothing printed, the record stays.
  kvl_set_erraction(kvl_act_print_);
  kvl_errpush(4010, "kvl_cdall", {.a_err = "kvl_cdalv"});
  // The action was set to print just before, so the next check proves that the handler stores the
  // value it is given.
  EXPECT_EQ(stderr_of([] { kvl_ser_error_handler(kvl_act_ret_); }), "");
  EXPECT_TRUE(kvl_is_erract_return());
  EXPECT_EQ(kvl_get_numerr(), 1);
  // 1 and 5: printed, stack emptied, the action left at the value given.
  for (int32_t act : {kvl_act_print_, 5}) {
    // The first round uses the record left by the part above, and the second needs a new one
    // because printing emptied the stack.
    if (kvl_get_numerr() == 0) kvl_errpush(4010, "kvl_cdall", {.a_err = "kvl_cdalv"});
    EXPECT_EQ(stderr_of([act] { kvl_ser_error_handler(act); }), kCdall) << act;
    EXPECT_EQ(kvl_get_numerr(), 0);
    int32_t now = -1;
    kvl_get_erraction(now);
    EXPECT_EQ(now, act);
  }
}

using ErrorStackDeathTest = ErrorStack;

TEST_F(ErrorStackDeathTest, HandlerAtAbortPrintsAndExitsWithStatusOne) {
  // In this style the child process runs the test binary again up to the death statement, instead
  // of going on from a fork of the running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kvl_errpush(4010, "kvl_cdall", {.a_err = "kvl_cdalv"});
        kvl_ser_error_handler(kvl_act_abort_);
      },
      testing::ExitedWithCode(1), testing::Eq(kCdall));
  // A failing scope under the default action stops the same way.
  EXPECT_EXIT(
      {
        kvl_set_erract_abort();
        kvl_err_scope es("kvl_cdall");
        es.fail_from("kvl_cdalv");
      },
      testing::ExitedWithCode(1), testing::Eq(kCdall));
}

// A process may end with a long stack still pending (failures under action 0 that nobody
// cleaned), here from a thread with a small stack, as a process's last thread can be.
TEST_F(ErrorStackDeathTest, ExitWithALongStackPending) {
  // The block runs in a child process, so the records pushed there never reach the stack of this
  // one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 256 * 1024);
        pthread_t t;
        pthread_create(
            &t, &attr,
            [](void*) -> void* {
              // std::exit runs the final destructors on this thread, which has only 256 KiB of
              // stack. Releasing the records with one nested call for each would overflow it, and
              // the exit status would not be 0.
              for (int k = 0; k < 100000; ++k) kvl_errpush(4010, "kvl_cdall", {.a_err = "kvl_cdalv"});
              std::exit(0);
            },
            nullptr);
        pthread_join(t, nullptr);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ErrorStack, ActionSaveRestoreAndSetters) {
  kvl_set_erract_abort();
  int32_t first = -1, second = -1;
  kvl_erractionsave(first);
  // Saving also sets the action to return, so a second save reads that value and not the user's
  // action. Only the value from the first save brings the user's action back.
  kvl_erractionsave(second);
  EXPECT_EQ(first, kvl_act_abort_);
  EXPECT_EQ(second, kvl_act_ret_);
  kvl_erractionrestore(first);
  EXPECT_TRUE(kvl_is_erract_abort());
  kvl_set_erract_print();
  EXPECT_TRUE(kvl_is_erract_print());
  kvl_set_erract_return();
  EXPECT_TRUE(kvl_is_erract_return());
  kvl_set_erraction(7);  // stored as given
  int32_t now = 0;
  kvl_get_erraction(now);
  EXPECT_EQ(now, 7);
  EXPECT_FALSE(kvl_is_erract_abort() || kvl_is_erract_print() || kvl_is_erract_return());
}

TEST_F(ErrorStack, DebugAndGlobalSettings) {
  struct {
    int32_t in, stored;
  } units[] = {{-3, 0}, {6, 6}, {0, 0}, {42, 42}};
  // A negative unit is replaced by 0, other values are kept.
  for (const auto& u : units) {
    kvl_set_debug_unit(u.in);
    EXPECT_EQ(kvl_get_debug_unit(), u.stored) << u.in;
  }
  // kvl_err_unit is a global variable, so it must be put back before later checks use it.
  const int32_t saved_err_unit = kvl_err_unit;
  kvl_err_unit = -2;  // a negative unit that is the error unit is accepted
  kvl_set_debug_unit(-2);
  EXPECT_EQ(kvl_get_debug_unit(), -2);
  kvl_err_unit = saved_err_unit;
  kvl_set_debug_unit(0);

  // Negative debug levels become 0, while the verbosity further down keeps a negative value.
  kvl_set_debug_level(-1);
  EXPECT_EQ(kvl_get_debug_level(), 0);
  kvl_set_debug_level(3);
  EXPECT_EQ(kvl_get_debug_level(), 3);
  kvl_set_debug_level(0);
  kvl_set_serial_debug_level(-4);
  EXPECT_EQ(kvl_get_serial_debug_level(), 0);
  kvl_set_serial_debug_level(9);
  EXPECT_EQ(kvl_get_serial_debug_level(), 9);
  kvl_set_serial_debug_level(0);
  kvl_set_errverbosity(-3);  // stored as given
  EXPECT_EQ(kvl_get_errverbosity(), -3);

  EXPECT_FALSE(kvl_get_global_checks());
  // Called without an argument it turns the checks on.
  kvl_set_global_checks();
  EXPECT_TRUE(kvl_get_global_checks());
  kvl_set_global_checks(false);
  EXPECT_FALSE(kvl_get_global_checks());
  kvl_set_global_checks(true);
  kvl_clear_global_checks();
  EXPECT_FALSE(kvl_get_global_checks());
}

// The variants with plain arguments work on the same stack and the same action as the kvl_
// functions, so the two kinds can be mixed. The integers come in as 32-bit values and are stored
// as 64-bit ones.
TEST_F(ErrorStack, PlainArgumentEntryPoints) {
  const int32_t ints[5] = {2, 10, 20, 0, 0};
  fckvl_errpush(36, "kvl_name", ints);
  EXPECT_EQ(fckvl_get_errstatus(), kvl_err_fatal_);
  const Popped p = pop();
  EXPECT_EQ(p.code, 36);
  EXPECT_EQ(p.ints, (Ints{2, 10, 20, 0, 0}));
  EXPECT_EQ(p.text.full(), std::string(40, ' '));

  fckvl_errpush(36, "kvl_name", ints);
  EXPECT_EQ(stderr_of(fckvl_serror),
            "KORVEL Error (36) in subroutine: kvl_name\nSize of input array argument n. 2 is too small.\n"
            "Current value is 10 Should be at least 20\n");

  int32_t v = 0, act = -1, act2 = -1;
  fckvl_set_errverbosity(2);
  fckvl_get_errverbosity(v);
  EXPECT_EQ(v, 2);
  kvl_set_erract_print();
  fckvl_erractionsave(act);
  fckvl_get_erraction(act2);
  EXPECT_EQ(act, kvl_act_print_);
  EXPECT_EQ(act2, kvl_act_ret_);
  fckvl_erractionrestore(act);
  EXPECT_TRUE(kvl_is_erract_print());
}

// The idiom helper: the outermost routine prints with the user's action; inner ones only push.
void inner(int32_t n, int32_t& info) {
  // With n = -3 the record gets code 10 and the integers {1, -3}: the position of the argument and
  // its value.
  kvl_err_scope es("kvl_inner");
  info = 0;
  if (n < 0) info = es.fail(kvl_err_iarg_neg_, {.i_err = {1, n}});
}

// Adds its own record on top of the one from inner, so a full report starts with the outer routine
// and ends at the cause.
void outer(int32_t n, int32_t& info) {
  kvl_err_scope es("kvl_outer");
  info = 0;
  inner(n, info);
  if (info != 0) info = es.fail_from("kvl_inner");
}

TEST_F(ErrorStack, ScopeIdiom) {
  int32_t info = -1;
  kvl_set_erract_print();
  EXPECT_EQ(stderr_of([&] { outer(4, info); }), "");
  EXPECT_EQ(info, 0);
  EXPECT_TRUE(kvl_is_erract_print());  // restored on success

  // At verbosity 1 only the record of kvl_outer would be shown.
  kvl_set_errverbosity(2);
  EXPECT_EQ(stderr_of([&] { outer(-3, info); }), kSep +
                                                     "\nKORVEL Error (4010) in subroutine: kvl_outer\n"
                                                     "Error from call to subroutine kvl_inner\n" +
                                                     kSep +
                                                     "\nKORVEL Error (10) in subroutine: kvl_inner\n"
                                                     "input argument n. 1 cannot be less than 0\n"
                                                     "current value is -3\n");
  EXPECT_EQ(info, kvl_err_from_subroutine_);
  EXPECT_TRUE(kvl_is_erract_print());

  // Under action 0 the records stay for the caller.
  kvl_set_erract_return();
  outer(-3, info);
  // One record from each of the two scopes; nothing was printed, so the caller has to pop or clean
  // them.
  EXPECT_EQ(kvl_get_numerr(), 2);
  EXPECT_TRUE(kvl_errstatus_fatal());
}

// The scope refers to its context until it ends: a temporary context would be gone by then.
static_assert(std::is_constructible_v<kvl_err_scope, std::string_view, const kvl_ctxt_type&>);
// A const reference alone would also accept a temporary, so that constructor has to be ruled out
// separately; this line stops the build if it becomes available.
static_assert(!std::is_constructible_v<kvl_err_scope, std::string_view, kvl_ctxt_type>);

TEST_F(ErrorStack, ScopeKeepsItsOwnCopyOfTheName) {
  {
    kvl_err_scope es(std::string("kvl_built_") + "name");  // the temporary dies here
    EXPECT_EQ(es.name(), "kvl_built_name");
    es.fail(kvl_err_invalid_input_);
  }
  {
    // The view points into a temporary that is gone after this statement, so the scope must have
    // copied the name. For double the "?" becomes "d".
    kvl_err_scope es(kvl::lettered_name<double>("?axpby").view());
    es.fail(kvl_err_invalid_input_);
  }
  EXPECT_EQ(pop().name, "daxpby");
  EXPECT_EQ(pop().name, "kvl_built_name");
}

// A literal is kept by reference and any other name copied; either way the scope and its
// records see the name as a record stores it: cut to 20 characters.
TEST_F(ErrorStack, ScopeNameCutToTwentyCharacters) {
  const std::string long_name = "kvl_a_rather_long_routine_name";
  {
    kvl_err_scope es("kvl_a_rather_long_routine_name");
    EXPECT_EQ(es.name(), "kvl_a_rather_long_ro");
    es.fail(kvl_err_invalid_input_);
  }
  {
    // The same characters as a string_view, not a literal, so that the copying way is tested too.
    kvl_err_scope es{std::string_view(long_name)};
    EXPECT_EQ(es.name(), "kvl_a_rather_long_ro");
    es.fail(kvl_err_invalid_input_);
  }
  EXPECT_EQ(pop().name.full(), "kvl_a_rather_long_ro");
  EXPECT_EQ(pop().name.full(), "kvl_a_rather_long_ro");
}

}  // namespace
