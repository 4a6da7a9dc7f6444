/*
 * Reads the text of a PCRE2 pattern by recursive descent, without running it, to learn texts that
 * every match must hold and whether the pattern looks outside its own match. Reader::read starts
 * alternation, which splits on '|' into sequences; sequences read quantified atoms, and a group's
 * atom calls alternation again one depth level deeper. Each level hands back an Info: the small
 * exact set of texts the piece matches, and a set of which any match holds one. Sequences join
 * exact sets by product and keep the best required set. Any construct not understood sets a sticky
 * failure flag, and read then reports nothing.
 */
#include "search/PatternLiterals.h"

#include <algorithm>
#include <cstddef>

namespace gs::search {

namespace {

using Texts = std::vector<std::string>;

// Sets of texts are kept small: a set that would grow past this is given up.
constexpr std::size_t kMostTexts = 64;
// A required text shorter than this is found on too many lines to be worth looking for.
constexpr std::size_t kShortestUseful = 2;
// Nesting deeper than this is not read (PCRE2 itself accepts up to 250 levels).
constexpr int kDeepest = 200;

// What is known of a piece of a pattern.
struct Info {
    std::optional<Texts> exact;    // the piece matches exactly one of these texts ("" among them, maybe)
    std::optional<Texts> required; // every match of the piece holds one of these (none empty)
};

// Builds an Info for a piece that matches exactly one of texts; the same set is also required
// unless it holds "", which every line contains. Example: {"ab","c"} gives both sets, {"ab",""}
// gives exact only.
Info exactly(Texts texts) {
    Info info;
    if (std::none_of(texts.begin(), texts.end(), [](const std::string& t) { return t.empty(); }))
        info.required = texts;
    info.exact = std::move(texts);
    return info;
}

// Appends each text of from that to lacks, in order, so the sets carry no duplicates.
void addDistinct(Texts& to, const Texts& from) {
    for (const std::string& text : from) {
        if (std::find(to.begin(), to.end(), text) == to.end())
            to.push_back(text);
    }
}

// Every text of a followed by every text of b; none when too many.
std::optional<Texts> product(const Texts& a, const Texts& b) {
    // The cap is checked on the product of the sizes before joining; the duplicates dropped below
    // only shrink the result. Example: {"a","b"} and {"c","d"} give {"ac","ad","bc","bd"}.
    if (a.size() * b.size() > kMostTexts)
        return std::nullopt;
    Texts out;
    for (const std::string& x : a) {
        for (const std::string& y : b) {
            std::string joined = x + y;
            if (std::find(out.begin(), out.end(), joined) == out.end())
                out.push_back(std::move(joined));
        }
    }
    return out;
}

std::size_t shortest(const Texts& texts) {
    // An empty set returns SIZE_MAX as is.
    std::size_t least = SIZE_MAX;
    for (const std::string& text : texts)
        least = std::min(least, text.size());
    return least;
}

// Whether a is a better set to look for than b: its shortest text is longer, or as long and it
// has fewer texts.
bool better(const Texts& a, const Texts& b) {
    const std::size_t la = shortest(a);
    const std::size_t lb = shortest(b);
    // Example: {"abc"} beats {"ab","cd"} because 3 > 2, and {"ab"} beats {"ab","cd"} on count.
    return la != lb ? la > lb : a.size() < b.size();
}

class Reader {
public:
    // Keeps a view of the pattern, so the text must outlive the Reader, as it does in
    // readPatternLiterals.
    explicit Reader(std::string_view pattern) : m_p(pattern) {}

    // Trusts alternation's Info only when the reading ended cleanly at the pattern's end. The
    // required set is kept only if its shortest text reaches kShortestUseful, so {"a","bc"} is
    // dropped while {"ab","cd"} is kept.
    PatternLiterals read() {
        PatternLiterals out;
        Info info = alternation(0);
        if (m_failed || m_pos != m_p.size())
            return out; // a stray ")" or something not understood
        out.lineLocal = m_lineLocal;
        if (info.required && shortest(*info.required) >= kShortestUseful)
            out.required = std::move(info.required);
        return out;
    }

private:
    bool atEnd() const { return m_pos >= m_p.size(); }
    // Gives '\0' past the end, so tests against real characters fail there; where a NUL byte must
    // be told from the end, callers also test atEnd.
    char peek(std::size_t ahead = 0) const { return m_pos + ahead < m_p.size() ? m_p[m_pos + ahead] : '\0'; }
    // Sets the sticky flag that every reading loop checks, and returns an Info with nothing known.
    Info fail() {
        m_failed = true;
        return {};
    }

