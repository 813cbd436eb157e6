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

// The lists of bases joined as one value.
std::string Joined(const std::vector<std::string>& labels) {
  std::string joined;
  for (const std::string& label : labels) joined += (joined.empty() ? "" : ", ") + label;
  return joined;
}

// The detail of a file packed for several bases, by which of its lists
// are there: 1 the bases it is new to, 2 those it changed from, 4 those it is
// the same in. Each a whole text, so that a translation words them together.
const char* const kDetails[8] = {
    "",
    N_("(new to {1})"),
    N_("(from {1})"),
    N_("(new to {1}; from {2})"),
    "",
    N_("(new to {1}; same in {2})"),
    N_("(from {1}; same in {2})"),
    N_("(new to {1}; from {2}; same in {3})"),
};

}  // namespace

std::string DecisionDetail(const plan::Decision& decision, Reader reader) {
  if (!decision.heldBy.empty()) return SayFor(reader, "(in {1})", Joined(decision.heldBy));
  std::vector<std::string> lists;
  int which = 0;
  int bit = 1;
  for (const std::vector<std::string>* list : {&decision.newTo, &decision.changedFrom, &decision.sameIn}) {
    if (!list->empty()) {
      lists.push_back(Joined(*list));
      which |= bit;
    }
    bit <<= 1;
  }
  if (kDetails[which][0] == '\0') return "";
  return WithValues(TrFor(reader, kDetails[which]), lists.data(), lists.size());
}

plan::Plan ShowPlan(plan::Plan plan, bool quiet) {
  if (!quiet) {
    for (const plan::Decision& decision : plan.decisions) {
      // Columns, not bytes: a translated word may hold characters two columns wide.
      std::string detail = DecisionDetail(decision, Reader::Person);
      host::Printf(stdout, "%s  %s%s%s\n", PadToWidth(Word(decision.change), 8).c_str(),
                   base::ShownText(decision.path).c_str(), detail.empty() ? "" : "   ", detail.c_str());
    }
    std::fflush(stdout);
    for (const std::string& note : plan.notes) Complain("", note);
  }
  for (const std::string& warning : plan.warnings) Complain("", warning);
  if (plan.problems.empty()) return plan;
  for (size_t i = 0; i + 1 < plan.problems.size(); ++i) Complain("", plan.problems[i]);
  throw std::runtime_error(plan.problems.back());
}
