// How the words given to a command are read into what it asks for: each row of the table of
// options into its field, with a line on standard error for each one refused.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "input/TextSets.h"
#include "program/Arguments.h"
#include "program/Options.h"

namespace CLI {
class App;
}

namespace vesk::cli {

// Says why a command line is refused, on standard error.
class TComplaints {
public:
    explicit TComplaints(const TTextSets& texts) : fTexts(texts) {}
    // line: ASCII, with the user's own words (in the arguments' character set) wherever %s stands
    void operator()(const std::string& line, const std::string& given = {}) const;
    const TTextSets& Texts() const { return fTexts; }

private:
    const TTextSets& fTexts;
};

// What the commands take, as given, a value for each row of the table of options; one
// command is parsed in a run.
class TGiven {
public:
    TGiven() {
        for (std::size_t i = 0; i < OptionTable().size(); ++i) fTexts[i] = OptionTable()[i].Default;
    }
    TGiven(const TGiven&) = delete;
    TGiven& operator=(const TGiven&) = delete;

    // The command's rows, as the parser's options, whose values it fills in.
    void AddOptions(CLI::App* parser, TCommand command);
    const std::string& Text(std::size_t row) const { return fTexts[row]; }
    bool Flag(std::size_t row) const { return fFlags[row]; }
    const std::vector<std::string>& List(std::size_t row) const { return fLists[row]; }
    // The rows of the file options given, in the order given, each as often as given.
    const std::vector<std::size_t>& FilesGiven() const { return fFilesGiven; }
    // A criterion's limit was given, as it has no default.
    bool LimitGiven(std::size_t row) const {
        return std::find(fLimitsGiven.begin(), fLimitsGiven.end(), row) != fLimitsGiven.end();
    }

    // Every word the parser was handed as a stand-in, back as it was given.
    void Restore(const TParserWords& words) {
        for (std::string& text : fTexts) words.Restore(text);
        for (std::vector<std::string>& list : fLists) words.Restore(list);
    }

private:
    std::vector<std::string> fTexts = std::vector<std::string>(OptionTable().size());
    std::deque<bool> fFlags = std::deque<bool>(OptionTable().size());
    std::vector<std::vector<std::string>> fLists =
        std::vector<std::vector<std::string>>(OptionTable().size());
    std::vector<std::size_t> fFilesGiven, fLimitsGiven;
};

// The command's rows read into line, and then what its options must agree on; false where any
// is refused, each refusal said.
bool ReadCommand(const TComplaints& complain, TCommand command, const TGiven& given,
                 TCommandLine& line);

}  // namespace vesk::cli
