// A plan as create and the drops show it: a line per decision, the notes
// and warnings, one line per problem.
#pragma once

#include <string>

#include "tools/messages/messages.h"
#include "tools/plan/plan.h"

// With several bases, which the decision's file is new to, changed from,
// the same in, or held by: "(new to 1.00; same in 1.01)"; "" with one.
std::string DecisionDetail(const plan::Decision& decision, Reader reader);

// Prints plan's decisions and what it says (notes not when quiet), and
// returns it; throws std::runtime_error after one line per problem, the
// last one its message.
plan::Plan ShowPlan(plan::Plan plan, bool quiet);
