#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gs::bench {

// The words the generated CSV rows are made of (UTF-8; every character has a Windows-1252 form).
struct Vocabulary {
    static const std::vector<std::string_view> kFirstNames;
    static const std::vector<std::string_view> kLastNames;
    static const std::vector<std::pair<std::string_view, std::string_view>> kCities; // city, country
    static const std::vector<std::string_view> kWords;
    static const std::vector<std::string_view> kStatuses;
    static const std::vector<std::string_view> kCurrencies;
};

// The search terms planted in the corpus with known frequencies, and the terms that never occur.
struct PlantedTerms {
    std::string rare;                      // about one line in 100,000, exactly this case
    std::vector<std::string> rareVariants; // the rare term in other cases, half as often again
    std::string common;                    // about one line in 25
    std::string medium;                    // in most files but not all
    std::vector<std::string> ten;          // ten terms, together about one line in 25
    std::vector<std::string> sparse;       // a hundred terms, each a handful of times in the corpus
    std::vector<std::string> absent;       // terms that occur nowhere

    // The 10,000-term list: the ten terms, the rare term, the sparse terms, then absent terms.
    std::vector<std::string> termList() const;
};

// Builds the terms. Generated terms are checked (case-insensitively) to be no part of any word of the
// vocabulary nor of another term, so every occurrence in the corpus is one the generator planted.
PlantedTerms makePlantedTerms(std::uint64_t seed, std::size_t listSize);

} // namespace gs::bench
