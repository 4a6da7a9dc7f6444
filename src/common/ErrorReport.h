#pragma once

#include <string>
#include <string_view>

namespace gs {

inline constexpr const char* kErrorReportTitle = "Application Error";
inline constexpr const char* kProjectTag = "Hollyrake2021/08/31";

// The text of the error report box: the description, the place ("Module.Routine") and the line of
// the failing statement, and where to send a screenshot.
std::string formatErrorReport(std::string_view description, std::string_view place, int line,
                              std::string_view tag = kProjectTag);

} // namespace gs
