#include "search/CompiledQuery.h"

#include "common/TextDecoding.h"
#include "search/PatternMatcher.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace gs::search {

namespace {

// Whether a character of a folded term is written with the same one ASCII byte (in either case) in
// every matching text. Not so for k and s when ignoring case and the text may hold KELVIN SIGN or
// LATIN SMALL LETTER LONG S, which fold to them.
bool isPlainAscii(char32_t c, bool ignoreCase, bool foldingText) {
    if (c >= 0x80)
        return false;
    return !ignoreCase || !foldingText || (c != U'k' && c != U's');
}

// The longest run of plain ASCII characters of the term.
std::string longestPlainRun(const std::u32string& term, bool ignoreCase, bool foldingText) {
    std::string best;
    std::string run;
    for (const char32_t c : term) {
        if (isPlainAscii(c, ignoreCase, foldingText)) {
            run.push_back(static_cast<char>(c));
            continue;
        }
        if (run.size() > best.size())
            best = run;
        run.clear();
    }
    return run.size() > best.size() ? run : best;
}

// An anchor of this many bytes is rarely found by chance in text.
constexpr std::size_t kSelectiveAnchor = 4;

// Hashing the first bytes of many patterns pays when those bytes are rarely found by chance.
constexpr std::size_t kShortestHashed = 3;

// A term with characters outside ASCII is found by its own bytes (those of its rare characters)
// rather than by its plain ASCII part unless that part is at least this long.
constexpr std::size_t kLongPlainRun = 8;

// A term's ways of being written are found by the characters they share when those are found
// together at most this often a byte (roughly).
constexpr double kMostCandidates = 1e-3;

// Ignoring case, how many case forms of a run of a term's characters are looked for at most.
constexpr std::size_t kMostCaseCombinations = 8;

// The anchors of terms (given as code points, folded when ignoring case) and their matcher.
// The bytes of a term in the encodings a file may have, matching case: UTF-8 (also what UTF-16 files
// are read as), and Windows-1252 where every character has a byte there.
std::vector<std::string> ownBytes(const std::u32string& codePoints);

// The characters that each character of a term may be written as: ignoring case its case variants
// (the term is folded), ASCII letters in lower case only as the matchers compare ASCII ignoring
// case; matching case the character itself.
std::vector<std::u32string> variantsOf(const std::u32string& codePoints, bool ignoreCase) {
    std::vector<std::u32string> variants;
    for (const char32_t c : codePoints) {
        if (!ignoreCase) {
            variants.emplace_back(1, c);
            continue;
        }
        std::u32string distinct;
        for (char32_t v : caseVariants(c)) {
            if (v < 0x80)
                v = static_cast<char32_t>(asciiLower(static_cast<unsigned char>(v)));
            if (distinct.find(v) == std::u32string::npos)
                distinct.push_back(v);
        }
        variants.push_back(std::move(distinct));
    }
    return variants;
}

// The byte of a character in Windows-1252, if it has one.
std::optional<char> windows1252Byte(char32_t c) {
    for (int byte = 0; byte < 256; ++byte) {
        if (windows1252ToCodePoint(static_cast<unsigned char>(byte)) == c)
            return static_cast<char>(byte);
    }
    return std::nullopt;
}

// Ignoring case, the forms in every case and encoding of a run of neighbouring characters of a
// folded term: a match holds one of them. ASCII letters keep their lower case only, as the matchers
// compare ASCII ignoring case. The run is the one with the most characters outside ASCII (the rare
// ones), then the longest, whose case variants make at most kMostCaseCombinations forms per encoding.
std::vector<std::string> caseForms(const std::u32string& folded) {
    const std::vector<std::u32string> variants = variantsOf(folded, true);
    std::size_t bestStart = 0;
    std::size_t bestLength = 0;
    std::size_t bestRare = 0;
    for (std::size_t start = 0; start < folded.size(); ++start) {
        std::size_t combinations = 1;
        std::size_t rare = 0;
        for (std::size_t end = start; end < folded.size(); ++end) {
            combinations *= variants[end].size();
            if (combinations > kMostCaseCombinations)
                break;
            rare += folded[end] >= 0x80;
            const std::size_t length = end + 1 - start;
            if (rare > bestRare || (rare == bestRare && length > bestLength)) {
                bestStart = start;
                bestLength = length;
                bestRare = rare;
            }
        }
    }
    bestLength = std::max<std::size_t>(bestLength, 1); // a single character has few variants
    std::vector<std::u32string> runs{U""};
    for (std::size_t i = bestStart; i < bestStart + bestLength; ++i) {
        std::vector<std::u32string> longer;
        for (const std::u32string& run : runs) {
            for (const char32_t v : variants[i])
                longer.push_back(run + v);
        }
        runs = std::move(longer);
    }
    std::vector<std::string> forms;
    for (const std::u32string& run : runs) {
        for (auto& form : ownBytes(run))
            forms.push_back(std::move(form));
    }
    return forms;
}

std::vector<std::string> ownBytes(const std::u32string& codePoints) {
    std::string utf8;
    std::string windows1252;
    bool fits = true;
    for (const char32_t c : codePoints) {
        appendCodePointAsUtf8(utf8, c);
        if (const auto byte = windows1252Byte(c))
            windows1252.push_back(*byte);
        else
            fits = false; // no Windows-1252 file holds it
    }
    std::vector<std::string> forms{utf8};
    if (fits && windows1252 != utf8)
        forms.push_back(windows1252);
    return forms;
}

// Every way a text may write a term that holds characters outside ASCII (its code points, folded
// when ignoring case), when there are few and they share an ASCII character: found by the rarest
// two such characters.
std::optional<FormFinder> wholeTermForms(const std::string& text, const std::u32string& codePoints, bool ignoreCase) {
    if (!isValidUtf8(text) || codePoints.find(U'\n') != std::u32string::npos ||
        std::none_of(codePoints.begin(), codePoints.end(), [](char32_t c) { return c >= 0x80; }))
        return std::nullopt;
    const std::vector<std::u32string> variants = variantsOf(codePoints, ignoreCase);
    std::size_t combinations = 1;
    std::vector<std::size_t> shared; // characters written as one ASCII byte in every way
    for (std::size_t i = 0; i < variants.size(); ++i) {
        combinations *= variants[i].size();
        if (combinations > kMostCaseCombinations)
            return std::nullopt;
        if (variants[i].size() == 1 && variants[i].front() < 0x80)
            shared.push_back(i);
    }
    if (shared.empty())
        return std::nullopt;
    // How often the character is found in text, roughly (either case of a letter when ignoring case).
    auto frequency = [&](std::size_t i) {
        const auto c = static_cast<unsigned char>(variants[i].front());
        auto of = [](unsigned char byte) { return 0.1 / (256 - byteCommonness(byte)); };
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        return ignoreCase && letter ? of(c | 0x20) + of(c & ~0x20) : of(c);
    };
    std::stable_sort(shared.begin(), shared.end(),
                     [&](std::size_t a, std::size_t b) { return frequency(a) < frequency(b); });
    const std::size_t first = std::min(shared.front(), shared.size() > 1 ? shared[1] : shared.front());
    const std::size_t second = std::max(shared.front(), shared.size() > 1 ? shared[1] : shared.front());

    std::vector<FormFinder::Form> forms;
    std::vector<std::size_t> choice(variants.size(), 0); // which variant of each character
    for (std::size_t made = 0; made < combinations; ++made) {
        FormFinder::Form utf8{{}, 0, 0, FormFinder::kUtf8};
        FormFinder::Form windows1252{{}, 0, 0, FormFinder::kWindows1252};
        bool fits = true;
        for (std::size_t i = 0; i < variants.size(); ++i) {
            if (i == first) {
                utf8.first = utf8.bytes.size();
                windows1252.first = windows1252.bytes.size();
            }
            if (i == second) {
                utf8.second = utf8.bytes.size();
                windows1252.second = windows1252.bytes.size();
            }
            const char32_t c = variants[i][choice[i]];
            appendCodePointAsUtf8(utf8.bytes, c);
            if (const auto byte = windows1252Byte(c))
                windows1252.bytes.push_back(*byte);
            else
                fits = false; // no Windows-1252 file holds it
        }
        forms.push_back(std::move(utf8));
        if (fits)
            forms.push_back(std::move(windows1252));
        // The next combination, the last character's variant changing fastest.
        for (std::size_t i = variants.size(); i-- > 0;) {
            if (++choice[i] < variants[i].size())
                break;
            choice[i] = 0;
        }
    }
    // Where the shared characters are common ("e" and a space, say), a scan for them stops too
    // often: such a term is better found by its rarer bytes outside ASCII.
    std::vector<std::size_t> distances;
    for (const FormFinder::Form& form : forms) {
        if (std::find(distances.begin(), distances.end(), form.second - form.first) == distances.end())
            distances.push_back(form.second - form.first);
    }
    // With too many distances the first character is looked for alone (see FormFinder).
    const bool pair = first != second && distances.size() <= FormFinder::kMostDistances;
    const double together =
        pair ? frequency(first) * frequency(second) * static_cast<double>(distances.size()) : frequency(first);
    if (together > kMostCandidates)
        return std::nullopt;
    return FormFinder(std::move(forms), ignoreCase);
}

void buildAnchors(AnchorSet& set, const std::vector<std::u32string>& terms, bool ignoreCase, bool foldingText) {
    // A term without a plain ASCII piece, or with characters outside ASCII and no long one, is found
    // by its own bytes in each encoding (ignoring case, those of a few of its rarest characters in
    // every case). One such form is the term's anchor; several go to the multi-literal matcher only.
    std::vector<std::vector<std::string>> alternatives(terms.size());
    bool anyAlternatives = false;
    for (std::uint32_t t = 0; t < terms.size(); ++t) {
        const std::u32string& codePoints = terms[t];
        const std::string run = longestPlainRun(codePoints, ignoreCase, foldingText);
        const bool rare = std::any_of(codePoints.begin(), codePoints.end(), [](char32_t c) { return c >= 0x80; });
        if (!codePoints.empty() && (run.empty() || (rare && run.size() < kLongPlainRun))) {
            std::vector<std::string> forms = ignoreCase ? caseForms(codePoints) : ownBytes(codePoints);
            set.anchorIsTerm.push_back(false); // the file's encoding decides whether the bytes match
            if (forms.size() == 1) {
                set.anchors.emplace_back(std::in_place, std::move(forms.front()), ignoreCase);
                continue;
            }
            set.anchors.emplace_back();
            alternatives[t] = std::move(forms);
            anyAlternatives = true;
            continue;
        }
        if (run.empty()) {
            set.anchors.emplace_back();
            set.anchorIsTerm.push_back(false);
            set.allAnchored = false;
            set.unanchored.push_back(t);
            // Folded characters outside ASCII never come from ASCII text.
            set.unanchoredNeedNonAscii =
                set.unanchoredNeedNonAscii &&
                std::any_of(codePoints.begin(), codePoints.end(), [](char32_t c) { return c >= 0x80; });
            continue;
        }
        set.anchors.emplace_back(std::in_place, run, ignoreCase);
        set.anchorIsTerm.push_back(run.size() == codePoints.size());
    }
    set.anchoredByPatternsOnly = anyAlternatives;
    if (set.allAnchored ? terms.size() < 2 && !anyAlternatives
                        : set.unanchored.size() == terms.size() || !set.unanchoredNeedNonAscii)
        return;
    std::unordered_map<std::string, std::uint32_t> patternOf;
    std::vector<std::string> patterns;
    auto addPattern = [&](const std::string& literal, std::uint32_t t) {
        auto [it, added] = patternOf.try_emplace(literal, static_cast<std::uint32_t>(patterns.size()));
        if (added) {
            patterns.push_back(literal);
            set.patternTerms.emplace_back();
        }
        auto& owners = set.patternTerms[it->second];
        if (owners.empty() || owners.back() != t)
            owners.push_back(t);
    };
    for (std::uint32_t t = 0; t < terms.size(); ++t) {
        if (set.anchors[t])
            addPattern(set.anchors[t]->literal(), t);
        for (const std::string& literal : alternatives[t])
            addPattern(literal, t);
    }
    const std::size_t shortest = std::min_element(patterns.begin(), patterns.end(), [](const auto& a, const auto& b) {
                                     return a.size() < b.size();
                                 })->size();
    if (patterns.size() <= Teddy::kMostPatterns)
        set.teddy = std::make_unique<Teddy>(patterns, ignoreCase);
    else if (shortest >= kShortestHashed)
        set.literalSet = std::make_unique<LiteralSet>(patterns, ignoreCase);
    else
        set.automaton = std::make_unique<AhoCorasick>(patterns, ignoreCase);
}

} // namespace

