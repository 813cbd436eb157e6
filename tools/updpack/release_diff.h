// An update from one release of the game folder to the next: the files of
// the new release that are new or differ from the old one, by content, as
// entries named by their path with '\' between the parts. What the updater
// could not carry out on a player's machine is refused here instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/packwriter/package_writer.h"

struct ReleaseOptions {
  std::string base;                   // the old release, as players have it
  std::string release;                // the new release
  std::vector<std::string> excludes;  // globs on the relative path, '/' between parts
  bool verificationList = true;       // the list takes one of the entries
};

enum class ReleaseChange { New, Changed, Removed, Excluded };

struct ReleaseFile {
  ReleaseChange change;
  std::string path;  // relative, UTF-8, '/' between parts; a folder ends in '/'
};

struct ReleaseDiff {
  std::vector<ReleaseFile> files;               // what was decided, by path; unchanged files are not listed
  std::vector<std::string> notes;               // said but not refused (stderr)
  std::vector<std::string> problems;            // each refuses the update, one line each
  std::vector<packwriter::InputEntry> entries;  // new and changed files, bytewise by stored name
};

// Walks both trees and compares them. Throws std::runtime_error only when a
// tree cannot be read; everything else that is refused lands in problems.
ReleaseDiff CompareReleases(const ReleaseOptions& options);

// The decision lines, one per file, on standard output.
void PrintReleaseDecisions(const ReleaseDiff& diff);

// Compares, prints the decisions (unless quiet) and the notes, and returns
// the entries; throws std::runtime_error after one line per problem.
std::vector<packwriter::InputEntry> ReleaseEntries(const ReleaseOptions& options, bool quiet);
