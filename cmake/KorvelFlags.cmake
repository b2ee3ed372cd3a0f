# Flags shared by the library, its tests and benchmarks.
# Products and sums are rounded separately (no contraction into fused multiply-add);
# signed integer arithmetic wraps where the library's kernels say it does.
add_library(korvel_flags INTERFACE)
target_compile_options(korvel_flags INTERFACE
  -ffp-contract=off -fwrapv -fno-fast-math -Wall -Wextra -Wno-unused-parameter)
if(KVL_SANITIZE)
  target_compile_options(korvel_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(korvel_flags INTERFACE -fsanitize=address,undefined)
endif()
# The element-wise kernels' loops start on a 32-byte boundary, so that a short call costs
# the same from one build to the next (a loop body split across the boundary runs slower).
set_source_files_properties(
  ${PROJECT_SOURCE_DIR}/base/serial/kvl_axpby_impl.cpp ${PROJECT_SOURCE_DIR}/base/serial/kvl_gth.cpp
  ${PROJECT_SOURCE_DIR}/base/serial/kvl_sct.cpp ${PROJECT_SOURCE_DIR}/base/serial/kvl_upd.cpp
  PROPERTIES COMPILE_OPTIONS -falign-loops=32)
