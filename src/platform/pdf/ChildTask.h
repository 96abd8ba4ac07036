#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// A piece of work a TimedChild runs in a child process. On Windows the child
// is a new start of this program, which can be handed only text: it finds
// the work by its name and gets its arguments as strings. Define each task as
// an object at namespace scope; it registers itself before main runs.
class ChildTask {
  public:
    using Work = bool (*)(const std::vector<std::string>& arguments);

    // Names are unique within a program.
    ChildTask(std::string_view name, Work work) noexcept;
    ChildTask(const ChildTask&) = delete;
    ChildTask& operator=(const ChildTask&) = delete;

    std::string_view Name() const noexcept { return name_; }
    // The work's answer; an exception counts as false.
    bool Run(const std::vector<std::string>& arguments) const noexcept;

    // The task registered under name, or null.
    static const ChildTask* Find(std::string_view name) noexcept;

  private:
    std::string_view name_;
    Work work_;
    const ChildTask* next_;  // the registry is a list through the tasks themselves
};

}  // namespace qv::platform
