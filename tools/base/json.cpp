/*
 * Dumps with two-space indent, non-ASCII unescaped, then a line feed.
 */
#include "tools/base/json.h"

#include <cstdio>

#include "tools/platform/host.h"

void PrintJsonDocument(const Json& document) {
  host::Write(stdout, document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}
