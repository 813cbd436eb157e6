// What a publisher leaves out of an update: globs on the path relative to
// the release folder, in the forms publishers write them.
#pragma once

#include <string>
#include <vector>

// A glob of one of these forms:
//   *.log        no '/' inside: the name, at any depth
//   data/*.tmp   a '/' inside: the whole relative path, from the folder's top
//   save/        a trailing '/': that folder, and all below it
//   /save/       a leading '/' (or "./"): from the folder's top only
// '\' separates parts as '/' does (a publisher on Windows writes it so); '*'
// and '**' match any run of characters, '/' included, '**/' also none; '?'
// one character; [...] a class. Letters match in either case, as Windows
// finds files.
class ExcludeGlobs {
 public:
  explicit ExcludeGlobs(const std::vector<std::string>& globs);
  // Whether path ('/' between parts) is left out; isFolder says whether it
  // names a folder. Counts the glob as used.
  bool Matches(const std::string& path, bool isFolder) const;
  // The globs, as given, that matched nothing so far.
  std::vector<std::string> Unused() const;

 private:
  struct Glob {
    std::string given;
    std::string pattern;  // normalised: '/' between parts, no trailing '/'
    bool folderOnly;
    bool anyDepth;
    mutable bool used = false;
  };
  std::vector<Glob> globs_;
};
