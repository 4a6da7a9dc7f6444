/*
 * Builds the text of the error report box and turns a caught exception into a short description.
 * It also defines the handler behind GS_ASSERT.
 */
#include "common/ErrorReport.h"

#include "common/Assert.h"
#include "common/BuildConfig.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace gs {

std::string formatErrorReport(std::string_view description, std::string_view place, int line, std::string_view tag) {
    std::string text(description);
    // The text has the description, then "in" with the tag and place joined by '.', and the line
    // number, then where to send a screenshot.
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

std::string describeException(const std::exception_ptr& failure) {
    try {
        // Rethrowing inside try is how the stored exception's type is tested; bad_alloc is caught
        // before std::exception, which it derives from, so it gets its own text.
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void assertionFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

} // namespace gs
