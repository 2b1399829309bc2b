#pragma once

#include <string>

// The child of the browse tab's CPU benchmark: shows the studio in one mode ("idle", "hover",
// "inactive"), measures, prints its CPU percent and returns the exit status.
int runBrowseCpuProbe(int argc, char** argv, const std::string& mode);
