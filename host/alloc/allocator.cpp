// The memory allocator of Fluvane's programs: mimalloc in place of glibc's
// malloc, its segments on transparent huge pages.
//
// A model is a great many small blocks that live as long as their part
// (OpenCASCADE's topology, geometry and maps, the host's element tables and
// attributes), made and freed in bursts by every command. Under glibc's
// allocator a long pipe run spent a fifth of its time in malloc and free and
// a tenth in page faults of the growing heap, one per 4 KiB page; mimalloc on
// 2 MiB pages takes about 40 % off each leg. Sanitizer builds keep their own
// allocator (host/CMakeLists.txt).
//
// The object is linked into each program, so that mimalloc comes before the C
// library among the program's libraries and serves every malloc of the
// process, OpenCASCADE's and the modules' included.
#include <mimalloc.h>

#include <cstring>

namespace {

// Runs before any library starts up (the program's .preinit_array), so that
// mimalloc takes its very first memory on huge pages too; it reads its other
// options from the environment later, when it starts. An explicit
// MIMALLOC_LARGE_OS_PAGES in the environment wins. Nothing here allocates.
void allocate_on_huge_pages(int, char**, char** envp) {
  static constexpr char kVar[] = "MIMALLOC_LARGE_OS_PAGES=";
  for (char** e = envp; e && *e; ++e)
    if (std::strncmp(*e, kVar, sizeof kVar - 1) == 0) return;
  mi_option_enable(mi_option_large_os_pages);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const run_first)(int, char**, char**) = allocate_on_huge_pages;

}  // namespace
