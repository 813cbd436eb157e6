/*
 * Scans tests/helpers/box_lines.txt from the top on each call and returns the keyed line, prefixed
 * by the latest caption line above it, or throws.
 */
#include "support/box_lines.h"

#include <fstream>
#include <stdexcept>

std::string BoxLine(const std::string& key) {
  std::ifstream list(TESTS_DIR "/helpers/box_lines.txt");
  if (!list) throw std::runtime_error("cannot read box_lines.txt");
  std::string caption;
  std::string line;
  while (std::getline(list, line)) {
    size_t space = line.find(' ');
    if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
    std::string name = line.substr(0, space);
    std::string rest = line.substr(space + 1);
    // A caption line applies to every key after it until the next caption.
    if (name == "caption") caption = rest;
    if (name == key) return caption + " " + rest + "\n";
  }
  throw std::runtime_error("no box " + key + " in box_lines.txt");
}
