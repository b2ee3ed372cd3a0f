// The MPI datatype handle and the message tag of each element type of the typed messages
// (m, e, s, d), read from the process-wide handles set at start-up.
#pragma once

#include <mpi.h>

#include <cstdint>
#include <type_traits>

#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"

namespace kvl::penv {

template <class T>
MPI_Datatype mpi_type() {
  using U = std::remove_const_t<T>;
  if constexpr (std::is_same_v<U, int32_t>) return kvl_mpi_mpk_;
  if constexpr (std::is_same_v<U, int64_t>) return kvl_mpi_epk_;
  if constexpr (std::is_same_v<U, float>) return kvl_mpi_r_spk_;
  if constexpr (std::is_same_v<U, double>) return kvl_mpi_r_dpk_;
}

// The tag of point-to-point messages carrying values of type T.
template <class T>
constexpr int32_t value_tag() {
  using U = std::remove_const_t<T>;
  if constexpr (std::is_same_v<U, int32_t>) return kvl_int4_tag;
  if constexpr (std::is_same_v<U, int64_t>) return kvl_int8_tag;
  if constexpr (std::is_same_v<U, float>) return kvl_real_tag;
  if constexpr (std::is_same_v<U, double>) return kvl_double_tag;
}

}  // namespace kvl::penv
