// The list merge: builds the link array l(0:n+1) that chains the positions of the keys
// k(1:n) in stable order, without moving a key. Included by the sort sources only.
//
// Natural runs are found left to right and merged as they come, a list of 2^j runs with the
// one before it of the same size (a binary counter), so each merge works on neighbouring
// positions that are still in cache. The result is the one stable order, so the links are
// those of the classic two-list merge (Knuth's Algorithm L) entry for entry.
#pragma once

#include <cstdint>
#include <type_traits>

#include "korvel/base/serial/sort/kvl_sort_keys.hpp"

namespace kvl::msort {

template <class T, KeyOrder O>
using Order = KeyRelation<T, O>;

// A sorted list of positions: first and last, and how many runs it merges (as a power of 2).
template <class T>
struct List {
  T head;
  T tail;
  int level;
};

// Merges list a with list b, whose positions all lie after a's; a key of a goes first on a tie.
template <class T, KeyOrder O, class KA>
List<T> merge(KA k, T* l, List<T> a, List<T> b) {
  using R = Order<T, O>;
  if (R::before(R::key(k[a.tail - 1]), R::key(k[b.head - 1]))) {
    l[a.tail] = b.head;
    return {a.head, b.tail, a.level + 1};
  }
  if (!R::before(R::key(k[a.head - 1]), R::key(k[b.tail - 1]))) {
    l[b.tail] = a.head;
    return {b.head, a.tail, a.level + 1};
  }
  T p = a.head, q = b.head;
  auto kp = R::key(k[p - 1]), kq = R::key(k[q - 1]);
  T head = 0;
  T* link = &head;
  for (;;) {
    if (R::before(kp, kq)) {
      *link = p;
      link = &l[p];
      p = *link;
      if (p == 0) {
        *link = q;
        return {head, b.tail, a.level + 1};
      }
      kp = R::key(k[p - 1]);
    } else {
      *link = q;
      link = &l[q];
      q = *link;
      if (q == 0) {
        *link = p;
        return {head, a.tail, a.level + 1};
      }
      kq = R::key(k[q - 1]);
    }
  }
}

// The identity list l(0:n+1) of keys that are already in order.
template <class T>
void identity_links(int32_t n, T* l) {
  const int64_t nn = n;
  for (int64_t i = 1; i < nn; ++i) l[i] = static_cast<T>(i + 1);
  l[0] = nn > 0 ? 1 : 0;
  if (nn > 0) l[nn] = 0;
  l[nn + 1] = 0;
}

// k[p-1] is the key of position p (a pointer or a strided view); l addresses entry 0.
// iret = 1 and the identity list when the keys are already in order, else 0 and the sorted list.
// Needs no workspace; used for short inputs and when the radix workspace cannot be had.
template <KeyOrder O, class T, class KA>
void list_links(int32_t n, KA k, T* l, int32_t& iret) {
  using R = Order<T, O>;
  const int64_t nn = n;
  int64_t p = 1;
  while (p < nn && R::before(R::key(k[p - 1]), R::key(k[p]))) ++p;
  if (p >= nn) {
    // One run: n-1 comparisons and the identity list.
    identity_links(n, l);
    iret = 1;
    return;
  }
  iret = 0;
  List<T> stack[64];  // levels differ down the stack: at most 32 for 2^31 runs
  int top = 0;
  int64_t first = 1, last = p;  // the first run is known to end at p
  for (;;) {
    for (int64_t i = first; i < last; ++i) l[i] = static_cast<T>(i + 1);
    l[last] = 0;
    List<T> cur{static_cast<T>(first), static_cast<T>(last), 0};
    while (top > 0 && stack[top - 1].level == cur.level) cur = merge<T, O>(k, l, stack[--top], cur);
    stack[top++] = cur;
    if (last >= nn) break;
    first = last + 1;
    last = first;
    while (last < nn && R::before(R::key(k[last - 1]), R::key(k[last]))) ++last;
  }
  while (top > 1) {
    const List<T> right = stack[--top];
    stack[top - 1] = merge<T, O>(k, l, stack[top - 1], right);
  }
  l[0] = stack[0].head;
  l[nn + 1] = 0;
}

}  // namespace kvl::msort
