// The process-wide error stack, error status and action, verbosity and debug settings,
// the serial printer and handler, and the error-idiom helper.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvel/base/modules/infra/kvl_array.hpp"
#include "korvel/base/modules/infra/kvl_text.hpp"
#include "korvel/base/modules/kvl_const.hpp"

inline constexpr int32_t kvl_act_ret_ = 0;
inline constexpr int32_t kvl_act_print_ = 1;
inline constexpr int32_t kvl_act_abort_ = 2;
inline constexpr int32_t kvl_no_err_ = 0;
inline constexpr int32_t kvl_err_warning_ = 1;
inline constexpr int32_t kvl_err_fatal_ = 2;
inline constexpr int32_t kvl_debug_ext_ = 1;
inline constexpr int32_t kvl_debug_outer_ = 2;
inline constexpr int32_t kvl_debug_comp_ = 3;
inline constexpr int32_t kvl_debug_inner_ = 4;
inline constexpr int32_t kvl_debug_serial_ = 8;
inline constexpr int32_t kvl_debug_serial_comp_ = 9;
inline constexpr int32_t kvl_max_errmsg_len_ = 132;

// Up to five integers of one kind for an error record; only the first five count.
template <class I>
class kvl_err_list {
 public:
  kvl_err_list() = default;
  kvl_err_list(std::initializer_list<I> v) { fill(v.begin(), v.size()); }
  kvl_err_list(std::span<const I> v) { fill(v.data(), v.size()); }  // NOLINT
  kvl_err_list(const std::vector<I>& v) { fill(v.data(), v.size()); }  // NOLINT
  template <std::size_t N>
  kvl_err_list(const I (&v)[N]) {  // NOLINT
    fill(v, N);
  }
  const I* begin() const { return vals_.data(); }
  const I* end() const { return vals_.data() + n_; }
  std::size_t size() const { return n_; }

 private:
  void fill(const I* p, std::size_t n) {
    n_ = n < 5 ? n : 5;
    for (std::size_t k = 0; k < n_; ++k) vals_[k] = p[k];
  }
  std::array<I, 5> vals_{};
  std::size_t n_ = 0;
};

// The optional parts of a record: kvl_errpush(30, "kvl_mmsort", {.i_err = {3, dir}}).
struct kvl_err_args {
  std::string_view a_err{};
  kvl_err_list<int32_t> i_err{};
  kvl_err_list<int64_t> l_err{};
  kvl_err_list<int32_t> m_err{};
  kvl_err_list<int64_t> e_err{};
};

struct kvl_errstack_node {
  int32_t err_code = 0;
  kvl::RoutineName routine{};
  std::array<int64_t, 5> e_err_data{};
  kvl::ErrorText a_err_data{};
};

// Pushing and popping.
void kvl_errpush(int32_t err_c, std::string_view r_name, const kvl_err_args& args = {});
void kvl_warning_push(int32_t err_c, std::string_view r_name, const kvl_err_args& args = {});
void kvl_errpop(int32_t& err_c, kvl::RoutineName& r_name, std::array<int64_t, 5>& e_e_d, kvl::ErrorText& a_e_d);
void kvl_ach_errpop(kvl::Array1<kvl::MessageLine>& achmsg);
void kvl_clean_errstack();

// Status and counts.
bool kvl_errstatus_ok();
bool kvl_errstatus_warning();
bool kvl_errstatus_fatal();
int32_t kvl_get_errstatus();
int32_t kvl_get_numerr();

// Verbosity and debugging.
int32_t kvl_get_errverbosity();
void kvl_set_errverbosity(int32_t v);
int32_t kvl_get_debug_level();
void kvl_set_debug_level(int32_t level);
int32_t kvl_get_serial_debug_level();
void kvl_set_serial_debug_level(int32_t level);
int32_t kvl_get_debug_unit();
void kvl_set_debug_unit(int32_t unit);

// Error action.
void kvl_erractionsave(int32_t& err_act);
void kvl_erractionrestore(int32_t err_act);
void kvl_set_erraction(int32_t err_act);
void kvl_get_erraction(int32_t& err_act);
void kvl_set_erract_return();
void kvl_set_erract_print();
void kvl_set_erract_abort();
bool kvl_is_erract_return();
bool kvl_is_erract_print();
bool kvl_is_erract_abort();

// Global agreement on error codes.
bool kvl_get_global_checks();
void kvl_set_global_checks(bool val = true);
void kvl_clear_global_checks();

// Message table: the report of one record (header and the code's lines). A null `me`
// means "no process number".
void kvl_ach_errmsg(kvl::Array1<kvl::MessageLine>& achmsg, int32_t err_c, std::string_view r_name,
                    const std::array<int64_t, 5>& e_e_d, std::string_view a_e_d, const int32_t* me = nullptr);
void kvl_errmsg(int32_t iunit, int32_t err_c, std::string_view r_name, const std::array<int64_t, 5>& e_e_d,
                std::string_view a_e_d, const int32_t* me = nullptr);

// The printer of both reporters: writes the pending records to kvl_err_unit (verbosity 1:
// the newest only, the rest dropped; 2 or more: each, newest first, after a line of 50 "="),
// with the process number `me` in every header unless it is null, and flushes the unit.
// Callers test that an error is pending.
void kvl_print_error_stack(const int32_t* me);

// Serial reporting.
void kvl_serror();
void kvl_ser_error_handler(int32_t err_act);
void kvl_ser_error_print_stack();

