// What the CSR and CSC solve and pass benchmarks share: the 2-D 5-point Laplacian of a
// 1000 x 1000 grid by lines (bench_laplacian.hpp: 10^6 lines, 4,996,000 entries, indices
// ascending, d) or a triangle of it, the same matrix in Eigen and Eigen's solves of its lower
// triangle, inner_cssv on that triangle paired with a baseline of the same system, and scalv
// paired with the plain loop over the same arrays. L is the library's layout
// (kvl::compressed::csr_layout or csc_layout) naming the pointers, indices and lines.
#pragma once

#include <benchmark/benchmark.h>

#include <Eigen/SparseCore>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/bench_compressed_loops.hpp"
#include "bench/bench_laplacian.hpp"
#include "bench/bench_pairs.hpp"
#include "korvel/base/serial/impl/kvl_compressed_layout.hpp"

namespace kvl_bench::solve {

constexpr int32_t grid = 1000;

// Which entries of each line fill_lines keeps.
enum class part { all, index_up_to_line, index_from_line };

// The Laplacian's lines into ptr, idx and val, each diagonal raised by 1e-3 (line mod 7). The
// matrix is symmetric, so the rows bench_laplacian lists are its columns too.
template <class Ptr, class Idx, class Val>
void fill_lines(part keep, Ptr& ptr, Idx& idx, Val& val) {
  const auto t = laplacian(grid, false);
  const int32_t n = grid * grid;
  const auto kept = [keep](const Trip& e) {
    return keep == part::all || (keep == part::index_up_to_line ? e.j <= e.i : e.j >= e.i);
  };
  int64_t nz = 0;
  for (const auto& e : t) nz += kept(e);
  ptr.allocate(n + 1), idx.allocate(nz), val.allocate(nz);
  ptr[0] = 1;
  int64_t k = 0;
  for (const auto& e : t) {
    if (!kept(e)) continue;
    idx[k] = e.j, val[k] = e.v + (e.i == e.j ? 1e-3 * (e.i % 7) : 0.0), ++k;
    ptr[e.i] = static_cast<int32_t>(k + 1);
  }
}

template <class L>
constexpr bool by_rows = std::is_same_v<L, kvl::compressed::csr_layout>;

// The part of each line that makes the lower triangle.
template <class L>
constexpr part lower_part = by_rows<L> ? part::index_up_to_line : part::index_from_line;

// The entries keep takes, in Mat by L's lines, assembled and sorted; a triangle flagged as
// one, lower or upper.
template <class L, class Mat>
Mat laplacian_by_lines(part keep) {
  Mat a;
  fill_lines(keep, L::ptr(a), L::idx(a), a.val);
  a.m = a.n = grid * grid;
  a.set_asb();
  a.sorted = true;
  if (keep != part::all) a.set_triangle(), a.set_lower(keep == lower_part<L>);
  return a;
}

// a in Eigen, its lines as Eigen's outer index.
template <class L, class Mat>
auto eigen_of(const Mat& a) {
  using E = Eigen::SparseMatrix<double, by_rows<L> ? Eigen::RowMajor : Eigen::ColMajor, int>;
  const auto &ptr = L::ptr(a), &idx = L::idx(a);
  std::vector<Eigen::Triplet<double, int>> t;
  for (int32_t l = 1; l <= L::lines(a); ++l)
    for (int32_t k = ptr[l - 1] - 1; k < ptr[l] - 1; ++k) {
      if constexpr (by_rows<L>) {
        t.emplace_back(l - 1, idx[k] - 1, a.val[k]);
      } else {
        t.emplace_back(idx[k] - 1, l - 1, a.val[k]);
      }
    }
  E e(a.m, a.n);
  e.setFromTriplets(t.begin(), t.end());
  return e;
}

// Eigen's solves of a lower triangle e: "N", and "T" through its transpose.
struct eigen_lower_solve {
  template <class E, class X, class Y>
  void operator()(const E& e, const X& ex, Y& ey) const {
    ey = e.template triangularView<Eigen::Lower>().solve(ex);
  }
};
struct eigen_lower_t_solve {
  template <class E, class X, class Y>
  void operator()(const E& e, const X& ex, Y& ey) const {
    ey = e.transpose().template triangularView<Eigen::Upper>().solve(ex);
  }
};

// Bytes a solve moves: values and indices, pointers, x, y and the diagonal once.
template <class Mat>
double solve_bytes(const Mat& l) {
  return 12.0 * l.get_nzeros() + 20.0 * l.m;
}

// inner_cssv with letter op on the triangle l, alpha 1, beta 0, against baseline(x), the same
// system solved another way.
template <class Mat, class Baseline>
void versus(benchmark::State& state, const Mat& l, char op, Baseline baseline, const char* label) {
  const auto x = ramp(l.m, 1e-3);
  std::vector<double> y(l.m);
  const auto s = compare(
      state,
      [&] {
        int32_t info = 0;
        l.inner_cssv(1.0, x, 0.0, y, info, op);
        benchmark::DoNotOptimize(y.data());
      },
      [&] { baseline(x); });
  rate_counters(state, s, solve_bytes(l));
  state.SetLabel(label);
}

// The same against Eigen's solve of l in its own storage (solve(e, ex, ey) writes into ey: the
// solve expression may not outlive its view).
template <class L, class Mat, class EigenSolve>
void versus_eigen(benchmark::State& state, const Mat& l, char op, EigenSolve solve, const char* label) {
  const auto e = eigen_of<L>(l);
  const auto m = static_cast<Eigen::Index>(e.rows());
  const auto x = ramp(m, 1e-3);
  const Eigen::VectorXd ex = Eigen::Map<const Eigen::VectorXd>(x.data(), m);
  Eigen::VectorXd ey(m);
  versus(
      state, l, op,
      [&](const std::vector<double>&) {
        solve(e, ex, ey);
        benchmark::DoNotOptimize(ey.data());
      },
      label);
}

// a's arrays for the plain loops, its lines as theirs.
template <class L, class Mat>
loops::arrays arrays_of(Mat& a) {
  return {L::ptr(a).data(), L::idx(a).data(), a.val.data(), L::lines(a), a.get_nzeros()};
}
// The bytes of one pass over a, walking its lines or not.
template <class L, class Mat>
double pass_bytes(const Mat& a, bool lines) {
  return loops::pass_bytes(a.get_nzeros(), L::lines(a), lines, L::lines(a));
}

// scalv with factors d of ones on side ('L': rows, 'R': columns), so repeated scalings leave the
// values as they are, against the plain loop over the same arrays: over the lines where the
// side is theirs, over each entry's index otherwise. Label "scalv <side> vs a plain loop".
template <class L, class Mat>
void scalv_vs_loop(benchmark::State& state, Mat& a, char side) {
  const bool on_lines = (side == 'L') == by_rows<L>;
  const auto loop = on_lines ? &loops::scale_lines : &loops::scale_indices;
  const std::vector<double> d(side == 'L' ? a.m : a.n, 1.0);
  int32_t info = 0;
  const std::string label = std::string("scalv ") + side + " vs a plain loop";
  loops::versus_loop(
      state, a.val.data(), [&] { a.scalv(d, info, side); }, [&] { loop(arrays_of<L>(a), d.data()); },
      pass_bytes<L>(a, on_lines) + 8.0 * a.get_nzeros(), label.c_str());
}

}  // namespace kvl_bench::solve
