#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qv::cli {

// Takes the first line from pending, without its LF or CR LF, calling fill
// for more input until a line end arrives (fill answers false at the end of
// input). At the end of input a last unfinished line is returned as it is;
// absent when nothing is left.
std::optional<std::string> TakeLine(std::string& pending, const std::function<bool()>& fill);

}  // namespace qv::cli
