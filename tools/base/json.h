// The --json form of updpack's reports: one document on standard output,
// names in UTF-8, fields in the order they are set.
#pragma once

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// Prints the document, indented, with a line feed; bytes that are not UTF-8
// are replaced rather than failing the report.
void PrintJsonDocument(const Json& document);
