#include "platform/pdf/ChildTask.h"

namespace qv::platform {
namespace {

// Zero-initialised before any dynamic initialisation, so it is null before
// any task's constructor runs, whatever order the objects are initialised
// in. (Not constinit: the fuzz build compiles this library as C++17.)
const ChildTask* registered = nullptr;

}  // namespace

ChildTask::ChildTask(std::string_view name, Work work) noexcept
    : name_(name), work_(work), next_(registered) {
    registered = this;  // static initialisation runs on one thread
}

bool ChildTask::Run(const std::vector<std::string>& arguments) const noexcept {
    try {
        return work_(arguments);
    } catch (...) {
        return false;
    }
}

const ChildTask* ChildTask::Find(std::string_view name) noexcept {
    for (const ChildTask* task = registered; task != nullptr; task = task->next_)
        if (task->name_ == name) return task;
    return nullptr;
}

}  // namespace qv::platform
