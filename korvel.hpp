// KORVEL: the whole public interface. One section per subsystem, one line per header; a header
// meant for users is listed here (what this file reaches is what gets installed).
#pragma once

// Core services: kinds and constants, the error stack, memory helpers, sorting and searching,
// in-place reordering, strings, timers, I/O units.
#include "korvel/base/modules/kvl_const.hpp"
#include "korvel/base/modules/kvl_error.hpp"
#include "korvel/base/modules/kvl_realloc.hpp"
#include "korvel/base/modules/kvl_timers.hpp"
#include "korvel/base/modules/auxil/kvl_ip_reord.hpp"
#include "korvel/base/modules/auxil/kvl_string.hpp"
#include "korvel/base/modules/infra/kvl_io.hpp"
#include "korvel/base/serial/sort/kvl_isort.hpp"
#include "korvel/base/serial/sort/kvl_msort.hpp"
#include "korvel/base/serial/sort/kvl_qsort.hpp"
#include "korvel/base/serial/sort/kvl_search.hpp"

// Parallel environment: contexts, collectives, point-to-point messages, the default storage
// registration at start-up and shut-down.
#include "korvel/base/modules/penv/kvl_penv_mod.hpp"
#include "korvel/base/modules/penv/kvl_a2av.hpp"
#include "korvel/base/modules/penv/kvl_bcast.hpp"
#include "korvel/base/modules/penv/kvl_msg_queue.hpp"
#include "korvel/base/modules/penv/kvl_p2p.hpp"
#include "korvel/base/modules/penv/kvl_reduce.hpp"
#include "korvel/base/modules/penv/kvl_scan.hpp"
#include "korvel/base/modules/penv/kvl_storage_defaults.hpp"

// Serial array kernels.
#include "korvel/base/serial/kvl_axpby.hpp"
#include "korvel/base/serial/kvl_exscan.hpp"
#include "korvel/base/serial/kvl_gelp.hpp"
#include "korvel/base/serial/kvl_gth.hpp"
#include "korvel/base/serial/kvl_sct.hpp"
#include "korvel/base/serial/kvl_upd.hpp"

// Dense vectors: storage classes, containers, default storage registry.
#include "korvel/base/modules/serial/kvl_base_vect.hpp"
#include "korvel/base/modules/serial/kvl_base_multivect.hpp"
#include "korvel/base/modules/serial/kvl_vect.hpp"
#include "korvel/base/modules/serial/kvl_vect_defaults.hpp"
#include "korvel/base/modules/serial/kvl_multivect.hpp"

// Index maps and communication descriptors.
#include "korvel/base/modules/desc/kvl_desc.hpp"
#include "korvel/base/modules/desc/kvl_desc_fronts.hpp"
#include "korvel/base/modules/desc/kvl_gen_block_map.hpp"
#include "korvel/base/modules/desc/kvl_glist_map.hpp"
#include "korvel/base/modules/desc/kvl_hash.hpp"
#include "korvel/base/modules/desc/kvl_hash_map.hpp"
#include "korvel/base/modules/desc/kvl_hashval.hpp"
#include "korvel/base/modules/desc/kvl_indx_map.hpp"
#include "korvel/base/modules/desc/kvl_list_map.hpp"
#include "korvel/base/modules/desc/kvl_repl_map.hpp"
#include "korvel/base/modules/tools/kvl_cd_tools.hpp"
#include "korvel/base/tools/kvl_cdall.hpp"
#include "korvel/base/tools/kvl_cdasb.hpp"
#include "korvel/base/tools/kvl_cdcrea.hpp"

// Distributed vector operations: argument checks, allocation on a descriptor, scatter, dot
// product, Matrix Market vector files.
#include "korvel/base/modules/kvl_check_mod.hpp"
#include "korvel/base/tools/kvl_geall.hpp"
#include "korvel/base/comm/kvl_scatter.hpp"
#include "korvel/base/korvel/kvl_gedot.hpp"
#include "korvel/util/kvl_mmio.hpp"

// Sparse matrix base classes.
#include "korvel/base/modules/serial/kvl_base_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_base_sparse_names.hpp"
#include "korvel/base/modules/serial/kvl_base_mat.hpp"
#include "korvel/base/modules/serial/kvl_base_mat_names.hpp"

// COO storage: construction, normalisation, conversion, kernels and extraction.
#include "korvel/base/modules/serial/kvl_coo_sparse_mat.hpp"
#include "korvel/base/modules/serial/kvl_coo_storage.hpp"
#include "korvel/base/modules/serial/kvl_coo_fix.hpp"
#include "korvel/base/modules/serial/kvl_coo_copy.hpp"
#include "korvel/base/modules/serial/kvl_coo_norms.hpp"
#include "korvel/base/modules/serial/kvl_coo_combine.hpp"

// CSR storage: construction and conversion.
#include "korvel/base/modules/serial/kvl_csr_sparse_mat.hpp"

// CSC storage: construction and conversion.
#include "korvel/base/modules/serial/kvl_csc_sparse_mat.hpp"
// CSR storage: products and sparse products.
#include "korvel/base/modules/serial/kvl_csr_products.hpp"

// CSR storage: kernels and sparse products.
// Triangular solves, norms, sums, diagonal and scalings.
#include "korvel/base/modules/serial/kvl_csr_solve.hpp"
#include "korvel/base/modules/serial/kvl_csr_norms.hpp"

// CSC storage: products and sparse products.
#include "korvel/base/modules/serial/kvl_csc_products.hpp"
// CSC storage: triangular solves, norms, sums, diagonal and scalings.
#include "korvel/base/modules/serial/kvl_csc_solve.hpp"
#include "korvel/base/modules/serial/kvl_csc_norms.hpp"

// Sparse matrix containers: the storage classes they create by name, the default storage
// registry, the containers, Matrix Market coordinate files.
#include "korvel/base/modules/serial/kvl_mat_classes.hpp"
#include "korvel/base/modules/serial/kvl_mat_defaults.hpp"
#include "korvel/base/modules/serial/kvl_spmat.hpp"
#include "korvel/util/kvl_mm_mat.hpp"
