/*
 * Turns a search text or term into a TermPattern and tests lines against it. Patterns compile with
 * PCRE2 in UTF mode with Unicode properties, line feed as the only newline and JIT where it
 * succeeds, and whole words wrap the pattern in lookarounds on \w. A non-regex pattern keeps its
 * text, plus its folded code points when ignoring case, and no compiled code, so test and
 * forEachMatch send it to the whole-word search. That search judges neighbours with
 * isWordCharacter, which answers ASCII itself and asks WordTable, a process-wide cache filled page
 * by page from PCRE2's \w. PatternScratch holds the match data, context, JIT stack and buffers
 * that a caller reuses across lines.
 */
#include "search/TermPattern.h"

#include "common/TextDecoding.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace gs::search {

namespace {

// PCRE2_UCP makes \w, \b and caseless matching use Unicode properties rather than ASCII alone.
constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_UCP;

// JIT-compiled code runs on a stack of its own: the default 32 KB is too little for some
// patterns on long lines.
constexpr std::size_t kJitStackStart = std::size_t{32} << 10;
// The JIT stack may grow to 1 MB; a match that needs more fails with PCRE2_ERROR_JIT_STACKLIMIT,
// which isMatchLimit counts as a limit hit.
constexpr std::size_t kJitStackMost = std::size_t{1} << 20;

struct CompileResult {
    pcre2_code* code = nullptr;
    int error = 0;
    PCRE2_SIZE offset = 0;
};

// The caller owns the returned code; on failure code is null, and error and offset say why and
// where.
CompileResult compilePattern(const std::string& pattern, std::uint32_t options) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    // Lines never hold a line feed; a lone carriage return is part of a line's text.
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    CompileResult result;
    result.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &result.error,
                                &result.offset, context);
    pcre2_compile_context_free(context);
    if (result.code)
        pcre2_jit_compile(result.code, PCRE2_JIT_COMPLETE); // without JIT, PCRE2 interprets the pattern
    return result;
}

std::string errorText(int code) {
    std::array<PCRE2_UCHAR, 256> buffer{};
    const int length = pcre2_get_error_message(code, buffer.data(), buffer.size());
    // A negative length means PCRE2 gave no message for code, so the number itself is shown.
    if (length < 0)
        return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

std::size_t charactersBefore(std::string_view text, std::size_t offset) {
    std::size_t count = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), turning PCRE2's byte
    // offset into a character position: in "é(", offset 2 gives 1.
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return count;
}

// Word characters outside ASCII, asked of PCRE2 (so that whole words agree with \b and \w in
// patterns) a page of 256 code points at a time, and kept.
class WordTable {
public:
    bool isWord(char32_t c) {
        // Pages above U+10FFFF hold no word characters.
        const std::size_t page = c >> 8;
        if (page >= kPages)
            return false;
        // The acquire load pairs with the release store in fill, so a page that is seen as ready
        // also has its bits visible.
        if (m_ready[page].load(std::memory_order_acquire) == 0)
            fill(page);
        const std::size_t bit = c & 0xFF;
        // U+00E9 is page 0, bit 233, which is bit 41 of word 3.
        return (m_bits[page][bit >> 6] >> (bit & 63)) & 1;
    }

private:
    static constexpr std::size_t kPages = 0x110000 >> 8;

    void fill(std::size_t page) {
        std::lock_guard lock(m_mutex);
        // Another thread may have filled the page while this one waited for the lock; a relaxed
        // load is enough under the mutex that guarded that store.
        if (m_ready[page].load(std::memory_order_relaxed) != 0)
            return;
        if (!m_code) {
            // The pattern is compiled once and anchored, so only the subject's first character can
            // match.
            m_code = compilePattern("\\w", kCompileOptions | PCRE2_ANCHORED).code;
            m_data = pcre2_match_data_create(1, nullptr);
        }
        std::array<std::uint64_t, 4> bits{};
        for (std::size_t i = 0; i < 256; ++i) {
            const auto c = static_cast<char32_t>((page << 8) | i);
            // Surrogates have no UTF-8 form and stay non-word.
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            std::string utf8;
            appendCodePointAsUtf8(utf8, c);
            if (pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), 0, 0, m_data, nullptr) > 0)
                bits[i >> 6] |= std::uint64_t{1} << (i & 63);
        }
        m_bits[page] = bits;
        m_ready[page].store(1, std::memory_order_release);
    }

    std::mutex m_mutex;
    pcre2_code* m_code = nullptr;       // guarded by m_mutex
    pcre2_match_data* m_data = nullptr; // guarded by m_mutex
    std::array<std::atomic<int>, kPages> m_ready{};
    std::array<std::array<std::uint64_t, 4>, kPages> m_bits{}; // a page is written before it is marked ready
};