    // One character from the position: its UTF-8 bytes.
    std::string character() {
        const auto lead = static_cast<unsigned char>(m_p[m_pos]);
        // The length comes from the lead byte: below 0x80 one byte, from 0xF0 four, from 0xE0
        // three, else two. Example: 0xE2 takes three. The min keeps a sequence cut short by the
        // pattern's end inside the text.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        length = std::min(length, m_p.size() - m_pos);
        std::string bytes(m_p.substr(m_pos, length));
        m_pos += length;
        return bytes;
    }

    // The branches' sets are unioned, since a match comes from one branch. Once any branch lacks a
    // set, or a union would pass kMostTexts, that set is dropped for good. Example: "foo|bar"
    // requires {"foo","bar"}, and "foo|.*" requires nothing.
    Info alternation(int depth) {
        if (depth > kDeepest)
            return fail();
        Info whole = sequence(depth);
        while (!m_failed && peek() == '|' && !atEnd()) {
            ++m_pos;
            Info branch = sequence(depth);
            if (whole.exact && branch.exact && whole.exact->size() + branch.exact->size() <= kMostTexts)
                addDistinct(*whole.exact, *branch.exact);
            else
                whole.exact.reset();
            if (whole.required && branch.required && whole.required->size() + branch.required->size() <= kMostTexts)
                addDistinct(*whole.required, *branch.required);
            else
                whole.required.reset();
        }
        return whole;
    }

    // Reads items up to '|' or ')' without consuming it. Consecutive exact items are joined into
    // run, so "ab(c|d)" gives {"abc","abd"}. An inexact item, or a product that would overflow,
    // hands run to consider and starts afresh.
    Info sequence(int depth) {
        std::optional<Texts> run; // the texts that the items since the last inexact one match
        std::optional<Texts> best;
        bool allExact = true;
        // A set holding "" is refused, since it would filter no line.
        auto consider = [&](const std::optional<Texts>& texts) {
            if (!texts || texts->empty() || shortest(*texts) == 0)
                return;
            if (!best || better(*texts, *best))
                best = texts;
        };
        while (!atEnd() && peek() != '|' && peek() != ')') {
            Info item = quantified(depth);
            if (m_failed)
                return {};
            if (item.exact) {
                if (run) {
                    if (auto joined = product(*run, *item.exact)) {
                        run = std::move(joined);
                        continue;
                    }
                    consider(run);
                    allExact = false; // what the sequence matches is no longer listed
                }
                // Starts a run with this item, after an inexact item or after an overflowing run
                // was set aside.
                run = std::move(item.exact);
                continue;
            }
            // A match of the sequence holds both the run's texts and the item's, so the item's
            // required set competes as well.
            allExact = false;
            consider(run);
            run.reset();
            consider(item.required);
        }
        Info info;
        // An empty sequence, as in "a|" or "()", matches just "".
        if (allExact)
            info.exact = run ? run : Texts{""};
        consider(run);
        info.required = std::move(best);
        return info;
    }

    // Applies the quantifiers after an atom in a loop, so stacked forms such as "a{2}{3}" are
    // read.
    Info quantified(int depth) {
        Info info = atom(depth);
        while (!m_failed && !atEnd()) {
            skipQuoteEnds(); // a quantifier after \E applies to what came before it
            std::size_t least = 0;
            std::size_t most = 0; // SIZE_MAX: no bound
            const char c = peek();
            if (c == '?') {
                least = 0;
                most = 1;
                ++m_pos;
            } else if (c == '*') {
                least = 0;
                most = SIZE_MAX;
                ++m_pos;
            } else if (c == '+') {
                least = 1;
                most = SIZE_MAX;
                ++m_pos;
            } else if (c == '{') {
                if (!bounds(least, most))
                    return fail(); // a literal "{" or a form this reading does not know
            } else {
                break;
            }
            if (peek() == '?' || peek() == '+')
                ++m_pos; // lazy or possessive: the same texts
            // A zero minimum lets the atom be absent. Only "?" on an exact set stays known, by
            // adding "": "ab?" then gives {"ab","a"}. exactly drops the required set because ""
            // joins it, and any other zero minimum forgets everything.
            if (least == 0) {
                if (most == 1 && info.exact) {
                    Texts optional = *info.exact;
                    addDistinct(optional, {""});
                    info = exactly(std::move(optional));
                } else {
                    info = {};
                }
                continue;
            }
            // Each match still holds one copy, so the required set stays, but the exact set lists
            // single copies: "a{2}" keeps required {"a"} and loses exact, while {1} and {1,1} keep
            // both.
            if (!(least == 1 && most == 1))
                info.exact.reset();
        }
        return info;
    }

