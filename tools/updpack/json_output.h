// What updpack's --json reports share beside a file's facts
// (tools/facts/facts_output.h): the status names.
#pragma once

#include <cstdint>

#include "tools/base/json.h"

// The name of an installation status code, as the updater's code names it.
const char* StatusName(uint32_t status);
