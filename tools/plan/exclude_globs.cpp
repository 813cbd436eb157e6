/*
 * Matches the publisher's exclusion globs against release paths. The constructor normalises each
 * glob once, noting whether it needs a folder and whether it matches only the last name. Matches
 * tries every glob against a path with a recursive matcher that ignores case, and marks each glob
 * that matches so Unused can report the rest. Only ASCII letters are case-folded.
 */
#include "tools/plan/exclude_globs.h"

#include <algorithm>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// [...] at glob[g], g past the '['; false when the class is not closed, and
// the '[' then stands for itself.
bool ClassMatches(const std::string& glob, size_t& g, char c, bool* matched) {
  // A leading '!' or '^' negates the class. A ']' right after the opening is a member rather than
  // the end, so "[]a]" matches ']' and 'a'.
  bool negate = g < glob.size() && (glob[g] == '!' || glob[g] == '^');
  if (negate) ++g;
  bool hit = false;
  for (bool first = true; g < glob.size() && (first || glob[g] != ']'); first = false) {
    char low = Lower(glob[g]), high = low;
    // "x-y" is a range unless the '-' is followed by the closing ']', in which case it is a
    // literal: "[a-]" matches 'a' or '-'.
    if (g + 2 < glob.size() && glob[g + 1] == '-' && glob[g + 2] != ']') {
      high = Lower(glob[g + 2]);
      g += 2;
    }
    ++g;
    hit = hit || (low <= Lower(c) && Lower(c) <= high);
  }
  // An unclosed class returns false. g here is the caller's copy, so the caller carries on from
  // the '[' and matches it literally.
  if (g >= glob.size()) return false;
  ++g;
  *matched = hit != negate;
  return true;
}

bool MatchFrom(const std::string& glob, size_t g, const std::string& path, size_t p) {
  while (g < glob.size()) {
    if (glob[g] == '*') {
      size_t stars = g;
      while (g < glob.size() && glob[g] == '*') ++g;
      // "**/" may stand for no folder at all.
      if (g - stars >= 2 && g < glob.size() && glob[g] == '/' && MatchFrom(glob, g + 1, path, p)) return true;
      for (size_t rest = p; rest <= path.size(); ++rest) {
        if (MatchFrom(glob, g, path, rest)) return true;
      }
      return false;
    }
    if (p >= path.size()) return false;
    if (glob[g] == '[') {
      size_t after = g + 1;
      bool matched = false;
      if (ClassMatches(glob, after, path[p], &matched)) {
        if (!matched) return false;
        g = after;
        ++p;
        continue;
      }
    }
    if (glob[g] != '?' && Lower(glob[g]) != Lower(path[p])) return false;
    ++g;
    ++p;
  }
  return p == path.size();
}

}  // namespace

ExcludeGlobs::ExcludeGlobs(const std::vector<std::string>& globs) {
  for (const std::string& given : globs) {
    std::string pattern = given;
    std::replace(pattern.begin(), pattern.end(), '\\', '/');
    bool folderOnly = false;
    // Trailing slashes mark a folder-only glob; a lone "/" is kept as it is.
    while (pattern.size() > 1 && pattern.back() == '/') {
      pattern.pop_back();
      folderOnly = true;
    }
    // "./save" and "/save" are written for the folder's own top.
    bool anchored = false;
    if (pattern.rfind("./", 0) == 0) pattern.erase(0, 2), anchored = true;
    if (pattern.size() > 1 && pattern[0] == '/') pattern.erase(0, 1), anchored = true;
    // Only a glob with no '/' matches the last name at any depth: "*.log" matches "a/b.log"
    // through "b.log".
    bool anyDepth = !anchored && pattern.find('/') == std::string::npos;
    globs_.push_back({given, pattern, folderOnly, anyDepth});
  }
}

bool ExcludeGlobs::Matches(const std::string& path, bool isFolder) const {
  bool matches = false;
  // There is no early exit, so every glob that matches is marked used and Unused stays accurate.
  for (const Glob& glob : globs_) {
    if (glob.folderOnly && !isFolder) continue;
    // rfind gives npos when there is no '/', and npos + 1 wraps to 0, so the whole path is taken
    // as the name.
    const std::string name = glob.anyDepth ? path.substr(path.rfind('/') + 1) : path;
    if (MatchFrom(glob.pattern, 0, name, 0)) matches = glob.used = true;
  }
  return matches;
}

std::vector<std::string> ExcludeGlobs::Unused() const {
  std::vector<std::string> unused;
  for (const Glob& glob : globs_) {
    if (!glob.used) unused.push_back(glob.given);
  }
  return unused;
}
