/*
 * Holds the fixed word lists that generated rows are made of, and builds the planted search terms.
 * makePlantedTerms checks its hand-picked terms against every letter run found in those lists and
 * in the header, and exits if any of them occurs there. It then draws pseudo-words from a seeded
 * Rng: the first 100 accepted ones become sparse terms and the rest become absent terms. All
 * checks compare lower-cased text, so they ignore ASCII case.
 */
#include "Vocabulary.h"

#include "Rng.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace gs::bench {

const std::vector<std::string_view> Vocabulary::kFirstNames = {
    "Anna",   "Ben",     "Carla",  "David",  "Emma",    "Felix",  "Greta",  "Hugo",   "Ines",   "Jonas",
    "Karin",  "Lars",    "Maria",  "Nils",   "Olivia",  "Paul",   "Rosa",   "Simon",  "Tara",   "Ulrich",
    "Vera",   "Walter",  "Yusuf",  "Zoë",    "José",    "Chloé",  "Jürgen", "Søren",  "Ángel",  "François",
    "Agnès",  "Björn",   "Renée",  "Raúl",   "Mónica",  "Håkon",  "Noémie", "Cédric", "Linnéa", "Joaquín",
    "Amelia", "Charles", "Daniel", "Edward", "Frances", "George", "Helen",  "Isabel", "James",  "Kevin",
    "Laura",  "Martin",  "Nora",   "Oscar",  "Peter",   "Robert", "Sarah",  "Thomas", "Victor", "William"};

const std::vector<std::string_view> Vocabulary::kLastNames = {
    "Müller",      "García",     "Núñez",    "O'Brien",  "Schmidt",  "Jensen",    "Dubois",  "Rossi",      "Novak",
    "Smith",       "Johnson",    "Brown",    "Wilson",   "Martínez", "Fernández", "Lefèvre", "Østergaard", "Åberg",
    "Søndergaard", "Weiß",       "Hoffmann", "Larsen",   "Nielsen",  "Peeters",   "Janssen", "Moreau",     "Bianchi",
    "Kowalski",    "Horvath",    "Costa",    "Santos",   "Pereira",  "Gonçalves", "Ibáñez",  "Doyle",      "Murphy",
    "Walsh",       "Fischer",    "Weber",    "Becker",   "Koch",     "Richter",   "Klein",   "Wolf",       "Schröder",
    "Neumann",     "Zimmermann", "Krüger",   "Hartmann", "Lange",    "Werner",    "Lehmann", "Köhler",     "Maier",
    "Mayer",       "Huber",      "Kaiser",   "Fuchs",    "Peters",   "Lang"};

// CsvFileGenerator uses the front entry as the forced city in the first row of Windows-1252 files.
const std::vector<std::pair<std::string_view, std::string_view>> Vocabulary::kCities = {
    {"Zürich", "Switzerland"},   {"Genève", "Switzerland"},   {"Málaga", "Spain"},         {"Sevilla", "Spain"},
    {"São Paulo", "Brazil"},     {"Montréal", "Canada"},      {"Kraków", "Poland"},        {"Düsseldorf", "Germany"},
    {"München", "Germany"},      {"Köln", "Germany"},         {"Reykjavík", "Iceland"},    {"Curaçao", "Netherlands"},
    {"Besançon", "France"},      {"Orléans", "France"},       {"Paris", "France"},         {"Lyon", "France"},
    {"Berlin", "Germany"},       {"Hamburg", "Germany"},      {"Madrid", "Spain"},         {"Lisbon", "Portugal"},
    {"Porto", "Portugal"},       {"Rome", "Italy"},           {"Milan", "Italy"},          {"Vienna", "Austria"},
    {"Graz", "Austria"},         {"Oslo", "Norway"},          {"Tromsø", "Norway"},        {"Malmö", "Sweden"},
    {"Göteborg", "Sweden"},      {"Aarhus", "Denmark"},       {"Dublin", "Ireland"},       {"London", "United Kingdom"},
    {"Leeds", "United Kingdom"}, {"Boston", "United States"}, {"Denver", "United States"}, {"Austin", "United States"},
    {"Toronto", "Canada"},       {"Québec", "Canada"},        {"Bogotá", "Colombia"},      {"Medellín", "Colombia"}};