    void skipQuoteEnds() {
        while (peek() == '\\' && peek(1) == 'E')
            m_pos += 2;
    }

    // Leaves m_pos on the quantifier, past any \E.
    bool quantifierFollows() {
        skipQuoteEnds();
        const char c = peek();
        return !atEnd() && (c == '?' || c == '*' || c == '+' || c == '{');
    }

    // {n}, {n,} or {n,m} at the position.
    bool bounds(std::size_t& least, std::size_t& most) {
        // Reads from the '{' at m_pos and moves m_pos past '}' only when the whole form is valid.
        // A number takes at most six digits, so it stays below 1000000, and "{n,}" gives SIZE_MAX.
        // "{,5}", a missing '}' or most below least fail. Example: "{2,5}" gives 2 and 5.
        std::size_t at = m_pos + 1;
        auto number = [&](std::size_t& value) {
            const std::size_t from = at;
            value = 0;
            while (at < m_p.size() && m_p[at] >= '0' && m_p[at] <= '9' && at - from < 6)
                value = value * 10 + static_cast<std::size_t>(m_p[at++] - '0');
            return at > from;
        };
        if (!number(least))
            return false;
        most = least;
        if (at < m_p.size() && m_p[at] == ',') {
            ++at;
            if (!number(most))
                most = SIZE_MAX;
        }
        if (at >= m_p.size() || m_p[at] != '}' || most < least)
            return false;
        m_pos = at + 1;
        return true;
    }

    // '.' and the escapes that give {} match something unknown. ^ and $ match nothing, so their
    // exact set is {""}, and $ also looks past the line. A quantifier with nothing before it fails
    // the reading.
    Info atom(int depth) {
        const char c = peek();
        switch (c) {
        case '(':
            return group(depth);
        case '[':
            return characterClass();
        case '\\':
            return escape();
        case '.':
            ++m_pos;
            return {};
        case '^':
            ++m_pos;
            return exactly({""});
        case '$':
            ++m_pos;
            m_lineLocal = false;
            return exactly({""});
        case '*':
        case '+':
        case '?':
        case '{':
            return fail();
        default:
            // Any other byte begins a literal character, taken with its UTF-8 continuation bytes.
            return exactly({character()});
        }
    }

    // Plain, atomic and branch-reset groups and named captures give their inner Info. A comment
    // gives {""} unread, and a lookaround is read but matches nothing. Any other "(?" form fails.
    Info group(int depth) {
        ++m_pos; // (
        bool lookaround = false;
        if (peek() == '*')
            return fail(); // a verb
        if (peek() == '?') {
            const char kind = peek(1);
            if (kind == ':' || kind == '>' || kind == '|') {
                m_pos += 2;
            } else if (kind == '=' || kind == '!') {
                m_pos += 2;
                lookaround = true;
            } else if (kind == '<' && (peek(2) == '=' || peek(2) == '!')) {
                m_pos += 3;
                lookaround = true;
            } else if (kind == '<' || kind == '\'' || (kind == 'P' && peek(2) == '<')) {
                const char close = kind == '\'' ? '\'' : '>';
                // The name runs to the next closing character; its text is not checked.
                const std::size_t end = m_p.find(close, m_pos);
                if (end == std::string_view::npos)
                    return fail();
                m_pos = end + 1;
            } else if (kind == '#') {
                const std::size_t end = m_p.find(')', m_pos);
                if (end == std::string_view::npos)
                    return fail();
                m_pos = end + 1;
                return exactly({""});
            } else {
                return fail(); // options, conditions, recursion: not read
            }
        }
        Info inner = alternation(depth + 1);
        if (m_failed || peek() != ')' || atEnd())
            return fail();
        ++m_pos;
        if (lookaround) {
            // It matches nothing itself, and it looks past the match.
            m_lineLocal = false;
            return exactly({""});
        }
        return inner;
    }

