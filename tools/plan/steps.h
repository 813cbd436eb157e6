// The steps that make a plan, and what they share while one is made: the
// files considered, the old releases as Windows looks paths up in them, and
// what is packed so far. Inside the plan room only.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/names/entry_names.h"
#include "tools/plan/plan.h"
#include "tools/plan/walk.h"

namespace plan {

// A file that may be packed: where it is, the path that names its entry, and
// what it was when listed.
struct Candidate {
  std::string shown;     // in messages: the folder given, '/', the relative path
  std::string relative;  // '/' between parts
  host::FileFacts facts;
  bool named;            // given on its own rather than found in a folder
};

// One release that players may have now, looked up as Windows looks up paths.
struct OldRelease {
  std::string folder;
  std::string label;  // in decision lines: the folder's own name, when that tells the bases apart
  ReleaseTree tree;
  std::map<std::string, ReleaseTree::const_iterator> folded;  // folded path -> its node
  size_t changes = 0, older = 0;  // changed files, and of them those older in the new release

  const host::FileFacts* Find(const std::string& path) const;
  // The release's own spelling of path.
  std::string Spelling(const std::string& path) const;
  // The outermost folder of path that the release has not, or empty: the
  // updater writes into existing folders only and creates none.
  std::string MissingFolder(const std::string& path) const;
};

struct Deciding {
  Deciding(const Request& made, Plan& into) : request(made), plan(into) {}

  const Request& request;  // its folders without trailing separators
  Plan& plan;
  std::vector<OldRelease> bases;
  std::vector<Candidate> packed;              // new and changed, as decided
  std::map<std::string, std::string> needs;  // path -> the bases it is new to or changed from
  std::map<std::pair<std::string, size_t>, std::vector<std::string>> missingFolders;  // folder, base -> new files
  host::FileFacts settings = {};
  bool haveSettings = false;

  bool WithBase() const { return !request.bases.empty(); }
  const std::string& Release() const { return request.inputs.at(0); }
  void Problem(const std::string& subject, const std::string& text) { plan.problems.push_back(subject + ": " + text); }
};

std::string Below(const std::string& folder, const std::string& path);
// Links and devices are refused wherever they stand: true, and a problem,
// for one of them.
bool Unusual(const std::string& subject, const host::FileFacts& facts, Deciding& deciding);
std::string Joined(const std::vector<std::string>& items);

// What is never packed, whatever the mode (the uninstall list, a file named
// like the verification list, the settings): true when c is one of them.
bool NeverPacked(const Candidate& c, Deciding& deciding);

// c against each old release: packed when any lacks it or holds other content.
void Compare(const Candidate& c, Deciding& deciding);

// The files the old releases hold and the new one does not: they stay.
void DecideRemoved(Deciding& deciding, const std::map<std::string, const host::FileFacts*>& release);

// The updater's rules: it creates no folders, takes only the names its check
// passes, and at most so many entries; the entries made of what passes.
void RefuseMissingFolders(Deciding& deciding);
void MakeEntries(Deciding& deciding);

}  // namespace plan
