// What the processor and the operating system offer beyond the build's
// baseline instruction set.
#pragma once

// Nonzero when AVX2 instructions may run: the processor has them and the
// system saves the YMM registers across thread switches.
int CpuHasAvx2();
