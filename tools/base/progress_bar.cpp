/*
 * Draws a single overwritten line with carriage returns and marks it open with the host while
 * drawn, and Finish ends it. Update decides whether to draw, and the destructor calls Finish.
 */
#include "tools/base/progress_bar.h"

#include <cstdio>
#include <string>

#include "tools/platform/host.h"

namespace {

// 8 MiB; totals at or below it never draw.
const uint64_t kProgressThreshold = 8 << 20;

std::string Mebibytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

}  // namespace

void ProgressBar::Update(uint64_t done, uint64_t total) {
  if (total <= kProgressThreshold) return;
  auto now = std::chrono::steady_clock::now();
  if (!started_) {
    started_ = true;
    start_ = now;
  } else if (done < total && now - lastDraw_ < std::chrono::milliseconds(100)) {
    return;
  }
  lastDraw_ = now;
  const int width = 30;
  // For example, 12 MiB done of 40 MiB gives 12 * 30 / 40 = 9 filled cells.
  int filled = static_cast<int>(done * width / total);
  double seconds = std::chrono::duration<double>(now - start_).count();
  // On the first draw no time has passed, so no rate is shown.
  std::string rate = seconds > 0 ? Mebibytes(static_cast<uint64_t>(done / seconds)) + "/s" : "";
  // Marks the line open only once; Finish clears the mark.
  if (!drawn_) host::MarkLineOpen(true);
  drawn_ = true;
  host::Printf(stderr, "\r%3d%% [%s%s] %s / %s  %s   ", static_cast<int>(done * 100 / total),
               std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(), Mebibytes(done).c_str(),
               Mebibytes(total).c_str(), rate.c_str());
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  host::Write(stderr, "\n");
  host::MarkLineOpen(false);
  drawn_ = false;
}
