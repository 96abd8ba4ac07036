/*
 * Sizes a pre-parse scan to the page, runs the nesting scanner over it, and reports the model's
 * verdicts. The reopen and work budgets grow with the page's length, while the tree-memory bound
 * stays fixed. Check turns the first bound that was passed into an HtmlNestingError with a
 * readable message.
 */
#include "platform/parsing/selectors/HtmlNesting.h"

#include <string>

#include "base/Text.h"
#include "platform/parsing/selectors/HtmlNestingError.h"
#include "platform/parsing/selectors/nesting/Model.h"
#include "platform/parsing/selectors/nesting/Scanner.h"

namespace qv::platform::selectors {

namespace {

// FormatInteger takes long long; every value passed here comes from the constants or the reopen
// limit.
std::string Number(std::size_t n) {
    return base::FormatInteger(static_cast<long long>(n));
}

}  // namespace

HtmlNesting::Estimate HtmlNesting::Measure(std::string_view html) {
    // Example: a 1,600,000-byte page gets 100,000 + 1,600,000 / 16 = 200,000 reopens.
    const std::size_t reopenLimit = kReopenAllowance + html.size() / kBytesPerReopen;
    // Work budget example: a 1,000,000-byte page gets 100,000,000 + 256 × 1,000,000 = 356,000,000
    // units.
    nesting::Model model(kMaxReplacedBodyDepth, reopenLimit,
                         {kMaxWorkAllowance + kMaxWorkPerByte * html.size(), kMaxTreeBytes});
    // The scanner feeds the whole page into model, and the results are read from model afterwards.
    nesting::Scanner(html, model).Run();
    return Estimate{model.Deepest(),
                    model.ReplacedBodyTooDeep(),
                    model.ReopensTooOften(),
                    model.TooMuchWork(),
                    model.TooLargeATree(),
                    model.Work(),
                    model.TreeBytes(),
                    model.Reopened(),
                    reopenLimit};
}

void HtmlNesting::Check(std::string_view html) {
    const Estimate estimate = Measure(html);
    // The flags are tested in a fixed order and the first one set throws, so the message names one
    // bound.
    if (estimate.replacedBodyTooDeep) {
        throw HtmlNestingError("The HTML page nests elements more than " +
                               Number(kMaxReplacedBodyDepth) +
                               " deep in a body that a frameset replaces.");
    }
    if (estimate.reopensTooOften) {
        throw HtmlNestingError("The HTML page reopens its unclosed formatting elements more than " +
                               Number(estimate.reopenLimit) + " times (" +
                               Number(kReopenAllowance) + " and one per " +
                               Number(kBytesPerReopen) + " bytes).");
    }
    if (estimate.tooMuchWork) {
        throw HtmlNestingError("The HTML page would take the parser more than " +
                               Number(kMaxWorkPerByte) + " steps a byte beyond " +
                               Number(kMaxWorkAllowance) +
                               ": its markup makes it search its open elements over and over.");
    }
    if (estimate.tooLargeATree) {
        // Shifting right by 20 turns bytes into MiB: 400 MiB prints as 400.
        throw HtmlNestingError("The HTML page would need a parse tree of more than " +
                               Number(kMaxTreeBytes >> 20) +
                               " MiB: it holds too many elements, attributes or text.");
    }
}

}  // namespace qv::platform::selectors
