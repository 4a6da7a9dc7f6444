#include "cli/CliOptions.h"

#include <charconv>

namespace gs::cli {

const char* const kUsage =
    "Usage: gridsleuth-cli [OPTION]... [FILE|FOLDER]...\n"
    "Searches the files in the order given and prints one line per result row.\n"
    "A folder stands for the files of its tree that end in .csv (see --extension),\n"
    "the folder's own files first, then those one level down, and so on. Names\n"
    "starting with ~, and hidden names (starting with .) of files you may change,\n"
    "are left out.\n"
    "\n"
    "Options:\n"
    "  --text T          search for T (one search text)\n"
    "  --term T          search for each term given (repeatable; one row per line and term)\n"
    "  --terms-from F    add the non-blank lines of F as terms (F may be a pipe; - reads standard input)\n"
    "  --files-from F    add the paths listed in F, one per line (F may be a pipe; - reads standard input)\n"
    "  --extension EXT   take the files ending in .EXT from folders (default csv;\n"
    "                    * takes every file)\n"
    "  --line-number     report the line number of each match\n"
    "  --line            report the whole line of each match\n"
    "  --match-case      compare exactly (default: ignore case)\n"
    "  -P, -E, --regex   the text and terms are regular expressions (Perl syntax, PCRE2)\n"
    "  -w, --word        match whole words only\n"
    "  --with-term       with terms: report the term that gave each row, after the line number\n"
    "  --column C        match only within column C: a name from each file's header\n"
    "                    line (ignoring case) or a number from 1; the header line\n"
    "                    never matches, and files without the column are named\n"
    "                    on standard error\n"
    "  --format plain    path[:line number][:term][:line] per row (default)\n"
    "  --format text     the column-aligned layout of a saved results file\n"
    "  --output F        write the rows to F instead of standard output\n"
    "  --xlsx F          also write the rows to the spreadsheet workbook F (.xlsx)\n"
    "  --split-fields    with --xlsx and --line: split each line into its fields, one cell each\n"
    "  --progress        report progress on standard error\n"
    "  --threads N       search with N threads (default: one per core)\n"
    "  --help            show this text\n"
    "  --version         show the program's version\n"
    "\n"
    "Exit status:\n"
    "  0  rows were found\n"
    "  1  no rows were found\n"
    "  2  bad usage, or no file could be read\n"
    "\n"
    "Examples:\n"
    "  gridsleuth-cli --text Bern --line-number --line cities.csv\n"
    "      every line of cities.csv that holds Bern, with its number\n"
    "  gridsleuth-cli --term Zurich --term Basel --line-number exports/\n"
    "      where Zurich and Basel stand in the .csv files below exports/\n"
    "  gridsleuth-cli --column city --text Bern --line orders/\n"
    "      the lines of the .csv files below orders/ whose city field holds Bern\n"
    "  gridsleuth-cli --extension txt --terms-from names.txt --line notes/\n"
    "      the lines of the .txt files below notes/ that hold a term of names.txt\n";

ParseResult parseArguments(const std::vector<std::string>& args) {
    ParseResult result;
    CliOptions& o = result.options;
    bool sawText = false;
    bool sawTerms = false;
    bool onlyFiles = false;
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--line-number") {
            o.search.lineNumber = true;
        } else if (arg == "--line") {
            o.search.entireLine = true;
        } else if (arg == "--match-case") {
            o.search.matchCase = true;
        } else if (arg == "--regex" || arg == "-P" || arg == "-E") {
            o.search.regex = true;
        } else if (arg == "--word" || arg == "-w") {
            o.search.wholeWords = true;
        } else if (arg == "--with-term") {
            o.search.matchedTerm = true;
        } else if (arg == "--split-fields") {
            o.splitFields = true;
        } else if (arg == "--progress") {
            o.progress = true;
        } else if (arg == "--text") {
            if (!value(v))
                return fail("option --text needs a value");
            o.search.text = v;
            sawText = true;
        } else if (arg == "--term") {
            if (!value(v))
                return fail("option --term needs a value");
            if (v.empty())
                return fail("option --term needs a non-empty term");
            o.search.terms.push_back(v);
            sawTerms = true;
        } else if (arg == "--terms-from") {
            if (!value(v))
                return fail("option --terms-from needs a file");
            o.termsFrom.push_back(v);
            sawTerms = true;
        } else if (arg == "--column") {
            if (!value(v))
                return fail("option --column needs a column name or number");
            o.search.column = v;
        } else if (arg == "--files-from") {
            if (!value(v))
                return fail("option --files-from needs a file");
            o.filesFrom.push_back(v);
        } else if (arg == "--extension") {
            if (!value(v))
                return fail("option --extension needs an extension, such as csv, or *");
            if (v.empty())
                return fail("option --extension needs a non-empty extension");
            o.extension = v;
        } else if (arg == "--output") {
            if (!value(v))
                return fail("option --output needs a file");
            o.output = v;
        } else if (arg == "--xlsx") {
            if (!value(v) || v.empty())
                return fail("option --xlsx needs a file");
            o.xlsx = v;
        } else if (arg == "--format") {
            if (!value(v))
                return fail("option --format needs plain or text");
            if (v == "plain")
                o.format = Format::Plain;
            else if (v == "text")
                o.format = Format::Text;
            else
                return fail("option --format takes plain or text, not '" + v + "'");
        } else if (arg == "--threads") {
            if (!value(v))
                return fail("option --threads needs a number");
            unsigned n = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || end != v.data() + v.size() || n == 0 || n > 64)
                return fail("option --threads takes a number from 1 to 64, not '" + v + "'");
            o.threads = n;
        } else {
            return fail("unknown option " + arg);
        }
    }
    if (sawText && sawTerms)
        return fail("option --text cannot be combined with --term or --terms-from");
    o.search.mode = sawTerms ? search::Mode::Multiple : search::Mode::Single;
    // A single search has no term to report.
    o.search.matchedTerm = o.search.matchedTerm && sawTerms;
    if (o.splitFields && o.xlsx.empty())
        return fail("option --split-fields needs --xlsx");
    if (o.splitFields && !o.search.entireLine)
        return fail("option --split-fields needs --line, the lines it splits");
    return result;
}

} // namespace gs::cli
