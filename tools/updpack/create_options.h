// create's command line: what it gives, before the settings file fills
// what it leaves open.
#pragma once

#include <functional>
#include <string>

#include "commands.h"
#include "subcommands.h"
#include "tools/plan/request.h"

struct CreateLine {
  plan::Request given;  // as the options give it, the settings file not yet read
  CreateRun run;
  bool noVerificationList = false;
  std::string config;  // --config
};

// The request line makes: the settings file laid under it. Returns kExitOk,
// or kExitUsage after one line when the options do not go together. Throws
// std::runtime_error as plan::BuildRequest.
int RequestOf(const CreateLine& line, plan::Request* request);

// create's options added to create, parsed into a CreateLine that run
// receives; SetUpCreate runs the command with it.
Handler SetUpCreateWith(CLI::App* create, const std::function<int(const CreateLine&)>& run);
