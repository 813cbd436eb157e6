// Entry blocks come from the C runtime's heap on every build, so that a
// benchmark of the native updater pays for fresh memory as updater.exe does
// (whose heap takes blocks of this size straight from VirtualAlloc).
#include "platform/block.h"

#include <stdlib.h>

void* AllocateBlock(uint32_t size) { return malloc(size == 0 ? 1 : size); }

void FreeBlock(void* block) { free(block); }
