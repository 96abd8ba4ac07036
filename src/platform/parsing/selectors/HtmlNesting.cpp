#include "platform/parsing/selectors/HtmlNesting.h"

#include "base/Text.h"
#include "platform/parsing/selectors/HtmlNestingError.h"
#include "platform/parsing/selectors/nesting/Model.h"
#include "platform/parsing/selectors/nesting/Scanner.h"

namespace qv::platform::selectors {

HtmlNesting::Estimate HtmlNesting::Measure(std::string_view html, std::size_t maxDepth) {
    nesting::Model model(maxDepth, kReopenAllowance + html.size() / kBytesPerReopen);
    nesting::Scanner(html, model).Run();
    return Estimate{model.Deepest(), model.ReopensTooOften()};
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
}

}  // namespace qv::platform::selectors
