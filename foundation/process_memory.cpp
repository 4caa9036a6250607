#include "foundation/process_memory.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's other names

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zentrova {

void ReturnLargeBlocksToTheSystem() {
#if defined(__GLIBC__)
  // Setting the threshold at all also turns off its raising.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace zentrova
