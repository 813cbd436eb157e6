// create's options under the command line: what the command line leaves
// open is taken from the settings file.
#pragma once

#include <string>

#include "commands.h"
#include "tools/settings/settings.h"

// Lays read, the settings file named file, under arguments: a value given on
// the command line replaces the file's; the folders a drop gives are bases
// given. release is the one INPUT folder ({new} in output), or empty. Names
// the file used (a note, unless quiet) and keeps it in settingsFile. Throws
// std::runtime_error for an output with {new} and no release folder.
void LayOverSettings(const std::string& file, const settings::Settings& read, const std::string& release,
                     CreateArguments* arguments);

// The settings file config when given, else updpack.toml beside the one
// INPUT folder, read and laid under arguments. Throws std::runtime_error as
// settings::Read.
void CompleteCreate(CreateArguments* arguments, const std::string& config);
