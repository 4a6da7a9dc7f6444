#pragma once

#include "search/PatternLiterals.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;
struct pcre2_real_jit_stack_8;

namespace gs::search {

// Why a regular expression cannot be used: PCRE2's reason, and where in the pattern (in characters
// from its start) it noticed.
struct PatternError {
    std::string pattern;
    std::size_t position = 0;
    std::string reason;
    // One line for the user, naming all three.
    std::string message() const;
};

// Why PCRE2 refuses pattern, if it does (compiled as a search compiles it, ignoring case or not).
std::optional<PatternError> patternError(const std::string& pattern, bool matchCase);

// Unicode letters, digits and the underscore make words (as \w reads with Unicode properties).
bool isWordCharacter(char32_t c);

enum class LineTest { NoMatch, Match, LimitHit };

// What matching needs per thread: PCRE2's match data and a stack for its compiled code.
class PatternScratch {
public:
    PatternScratch();
    ~PatternScratch();
    PatternScratch(const PatternScratch&) = delete;
    PatternScratch& operator=(const PatternScratch&) = delete;

    pcre2_real_match_data_8* data() const { return m_data; }
    pcre2_real_match_context_8* context() const { return m_context; }
    std::u32string folded;     // scratch for whole words ignoring case
    std::u32string codePoints; // and the line's own characters
    std::string repaired;      // a line that is not valid UTF-8, as a text widget would show it

private:
    pcre2_real_match_data_8* m_data = nullptr;
    pcre2_real_match_context_8* m_context = nullptr;
    pcre2_real_jit_stack_8* m_stack = nullptr;
};

// One term of a search for regular expressions or whole words, ready to test lines (UTF-8 text
// without terminator): a PCRE2 pattern compiled in UTF mode with Unicode properties, caseless by
// Unicode rules unless case is matched, or a literal that must stand as a whole word. Read-only once
// built; any thread may use it with a scratch of its own.
class TermPattern {
public:
    // regex: text is a pattern, otherwise a literal text. wholeWords: a match counts only when the
    // characters just before and after it are not word characters.
    static std::unique_ptr<TermPattern> compile(const std::string& text, bool matchCase, bool regex, bool wholeWords,
                                                PatternError* error = nullptr);
    ~TermPattern();
    TermPattern(const TermPattern&) = delete;
    TermPattern& operator=(const TermPattern&) = delete;

    // Whether line holds a match. validUtf8: known to be valid UTF-8 (otherwise it is checked, and
    // repaired when ill-formed).
    LineTest test(std::string_view line, bool validUtf8, PatternScratch& scratch) const;
    // Every match in line (valid UTF-8) in order, as byte ranges [start, end), empty matches
    // included, until found returns false. False when PCRE2 gave up on the line.
    bool forEachMatch(std::string_view line, PatternScratch& scratch,
                      const std::function<bool(std::size_t, std::size_t)>& found) const;

    const PatternLiterals& literals() const { return m_literals; }
    bool isRegex() const { return m_code != nullptr; }
    // The pattern compiled to read a block of lines (multi-line anchors), when it is line-local.
    pcre2_real_code_8* blockCode() const { return m_blockCode; }

private:
    TermPattern() = default;
    LineTest testWord(std::string_view line, PatternScratch& scratch) const;
    bool forEachWord(std::string_view line, PatternScratch& scratch,
                     const std::function<bool(std::size_t, std::size_t)>& found) const;

    pcre2_real_code_8* m_code = nullptr;      // a regular expression
    pcre2_real_code_8* m_blockCode = nullptr; // the same over blocks of lines
    std::string m_text;                       // a whole word: the text
    std::u32string m_folded;                  // and folded, ignoring case
    bool m_matchCase = false;
    PatternLiterals m_literals;
};

// Whether pcre2 status is one of PCRE2's limits (match, depth, heap, JIT stack).
bool isMatchLimit(int status);

} // namespace gs::search
