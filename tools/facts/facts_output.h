// The facts of an updater file as people and programs read them: text lines
// in which every string from the file is shown escaped (base::ShownText),
// and JSON in which it keeps its exact characters.
#pragma once

#include "tools/base/json.h"
#include "tools/facts/file_facts.h"
#include "tools/messages/messages.h"

namespace facts {

// Why the game is not known, as a phrase ("the stub holds no game record
// ..."); "" when it is.
std::string WhyUnknown(const GameFacts& game, Reader reader);
// What of the file the signature covers, as a phrase.
std::string CoverageText(const SignatureFacts& signature, Reader reader);

// The entry table, one line an entry under a heading, with its count and
// the data area base first.
void PrintEntries(const FileFacts& facts);
// The entries as a JSON array: index, name, offset, size, position.
Json EntriesJson(const FileFacts& facts);

// The entries as checked (Check): a heading, then a line an entry, printed
// as each is checked, so that what is said of an entry follows it.
void PrintCheckHeading();
void PrintCheckedEntry(const FileFacts& facts, size_t index);
// The same as a JSON array: index, name, outcome, checksum.
Json CheckedEntriesJson(const FileFacts& facts);
// The outcome as the updater's code names it, in text and JSON alike.
const char* OutcomeName(VerifyOutcome outcome);

// One line each: the game the file serves, its resources, its size, what
// lies after the last entry's data (a signing tool appends its signature
// there; the updater never reads it), its signature and its SHA-256.
void PrintFileFacts(const FileFacts& facts);
// The same facts, added to document.
void AddFileFacts(Json& document, const FileFacts& facts);

}  // namespace facts
