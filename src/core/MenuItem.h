#pragma once

namespace qv::core {

// The front end's menu state. There are no values 3 to 7.
enum class MenuItem {
    None = 0,
    Continue = 1,
    BackToProductSelection = 2,
    UpdateConfiguration = 8,
    Quit = 9
};

}  // namespace qv::core
