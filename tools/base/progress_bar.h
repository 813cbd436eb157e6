// The progress line of a long create.
#pragma once

#include <chrono>
#include <cstdint>

// A progress line on standard error, redrawn a few times a second, for more
// than 8 MiB of data. An interrupt ends the line it left open.
class ProgressBar {
 public:
  void Update(uint64_t done, uint64_t total);
  // Ends the line, so that what follows starts on a line of its own.
  void Finish();
  ~ProgressBar() { Finish(); }

 private:
  bool started_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};
