// The library's side of the coordinate file interchange check with SciPy. Triplet files are
// raw int64 rows, columns and count, then per entry int64 row, int64 column, float64 value.
//   mm_mat_interchange write MEMBER IN FILE   builds the matrix of the triplets IN (values
//                                             rounded to the member's type) and writes FILE with
//                                             the member's writer
//   mm_mat_interchange read MEMBER FILE OUT   reads FILE with the member's reader and writes
//                                             what the container holds to OUT
// MEMBER is s, d, ls or ld. Both print the status on standard output; the exit status is 0
// when it is 0, 3 when it is not, 2 for bad arguments or files.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "korvel/korvel.hpp"

namespace {

struct Triplet {
  int64_t i, j;
  double v;
};
struct Triplets {
  int64_t nr = 0, nc = 0;
  std::vector<Triplet> e;
};

bool load(const char* path, Triplets& t) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  int64_t head[3];
  bool ok = std::fread(head, sizeof head, 1, f) == 1 && head[2] >= 0;
  if (ok) {
    t.nr = head[0], t.nc = head[1];
    t.e.resize(static_cast<std::size_t>(head[2]));
    ok = t.e.empty() || std::fread(t.e.data(), sizeof(Triplet), t.e.size(), f) == t.e.size();
  }
  std::fclose(f);
  return ok;
}

bool save(const char* path, const Triplets& t) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const int64_t head[3] = {t.nr, t.nc, static_cast<int64_t>(t.e.size())};
  bool ok = std::fwrite(head, sizeof head, 1, f) == 1;
  ok = ok && (t.e.empty() || std::fwrite(t.e.data(), sizeof(Triplet), t.e.size(), f) == t.e.size());
  return std::fclose(f) == 0 && ok;
}

template <class V, class I>
int run(std::string_view what, const char* a1, const char* a2) {
  kvl::spmat<V, I> a;
  int32_t info = -1;
  if (what == "write") {
    Triplets t;
    if (!load(a1, t)) return 2;
    a.csall(static_cast<I>(t.nr), static_cast<I>(t.nc), info, static_cast<I>(t.e.size()));
    for (const Triplet& x : t.e) {
      const I i = static_cast<I>(x.i), j = static_cast<I>(x.j);
      const V v = static_cast<V>(x.v);
      if (info == 0)
        a.csput_a(1, std::span(&i, 1), std::span(&j, 1), std::span(&v, 1), 1, static_cast<I>(t.nr), 1,
                  static_cast<I>(t.nc), info);
    }
    if (info == 0) a.cscnv_ip(info, "COO");
    if (info == 0) kvl::mm::mat_write(a, "interchange", info, {.filename = a2});
  } else {
    kvl::mm::mat_read(a, info, {.filename = a1});
    if (info == 0) {
      const auto& c = dynamic_cast<const kvl::coo_sparse_mat<V, I>&>(*a.a);
      Triplets t{c.get_nrows(), c.get_ncols(), {}};
      for (I k = 1; k <= c.nnz; ++k) t.e.push_back({c.ia(k), c.ja(k), static_cast<double>(c.val(k))});
      if (!save(a2, t)) return 2;
    }
  }
  std::printf("%d\n", info);
  return info == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  kvl_set_erraction(kvl_act_ret_);
  const std::string_view what = argc == 5 ? argv[1] : "", member = argc == 5 ? argv[2] : "";
  if (what == "write" || what == "read") {
    if (member == "s") return run<float, int32_t>(what, argv[3], argv[4]);
    if (member == "d") return run<double, int32_t>(what, argv[3], argv[4]);
    if (member == "ls") return run<float, int64_t>(what, argv[3], argv[4]);
    if (member == "ld") return run<double, int64_t>(what, argv[3], argv[4]);
  }
  std::fprintf(stderr, "usage: mm_mat_interchange write|read s|d|ls|ld IN|FILE FILE|OUT\n");
  return 2;
}
