// Serial printing and handling of the error stack, and the error-idiom helper.
#include <cstdlib>
#include <string>

#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/modules/kvl_error.hpp"

void kvl_print_error_stack(const int32_t* me) {
  int32_t code = 0;
  kvl::RoutineName name;
  std::array<int64_t, 5> ints{};
  kvl::ErrorText text;
  if (kvl_get_errverbosity() <= 1) {
    kvl_errpop(code, name, ints, text);
    kvl_errmsg(kvl_err_unit, code, name.full(), ints, text.full(), me);
    kvl_clean_errstack();
  } else {
    const std::string separator(50, '=');
    while (kvl_get_numerr() > 0) {
      kvl::io::write_line(kvl_err_unit, separator);
      kvl_errpop(code, name, ints, text);
      kvl_errmsg(kvl_err_unit, code, name.full(), ints, text.full(), me);
    }
  }
  kvl::io::flush(kvl_err_unit);
}

// The error unit is flushed whether or not anything is printed.
void kvl_serror() {
  if (kvl_errstatus_fatal()) {
    kvl_print_error_stack(nullptr);
  } else {
    kvl::io::flush(kvl_err_unit);
  }
}

void kvl_ser_error_print_stack() { kvl_serror(); }

void kvl_ser_error_handler(int32_t err_act) {
  kvl_erractionrestore(err_act);
  if (err_act == kvl_act_ret_) return;
  kvl_serror();
  // A stop on error is a failure of the process.
  if (err_act == kvl_act_abort_) std::exit(1);
}

void kvl_err_scope::finish_failed() {
  if (par_handler_) {
    par_handler_(*ctxt_, err_act_);
  } else {
    kvl_ser_error_handler(err_act_);
  }
}

int32_t kvl_err_scope::fail(int32_t code, const kvl_err_args& args) {
  failed_ = true;
  kvl_errpush(code, {name_, len_}, args);
  return code;
}
