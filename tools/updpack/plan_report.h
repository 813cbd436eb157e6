// A plan as create and the drops show it: a line per decision, the notes
// and warnings, one line per problem.
#pragma once

#include "tools/plan/plan.h"

// Prints plan's decisions and what it says (notes not when quiet), and
// returns it; throws std::runtime_error after one line per problem, the
// last one its message.
plan::Plan ShowPlan(plan::Plan plan, bool quiet);
