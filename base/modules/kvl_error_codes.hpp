// Named error codes of the library (the messages are in the message table).
#pragma once

#include <cstdint>

inline constexpr int32_t kvl_err_mpi_error_ = 400;
inline constexpr int32_t kvl_err_missing_override_method_ = 700;
inline constexpr int32_t kvl_err_context_error_ = 2010;
inline constexpr int32_t kvl_err_initerror_neugh_procs_ = 2011;
inline constexpr int32_t kvl_err_alloc_dealloc_ = 4000;
inline constexpr int32_t kvl_err_internal_error_ = 4001;
inline constexpr int32_t kvl_err_from_subroutine_ = 4010;
inline constexpr int32_t kvl_err_alloc_request_ = 4025;
