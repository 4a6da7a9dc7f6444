/*
 * Builds the UTF-8 text of one synthetic orders CSV file and counts, for each planted term, how
 * many lines received it. generate writes the header and then calls appendRow until the text
 * reaches the target size. On each call it passes the size of any very long line that is due, plus
 * two flags for forced content. appendRow draws every field from the caller's Rng and builds the
 * note in the member m_note, where terms from m_terms are inserted. The PlantCounts passed in are
 * only added to, never reset.
 */
#include "CsvFileGenerator.h"

#include "Rng.h"

#include <algorithm>
#include <cstdio>

namespace gs::bench {

namespace {

// Chance per data row that appendRow plants each term. A row is only checked for planting when its
// file's kind allows planting at all. For example, kCommonRate puts the common term into about 4
// rows in 100.
constexpr double kRareRate = 1.0 / 100000;
constexpr double kRareVariantRate = 1.0 / 200000;
constexpr double kCommonRate = 1.0 / 25;
constexpr double kTenRate = 1.0 / 25;        // a line with one of the ten terms
constexpr double kTenSecondRate = 1.0 / 100; // of those, lines with a second one
constexpr double kMediumRate = 1.0 / 1000;   // in the files that hold it
constexpr double kSparseRate = 1.0 / 100000;

// Pads with zeros up to width digits, and width 0 means no padding: 7 with width 2 gives "07", and
// with width 0 gives "7".
void appendNumber(std::string& out, std::uint64_t n, int width = 0) {
    char digits[24];
    const int len = std::snprintf(digits, sizeof digits, "%0*llu", width, static_cast<unsigned long long>(n));
    out.append(digits, static_cast<std::size_t>(len));
}

// A field holding a comma or a quote is quoted, with quotes doubled.
void appendField(std::string& out, std::string_view text) {
    // For example, the name Müller, Anna is written as "Müller, Anna" in quotes, and a note ending
    // in "fragile" sticker has each of its quotes doubled inside the outer quotes.
    if (text.find_first_of(",\"") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

} // namespace

// Adds field by field, so the counts of many files can be summed into a corpus total.
PlantCounts& PlantCounts::operator+=(const PlantCounts& o) {
    lines += o.lines;
    rareExact += o.rareExact;
    rareAnyCase += o.rareAnyCase;
    common += o.common;
    mediumLines += o.mediumLines;
    mediumFiles += o.mediumFiles;
    tenLines += o.tenLines;
    tenPairs += o.tenPairs;
    sparse += o.sparse;
    return *this;
}

std::string CsvFileGenerator::generate(const FileKind& kind, std::uint64_t targetBytes, std::uint64_t seed,
                                       PlantCounts& counts) {
    Rng rng(seed);
    const std::string_view eol = kind.crlf ? "\r\n" : "\n";
    std::string out;
    // The last row can run past the target, and a long line adds its note on top of that, so the
    // reserve leaves some slack.
    out.reserve(targetBytes + 4096);
    out.append("id,customer,city,country,order_date,amount,currency,status,note");
    out.append(eol);
    // The header is counted in lines too, so lines is one more than the number of data rows.
    counts.lines += 1;

    std::uint64_t longTotal = 0;
    for (auto b : kind.longLineBytes)
        longTotal += b;
    // Long lines sit at evenly spread places among the ordinary rows.
    const std::uint64_t ordinary = targetBytes > longTotal ? targetBytes - longTotal : 0;
    std::size_t nextLong = 0;
    // Offsets in the ordinary text where each long line becomes due. For example, with ordinary =
    // 1,000,000 and three long lines, they are due at 250,000, 500,000 and 750,000.
    auto longDueAt = [&](std::size_t k) { return ordinary * (k + 1) / (kind.longLineBytes.size() + 1); };

    // Ids start at a random value and go up by one per row.
    std::uint64_t id = rng.between(1000000, 8000000);
    // counts may already hold earlier files, so this file's medium lines are measured against this
    // snapshot.
    const std::uint64_t mediumBefore = counts.mediumLines;
    bool first = true;
    while (out.size() < targetBytes) {
        std::uint64_t noteBytes = 0;
        // A row that starts at or after the due offset carries the next long line, and a single
        // row never carries more than one.
        if (nextLong < kind.longLineBytes.size() && out.size() >= longDueAt(nextLong))
            noteBytes = kind.longLineBytes[nextLong++];
        // A row counts as last once it starts within 200 bytes of the target and every long line
        // has been placed. In a medium file that still has no medium line, that row gets one
        // forced in.
        const bool last = out.size() + 200 >= targetBytes && nextLong == kind.longLineBytes.size();
        const bool forceMedium = last && kind.medium && counts.mediumLines == mediumBefore;
        // Only the first data row of a Windows-1252 file is forced to use kCities.front() as its
        // city.
        appendRow(out, rng, kind, id++, noteBytes, first && kind.encoding == FileEncoding::Windows1252, forceMedium,
                  counts);
        out.append(eol);
        counts.lines += 1;
        first = false;
    }
    // mediumFiles grows only when this file actually received at least one medium line.
    if (kind.medium && counts.mediumLines > mediumBefore)
        counts.mediumFiles += 1;
    // The loop always ends a row with eol, and the header also ends with one, so there is always a
    // trailing eol to cut here.
    if (!kind.finalNewline)
        out.resize(out.size() - eol.size());
    return out;
}

// Appends the fields in the order of the header columns, without the line end, which generate
// adds.
void CsvFileGenerator::appendRow(std::string& out, Rng& rng, const FileKind& kind, std::uint64_t id,
                                 std::uint64_t noteBytes, bool forceAccent, bool forceMedium, PlantCounts& counts) {
    appendNumber(out, id);
    out.push_back(',');

    const auto first = rng.pick(Vocabulary::kFirstNames);
    const auto last = rng.pick(Vocabulary::kLastNames);
    std::string name;
    // About one name in ten is written as "Last, First". Because that form contains a comma,
    // appendField quotes it.
    if (rng.chance(0.1)) {
        name.append(last).append(", ").append(first);
    } else {
        name.append(first).append(" ").append(last);
    }
    appendField(out, name);
    out.push_back(',');

    const auto& place = forceAccent ? Vocabulary::kCities.front() : rng.pick(Vocabulary::kCities);
    // City and country are appended as two columns without appendField.
    out.append(place.first).append(",").append(place.second).push_back(',');

    appendNumber(out, rng.between(2019, 2025));
    out.push_back('-');
    appendNumber(out, rng.between(1, 12), 2);
    out.push_back('-');
    // Days only go up to 28, so every drawn date exists in every month.
    appendNumber(out, rng.between(1, 28), 2);
    out.push_back(',');

    // About 5 rows in 100 get a negative amount.
    if (rng.chance(0.05))
        out.push_back('-');
    appendNumber(out, rng.between(1, 99999));
    out.push_back('.');
    appendNumber(out, rng.below(100), 2);
    out.push_back(',');
    out.append(rng.pick(Vocabulary::kCurrencies)).push_back(',');
    out.append(rng.pick(Vocabulary::kStatuses)).push_back(',');

    // The note: free text, where the planted terms go (first, inside or last word).
    m_note.clear();
    const std::uint64_t words = rng.between(4, 16);
    for (std::uint64_t i = 0; i < words; ++i)
        m_note.push_back(rng.pick(Vocabulary::kWords));
    auto plant = [&](std::string_view term) {
        // The insert position is drawn from [0, size], so a term can end up as the first word,
        // between words, or as the last word. The views point into m_terms, which must outlive the
        // generator.
        m_note.insert(m_note.begin() + static_cast<std::ptrdiff_t>(rng.below(m_note.size() + 1)), term);
    };
    if (kind.plant) {
        // The two rare draws are independent, so a row can hold both the exact and the variant
        // form. Such a row still adds only one to rareAnyCase.
        const bool rareExact = rng.chance(kRareRate);
        const bool rareVariant = rng.chance(kRareVariantRate);
        if (rareExact)
            plant(m_terms.rare);
        if (rareVariant)
            plant(rng.pick(m_terms.rareVariants));
        counts.rareExact += rareExact;
        counts.rareAnyCase += rareExact || rareVariant;
        if (rng.chance(kCommonRate)) {
            plant(m_terms.common);
            counts.common += 1;
        }
        if (rng.chance(kTenRate)) {
            const std::size_t a = rng.below(m_terms.ten.size());
            plant(m_terms.ten[a]);
            counts.tenLines += 1;
            counts.tenPairs += 1;
            if (rng.chance(kTenSecondRate)) {
                // Adding 1 to 9 and taking the result mod 10 never gives back a. For example, a =
                // 7 with a draw of 5 gives b = 13 % 10 = 3.
                const std::size_t b = (a + 1 + rng.below(m_terms.ten.size() - 1)) % m_terms.ten.size();
                plant(m_terms.ten[b]);
                counts.tenPairs += 1;
            }
        }
        // forceMedium plants the term regardless of kMediumRate, but only in files whose kind is
        // medium.
        if (kind.medium && (forceMedium || rng.chance(kMediumRate))) {
            plant(m_terms.medium);
            counts.mediumLines += 1;
        }
        if (rng.chance(kSparseRate)) {
            plant(rng.pick(m_terms.sparse));
            counts.sparse += 1;
        }
    }
    std::string note;
    for (std::size_t i = 0; i < m_note.size(); ++i) {
        // Before a word at position 3, 10, 17 and so on, the separator becomes ", " about 3 times
        // in 10. Such a note then holds a comma and is quoted.
        if (i > 0)
            note.push_back(i % 7 == 3 && rng.chance(0.3) ? ',' : ' ');
        if (i > 0 && note.back() == ',')
            note.push_back(' ');
        note.append(m_note[i]);
    }
    // The added quotes also make appendField quote the note and double them.
    if (rng.chance(0.03))
        note.append(" \"fragile\" sticker");
    // A very long line: the note goes on with ordinary words (never a planted term) for megabytes.
    while (note.size() < noteBytes) {
        note.push_back(' ');
        note.append(rng.pick(Vocabulary::kWords));
    }
    appendField(out, note);
}

} // namespace gs::bench
