// The criteria of a verdict as a JUnit XML file, a test case each (its failure the measured
// value against the limit), as the test reports of GitLab, Jenkins and GitHub read one.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "shapes/Records.h"

namespace vesk::cli {

// command: "vesk listen"; seconds: how long the run took; start: when it began.
std::string JunitReport(std::string_view command, std::span<const TCriterionRecord> criteria,
                        double seconds, std::chrono::system_clock::time_point start);

// The report written whole to path (WriteWhole), with the reason where it could not.
bool WriteJunit(const std::string& path, std::string_view command,
                std::span<const TCriterionRecord> criteria, double seconds,
                std::chrono::system_clock::time_point start, std::string& why);

}  // namespace vesk::cli
