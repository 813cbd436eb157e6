// One release folder as a list of what it holds, and the byte comparison of
// two files, for the update from one release to the next.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class NodeKind { File, Folder, Link, Other };

struct TreeNode {
  NodeKind kind;
  uint64_t size;  // files only
};

// Relative path ('/' between parts, UTF-8 as on disk) to what is there, in
// bytewise order, the root not included. Symbolic links are listed as such,
// never followed.
using ReleaseTree = std::map<std::string, TreeNode>;

// Globs matched against the relative path; a folder that matches leaves out
// everything below it. '*' also matches '/'.
class ExcludeGlobs {
 public:
  explicit ExcludeGlobs(std::vector<std::string> globs) : globs_(std::move(globs)) {}
  bool Matches(const std::string& path) const;

 private:
  std::vector<std::string> globs_;
};

// Lists root recursively. Excluded paths are not entered and go to excluded
// instead (a folder with a trailing '/'). Throws std::runtime_error when a
// folder cannot be listed.
ReleaseTree ListTree(const std::string& root, const ExcludeGlobs& excludes, std::vector<std::string>* excluded);

// Whether two files of the given size hold the same bytes; stops at the
// first difference. Throws std::runtime_error when either cannot be read
// whole.
bool SameContent(const std::string& a, const std::string& b, uint64_t size);
