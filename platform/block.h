// Blocks that hold one package entry whole, from a few bytes to hundreds of
// megabytes.
#pragma once

#include <stdint.h>

// A block of size bytes (a size of 0 gives a valid block too), or null when
// memory runs out.
void* AllocateBlock(uint32_t size);

// Gives back a block from AllocateBlock. A null block is accepted.
void FreeBlock(void* block);