const std::vector<std::string_view> Vocabulary::kWords = {
    "the",      "order",    "was",         "delivered", "to",        "customer",  "at",      "front",     "door",
    "please",   "call",     "before",      "arrival",   "invoice",   "sent",      "by",      "email",     "package",
    "damaged",  "in",       "transit",     "refund",    "requested", "new",       "address", "confirmed", "payment",
    "received", "late",     "shipment",    "due",       "weather",   "warehouse", "stock",   "low",       "reorder",
    "next",     "week",     "gift",        "wrap",      "included",  "with",      "note",    "for",       "mother",
    "birthday", "leave",    "parcel",      "neighbour", "signature", "required",  "express", "courier",   "tracking",
    "number",   "updated",  "missing",     "item",      "replaced",  "free",      "of",      "charge",    "discount",
    "applied",  "voucher",  "code",        "expired",   "loyal",     "since",     "years",   "prefers",   "morning",
    "evening",  "delivery", "office",      "closed",    "on",        "weekends",  "contact", "phone",     "returned",
    "unopened", "size",     "too",         "small",     "exchange",  "colour",    "blue",    "instead",   "red",
    "café",     "crème",    "brûlée",      "naïve",     "façade",    "déjà",      "vu",      "résumé",    "über",
    "piñata",   "jalapeño", "smörgåsbord", "garçon",    "entrée",    "soufflé",   "fiancée", "protégé",   "São",
    "and",      "or",       "not",         "a",         "an",        "is",        "it",      "this",      "that",
    "box",      "pallet",   "crate",       "fragile",   "glass",     "handle",    "care",    "upright",   "keep",
    "dry",      "cold",     "chain",       "frozen",    "goods",     "fresh",     "produce", "flowers",   "books",
    "kitchen",  "table",    "chair",       "lamp",      "sofa",      "rug",       "mirror",  "shelf",     "desk"};

// A status with a space, such as "on hold", splits into two runs in vocabularyRuns.
const std::vector<std::string_view> Vocabulary::kStatuses = {"shipped",  "pending",   "cancelled",
                                                             "refunded", "delivered", "on hold"};

const std::vector<std::string_view> Vocabulary::kCurrencies = {"EUR", "USD", "GBP", "CHF", "SEK", "NOK", "DKK"};

namespace {

// Lowers ASCII letters only. main sets no locale, so bytes at or above 0x80, as in ü, stay as they
// are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Every run of ASCII letters and non-ASCII bytes in the vocabulary, lower-cased: a letters-only term
// can only ever occur inside one of these (fields and words are separated by other characters).
std::vector<std::string> vocabularyRuns() {
    std::vector<std::string> runs;
    auto add = [&](std::string_view text) {
        std::string run;
        for (char c : text) {
            // Bytes at or above 0x80 count as letters, so an accented word stays one run. For
            // example, O'Brien gives "o" and "brien", while São Paulo gives "são" and "paulo".
            if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
                run.push_back(c);
            } else if (!run.empty()) {
                runs.push_back(lower(run));
                run.clear();
            }
        }
        if (!run.empty())
            runs.push_back(lower(run));
    };
    // Each list contributes every entry, and cities and countries come after it, so runs covers
    // every word a row can contain.
    for (auto list : {&Vocabulary::kFirstNames, &Vocabulary::kLastNames, &Vocabulary::kWords, &Vocabulary::kStatuses,
                      &Vocabulary::kCurrencies})
        for (auto w : *list)
            add(w);
    for (auto [city, country] : Vocabulary::kCities) {
        add(city);
        add(country);
    }
    // Column names of the header line.
    add("id customer city country order date amount currency status note");
    return runs;
}

bool insideAny(const std::string& term, const std::vector<std::string>& runs) {
    const std::string t = lower(term);
    // A substring test against each run. For example, a term would be rejected if any run
    // contained its lower-cased form anywhere inside it.
    return std::any_of(runs.begin(), runs.end(), [&](const std::string& r) { return r.find(t) != std::string::npos; });
}

