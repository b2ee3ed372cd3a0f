// The error stack and the process-wide error settings.
#include <algorithm>
#include <memory>

#include "korvel/base/modules/kvl_error.hpp"

// The action and the status are plain integers with constant initial values: set before any
// code runs and never destroyed, like the rest of the state.
namespace kvl::err_detail {
constinit int32_t err_action = kvl_act_abort_;
constinit int32_t error_status = kvl_no_err_;
}  // namespace kvl::err_detail

namespace {

using kvl::err_detail::err_action;
using kvl::err_detail::error_status;

struct StackNode {
  kvl_errstack_node rec;
  std::unique_ptr<StackNode> next;
};

struct ErrorState {
  std::unique_ptr<StackNode> top;
  int32_t n_elems = 0;
  int32_t verbosity_level = 1;
  int32_t debug_level = 0;
  int32_t debug_unit = 0;
  int32_t serial_debug_level = 0;
  bool comm_global_checks = false;
};

// Never destroyed: records still pending at exit are not freed one by one down a long chain,
// and errors pushed from other static destructors still find the stack.
ErrorState& state() {
  static auto* s = new ErrorState;
  return *s;
}

void set_errstatus(int32_t ircode) { error_status = ircode; }

template <class I>
void fill_ints(std::array<int64_t, 5>& dst, const kvl_err_list<I>& src) {
  std::size_t k = 0;
  for (I v : src) dst[k++] = static_cast<int64_t>(v);
}

void stackpush(int32_t err_c, std::string_view r_name, const kvl_err_args& a) {
  auto node = std::make_unique<StackNode>();
  node->rec.err_code = err_c;
  node->rec.routine = r_name;
  node->rec.a_err_data = a.a_err;
  // Fixed order: m, e, i, l; a later list overwrites the leading positions.
  fill_ints(node->rec.e_err_data, a.m_err);
  fill_ints(node->rec.e_err_data, a.e_err);
  fill_ints(node->rec.e_err_data, a.i_err);
  fill_ints(node->rec.e_err_data, a.l_err);
  auto& s = state();
  node->next = std::move(s.top);
  s.top = std::move(node);
  ++s.n_elems;
}

// Unlinks the top record; the status falls to 0 when the stack becomes empty.
std::unique_ptr<StackNode> pop_top() {
  auto& s = state();
  std::unique_ptr<StackNode> node = std::move(s.top);
  if (node) {
    s.top = std::move(node->next);
    --s.n_elems;
  }
  if (!s.top) set_errstatus(kvl_no_err_);
  return node;
}

}  // namespace

void kvl_errpush(int32_t err_c, std::string_view r_name, const kvl_err_args& args) {
  set_errstatus(kvl_err_fatal_);
  stackpush(err_c, r_name, args);
}

void kvl_warning_push(int32_t err_c, std::string_view r_name, const kvl_err_args& args) {
  if (error_status != kvl_err_fatal_) set_errstatus(kvl_err_warning_);
  stackpush(err_c, r_name, args);
}

void kvl_errpop(int32_t& err_c, kvl::RoutineName& r_name, std::array<int64_t, 5>& e_e_d, kvl::ErrorText& a_e_d) {
  std::unique_ptr<StackNode> node = pop_top();
  if (!node) return;
  err_c = node->rec.err_code;
  r_name = node->rec.routine;
  e_e_d = node->rec.e_err_data;
  a_e_d = node->rec.a_err_data;
}

void kvl_ach_errpop(kvl::Array1<kvl::MessageLine>& achmsg) {
  if (!state().top) {
    set_errstatus(kvl_no_err_);
    return;
  }
  achmsg.deallocate();
  const kvl_errstack_node& r = state().top->rec;
  kvl_ach_errmsg(achmsg, r.err_code, r.routine.full(), r.e_err_data, r.a_err_data.full());
  pop_top();
}

void kvl_clean_errstack() {
  while (state().top) pop_top();
}

bool kvl_errstatus_ok() { return error_status == kvl_no_err_; }
bool kvl_errstatus_warning() { return error_status == kvl_err_warning_; }
bool kvl_errstatus_fatal() { return error_status == kvl_err_fatal_; }
int32_t kvl_get_errstatus() { return error_status; }
int32_t kvl_get_numerr() { return state().n_elems; }

int32_t kvl_get_errverbosity() { return state().verbosity_level; }
void kvl_set_errverbosity(int32_t v) { state().verbosity_level = v; }
int32_t kvl_get_debug_level() { return state().debug_level; }
void kvl_set_debug_level(int32_t level) { state().debug_level = std::max(level, 0); }
int32_t kvl_get_serial_debug_level() { return state().serial_debug_level; }
void kvl_set_serial_debug_level(int32_t level) { state().serial_debug_level = std::max(level, 0); }
int32_t kvl_get_debug_unit() { return state().debug_unit; }
void kvl_set_debug_unit(int32_t unit) {
  state().debug_unit = (unit >= 0 || unit == kvl_err_unit || unit == kvl_out_unit) ? unit : 0;
}

void kvl_erractionsave(int32_t& err_act) {
  err_act = err_action;
  err_action = kvl_act_ret_;
}
void kvl_erractionrestore(int32_t err_act) { err_action = err_act; }
void kvl_set_erraction(int32_t err_act) { err_action = err_act; }
void kvl_get_erraction(int32_t& err_act) { err_act = err_action; }
void kvl_set_erract_return() { err_action = kvl_act_ret_; }
void kvl_set_erract_print() { err_action = kvl_act_print_; }
void kvl_set_erract_abort() { err_action = kvl_act_abort_; }
bool kvl_is_erract_return() { return err_action == kvl_act_ret_; }
bool kvl_is_erract_print() { return err_action == kvl_act_print_; }
bool kvl_is_erract_abort() { return err_action == kvl_act_abort_; }

bool kvl_get_global_checks() { return state().comm_global_checks; }
void kvl_set_global_checks(bool val) { state().comm_global_checks = val; }
void kvl_clear_global_checks() { state().comm_global_checks = false; }