CompiledQuery::~CompiledQuery() = default;

CompiledQuery::CompiledQuery(const SearchOptions& options) : m_options(options) {
    std::vector<std::string> texts;
    if (options.mode == Mode::Single)
        texts.push_back(options.text);
    else
        texts = options.terms;
    // An empty term would match every line; no way of entering terms produces one.
    std::erase_if(texts, [](const std::string& term) { return term.empty(); });
    if (options.regex || options.wholeWords) {
        m_patterns = std::make_unique<PatternQuery>(options, texts);
        for (auto& text : texts)
            m_terms.push_back(CompiledTerm{std::move(text), {}, std::nullopt, std::nullopt});
        return;
    }

    const bool ignoreCase = !options.matchCase;
    std::vector<std::u32string> codePointsOf;
    bool foldingMatters = false; // some term holds k or s, ignoring case
    for (auto& text : texts) {
        CompiledTerm term;
        term.text = std::move(text);
        std::u32string codePoints;
        if (ignoreCase) {
            FoldedText folded(term.text);
            if (folded.ascii)
                term.foldedAscii.emplace(std::move(folded.asciiBytes), true);
            term.folded = std::move(folded.codePoints);
            codePoints = term.folded;
            foldingMatters = foldingMatters || codePoints.find_first_of(U"ks") != std::u32string::npos;
        } else {
            std::size_t pos = 0;
            while (pos < term.text.size())
                codePoints.push_back(nextCodePoint(term.text, pos));
        }
        codePointsOf.push_back(std::move(codePoints));
        m_terms.push_back(std::move(term));
    }
    if (m_terms.size() == 1)
        m_terms.front().forms = wholeTermForms(m_terms.front().text, codePointsOf.front(), ignoreCase);
    buildAnchors(m_anchors, codePointsOf, ignoreCase, true);
    if (!foldingMatters)
        return;
    // The other anchors cost a pass over each block to look for the two characters; they pay when
    // some anchor is short enough to be common (or missing) and keeping k and s makes it longer.
    auto plainRun = [&](std::size_t t) { return longestPlainRun(codePointsOf[t], ignoreCase, false).size(); };
    bool pays = false;
    for (std::size_t t = 0; t < m_terms.size() && !pays; ++t) {
        const std::size_t length = m_anchors.anchors[t] ? m_anchors.anchors[t]->size() : 0;
        pays = length < kSelectiveAnchor && plainRun(t) > length;
    }
    if (pays) {
        m_plainAnchors = std::make_unique<AnchorSet>();
        buildAnchors(*m_plainAnchors, codePointsOf, ignoreCase, false);
    }
}

} // namespace gs::search
