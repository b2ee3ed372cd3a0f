// Kinds, named constants, process-wide unit numbers, MPI datatype handles, byte sizes,
// and the parallel context handle.
#pragma once

#include <mpi.h>

#include <complex>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korvel/base/modules/kvl_error_codes.hpp"
#include "korvel/kvl_version.hpp"

// Kinds: the width in bytes of the numbers of each kind.
inline constexpr int kvl_spk_ = 4;
inline constexpr int kvl_dpk_ = 8;
inline constexpr int kvl_i2pk_ = 2;
inline constexpr int kvl_mpk_ = 4;
inline constexpr int kvl_epk_ = 8;
inline constexpr int kvl_ipk_ = 4;
inline constexpr int kvl_lpk_ = 8;
inline constexpr int kvl_spk_p_ = 6;
inline constexpr int kvl_spk_r_ = 37;
inline constexpr int kvl_dpk_p_ = 15;
inline constexpr int kvl_dpk_r_ = 307;
inline constexpr int i2ndig = 4;
inline constexpr int indig = 8;
inline constexpr int lndig = 12;

using kvl_i2pk = int16_t;
using kvl_ipk = int32_t;
using kvl_mpk = int32_t;
using kvl_lpk = int64_t;
using kvl_epk = int64_t;
using kvl_spk = float;
using kvl_dpk = double;
using kvl_cpk = std::complex<float>;
using kvl_zpk = std::complex<double>;

// Small constants of every integer kind.
inline constexpr int32_t izero = 0, ione = 1, itwo = 2, ithree = 3, imone = -1;
// Same type as the izero group, so overload resolution and template deduction cannot tell the two
// groups apart; the same holds for the lzero and ezero groups.
inline constexpr int32_t mzero = 0, mone = 1, mtwo = 2, mthree = 3, mmone = -1;
inline constexpr int64_t lzero = 0, lone = 1, ltwo = 2, lthree = 3, lmone = -1;
inline constexpr int64_t ezero = 0, eone = 1, etwo = 2, ethree = 3, emone = -1;
// Typed int16_t for deduction, but arithmetic on them promotes to int, so a result needs a cast to
// get back to this kind.
inline constexpr int16_t i2zero = 0, i2one = 1, i2two = 2, i2three = 3, i2mone = -1;

inline constexpr float szero = 0.0f, sone = 1.0f;
inline constexpr double dzero = 0.0, done = 1.0;
inline constexpr std::complex<float> czero{0.0f, 0.0f}, cone{1.0f, 0.0f};
inline constexpr std::complex<double> zzero{0.0, 0.0}, zone{1.0, 0.0};
// Slightly under half the spacing above 1.0f (2^-24, about 5.96e-8), so 1.0f + s_epstol rounds to
// 1.0f in round-to-nearest.
inline constexpr float s_epstol = 5.0e-8f;
// Likewise just under 2^-53 (about 1.1102e-16): 1.0 + d_epstol rounds to 1.0.
inline constexpr double d_epstol = 1.1e-16;

inline constexpr bool kvl_i_is_complex_ = false, kvl_l_is_complex_ = false, kvl_m_is_complex_ = false,
                      kvl_e_is_complex_ = false, kvl_s_is_complex_ = false, kvl_d_is_complex_ = false,
                      kvl_ls_is_complex_ = false, kvl_ld_is_complex_ = false;
inline constexpr bool kvl_c_is_complex_ = true, kvl_z_is_complex_ = true, kvl_lc_is_complex_ = true,
                      kvl_lz_is_complex_ = true;

inline constexpr std::string_view kvl_version_string_ = KVL_VERSION_STRING;
inline constexpr int32_t kvl_version_major_ = KVL_VERSION_MAJOR;
inline constexpr int32_t kvl_version_minor_ = KVL_VERSION_MINOR;
inline constexpr int32_t kvl_patchlevel_ = KVL_VERSION_PATCH;

inline constexpr int32_t kvl_root_ = 0;
inline constexpr int32_t kvl_success_ = 0;

// Sort and search codes.
inline constexpr int32_t kvl_sort_up_ = 1;
// Each down code is the negative of its up code: the sign carries the direction and the magnitude,
// 1 to 4, the ordering. A new pair must keep this symmetry.
inline constexpr int32_t kvl_sort_down_ = -1;
inline constexpr int32_t kvl_lsort_up_ = 2;
inline constexpr int32_t kvl_lsort_down_ = -2;
inline constexpr int32_t kvl_asort_up_ = 3;
inline constexpr int32_t kvl_asort_down_ = -3;
inline constexpr int32_t kvl_alsort_up_ = 4;
inline constexpr int32_t kvl_alsort_down_ = -4;
// Values repeat between groups (0 is also kvl_find_any_, 1 is also kvl_sort_up_), so a code has
// meaning only for the argument it belongs to.
inline constexpr int32_t kvl_sort_ovw_idx_ = 0;
inline constexpr int32_t kvl_sort_keep_idx_ = 1;
inline constexpr int32_t kvl_find_any_ = 0;
inline constexpr int32_t kvl_find_first_ge_ = 1;
inline constexpr int32_t kvl_find_last_le_ = 2;

