/*
 * Wraps one compiled PCRE2 pattern and one match-data block, both owned by Handles, whose
 * destructor frees them. compile builds both, and every search call reuses the same match-data
 * block.
 */
#include "csvwhere/RegexSearch.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace gs::where {

struct RegexSearch::Handles {
    pcre2_code* code = nullptr;
    pcre2_match_data* match = nullptr;
    ~Handles() {
        pcre2_match_data_free(match);
        pcre2_code_free(code);
    }
};

RegexSearch::RegexSearch(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) {}

RegexSearch::~RegexSearch() = default;

std::unique_ptr<RegexSearch> RegexSearch::compile(std::string_view pattern, bool matchCase, Error& error) {
    // UTF makes the pattern and the subject UTF-8; UCP lets classes such as \d and \w use Unicode
    // properties.
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (!matchCase)
        options |= PCRE2_CASELESS;
    int code = 0;
    PCRE2_SIZE offset = 0;
    auto handles = std::make_unique<Handles>();
    handles->code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &code, &offset, nullptr);
    if (!handles->code) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(code, text, sizeof text);
        error.offset = offset;
        error.message = reinterpret_cast<const char*>(text);
        return nullptr;
    }
    // Without JIT (an unsupported machine) the interpreter matches the same.
    pcre2_jit_compile(handles->code, PCRE2_JIT_COMPLETE);
    handles->match = pcre2_match_data_create_from_pattern(handles->code, nullptr);
    return std::unique_ptr<RegexSearch>(new RegexSearch(std::move(handles)));
}

bool RegexSearch::search(std::string_view text) {
    // Text that is not valid UTF-8 gives an error, which counts as no match.
    const int rc = pcre2_match(m_handles->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                               m_handles->match, nullptr);
    // Only a negative code means no match or an error.
    return rc >= 0;
}

} // namespace gs::where