WordTable& wordTable() {
    static WordTable* table = new WordTable; // lives as long as the process; threads may ask at exit
    return *table;
}

// The character that ends just before byte at of valid UTF-8 text (at > 0).
char32_t characterBefore(std::string_view text, std::size_t at) {
    // Walks back over continuation bytes to the lead byte: in "aé" with at 3, start moves from 2
    // to 1 and é is decoded.
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return nextCodePoint(text, start);
}

} // namespace

std::string PatternError::message() const {
    return "invalid regular expression \"" + pattern + "\" at position " + std::to_string(position) + ": " + reason;
}

std::optional<PatternError> patternError(const std::string& pattern, bool matchCase) {
    // Compiles with the same options and newline as compile, but without JIT or the whole-word
    // wrap, only to report the first error; valid code is freed at once.
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     kCompileOptions | (matchCase ? 0 : PCRE2_CASELESS), &error, &offset, context);
    pcre2_compile_context_free(context);
    if (code) {
        pcre2_code_free(code);
        return std::nullopt;
    }
    return PatternError{pattern, charactersBefore(pattern, offset), errorText(error)};
}

bool isWordCharacter(char32_t c) {
    // The ASCII word characters of \w are letters, digits and underscore.
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
    return wordTable().isWord(c);
}

bool isMatchLimit(int status) {
    // Only these four statuses count as a limit; PCRE2_ERROR_NOMATCH and other failures do not.
    return status == PCRE2_ERROR_MATCHLIMIT || status == PCRE2_ERROR_DEPTHLIMIT || status == PCRE2_ERROR_HEAPLIMIT ||
           status == PCRE2_ERROR_JIT_STACKLIMIT;
}

// One ovector pair is enough because only the whole match's start and end are read. Without a JIT
// stack, the context keeps PCRE2's default.
PatternScratch::PatternScratch()
    : m_data(pcre2_match_data_create(1, nullptr)), m_context(pcre2_match_context_create(nullptr)),
      m_stack(pcre2_jit_stack_create(kJitStackStart, kJitStackMost, nullptr)) {
    if (m_stack)
        pcre2_jit_stack_assign(m_context, nullptr, m_stack);
}

PatternScratch::~PatternScratch() {
    pcre2_jit_stack_free(m_stack);
    pcre2_match_context_free(m_context);
    pcre2_match_data_free(m_data);
}

std::unique_ptr<TermPattern> TermPattern::compile(const std::string& text, bool matchCase, bool regex, bool wholeWords,
                                                  PatternError* error) {
    std::unique_ptr<TermPattern> pattern(new TermPattern);
    pattern->m_matchCase = matchCase;
    // Without regex no PCRE2 code is kept, so test and forEachMatch take the whole-word search
    // path.
    if (!regex) {
        pattern->m_text = text;
        if (!matchCase)
            pattern->m_folded = foldedCodePoints(text);
        if (!text.empty())
            pattern->m_literals.required = std::vector<std::string>{text};
        pattern->m_literals.lineLocal = true;
        return pattern;
    }
    const std::uint32_t options = kCompileOptions | (matchCase ? 0 : PCRE2_CASELESS);
    CompileResult plain = compilePattern(text, options);
    if (!plain.code) {
        if (error)
            *error = {text, charactersBefore(text, plain.offset), errorText(plain.error)};
        return nullptr;
    }
    // readPatternLiterals reads the text as given, not the whole-word wrap.
    pattern->m_literals = readPatternLiterals(text);
    if (!wholeWords) {
        pattern->m_code = plain.code;
    } else {
        pcre2_code_free(plain.code);
        // A match counts where neither neighbour is a word character; \E ends a quote the pattern
        // left open.
        const std::string word = "(?<!\\w)(?:" + text + "\\E)(?!\\w)";
        pattern->m_code = compilePattern(word, options).code;
        if (!pattern->m_code) {
            // The position reported is the text's length in characters, just past its end.
            if (error)
                *error = {text, charactersBefore(text, text.size()), "cannot be matched as whole words"};
            return nullptr;
        }
    }
    // PCRE2_MULTILINE lets ^ and $ also match at each line feed; this second code is built only
    // when the literals are line-local, with the same whole-word wrap.
    if (pattern->m_literals.lineLocal) {
        const std::string source = wholeWords ? "(?<!\\w)(?:" + text + "\\E)(?!\\w)" : text;
        pattern->m_blockCode = compilePattern(source, options | PCRE2_MULTILINE).code;
    }
    return pattern;
}

TermPattern::~TermPattern() {
    pcre2_code_free(m_code);
    pcre2_code_free(m_blockCode);
}

