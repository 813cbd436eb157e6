// What updpack's --json reports share: a file's facts and the status names.
#pragma once

#include <cstdint>
#include <string>

#include "tools/base/json.h"

class OpenedPackage;

// The file's size, where its entries end and its SHA-256, as PrintFileFacts
// says them, added to document.
void AddFileFacts(Json& document, const OpenedPackage& opened);

// The name of an installation status code, as the updater's code names it.
const char* StatusName(uint32_t status);