// Sparse matrix states, duplicate policies, update modes, sort status, remote build.
inline constexpr int32_t kvl_spmat_null_ = 0;
inline constexpr int32_t kvl_spmat_bld_ = 1;
inline constexpr int32_t kvl_spmat_asb_ = 2;
// 4, not 3: the three non-null states are distinct powers of two.
inline constexpr int32_t kvl_spmat_upd_ = 4;
inline constexpr int32_t kvl_dupl_add_ = 0;
inline constexpr int32_t kvl_dupl_ovwrt_ = 1;
inline constexpr int32_t kvl_dupl_err_ = 2;
// An alias, so the default follows kvl_dupl_add_; being 0, it is also what a zero-initialized
// policy field selects.
inline constexpr int32_t kvl_dupl_def_ = kvl_dupl_add_;
inline constexpr int32_t kvl_upd_srch_ = 98764;
inline constexpr int32_t kvl_upd_perm_ = 98765;
inline constexpr int32_t kvl_upd_dflt_ = kvl_upd_srch_;
inline constexpr int32_t kvl_unsorted_ = 0;
inline constexpr int32_t kvl_row_major_ = 1;
inline constexpr int32_t kvl_col_major_ = 2;
inline constexpr int32_t kvl_matbld_noremote_ = 0;
inline constexpr int32_t kvl_matbld_remote_ = 1;

inline constexpr int32_t kvl_invalid_ = -1;
inline constexpr int32_t kvl_heap_resize = 200;
inline constexpr int32_t kvl_ireg_flgs_ = 10;
inline constexpr int32_t kvl_ip2_ = 0;
inline constexpr int32_t kvl_iflag_ = 2;
inline constexpr int32_t kvl_ichk_ = 3;
inline constexpr int32_t kvl_nnzt_ = 4;
inline constexpr int32_t kvl_zero_ = 5;
inline constexpr int32_t kvl_ipc_ = 6;
inline constexpr char kvl_topdef_ = ' ';
inline constexpr char kvl_all_ = 'A';

// Process-wide unit numbers (settable).
inline int32_t kvl_err_unit = 0;
// Inline variables are one object across all translation units, so a new value applies to the
// whole process. 0, 5 and 6 follow the usual Fortran numbering for the error, input and output
// units.
inline int32_t kvl_inp_unit = 5;
inline int32_t kvl_out_unit = 6;

// MPI datatype handles of the kinds: 0 until the parallel environment starts.
inline MPI_Datatype kvl_mpi_ipk_ = 0;
// The literal 0 initializes the handle whether the MPI library defines it as an integer or as a
// pointer. It names no usable type, so no MPI call may take it before start-up sets it.
inline MPI_Datatype kvl_mpi_mpk_ = 0;
inline MPI_Datatype kvl_mpi_lpk_ = 0;
inline MPI_Datatype kvl_mpi_epk_ = 0;
inline MPI_Datatype kvl_mpi_i2pk_ = 0;
inline MPI_Datatype kvl_mpi_r_spk_ = 0;
inline MPI_Datatype kvl_mpi_r_dpk_ = 0;
inline MPI_Datatype kvl_mpi_c_spk_ = 0;
inline MPI_Datatype kvl_mpi_c_dpk_ = 0;

// Byte sizes of the kinds; the real ones are measured at start-up.
inline int64_t kvl_sizeof_i2p = 2;
inline int64_t kvl_sizeof_mp = 4;
inline int64_t kvl_sizeof_ip = 4;
inline int64_t kvl_sizeof_lp = 8;
inline int64_t kvl_sizeof_ep = 8;
// Zero until measured: a byte count worked out too early, such as 100 * kvl_sizeof_sp, comes out
// as 0 rather than 400.
inline int64_t kvl_sizeof_sp = 0;
inline int64_t kvl_sizeof_dp = 0;

// The parallel context: one optional communicator handle. Absent means no context;
// MPI_COMM_NULL means this process is not a member. Copies are independent values.
struct kvl_ctxt_type {
  // Copying duplicates the handle, not the communicator, so two copies name the same one and
  // release() on one leaves the other's handle in place.
  std::optional<MPI_Comm> ctxt;

  // Sets both outputs on either path: the Fortran handle with info 0, or -1 with
  // kvl_err_mpi_error_ when no handle is held.
  void get_i_ctxt(int32_t& ictxt, int32_t& info) const;
  // Also true for a held MPI_COMM_NULL, so this does not test membership.
  bool has_handle() const { return ctxt.has_value(); }
  // Drops the handle (the communicator itself is not freed).
  void release() { ctxt.reset(); }
};

void kvl_get_i_ctxt(const kvl_ctxt_type& ctxt, int32_t& ictxt, int32_t& info);
// Compares handles, not process groups: a duplicated communicator with the same members counts as
// different. Two absent contexts are equal.
bool kvl_cmp_ctxt(const kvl_ctxt_type& ctxt1, const kvl_ctxt_type& ctxt2);

// Writes *ret unconditionally, so ret must point to valid storage.
extern "C" void kvi_c_diffadd(const void* p1, const void* p2, int64_t* ret);
