#include <string>

#include "commands.h"
#include "opened_package.h"
#include "tools/facts/facts_output.h"
#include "tools/facts/file_facts.h"

int ListCommand(const std::string& path, bool json) {
  OpenedPackage opened;
  if (!opened.Open(path)) return kExitFailure;
  facts::FileFacts facts = facts::FactsOf(opened.descriptor(), opened.info().size, opened.package());
  // Prints a package's entries and file facts either as one JSON document or as text. Both forms
  // use the single FactsOf result, and the JSON branch returns early so the text listing is never
  // also printed.
  if (json) {
    Json document = {{"file", path}, {"dataAreaBase", facts.dataAreaBase}, {"entries", facts::EntriesJson(facts)}};
    facts::AddFileFacts(document, facts);
    PrintJsonDocument(document);
    return kExitOk;
  }
  facts::PrintEntries(facts);
  facts::PrintFileFacts(facts);
  return kExitOk;
}
