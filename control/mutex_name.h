// The named mutex every running updater holds. Apart from the updater's
// code, so that updpack can tell an updater image by it.
#pragma once

const char kOwnMutexName[] = "Updater for QUENLITH is executing.";
