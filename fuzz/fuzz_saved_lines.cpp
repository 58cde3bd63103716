// vesk report's reading of saved lines: whatever lines it is given, from whatever files, it
// takes or refuses each with a reason, never ends otherwise, and the page it makes of what it
// took is whole, bounded, and holds what the lines said only as text.
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "page/Page.h"
#include "page/Saved.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const files[] = {"listener.json", "shard-1.json", "shard-2.json", "<b>"};
    vesk::fuzz::TBytes in(data, size);
    const std::uint8_t spread = in.Byte();
    vesk::cli::TSavedRuns runs;
    std::string_view text = in.Rest();
    for (std::size_t lines = 0; !text.empty(); ++lines) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string why;
        if (!runs.Line(files[(spread >> (2 * (lines % 4))) & 3], text.substr(0, end), why)) {
            if (why.empty()) std::abort();  // a refusal says why
            break;
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    const vesk::cli::TPageModel model = runs.Model();
    if (model.Series.Slices() > vesk::cli::TSeriesSet::MostSlices) std::abort();
    if (model.Missing.Rows.size() > vesk::cli::TFirstRows<vesk::cli::TMissingRow>::Most)
        std::abort();
    const std::string page = vesk::cli::RunPage(model);
    // no element but the page's own: nothing a line said is markup
    if (page.find("<script") != std::string::npos || page.find("<b>") != std::string::npos ||
        page.size() < 16 || page.substr(page.size() - 8) != "</html>\n")
        std::abort();
    return 0;
}