    // Only a non-negated class of 1 to 8 single characters becomes an exact set: "[ab]" gives
    // {"a","b"}. Ranges, POSIX classes, \p forms and escaped letters make the class unknown.
    // Escapes that would need decoding fail the reading.
    Info characterClass() {
        ++m_pos; // [
        const bool negated = peek() == '^';
        if (negated)
            ++m_pos;
        Texts members;
        bool plain = !negated;
        // A ']' right after '[' or '[^' is a member, as in "[]a]".
        bool first = true;
        while (!atEnd()) {
            const char c = peek();
            if (c == ']' && !first) {
                ++m_pos;
                Info info;
                if (plain && !members.empty() && members.size() <= 8)
                    info = exactly(std::move(members));
                return info;
            }
            first = false;
            if (c == '[' && peek(1) == ':') {
                const std::size_t end = m_p.find(":]", m_pos + 2);
                if (end == std::string_view::npos)
                    return fail();
                m_pos = end + 2;
                plain = false;
                continue;
            }
            if (c == '\\') {
                const char e = peek(1);
                if (e == '\0' || e == 'Q' || e == 'E' || e == 'x' || e == 'o' || e == 'c' || e == 'N' ||
                    (e >= '0' && e <= '9'))
                    return fail();
                m_pos += 1;
                if ((e == 'p' || e == 'P') && peek(1) == '{') {
                    const std::size_t end = m_p.find('}', m_pos);
                    if (end == std::string_view::npos)
                        return fail();
                    m_pos = end + 1;
                    plain = false;
                    continue;
                }
                // An escaped letter is a class shorthand such as \d; any other escaped byte stands
                // for itself.
                const bool letterOrDigit = (e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z');
                std::string member = character();
                if (letterOrDigit)
                    plain = false;
                else
                    members.push_back(std::move(member));
                continue;
            }
            // A '-' between members makes a range; at the start or before ']' it is literal, as in
            // "[-a]" or "[a-]".
            if (c == '-' && peek(1) != ']' && !members.empty())
                plain = false; // a range
            members.push_back(character());
        }
        return fail(); // no closing "]"
    }

    // Assertions give {""}; those that look outside the line also clear m_lineLocal. Character
    // types give {}, since the matched character is unknown here.
    Info escape() {
        ++m_pos; // backslash
        if (atEnd())
            return fail();
        const char e = peek();
        const auto byte = static_cast<unsigned char>(e);
        if (byte >= 0x80 || !((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z') || (e >= '0' && e <= '9')))
            return exactly({character()}); // an escaped punctuation character stands for itself
        ++m_pos;
        switch (e) {
        case 'Q': {
            // Without \E the quote runs to the pattern's end.
            std::size_t end = m_p.find("\\E", m_pos);
            if (end == std::string_view::npos)
                end = m_p.size();
            std::string quoted(m_p.substr(m_pos, end - m_pos));
            m_pos = std::min(end + 2, m_p.size());
            if (!quantifierFollows())
                return exactly({std::move(quoted)});
            // The quantifier takes the last character only: what comes before it stays required.
            std::size_t last = quoted.empty() ? 0 : quoted.size() - 1;
            // Steps back over continuation bytes (10xxxxxx) to the start of the last character.
            // Example: "\Qabc\E+" requires {"ab"}, and a one-character quote requires nothing.
            while (last > 0 && (static_cast<unsigned char>(quoted[last]) & 0xC0) == 0x80)
                --last;
            Info info;
            if (last > 0)
                info.required = Texts{quoted.substr(0, last)};
            return info;
        }
        // A \E with no \Q before it stands for nothing.
        case 'E':
            return exactly({""});
        case 'b':
        case 'B':
            return exactly({""});
        case 'A':
        case 'z':
        case 'Z':
        case 'G':
        case 'K':
            m_lineLocal = false;
            return exactly({""});
        case 'd':
        case 'D':
        case 'w':
        case 'W':
        case 's':
        case 'S':
        case 'h':
        case 'H':
        case 'v':
        case 'V':
        case 'R':
        case 'X':
        case 't':
        case 'n':
        case 'r':
        case 'f':
        case 'e':
        case 'a':
            return {};
        case 'N':
            if (peek() == '{')
                return fail();
            return {};
        case 'p':
        case 'P':
            if (peek() == '{') {
                const std::size_t end = m_p.find('}', m_pos);
                if (end == std::string_view::npos)
                    return fail();
                m_pos = end + 1;
            } else if (!atEnd()) {
                character();
            }
            return {};
        default:
            return fail(); // backreferences, code points, controls: not read
        }
    }

    // The pattern's text, not owned.
    std::string_view m_p;
    std::size_t m_pos = 0;
    // Once set, every loop stops and read reports nothing.
    bool m_failed = false;
    // Starts true and is only cleared, by $, \A, \z, \Z, \G, \K or a lookaround.
    bool m_lineLocal = true;
};

} // namespace

PatternLiterals readPatternLiterals(std::string_view pattern) {
    return Reader(pattern).read();
}

} // namespace gs::search