// Parallel reporting (with the parallel environment).
void kvl_perror(const kvl_ctxt_type& ctxt, std::optional<bool> abrt = std::nullopt);
void kvl_par_error_handler(const kvl_ctxt_type& ctxt, int32_t err_act);
void kvl_par_error_print_stack(const kvl_ctxt_type& ctxt);
void kvl_check_error(const kvl_ctxt_type& ctxt, std::optional<bool> abrt = std::nullopt);
void kvl_errcomm_i(const kvl_ctxt_type& ctxt, int32_t& err);

// Plain-argument entry points.
void fckvl_errpush(int32_t err_c, std::string_view r_name, const int32_t (&i_err)[5]);
void fckvl_serror();
int32_t fckvl_get_errstatus();
void fckvl_get_errverbosity(int32_t& v);
void fckvl_set_errverbosity(int32_t v);
void fckvl_erractionsave(int32_t& err_act);
void fckvl_get_erraction(int32_t& err_act);
void fckvl_erractionrestore(int32_t err_act);
void fckvl_perror(const kvl_ctxt_type& ctxt);
void fckvl_errcomm(const kvl_ctxt_type& ctxt, int32_t& err);

// The process-wide error action and status, read and set inline by kvl_err_scope (and by
// nothing else outside the error module).
namespace kvl::err_detail {
extern int32_t err_action;
extern int32_t error_status;
}  // namespace kvl::err_detail

// The error idiom. At construction the action is saved (and switched to return); fail()
// pushes a record under the routine's name; when the scope ends, the handler runs with the
// saved action if anything failed, otherwise the saved action is restored. The name is
// kept as the record stores it (20 characters).
//
//   void kvl_foo(int32_t n, int32_t& info) {
//     kvl_err_scope es("kvl_foo");
//     info = 0;
//     if (n < 0) { info = es.fail(kvl_err_iarg_neg_, {.i_err = {1, n}}); return; }
//   }
//
// Cost when nothing fails: two loads and two stores of the process-wide settings and none
// of the name's characters. A character array (a string literal) is kept by reference; any
// other name is copied into the scope at once (at most 20 characters, no padding), so a name
// built on the spot is safe. The record's padded name is built only by fail().
class kvl_err_scope {
 public:
  template <std::size_t N>
  explicit kvl_err_scope(const char (&name)[N]) noexcept {  // serial handler
    keep_literal(name, N);
    enter();
  }
  explicit kvl_err_scope(std::string_view name) noexcept {  // serial handler
    keep_copy(name);
    enter();
  }
  template <std::size_t N>
  kvl_err_scope(const char (&name)[N], const kvl_ctxt_type& ctxt) noexcept : kvl_err_scope(name) {
    on_context(ctxt);  // parallel handler
  }
  kvl_err_scope(std::string_view name, const kvl_ctxt_type& ctxt) noexcept : kvl_err_scope(name) {
    on_context(ctxt);  // parallel handler
  }
  template <std::size_t N>
  kvl_err_scope(const char (&name)[N], kvl_ctxt_type&& ctxt) = delete;  // kept by reference
  kvl_err_scope(std::string_view name, kvl_ctxt_type&& ctxt) = delete;  // kept by reference
  kvl_err_scope(const kvl_err_scope&) = delete;
  kvl_err_scope& operator=(const kvl_err_scope&) = delete;
  ~kvl_err_scope() {
    if (!failed_) [[likely]] {
      kvl::err_detail::err_action = err_act_;
    } else {
      finish_failed();
    }
  }

  // Pushes a record under this routine's name and marks the scope failed; returns the code.
  int32_t fail(int32_t code, const kvl_err_args& args = {});
  // Record 4010 naming the callee that failed; returns 4010.
  int32_t fail_from(std::string_view callee) { return fail(kvl_err_from_subroutine_, {.a_err = callee}); }
  // Marks the scope failed without a record (the callee's record stands).
  void mark_failed() { failed_ = true; }
  bool failed() const { return failed_; }
  // An error was pending when the scope began (or is now): kvl_errstatus_fatal() inline.
  static bool error_pending() { return kvl::err_detail::error_status == kvl_err_fatal_; }
  int32_t saved_action() const { return err_act_; }
  std::string_view name() const { return kvl::trim_right({name_, len_}); }

 private:
  static constexpr std::size_t kept = kvl::RoutineName::length;
  void keep_literal(const char* s, std::size_t n) {
    std::size_t k = 0;
    while (k < n && k < kept && s[k] != '\0') ++k;
    name_ = s;
    len_ = static_cast<uint8_t>(k);
  }
  void keep_copy(std::string_view s) {
    len_ = static_cast<uint8_t>(s.size() < kept ? s.size() : kept);
    std::memcpy(own_, s.data(), len_);
    name_ = own_;
  }
  void enter() {
    err_act_ = kvl::err_detail::err_action;
    kvl::err_detail::err_action = kvl_act_ret_;
  }
  void on_context(const kvl_ctxt_type& ctxt);
  void finish_failed();

  const char* name_ = nullptr;  // the literal, or own_
  const kvl_ctxt_type* ctxt_ = nullptr;
  void (*par_handler_)(const kvl_ctxt_type&, int32_t) = nullptr;
  int32_t err_act_ = 0;
  uint8_t len_ = 0;
  bool failed_ = false;
  char own_[kept];  // a copied name; left unset for a literal
};
