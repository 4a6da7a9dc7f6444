#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace gs {

inline constexpr const char* kErrorReportTitle = "Application Error";
inline constexpr const char* kProjectTag = "Hollyrake2021/08/31";

// The text of the error report box: the description, the place ("Module.Routine") and the line of
// the failing statement, and where to send a screenshot.
std::string formatErrorReport(std::string_view description, std::string_view place, int line,
                              std::string_view tag = kProjectTag);

// What a caught exception says, for a message: "Out of memory" for a failed allocation, the
// exception's own text otherwise, "Unknown error" for anything that is not a std::exception.
std::string describeException(const std::exception_ptr& failure);

} // namespace gs
