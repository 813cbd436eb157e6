// The updater's boxes as the POSIX message box shows them, from
// tests/helpers/box_lines.txt, the list the script tests read too.
#pragma once

#include <string>

// The line of the box named key (W1 to W5, Q1, I1), with its line feed.
std::string BoxLine(const std::string& key);
