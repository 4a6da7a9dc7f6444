#pragma once

#include "Vocabulary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gs::bench {

enum class FileEncoding { Utf8, Utf8Bom, Windows1252, Utf16Le };

// What one generated file looks like.
struct FileKind {
    FileEncoding encoding = FileEncoding::Utf8;
    bool crlf = false;
    bool finalNewline = true;
    std::vector<std::uint64_t> longLineBytes; // sizes of the very long lines the file holds
    bool medium = false;                      // holds the medium term
    bool plant = true;                        // holds planted terms at all
};

// Lines of one file (or a corpus) holding each planted term.
struct PlantCounts {
    std::uint64_t lines = 0;
    std::uint64_t rareExact = 0; // lines with the rare term in its own case
    std::uint64_t rareAnyCase = 0;
    std::uint64_t common = 0;
    std::uint64_t mediumLines = 0;
    std::uint64_t mediumFiles = 0;
    std::uint64_t tenLines = 0; // lines with at least one of the ten terms
    std::uint64_t tenPairs = 0; // (line, term) pairs of the ten terms
    std::uint64_t sparse = 0;

    PlantCounts& operator+=(const PlantCounts& o);
};

// Writes the UTF-8 text of one CSV file: a header and rows of orders until the file reaches its size.
// Not thread-safe; use one per thread.
class CsvFileGenerator {
public:
    explicit CsvFileGenerator(const PlantedTerms& terms) : m_terms(terms) {}

    std::string generate(const FileKind& kind, std::uint64_t targetBytes, std::uint64_t seed, PlantCounts& counts);

private:
    void appendRow(std::string& out, class Rng& rng, const FileKind& kind, std::uint64_t id, std::uint64_t noteBytes,
                   bool forceAccent, bool forceMedium, PlantCounts& counts);

    const PlantedTerms& m_terms;
    std::vector<std::string_view> m_note; // words of the note being built
};

} // namespace gs::bench
