// How updpack prints: its one-line complaints and warnings, and the forms in
// which names and digests from a package are shown.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "package/checksum.h"

// One line on standard error: "updpack: <subject>: <problem>", or
// "updpack: <problem>" when the subject is empty.
void Complain(const std::string& subject, const std::string& problem);
// One line on standard error: "updpack: warning: <subject>: <problem>".
void Warn(const std::string& subject, const std::string& problem);

// A name from the package, converted from Shift_JIS to UTF-8 for display;
// control bytes, and bytes that neither encoding explains, shown as \xNN.
std::string DisplayName(const char* name);

// A Shift_JIS text from a file as JSON holds it: its exact characters in
// UTF-8, controls too (JSON escapes them); DisplayName's form when it is not
// Shift_JIS.
std::string Utf8Name(const std::string& sjis);

// text followed by spaces up to width terminal columns.
std::string PadToWidth(const std::string& text, size_t width);

// Spaces, then text, up to width terminal columns: a right-aligned heading.
std::string PadLeft(const std::string& text, size_t width);

// Two lowercase hex digits a byte, in order.
std::string HexOf(const uint8_t* bytes, size_t count);

// A status code as the updater's messages and the publisher's notes give it: "0x80000004".
std::string StatusHex(uint32_t status);

// The digest as 16 lowercase hex digits, bytes in stored order.
std::string DigestHex(const PackageChecksum& state);