std::string pseudoWord(Rng& rng, bool capital) {
    static const char* const kSyllables[] = {
        "bra", "ken", "dor", "vil", "quo", "zan", "mir", "tho", "lek", "sur", "pan", "gri", "fel", "nox",
        "wyn", "ard", "cel", "dru", "esk", "fin", "gal", "hov", "isk", "jor", "kal", "lum", "mor", "nev",
        "orr", "pry", "rak", "sil", "tor", "umb", "vex", "wal", "yar", "zel", "bex", "cro", "dal", "eph",
        "fro", "gud", "hul", "ivo", "jax", "kro", "lyn", "mab", "nur", "oth", "pex", "qui", "rho", "sto"};
    std::string word;
    // Three or four syllables of three letters each give a word of 9 or 12 letters.
    const auto parts = rng.between(3, 4);
    for (std::uint64_t i = 0; i < parts; ++i)
        word += rng.pick(kSyllables);
    if (capital)
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
}

} // namespace

std::vector<std::string> PlantedTerms::termList() const {
    // With listSize 10,000 this gives 10 ten terms, 1 rare term, 100 sparse terms and 9,889 absent
    // terms. The common and medium terms are not part of the list.
    std::vector<std::string> list(ten);
    list.push_back(rare);
    list.insert(list.end(), sparse.begin(), sparse.end());
    list.insert(list.end(), absent.begin(), absent.end());
    return list;
}

PlantedTerms makePlantedTerms(std::uint64_t seed, std::size_t listSize) {
    PlantedTerms t;
    t.rare = "Thornquist";
    t.rareVariants = {"THORNQUIST", "thornquist", "ThornQuist"};
    t.common = "Brightwater";
    t.medium = "Kestrelmoor";
    t.ten = {"Marlowe",  "Quenby",    "Ardith",   "Tamsin", "Corvina",
             "Belmarsh", "Ostrander", "Pellucid", "Wystan", "Zanzibar"};

    std::vector<std::string> runs = vocabularyRuns();
    std::vector<std::string> planted = {t.rare, t.common, t.medium};
    planted.insert(planted.end(), t.ten.begin(), t.ten.end());
    for (const auto& term : planted) {
        // Checking the rare term case-insensitively also covers its case variants. A hit exits
        // with status 3.
        if (insideAny(term, runs)) {
            std::fprintf(stderr, "gs-corpus: the term %s occurs in the vocabulary\n", term.c_str());
            std::exit(3);
        }
    }
    // Generated terms must not be part of a word or of a planted term, and no planted term may lie
    // inside a generated one that is planted too.
    std::vector<std::string> taken = runs;
    // taken holds the runs first, then the planted terms, and then each accepted sparse term. The
    // index runs.size() marks where the terms begin.
    for (const auto& term : planted)
        taken.push_back(lower(term));
    // Rejects repeated words regardless of case.
    std::set<std::string> seen;
    // An Rng stream of its own, independent of the corpus plan streams that are drawn from the
    // same seed.
    Rng rng(mixSeed(seed, 0x7E535));
    // The ten terms and the rare term are counted toward listSize.
    const std::size_t fixed = t.ten.size() + 1;
    const std::size_t sparseCount = 100;
    while (fixed + t.sparse.size() + t.absent.size() < listSize) {
        // The first 100 accepted words become sparse terms and all later ones become absent terms.
        // Sparse words are always capitalised, while absent words are capitalised half of the
        // time.
        const bool sparse = t.sparse.size() < sparseCount;
        std::string word = pseudoWord(rng, sparse || rng.chance(0.5));
        const std::string low = lower(word);
        // A word that lies inside any run, planted term or earlier sparse term is dropped.
        if (!seen.insert(low).second || insideAny(word, taken))
            continue;
        if (sparse) {
            // A sparse word must not contain a planted term or an earlier sparse term either.
            bool holdsTaken = std::any_of(taken.begin() + static_cast<std::ptrdiff_t>(runs.size()), taken.end(),
                                          [&](const std::string& p) { return low.find(p) != std::string::npos; });
            if (holdsTaken)
                continue;
            taken.push_back(low);
            t.sparse.push_back(word);
        } else {
            // Absent words are not added to taken, so later words are not checked against them.
            t.absent.push_back(word);
        }
    }
    return t;
}

} // namespace gs::bench
