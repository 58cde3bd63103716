#include "page/Junit.h"

#include <algorithm>

#include "page/Page.h"
#include "shapes/FixedText.h"

namespace vesk::cli {
namespace {

// "missing at most 0.1%": what a test case is named by, the same in every run of the criteria.
std::string CaseName(const TCriterionRecord& r) {
    std::string name = NameOf(r.Criterion);
    name += r.Criterion == TCriterion::Rate ? " at least " : " at most ";
    AppendLimit(name, r.Limit);
    return name + (r.Criterion == TCriterion::Rate ? " a second" : r.Percent ? "%" : "");
}

// "vesk.listen": the command as a class's name, which reporters split at its dots.
std::string Dotted(std::string_view command) {
    std::string name(command);
    std::replace(name.begin(), name.end(), ' ', '.');
    return name;
}

}  // namespace

std::string JunitReport(std::string_view command, std::span<const TCriterionRecord> criteria,
                        double seconds, std::chrono::system_clock::time_point start) {
    long long failures = 0;
    for (const TCriterionRecord& r : criteria) failures += r.Passed ? 0 : 1;
    std::string counts = " tests=\"";
    AppendNumber(counts, static_cast<long long>(criteria.size()));
    counts += "\" failures=\"";
    AppendNumber(counts, failures);
    counts += "\" errors=\"0\" time=\"";
    AppendDecimal(counts, seconds, 3);
    counts += "\"";
    // the moment to the second, without a zone: what the strictest readers take (it is UTC)
    std::string when;
    AppendUtc(when, start);
    when = when.substr(0, 19);
    const std::string suite = Escaped(command), classname = Escaped(Dotted(command)) + ".criteria";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + suite +
                      "\"" + counts + ">\n  <testsuite name=\"" + suite + "\"" + counts +
                      " skipped=\"0\" timestamp=\"" + when + "\">\n";
    for (const TCriterionRecord& r : criteria) {
        std::string measured;
        AppendCriterion(measured, r);
        xml += "    <testcase name=\"" + Escaped(CaseName(r)) + "\" classname=\"" + classname +
               "\" time=\"0\">\n";
        if (r.Passed)
            xml += "      <system-out>" + Escaped(measured) + "</system-out>\n";
        else
            xml += "      <failure message=\"" + Escaped(measured) + "\" type=\"criterion\">" +
                   Escaped(measured) + "</failure>\n";
        xml += "    </testcase>\n";
    }
    return xml + "  </testsuite>\n</testsuites>\n";
}

bool WriteJunit(const std::string& path, std::string_view command,
                std::span<const TCriterionRecord> criteria, double seconds,
                std::chrono::system_clock::time_point start, std::string& why) {
    return WritePage(path, JunitReport(command, criteria, seconds, start), why);
}

}  // namespace vesk::cli
