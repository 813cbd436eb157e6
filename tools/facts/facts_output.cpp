/*
 * Turns the facts found about one updater file into the text report (PrintFileFacts, PrintEntries
 * and the check lines) or into JSON fields (AddFileFacts, EntriesJson, CheckedEntriesJson). Text
 * forms pass names through DisplayName or ShownText so that they stay on one line. JSON forms use
 * Utf8Name or the plain strings. WhyUnknown and CoverageText take a Reader and pick the phrase for
 * a person or for a program. PrintCheckHeading comes before the PrintCheckedEntry calls, whose
 * columns it matches.
 */
#include "tools/facts/facts_output.h"

#include <cstdio>
#include <utility>

#include "tools/base/printing.h"
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace facts {

namespace {

using base::ShownText;

// The game in one line, each value shown escaped:
//   Software\Ormica\Quenlith, caption "...", mutexes "..." and "..."
std::string GameLine(const GameFacts& facts) {
  // The person's phrase is escaped, since it may quote bytes read from the stub.
  if (!facts.known) return Say("unknown: {1}", ShownText(WhyUnknown(facts, Reader::Person)));
  const game::Game& game = facts.game;
  // The game's strings are Shift_JIS bytes, converted and escaped for display.
  auto shown = [](const std::string& sjis) { return DisplayName(sjis.c_str()); };
  return Say("Software\\{1}\\{2}, caption \"{3}\", mutexes \"{4}\" and \"{5}\"", shown(game.brand), shown(game.title),
             shown(game.caption), shown(game.updaterMutex), shown(game.gameMutex));
}

// A stored side of 0 stands for 256, so a 256x256 image listed as 0 reads "256x256".
unsigned Side(uint8_t stored) { return stored == 0 ? 256 : stored; }

// For example, "2 images: 16x16 32x32"; the singular form is used for exactly one image.
std::string IconLine(const pe::ResourceSummary& summary) {
  if (summary.icon.empty()) return Tr("none");
  std::string count = std::to_string(summary.icon.size());
  std::string line = summary.icon.size() == 1 ? Say("{1} image:", count) : Say("{1} images:", count);
  for (const pe::IconImage& image : summary.icon) {
    line += " " + std::to_string(Side(image.width)) + "x" + std::to_string(Side(image.height));
  }
  return line;
}

std::string VersionLine(const pe::ResourceSummary& summary) {
  if (!summary.hasVersion) return Tr("none");
  const pe::VersionInfo& v = summary.version;
  std::string line = std::to_string(v.fileVersion[0]) + "." + std::to_string(v.fileVersion[1]) + "." +
                     std::to_string(v.fileVersion[2]) + "." + std::to_string(v.fileVersion[3]);
  const std::pair<const char*, const std::string*> strings[] = {
      {"ProductName", &v.productName},         {"CompanyName", &v.companyName},
      {"FileDescription", &v.fileDescription}, {"LegalCopyright", &v.legalCopyright},
      {"ProductVersion", &v.productVersionText}};
  for (const auto& [name, value] : strings) {
    if (!value->empty()) line += std::string("; ") + name + " \"" + ShownText(*value) + "\"";
  }
  return line;
}

// The checks go in this order: no manifest, then a request for administrator rights, then an empty
// level, and last the quoted level.
std::string ElevationLine(const pe::ResourceSummary& summary) {
  if (!summary.hasManifest) return Tr("not asked (no manifest): Windows elevates it by its name alone");
  if (summary.asksForAdministrator) return Tr("asks for administrator rights (its manifest)");
  if (summary.executionLevel.empty()) return Tr("not asked (its manifest says no level)");
  return Say("not asked (its manifest says {1})", ShownText(summary.executionLevel));
}

std::string AfterEntriesLine(const FileFacts& facts) {
  uint64_t size = facts.fileSize, end = facts.entriesEnd;
  // For example, size 1000 with end 1200 gives "none; ... 200 bytes past"; size 1000 with end 900
  // gives "100 (...)".
  if (size < end) return Say("none; the entries reach {1} bytes past the end of the file", std::to_string(end - size));
  if (size == end) return "0";
  return Say("{1} (not read by the updater; an appended signature, for example)", std::to_string(size - end));
}

Json GameJson(const GameFacts& facts) {
  // An unknown game becomes JSON null; AddFileFacts adds the reason beside it.
  if (!facts.known) return nullptr;
  const game::Game& game = facts.game;
  return {{"brand", Utf8Name(game.brand)},
          {"title", Utf8Name(game.title)},
          {"caption", Utf8Name(game.caption)},
          {"updaterMutex", Utf8Name(game.updaterMutex)},
          {"gameMutex", Utf8Name(game.gameMutex)}};
}

Json ResourcesJson(const pe::ResourceSummary& resources) {
  Json icon = Json::array();
  for (const pe::IconImage& image : resources.icon) {
    icon.push_back({{"width", Side(image.width)}, {"height", Side(image.height)}});
  }
  Json version = nullptr;
  if (resources.hasVersion) {
    const pe::VersionInfo& v = resources.version;
    version = {{"fileVersion", {v.fileVersion[0], v.fileVersion[1], v.fileVersion[2], v.fileVersion[3]}},
               {"productVersion", {v.productVersion[0], v.productVersion[1], v.productVersion[2], v.productVersion[3]}},
               {"productName", v.productName},
               {"companyName", v.companyName},
               {"fileDescription", v.fileDescription},
               {"legalCopyright", v.legalCopyright}};
  }
  // icon is always an array, empty when there is no icon; version is null without a version
  // resource.
  return {{"icon", icon}, {"version", version}, {"asksForAdministrator", resources.asksForAdministrator}};
}

}  // namespace

// Returns "" for a known game. An unread stub is reported before any record problem, and a None
// problem means no record was found at all.
std::string WhyUnknown(const GameFacts& game, Reader reader) {
  if (game.known) return "";
  if (!game.stubRead) return TrFor(reader, "the stub cannot be read");
  if (game.problem.kind == game::RecordProblem::None) {
    return TrFor(reader, "the stub holds no game record (not an updater made from this tool's stub)");
  }
  return SayFor(reader, "the stub {1}", game::Describe(game.problem, reader));
}

std::string CoverageText(const SignatureFacts& signature, Reader reader) {
  std::string excess = std::to_string(signature.excess);
  switch (signature.coverage) {
    case Coverage::InsidePackage: return TrFor(reader, "it lies inside the package: damaged, or not this file's");
    case Coverage::CutShort:
      return SayFor(reader, "it is cut short: it reaches {1} bytes past the end of the file", excess);
    case Coverage::Uncovered: return SayFor(reader, "{1} bytes after it are not covered", excess);
    // WholeFile, and any value outside the enum, reach the closing phrase.
    case Coverage::WholeFile: break;
  }
  return TrFor(reader, "after the package, to the end of the file: it covers the whole file but itself");
}

void PrintEntries(const FileFacts& facts) {
  host::Write(stdout, Say("entries: {1}\ndata area base: {2}\n", std::to_string(facts.entries.size()),
                          std::to_string(facts.dataAreaBase)));
  // Headings are padded by their width on screen: a Japanese character takes
  // three bytes and two columns.
  host::Printf(stdout, "%s  %s %s %s %s\n", PadLeft(Tr("index"), 5).c_str(), PadToWidth(Tr("name"), 16).c_str(),
               PadLeft(Tr("offset"), 10).c_str(), PadLeft(Tr("size"), 10).c_str(), PadLeft(Tr("position"), 12).c_str());
  // The field widths 5, 16, 10, 10 and 12 match the heading's padding. A name wider than 16
  // columns pushes the rest of its row right.
  for (size_t i = 0; i < facts.entries.size(); ++i) {
    const EntryFacts& entry = facts.entries[i];
    host::Printf(stdout, "%5zu  %s %10u %10u %12llu\n", i, PadToWidth(DisplayName(entry.name.c_str()), 16).c_str(),
                 entry.offset, entry.size, static_cast<unsigned long long>(entry.position));
  }
}

Json EntriesJson(const FileFacts& facts) {
  Json entries = Json::array();
  for (size_t i = 0; i < facts.entries.size(); ++i) {
    const EntryFacts& entry = facts.entries[i];
    entries.push_back({{"index", i},
                       {"name", Utf8Name(entry.name)},
                       {"offset", entry.offset},
                       {"size", entry.size},
                       {"position", entry.position}});
  }
  return entries;
}

// Unlisted enum values give "".
const char* OutcomeName(VerifyOutcome outcome) {
  switch (outcome) {
    case NotListed: return "NotListed";
    case Verified: return "Verified";
    case Mismatch: return "Mismatch";
    case Unreadable: return "Unreadable";
  }
  return "";
}

void PrintCheckHeading() {
  // The outcome names are ASCII, so %-10s in PrintCheckedEntry pads to the same 10 columns as this
  // heading.
  host::Printf(stdout, "%s  %s %s %s\n", PadLeft(Tr("index"), 5).c_str(), PadToWidth(Tr("outcome"), 10).c_str(),
               PadToWidth(Tr("name"), 16).c_str(), Tr("checksum"));
}

void PrintCheckedEntry(const FileFacts& facts, size_t index) {
  const EntryFacts& entry = facts.entries[index];
  // An entry with no checksum shows "-".
  host::Printf(stdout, "%5zu  %-10s %s %s\n", index, OutcomeName(entry.outcome),
               PadToWidth(DisplayName(entry.name.c_str()), 16).c_str(),
               entry.checksum.empty() ? "-" : entry.checksum.c_str());
}

Json CheckedEntriesJson(const FileFacts& facts) {
  Json entries = Json::array();
  for (size_t i = 0; i < facts.entries.size(); ++i) {
    const EntryFacts& entry = facts.entries[i];
    entries.push_back({{"index", i},
                       {"name", Utf8Name(entry.name)},
                       {"outcome", OutcomeName(entry.outcome)},
                       {"checksum", entry.checksum.empty() ? Json(nullptr) : Json(entry.checksum)}});
  }
  return entries;
}

void PrintFileFacts(const FileFacts& facts) {
  host::Write(stdout, Say("game: {1}\n", GameLine(facts.game)));
  if (facts.resourcesKnown) {
    host::Write(stdout, Say("icon: {1}\nversion: {2}\nelevation: {3}\n", IconLine(facts.resources),
                            VersionLine(facts.resources), ElevationLine(facts.resources)));
  } else {
    host::Write(stdout, Say("resources: unknown: {1}\n", ShownText(facts.resourcesProblem)));
  }
  host::Write(stdout, Say("file size: {1}\n", std::to_string(facts.fileSize)));
  // See AfterEntriesLine for the three cases.
  host::Write(stdout, Say("bytes after the last entry: {1}\n", AfterEntriesLine(facts)));
  const SignatureFacts& signature = facts.signature;
  if (signature.present) {
    host::Write(stdout, Say("signature: {1} bytes at byte {2}; {3}\n", std::to_string(signature.size),
                            std::to_string(signature.offset), CoverageText(signature, Reader::Person)));
  } else {
    // The translated text carries its own line feed.
    host::Printf(stdout, "%s", Tr("signature: none\n"));
  }
  host::Printf(stdout, "sha256: %s\n", facts.sha256.c_str());
}

// The fields are set in this order, and an ordered_json document keeps it. gameProblem is present
// only for an unknown game and uses the program's phrase.
void AddFileFacts(Json& document, const FileFacts& facts) {
  document["game"] = GameJson(facts.game);
  if (!facts.game.known) document["gameProblem"] = WhyUnknown(facts.game, Reader::Program);
  uint64_t size = facts.fileSize, end = facts.entriesEnd;
  document["fileSize"] = size;
  document["entriesEnd"] = end;
  // Entries that reach past the end of the file give null here, where the text report says "none;
  // ...".
  document["bytesAfterLastEntry"] = size >= end ? Json(size - end) : Json(nullptr);
  document["resources"] = facts.resourcesKnown ? ResourcesJson(facts.resources) : Json(nullptr);
  const SignatureFacts& signature = facts.signature;
  // coversWholeFile comes from coversAll, and coverage is CoverageText for a program.
  document["signature"] = signature.present ? Json{{"offset", signature.offset},
                                                   {"size", signature.size},
                                                   {"coversWholeFile", signature.coversAll},
                                                   {"coverage", CoverageText(signature, Reader::Program)}}
                                            : Json(nullptr);
  document["sha256"] = facts.sha256;
}

}  // namespace facts
