// A user's program: built against the installed (or added) library with the user's own flags,
// among them -march=native -ffp-contract=fast. What the library computes must not depend on them.
// installed_headers.hpp, written by the test, includes every installed header.
#include <complex>
#include <cstdio>
#include <string>

#include "installed_headers.hpp"

#if !defined(MPICH_SKIP_MPICXX) || !defined(OMPI_SKIP_MPICXX)
#error "korvel must define MPICH_SKIP_MPICXX and OMPI_SKIP_MPICXX for its users"
#endif

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("failed: %s\n", what);
    ++failures;
  }
}

// a = (1+e, 1+e), b = (1-e, 1-e): both products of the real part are 1-e*e, which rounds to 1,
// so the separately rounded real part is 0; a fused one is -e*e or e*e.
template <class R>
void check_product(R e, const char* what) {
  volatile R up = R(1) + e, down = R(1) - e;  // kept from constant folding
  const std::complex<R> a(up, up), b(down, down);
  const R own = a.real() * b.real() - a.imag() * b.imag();  // fused where the flags allow it
#ifdef __FMA__
  check(own != R(0), "the user's own product is fused (else this check shows nothing)");
#else
  if (own == R(0)) std::printf("note: no fused multiply-add here; the product check is weak\n");
#endif
  const std::complex<R> p = kvl::mul(a, b);
  check(p.real() == R(0) && p.imag() == R(2), what);
}

// One name of each family of the interface: taking their addresses makes the program link
// against the bodies they call, which the library must hold.
using any_fn = void (*)();
template <class... F>
int keep_addresses(F*... f) {
  static any_fn volatile held[] = {reinterpret_cast<any_fn>(f)...};
  return static_cast<int>(sizeof(held) / sizeof(held[0]));
}

int link_sample() {
  using alloc_form = void (*)(kvl_d_vect_type&, const kvl_desc_type&, int32_t&, kvl::geall::opt, kvl::geall::opt);
  return keep_addresses(
      // sparse header, value-typed defaults, COO storage, copies, normalisation, kernels
      &kvl_base_get_nrows, &kvl_lbase_transp_1mat, &kvl_base_mat_is_dev, &kvl_lbase_set_asb, &kvl_d_base_cssv,
      &kvl_s_base_vect_mv, &kvl_d_base_tril, &kvl_ld_base_mv_from_ifmt, &kvl_z_base_clone, &kvl_lc_base_csnm1,
      &kvl_d_coo_allocate_mnnz, &kvl_d_coo_reallocate_nz, &kvl_ld_coo_trim, &kvl_z_coo_get_nz_row,
      &kvl_d_coo_clean_zeros, &kvl_lz_coo_lset_nzeros, &kvl_c_coo_csput_a, &kvl_d_cp_coo_to_fmt,
      &kvl_ls_cp_coo_to_icoo, &kvl_d_fix_coo, &kvl_z_coo_csmv, &kvl_s_coo_cssm, &kvl_ld_coo_csgetrow,
      &kvl_lc_coo_maxval, &kvl_d_coo_spaxpby, &kvl_z_get_print_frmt,
      // dense vectors on a descriptor, checks, descriptor creation, registries, scatter, dot
      &kvl_dalloc_vect, &kvl_sfree_multivect, static_cast<alloc_form>(&kvl_geall), &kvl_chkvect, &kvl_chkmat,
      &kvl_cdals, &kvl_cdalv, &kvl_cdrep, &kvl_cd_inloc, &kvl_init_vect_defaults, &kvl_clear_vect_defaults,
      &kvl_dscatter_vect, &kvl_sdot_vect, &kvl_d_set_vect_default, &kvl_cdall, &kvl_cdasb, &mm_dvet_read);
}

}  // namespace

int main() {
  check(link_sample() > 0, "the sample of the interface links");
  check_product<float>(0x1p-13f, "kvl::mul<complex<float>> rounds each product");
  check_product<double>(0x1p-30, "kvl::mul<complex<double>> rounds each product");

  check(kvl_version_string_ == KVL_VERSION_STRING, "the version text comes from the version macros");
  check(std::to_string(KVL_VERSION_MAJOR) + "." + std::to_string(KVL_VERSION_MINOR) + "." +
                std::to_string(KVL_VERSION_PATCH) == KVL_VERSION_STRING,
        "the version macros agree with the version text");
  check(kvl_version_string_ == "3.9.0", "version 3.9.0");

  kvl_set_erraction(kvl_act_ret_);
  kvl_errpush(kvl_err_from_subroutine_, "consumer", {.a_err = "kvl_cdalv"});
  check(kvl_get_numerr() == 1, "the error stack holds the pushed record");
  kvl_clean_errstack();
  return failures == 0 ? 0 : 1;
}
