#pragma once
// Runs a program as a child process and measures it: wall time and peak resident memory (from
// the child's own resource usage, so the benchmark's memory never counts).

#include <string>
#include <vector>

struct ChildFigures {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

ChildFigures RunChild(const std::vector<std::string>& command, const std::string& workingFolder);
