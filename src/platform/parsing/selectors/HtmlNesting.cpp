#include "platform/parsing/selectors/HtmlNesting.h"

#include "base/Text.h"
#include "platform/parsing/selectors/HtmlNestingError.h"
#include "platform/parsing/selectors/nesting/Model.h"
#include "platform/parsing/selectors/nesting/Scanner.h"

namespace qv::platform::selectors {

HtmlNesting::Estimate HtmlNesting::Measure(std::string_view html, std::size_t maxDepth) {
    nesting::Model model(maxDepth, kReopenAllowance + html.size() / kBytesPerReopen,
                         {kMaxWorkAllowance + kMaxWorkPerByte * html.size(), kMaxTreeBytes});
    nesting::Scanner(html, model).Run();
    return Estimate{model.Deepest(),     model.ReopensTooOften(),
                    model.TooMuchWork(), model.TooLargeATree(),
                    model.Work(),        model.TreeBytes()};
}

void HtmlNesting::Check(std::string_view html, std::size_t maxDepth) {
    const Estimate estimate = Measure(html, maxDepth);
    if (estimate.depth > maxDepth) {
        throw HtmlNestingError("The HTML page nests elements more than " +
                               base::FormatInteger(static_cast<long long>(maxDepth)) + " deep.");
    }
    if (estimate.reopensTooOften) {
        throw HtmlNestingError("The HTML page reopens its unclosed formatting elements too often.");
    }
    if (estimate.tooMuchWork) {
        throw HtmlNestingError(
            "The HTML page would take the parser too long: its markup makes it "
            "search its open elements over and over.");
    }
    if (estimate.tooLargeATree) {
        throw HtmlNestingError(
            "The HTML page holds too many elements, attributes or text to "
            "parse in memory.");
    }
}

}  // namespace qv::platform::selectors
