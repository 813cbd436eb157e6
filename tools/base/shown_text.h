// Text from files and packages as messages and listings show it.
#pragma once

#include <string>

namespace base {

// text with every byte that a terminal would act on or could not show as a
// character written as \xNN: control bytes, DEL, the C1 controls and bytes
// that are not well-formed UTF-8. An entry named "\x1B[8m" would otherwise
// hide the rest of a report. Applying it twice changes nothing more.
std::string ShownText(const std::string& text);

// Whether text holds a control byte (below 0x20, or DEL), which no value a
// publisher gives for a name or a caption may hold. Such a byte is never part
// of a Shift_JIS or UTF-8 character, so the test holds in either.
bool HoldsControlByte(const std::string& text);

}  // namespace base
