#include "common/ErrorReport.h"

#include "common/BuildConfig.h"

namespace gs {

std::string formatErrorReport(std::string_view description, std::string_view place, int line, std::string_view tag) {
    std::string text(description);
    text += "\r\nin ";
    text += tag;
    text += '.';
    text += place;
    text += " at line ";
    text += std::to_string(line);
    text += "\r\rPlease email screenshot of this message to ";
    text += config::kSupportAddress;
    return text;
}

} // namespace gs
