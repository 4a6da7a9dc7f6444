/*
 * Parses the command-line tool's arguments into CliOptions through one table of option rows; each
 * row gives the long and short spellings, the value taken and a function that writes into a shared
 * parse state. parseArguments walks the words, finds each row by long name or by letter and
 * applies it. Once every word is read, settle checks how the options combine and sets the search
 * flags that the chosen report and format need; it is skipped when help or version was asked for.
 * usageText builds the help text from the same table, so the help lists the options in table
 * order.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace gs::cli {

namespace {

// What the options have said so far; the table's entries write to it.
struct ParseState {
    CliOptions options;
    bool searchGiven = false; // the search is named by an option, so every operand is a file
    // Set by --text; together with sawTerms it makes settle refuse the options.
    bool sawText = false;
    // Set by --term and --terms-from; it makes the search a multiple one in settle.
    bool sawTerms = false;
    // With lineNumberGiven, this lets settle tell --line alone, which turns the grep form's line
    // numbers off, from the default, which shows them.
    bool lineGiven = false;
    bool lineNumberGiven = false;
    // Only recorded while parsing; settle picks one report, -q before -l and -l before -c, so
    // giving several is not an error.
    bool filesWithMatches = false;
    bool counts = false;
    bool quiet = false;
};

using Error = std::optional<std::string>;

struct OptionRow {
    std::string_view name;   // the long name, without "--"
    std::string_view shorts; // its one-letter names, if any
    std::string_view value;  // what the value is called in the help; empty: the option takes none
    std::string_view needs;  // the message's end when the value is missing: "option --x needs ..."
    std::string_view help;   // the description; '\n' starts a further line of it
    // Writes the option into the state; a returned text is the error that ends the parse. Options
    // that take no value are passed an empty string.
    Error (*apply)(ParseState& state, const std::string& value);
};

// The whole value must be a number from 1 to 64: "0", "8x", "-1", "" and numbers too large for
// unsigned are all refused.
Error parseThreads(ParseState& s, const std::string& v) {
    unsigned n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n == 0 || n > 64)
        return "option --threads takes a number from 1 to 64, not '" + v + "'";
    s.options.threads = n;
    return std::nullopt;
}

// Shared by --min-size and --max-size; option is the spelling that the message names. On a bad
// value, to keeps what it held.
Error parseSizeOption(std::string_view option, const std::string& v, std::optional<std::uint64_t>& to) {
    if (auto bytes = parseByteSize(v)) {
        to = *bytes;
        return std::nullopt;
    }
    return "option " + std::string(option) + " takes a size such as 500, 10K, 5M or 1G, not '" + v + "'";
}

// Shared by --newer and --older in the same way; the date becomes seconds in the optional.
Error parseDateOption(std::string_view option, const std::string& v, std::optional<std::int64_t>& to) {
    if (auto seconds = parseScanDate(v)) {
        to = *seconds;
        return std::nullopt;
    }
    return "option " + std::string(option) + " takes a date YYYY-MM-DD or YYYY-MM-DDTHH:MM, not '" + v + "'";
}

// One entry per option: adding an option is adding its entry. The help lists them in this order.
constexpr OptionRow kOptions[] = {
    {"text", "", "T", "a value", "search for T (one search text)",
     [](ParseState& s, const std::string& v) -> Error {
         // Options that name the search set searchGiven, so that settle takes no operand for the
         // search text.
         s.options.search.text = v;
         s.sawText = s.searchGiven = true;
         return std::nullopt;
     }},
    {"term", "", "T", "a value", "search for each term given (repeatable;\none row per line and term)",
     [](ParseState& s, const std::string& v) -> Error {
         // An empty term is refused at once, while an empty --text gets through here and is
         // refused later by settle unless --where is given.
         if (v.empty())
             return "option --term needs a non-empty term";
         s.options.search.terms.push_back(v);
         s.sawTerms = s.searchGiven = true;
         return std::nullopt;
     }},
    {"terms-from", "", "F", "a file",
     "add the non-blank lines of F as terms\n(F may be a pipe; - reads standard input)",
     [](ParseState& s, const std::string& v) -> Error {
         // Only the name F is kept; no file is read while the arguments are parsed.
         s.options.termsFrom.push_back(v);
         s.sawTerms = s.searchGiven = true;
         return std::nullopt;
     }},
    {"files-from", "", "F", "a file",
     "add the paths listed in F, one per line\n(F may be a pipe; - reads standard input)",
     [](ParseState& s, const std::string& v) -> Error {
         // This option names no search, so searchGiven stays as it was and the grep form still
         // takes its text from the first operand.
         s.options.filesFrom.push_back(v);
         return std::nullopt;
     }},
    {"extension", "", "EXT", "an extension, such as csv, or *",
     "take the files ending in .EXT from folders\n(default csv; * takes every file)",
     [](ParseState& s, const std::string& v) -> Error {
         // An empty extension is refused; any other value, "*" among them, is kept as given.
         if (v.empty())
             return "option --extension needs a non-empty extension";
         s.options.extension = v;
         return std::nullopt;
     }},
    {"archives", "z", "", "",
     "search inside compressed files (.gz .bz2 .xz .zst)\n"
     "and the members of archives (.zip .tar .tar.gz .tgz\n"
     ".tar.bz2 .tar.xz .tar.zst .7z); a member's rows are\n"
     "named ARCHIVE!/MEMBER",
     [](ParseState& s, const std::string&) -> Error {
         s.options.archives = true;
         return std::nullopt;
     }},
    {"glob", "", "PAT", "a pattern",
     "from folders, take the files whose name matches the\n"
     "shell pattern PAT (their path below the folder when\n"
     "PAT holds /) in place of those ending in .EXT; !PAT\n"
     "leaves matching files out (repeatable; ignores case)",
     [](ParseState& s, const std::string& v) -> Error { return s.options.scan.addGlob(v); }},
    {"min-size", "", "N", "a size, such as 10K, 5M or 1G",
     "from folders, take only files of at least N bytes\n(N may end in K, M or G)",
     [](ParseState& s, const std::string& v) -> Error { return parseSizeOption("--min-size", v, s.options.scan.minSize); }},
    {"max-size", "", "N", "a size, such as 10K, 5M or 1G", "from folders, take only files of at most N bytes",
     [](ParseState& s, const std::string& v) -> Error { return parseSizeOption("--max-size", v, s.options.scan.maxSize); }},
    {"newer", "", "DATE", "a date, YYYY-MM-DD[THH:MM]",
     "from folders, take only files changed after DATE\n(YYYY-MM-DD[THH:MM], local time)",
     [](ParseState& s, const std::string& v) -> Error { return parseDateOption("--newer", v, s.options.scan.newer); }},
    {"older", "", "DATE", "a date, YYYY-MM-DD[THH:MM]", "from folders, take only files changed before DATE",
     [](ParseState& s, const std::string& v) -> Error { return parseDateOption("--older", v, s.options.scan.older); }},
    {"line-number", "n", "", "", "report the line number of each match",
     [](ParseState& s, const std::string&) -> Error {
         // Also recorded apart from the search flag, since settle decides the grep form's
         // numbering from whether -n was given.
         s.options.search.lineNumber = s.lineNumberGiven = true;
         return std::nullopt;
     }},
    {"line", "", "", "", "report the whole line of each match",
     [](ParseState& s, const std::string&) -> Error {
         // lineGiven lets settle turn off the line numbers in the grep form when --line is given
         // without -n.
         s.options.search.entireLine = s.lineGiven = true;
         return std::nullopt;
     }},
    {"match-case", "s", "", "", "compare exactly (default: ignore case)",
     [](ParseState& s, const std::string&) -> Error {
         s.options.search.matchCase = true;
         return std::nullopt;
     }},
    {"ignore-case", "i", "", "", "ignore case (the default; undoes --match-case)",
     [](ParseState& s, const std::string&) -> Error {
         // --match-case and --ignore-case write the same flag, so whichever comes last on the
         // command line wins.
         s.options.search.matchCase = false;
         return std::nullopt;
     }},
    {"regex", "PE", "", "", "the text and terms are regular expressions\n(Perl syntax, PCRE2)",
     [](ParseState& s, const std::string&) -> Error {
         // The row's short names hold two letters, so both -P and -E reach this entry.
         s.options.search.regex = true;
         return std::nullopt;
     }},
    {"word", "w", "", "", "match whole words only",
     [](ParseState& s, const std::string&) -> Error {
         s.options.search.wholeWords = true;
         return std::nullopt;
     }},
    {"with-term", "", "", "", "with terms: report the term that gave each row,\nafter the line number",
     [](ParseState& s, const std::string&) -> Error {
         // Kept only when terms are given: settle clears it for a single search.
         s.options.search.matchedTerm = true;
         return std::nullopt;
     }},
    {"column", "", "C", "a column name or number",
     "match only within column C: a name from each file's\n"
     "header line (ignoring case) or a number from 1; the\n"
     "header line never matches, and files without the\n"
     "column are named on standard error",
     [](ParseState& s, const std::string& v) -> Error {
         // Unlike --where, a column names no search, so the grep form still takes its text from
         // the operands.
         s.options.search.column = v;
         return std::nullopt;
     }},
    {"where", "", "EXPR", "a condition, such as 'city:Bern AND amount>1000'",
     "only records that meet the condition EXPR on named\n"
     "columns, such as 'city:Bern AND amount>1000' (see\n"
     "Conditions below)",
     [](ParseState& s, const std::string& v) -> Error {
         // A condition counts as a named search: every operand is then a file, and settle does not
         // ask for a search text.
         s.options.search.where = v;
         s.searchGiven = true;
         return std::nullopt;
     }},
    {"files-with-matches", "l", "", "", "print only the path of each file with a match",
     [](ParseState& s, const std::string&) -> Error {
         s.filesWithMatches = true;
         return std::nullopt;
     }},
    {"count", "c", "", "", "print path:count, the number of matching lines,\nfor each file with a match",
     [](ParseState& s, const std::string&) -> Error {
         s.counts = true;
         return std::nullopt;
     }},
    {"quiet", "q", "", "", "print nothing; stop at the first match",
     [](ParseState& s, const std::string&) -> Error {
         s.quiet = true;
         return std::nullopt;
     }},
    {"null", "0", "", "", "end each path with a NUL instead of ':' or a line end",
     [](ParseState& s, const std::string&) -> Error {
         s.options.nullAfterPath = true;
         return std::nullopt;
     }},
    {"color", "", "WHEN", "never, auto or always",
     "colour paths, line numbers and matches: never,\n"
     "always, or auto (the default: on a terminal, unless\n"
     "NO_COLOR is set)",
     [](ParseState& s, const std::string& v) -> Error {
         // The words are compared exactly, so "Never" or "AUTO" is refused.
         if (v == "never")
             s.options.color = Color::Never;
         else if (v == "auto")
             s.options.color = Color::Auto;
         else if (v == "always")
             s.options.color = Color::Always;
         else
             return "option --color takes never, auto or always, not '" + v + "'";
         return std::nullopt;
     }},
    {"stats", "", "", "",
     "after the run, on standard error: the rows, the\n"
     "files searched, the files with a match, the bytes of\n"
     "text searched and the seconds taken",
     [](ParseState& s, const std::string&) -> Error {
         s.options.stats = true;
         return std::nullopt;
     }},
    {"format", "", "F", "plain, text, csv or jsonl",
     "plain: path[:line number][:term][:line] per row\n"
     "(default); text: the column-aligned layout of a\n"
     "saved results file; csv: the matching records as\n"
     "CSV, path,line[,term] then the fields; jsonl: the\n"
     "matching records as JSON Lines, one object a record",
     [](ParseState& s, const std::string& v) -> Error {
         // As with --color, only the four lower-case words are accepted.
         if (v == "plain")
             s.options.format = Format::Plain;
         else if (v == "text")
             s.options.format = Format::Text;
         else if (v == "csv")
             s.options.format = Format::Csv;
         else if (v == "jsonl")
             s.options.format = Format::Jsonl;
         else
             return "option --format takes plain, text, csv or jsonl, not '" + v + "'";
         return std::nullopt;
     }},
    {"output", "", "F", "a file", "write the rows to F instead of standard output",
     [](ParseState& s, const std::string& v) -> Error {
         s.options.output = v;
         return std::nullopt;
     }},
    {"xlsx", "", "F", "a file", "also write the rows to the spreadsheet workbook F (.xlsx)",
     [](ParseState& s, const std::string& v) -> Error {
         // An empty name is refused here because settle reads an empty xlsx as no workbook asked
         // for.
         if (v.empty())
             return "option --xlsx needs a file";
         s.options.xlsx = v;
         return std::nullopt;
     }},
    {"split-fields", "", "", "", "with --xlsx and --line: split each line into its\nfields, one cell each",
     [](ParseState& s, const std::string&) -> Error {
         // Checked only in settle, which requires both --xlsx and whole lines for it.
         s.options.splitFields = true;
         return std::nullopt;
     }},
    {"progress", "", "", "", "report progress on standard error",
     [](ParseState& s, const std::string&) -> Error {
         s.options.progress = true;
         return std::nullopt;
     }},
    {"threads", "j", "N", "a number", "search with N threads (default: one per core)", parseThreads},
    {"help", "h", "", "", "show this text",
     [](ParseState& s, const std::string&) -> Error {
         // help and version make parseArguments skip settle, so they succeed even with no search
         // text or with options that clash.
         s.options.help = true;
         return std::nullopt;
     }},
    {"version", "", "", "", "show the program's version",
     [](ParseState& s, const std::string&) -> Error {
         s.options.version = true;
         return std::nullopt;
     }},
};

// Walks the table in order; the first row with that long name is returned, or null for an unknown
// name.
const OptionRow* findLong(std::string_view name) {
    for (const OptionRow& option : kOptions) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// Returns the first row whose short names contain the letter; rows with no letters never match.
const OptionRow* findShort(char letter) {
    for (const OptionRow& option : kOptions) {
        if (option.shorts.find(letter) != std::string_view::npos)
            return &option;
    }
    return nullptr;
}

// spelled is the option as the user typed it, "-j" or "--threads", so the message names that form.
Error needsValue(std::string_view spelled, const OptionRow& option) {
    return "option " + std::string(spelled) + " needs " + std::string(option.needs);
}

// What the options say together, once all are read.
Error settle(ParseState& s) {
    // Runs once after every word is read; it checks combinations, may take the search text from
    // the operands, and rewrites the search flags for the chosen report and format.
    CliOptions& o = s.options;
    // Checked first, before the grep form can take an operand as the text.
    if (s.sawText && s.sawTerms)
        return "option --text cannot be combined with --term or --terms-from";
    // With no search option, the first operand is the text, as grep takes it: "Bern a.csv"
    // searches a.csv for Bern.
    const bool grepForm = !s.searchGiven;
    if (grepForm) {
        // No operand at all leaves nothing to search for.
        if (o.files.empty())
            return "no search text given";
        o.search.text = o.files.front();
        o.files.erase(o.files.begin());
    }
    // Any --term or --terms-from makes the search a multiple one, even when it gives only one
    // term.
    o.search.mode = s.sawTerms ? search::Mode::Multiple : search::Mode::Single;
    // A condition alone needs no search text: every record that meets it is a row.
    if (o.search.mode == search::Mode::Single && search::isBlankText(o.search.text) && o.search.where.empty())
        return "no search text given";
    // A single search has no term to report.
    o.search.matchedTerm = o.search.matchedTerm && s.sawTerms;

    // -q wins over -l and -l over -c; when none of them is given, the rows themselves are printed.
    o.report = s.quiet              ? Report::Quiet
               : s.filesWithMatches ? Report::FilesWithMatches
               : s.counts           ? Report::Counts
                                    : Report::Rows;
    search::SearchOptions& search = o.search;
    switch (o.report) {
    case Report::Rows:
        // The grep form reports lines as grep -n does, or as grep does when only --line was asked for.
        if (grepForm) {
            search.entireLine = true;
            // Example: in the grep form, --line alone gives lines without numbers, while -n, or
            // neither option, gives numbered lines.
            search.lineNumber = s.lineNumberGiven || !s.lineGiven;
        }
        break;
    case Report::FilesWithMatches:
    case Report::Quiet:
        // The cheapest rows: one per file in a single search, one per line with terms.
        search.entireLine = search.lineNumber = search.matchedTerm = false;
        break;
    case Report::Counts:
        // One row per matching line: a single search gives that with line numbers.
        search.entireLine = search.matchedTerm = false;
        search.lineNumber = search.mode == search::Mode::Single;
        break;
    }
    if (o.report != Report::Rows && (o.format == Format::Text || !o.xlsx.empty())) {
        // The message names the option of the report that was chosen, so with -l and -c given
        // together it says -l.
        const char* option = o.report == Report::Quiet ? "-q" : o.report == Report::Counts ? "-c" : "-l";
        return std::string("option ") + option + " cannot be combined with --format text or --xlsx";
    }
    // CSV and JSON Lines always get whole records with line numbers, whatever line settings were
    // given before.
    if (o.format == Format::Csv || o.format == Format::Jsonl) {
        if (o.report != Report::Rows)
            return "options -l, -c and -q cannot be combined with --format csv or jsonl";
        if (!o.xlsx.empty())
            return "option --xlsx cannot be combined with --format csv or jsonl";
        // Records are written whole, each with the number of its first line.
        search.wholeRecords = true;
        search.entireLine = true;
        search.lineNumber = true;
    }
    if (o.nullAfterPath && o.format == Format::Text)
        return "option -0 cannot be combined with --format text";
    if (o.splitFields && o.xlsx.empty())
        return "option --split-fields needs --xlsx";
    // This comes after the report and format cases have set entireLine, so in the grep form lines
    // are already on and --split-fields needs no --line there.
    if (o.splitFields && !o.search.entireLine)
        return "option --split-fields needs --line, the lines it splits";
    return std::nullopt;
}

} // namespace

ParseResult parseArguments(const std::vector<std::string>& args) {
    ParseState state;
    ParseResult result;
    // On failure, result.options keeps its defaults and only error is set.
    auto fail = [&](Error error) {
        result.error = std::move(error);
        return result;
    };
    bool onlyOperands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A word shorter than two characters, "-" among them, or one not starting with "-" is an
        // operand, as is every word after "--".
        if (onlyOperands || arg.size() < 2 || arg[0] != '-') {
            state.options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        // Long form, written as --name=value or as --name value; a value after "=" may be empty.
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            const std::string spelled = arg.substr(0, equals);
            // The name is looked up without its leading "--" and without any "=value" part.
            const OptionRow* option = findLong(std::string_view(spelled).substr(2));
            if (!option)
                return fail("unknown option " + spelled);
            std::string value;
            if (option->value.empty()) {
                if (equals != std::string::npos)
                    return fail("option " + spelled + " takes no value");
            } else if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken as the value even when it starts with "-", so "--text -x"
                // searches for -x.
                value = args[++i];
            } else {
                return fail(needsValue(spelled, *option));
            }
            if (Error error = option->apply(state, value))
                return fail(std::move(error));
            continue;
        }
        // One or more short options; one that takes a value takes the rest of the word, or the next.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            // Example: "-nsj4" applies -n and -s, and then -j takes "4", the rest of the word, as
            // its value.
            const std::string spelled{'-', arg[at]};
            const OptionRow* option = findShort(arg[at]);
            if (!option)
                return fail("unknown option " + spelled);
            std::string value;
            if (!option->value.empty()) {
                if (at + 1 < arg.size())
                    value = arg.substr(at + 1);
                else if (i + 1 < args.size())
                    value = args[++i];
                else
                    return fail(needsValue(spelled, *option));
                // Ends this word, since the value has used up the letters that were left in it.
                at = arg.size();
            }
            if (Error error = option->apply(state, value))
                return fail(std::move(error));
        }
    }
    // Only when neither help nor version was asked for are the options checked together; otherwise
    // any operands and search flags are returned as parsed.
    if (!state.options.help && !state.options.version) {
        if (Error error = settle(state))
            return fail(std::move(error));
    }
    result.options = std::move(state.options);
    return result;
}

std::string usageText() {
    std::string text = "Usage: gridsleuth-cli [OPTION]... TEXT [FILE|FOLDER]...\n"
                       "  or:  gridsleuth-cli [OPTION]... (--text T | --term T... | --terms-from F) [FILE|FOLDER]...\n"
                       "Searches the files in the order given and prints one line per result row.\n"
                       "Without --text, --term, --terms-from or --where, the first operand is the search\n"
                       "text and "
                       "rows are path:line number:line, as grep -n prints them (unless -l, -c or -q).\n"
                       "With no FILE, or with -, standard input is searched when it is not a terminal;\n"
                       "its rows are named (standard input).\n"
                       "A folder stands for the files of its tree whose names end in .csv in any case\n"
                       "(see --extension), the folder's own files first, then those one level down, and\n"
                       "so on. Hidden folders are searched. Left out are: files whose names start with ~;\n"
                       "files whose names start with . that you may change, unless they are symbolic\n"
                       "links; folders whose names hold control characters; anything but regular files;\n"
                       "paths of 4096 bytes or more; and a folder met again through a link.\n"
                       "--glob, --min-size, --max-size, --newer and --older filter the files taken\n"
                       "from folders further.\n"
                       "With --archives (-z), .gz .bz2 .xz and .zst files are searched decompressed (a\n"
                       "folder takes orders.csv.gz as a .csv), and each member of a .zip .tar .tar.gz\n"
                       ".tgz .tar.bz2 .tar.xz .tar.zst or .7z archive is searched as a file, in archive\n"
                       "order, its rows named ARCHIVE!/MEMBER (members of an archive found in a folder\n"
                       "are taken by the same extension and patterns). Archives inside archives are\n"
                       "not opened; they, encrypted members, damaged archives and anything that\n"
                       "expands more than 1000 times past 1 GB (or past 64 GB) are named on standard\n"
                       "error at the end.\n"
                       "\n"
                       "Options:\n";
    // Each head holds the short names, or a four-blank gap when there are none so that long names
    // line up, then the long name and the value's name.
    std::vector<std::string> heads;
    std::size_t width = 0;
    for (const OptionRow& option : kOptions) {
        std::string head = "  ";
        for (char letter : option.shorts) {
            head += '-';
            head += letter;
            head += ", ";
        }
        if (option.shorts.empty())
            head += "    ";
        head += "--";
        head += option.name;
        if (!option.value.empty()) {
            head += ' ';
            head += option.value;
        }
        // The widest head decides the column where every description starts; the two added blanks
        // separate it from that head.
        width = std::max(width, head.size());
        heads.push_back(std::move(head));
    }
    width += 2;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        std::string_view help = kOptions[i].help;
        std::string line = heads[i];
        for (;;) {
            // Pads the head, or nothing on the following lines, out to the description column; the
            // widest head gets just two blanks.
            line.resize(width, ' ');
            // Each '\n' in the help text starts a new output line, indented to the same column.
            const std::size_t end = help.find('\n');
            line += help.substr(0, end);
            text += line;
            text += '\n';
            if (end == std::string_view::npos)
                break;
            help.remove_prefix(end + 1);
            line.clear();
        }
    }
    text += "\n"
            "Conditions (--where):\n"
            "  A test is COLUMN OP VALUE; tests combine with NOT, AND and OR (in any case;\n"
            "  NOT binds tighter than AND, AND tighter than OR) and parentheses.\n"
            "  COLUMN  a name from the file's header line (letters, digits, _ . -; case\n"
            "          ignored), a \"quoted name\", or #N for the Nth column\n"
            "  OP      :  the field contains VALUE      =  the field is VALUE\n"
            "          != the field is not VALUE       ~  the PCRE2 pattern VALUE matches\n"
            "          <  <=  >  >=  compare with a number (-?digits(.digits)?) or an ISO\n"
            "          date (YYYY-MM-DD, optionally T or a blank and HH:MM[:SS])\n"
            "  VALUE   a word without blanks, quotes or parentheses, or \"quoted\" with \\\" and \\\\\n"
            "  Text compares follow --match-case. A field that is no number (or no date)\n"
            "  never meets a comparison; with a ; or TAB delimiter 1000,5 is a number too.\n"
            "  Records follow RFC 4180: a line break in quotes carries the record on. The\n"
            "  header line never matches; files without a named column give no rows and\n"
            "  are named on standard error. With a search text or terms a record needs\n"
            "  both; without them every record that meets the condition is a row.\n"
            "\n"
            "Exit status:\n"
            "  0  rows were found and no error occurred (with -q: rows were found)\n"
            "  1  no rows were found and no error occurred\n"
            "  2  an error occurred: bad usage, a file or folder that could not be read,\n"
            "     a --column that no file has, a failed write, an encrypted archive member\n"
            "     or a damaged archive\n"
            "\n"
            "Examples:\n"
            "  gridsleuth-cli Bern cities.csv\n"
            "      every line of cities.csv that holds Bern, with its number\n"
            "  gridsleuth-cli -l -s Bern exports/\n"
            "      the .csv files below exports/ that hold Bern, in this case\n"
            "  gridsleuth-cli --term Zurich --term Basel --line-number exports/\n"
            "      where Zurich and Basel stand in the .csv files below exports/\n"
            "  gridsleuth-cli --column city --text Bern --line orders/\n"
            "      the lines of the .csv files below orders/ whose city field holds Bern\n"
            "  gridsleuth-cli --where 'amount>1000 AND city:Bern' --format csv orders/\n"
            "      the records of the .csv files below orders/ with an amount over 1000\n"
            "      and Bern in the city column, as CSV\n"
            "  gridsleuth-cli -z --line-number Bern backups/\n"
            "      Bern in the .csv files below backups/, also in orders.csv.gz and in the\n"
            "      .csv members of backups/2024.zip (rows named backups/2024.zip!/MEMBER)\n"
            "  gridsleuth-cli --glob 'orders-*.csv' --glob '!*-old.csv' --newer 2024-01-01 Bern data/\n"
            "      Bern in the files orders-*.csv below data/ changed since 2024, but for\n"
            "      those ending in -old.csv\n"
            "  gridsleuth-cli --extension txt --terms-from names.txt --line notes/\n"
            "      the lines of the .txt files below notes/ that hold a term of names.txt\n"
            "  zcat log.csv.gz | gridsleuth-cli -c error\n"
            "      the number of lines of the decompressed log that hold error\n";
    return text;
}

} // namespace gs::cli