LineTest TermPattern::test(std::string_view line, bool validUtf8, PatternScratch& scratch) const {
    // PCRE2_NO_UTF_CHECK below needs valid UTF-8, so an invalid line is repaired into
    // scratch.repaired, which line then views; validUtf8 lets a caller skip the check.
    if (!validUtf8 && !isValidUtf8(line)) {
        scratch.repaired.clear();
        appendRepairedUtf8(scratch.repaired, line, true);
        line = scratch.repaired;
    }
    if (!m_code)
        return testWord(line, scratch);
    const int status = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0,
                                   PCRE2_NO_UTF_CHECK, scratch.data(), scratch.context());
    if (status >= 0)
        return LineTest::Match;
    return isMatchLimit(status) ? LineTest::LimitHit : LineTest::NoMatch;
}

// PCRE2_NO_UTF_CHECK is passed and line is not repaired here, so it must already be valid UTF-8.
// Returns false only when PCRE2 hit a limit, and true when found stopped the loop or no match
// remains.
bool TermPattern::forEachMatch(std::string_view line, PatternScratch& scratch,
                               const std::function<bool(std::size_t, std::size_t)>& found) const {
    if (!m_code)
        return forEachWord(line, scratch, found);
    std::size_t from = 0;
    while (from <= line.size()) {
        const int status = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), from,
                                       PCRE2_NO_UTF_CHECK, scratch.data(), scratch.context());
        if (status < 0)
            return !isMatchLimit(status);
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(scratch.data());
        // The offsets are ordered so that start ≤ end even when the reported start lies after the
        // end.
        const std::size_t start = std::min<std::size_t>(ovector[0], ovector[1]);
        const std::size_t end = std::max<std::size_t>(ovector[0], ovector[1]);
        if (!found(start, end))
            return true;
        if (end > from) {
            from = end;
            continue;
        }
        // An empty match: go on from the next character.
        if (from >= line.size())
            break;
        // Steps past a whole character so the next match starts on a boundary: for "a" and x*,
        // empty matches come at 0 and at 1, and the one at the end ends the loop.
        ++from;
        while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80)
            ++from;
    }
    return true;
}

LineTest TermPattern::testWord(std::string_view line, PatternScratch& scratch) const {
    // Stops at the first whole-word match and never reports LimitHit.
    bool any = false;
    forEachWord(line, scratch, [&](std::size_t, std::size_t) {
        any = true;
        return false;
    });
    return any ? LineTest::Match : LineTest::NoMatch;
}

bool TermPattern::forEachWord(std::string_view line, PatternScratch& scratch,
                              const std::function<bool(std::size_t, std::size_t)>& found) const {
    if (m_text.empty())
        return true;
    if (m_matchCase) {
        // Searching again from at + 1 tries overlapping occurrences, so an occurrence rejected for
        // its neighbours does not hide a later one.
        for (std::size_t at = line.find(m_text); at != std::string_view::npos; at = line.find(m_text, at + 1)) {
            const std::size_t end = at + m_text.size();
            if (at > 0 && isWordCharacter(characterBefore(line, at)))
                continue;
            // nextCodePoint advances its position argument, hence the copy of end.
            std::size_t after = end;
            if (end < line.size() && isWordCharacter(nextCodePoint(line, after)))
                continue;
            if (!found(at, end))
                return true;
        }
        return true;
    }
    // Folding maps one character to one, so a match's place among the folded characters is its
    // place among the line's own.
    std::u32string& codePoints = scratch.codePoints;
    std::u32string& folded = scratch.folded;
    codePoints.clear();
    folded.clear();
    // offsets maps each character index to its byte offset, with one extra entry for the line's
    // end so that a match ending there has an end offset.
    std::vector<std::size_t> offsets;
    for (std::size_t pos = 0; pos < line.size();) {
        offsets.push_back(pos);
        const char32_t c = nextCodePoint(line, pos);
        codePoints.push_back(c);
        folded.push_back(simpleCaseFold(c));
    }
    offsets.push_back(line.size());
    const std::u32string_view haystack(folded);
    const std::size_t length = m_folded.size();
    // Text "ab" in "xAB ab" is found at folded places 1 and 4: place 1 follows x, a word
    // character, and is skipped, while place 4 reports bytes 4 to 6.
    for (std::size_t at = haystack.find(m_folded); at != std::u32string_view::npos;
         at = haystack.find(m_folded, at + 1)) {
        if (at > 0 && isWordCharacter(codePoints[at - 1]))
            continue;
        if (at + length < codePoints.size() && isWordCharacter(codePoints[at + length]))
            continue;
        if (!found(offsets[at], offsets[at + length]))
            return true;
    }
    return true;
}

} // namespace gs::search
