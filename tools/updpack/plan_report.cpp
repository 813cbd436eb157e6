#include "plan_report.h"

#include <cstdio>
#include <stdexcept>

#include "tools/base/printing.h"
#include "tools/base/shown_text.h"
#include "tools/messages/messages.h"
#include "tools/platform/host.h"

namespace {

// The decision line's word, in the reader's language.
const char* Word(plan::Change change) {
  switch (change) {
    case plan::Change::New: return Tr("new");
    case plan::Change::Changed: return Tr("changed");
    case plan::Change::Removed: return Tr("removed (stays on players' machines)");
    case plan::Change::Excluded: return Tr("excluded");
  }
  return "";
}

}  // namespace

plan::Plan ShowPlan(plan::Plan plan, bool quiet) {
  if (!quiet) {
    for (const plan::Decision& decision : plan.decisions) {
      // Columns, not bytes: a translated word may hold characters two columns wide.
      host::Printf(stdout, "%s  %s%s%s\n", PadToWidth(Word(decision.change), 8).c_str(),
                   base::ShownText(decision.path).c_str(), decision.detail.empty() ? "" : "   ",
                   decision.detail.c_str());
    }
    std::fflush(stdout);
    for (const std::string& note : plan.notes) Complain("", note);
  }
  for (const std::string& warning : plan.warnings) Complain("", warning);
  if (plan.problems.empty()) return plan;
  for (size_t i = 0; i + 1 < plan.problems.size(); ++i) Complain("", plan.problems[i]);
  throw std::runtime_error(plan.problems.back());
}
