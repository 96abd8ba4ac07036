#include "platform/pdf/TimedChild.h"

namespace qv::platform {

// Windows cannot fork a copy of the running process, so the work runs here,
// in this process, to its end; the time limit cannot cut it short.
TimedChild::TimedChild(const std::function<bool()>& work) noexcept {
    try {
        outcome_ = work() ? Outcome::Succeeded : Outcome::Failed;
    } catch (...) {
        outcome_ = Outcome::Failed;
    }
    reaped_ = true;
}

TimedChild::~TimedChild() = default;

TimedChild::Outcome TimedChild::Wait(std::chrono::milliseconds) noexcept {
    return outcome_;
}

void TimedChild::KillAndReap() noexcept {}

}  // namespace qv::platform
