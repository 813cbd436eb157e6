/*
 * Entry point: hands every argument, the program name first, to ToolMain.
 */
#include <string>
#include <vector>

#include "tools/platform/host.h"

int main(int argc, char** argv) { return ToolMain(std::vector<std::string>(argv, argv + argc)); }
