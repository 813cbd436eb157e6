// The --json form of updpack's reports: one document on standard output,
// names in UTF-8, fields in the order they are set.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

using Json = nlohmann::ordered_json;

// Prints the document, indented, with a line feed; bytes that are not UTF-8
// are replaced rather than failing the report.
void PrintJsonDocument(const Json& document);

class OpenedPackage;

// The file's size, where its entries end and its SHA-256, as PrintFileFacts
// says them, added to document.
void AddFileFacts(Json& document, const OpenedPackage& opened);

// The name of an installation status code, as the updater's code names it.
const char* StatusName(uint32_t status);
