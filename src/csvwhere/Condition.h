#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Conditions on the named columns of delimited records ("city:Bern AND amount>1000"): parsed once,
// then tested against the fields of each record. Qt-free.
//
//   or    := and (OR and)*          and  := unary (AND unary)*
//   unary := NOT unary | ( or ) | test
//   test  := column op value        op   := : = != ~ < <= > >=
//
// Keywords in any case. A column is a header name (letters, digits, _ . -), a "quoted name" or #N;
// a value is a bare word (no blank, quote or parenthesis) or a "quoted" one with \" and \\.
namespace gs::where {

class RegexSearch;

enum class Op { Contains, Equals, NotEquals, Regex, Less, LessEqual, Greater, GreaterEqual };

// Why an expression is not a condition: the message, and the offending token's place in it (bytes).
struct ParseError {
    std::size_t position = 0;
    std::size_t length = 1;
    std::string message;

    // The message with the place named, the expression on the next line and a caret under the token.
    std::string describe(std::string_view expression) const;
};

// How a record's fields are given to a condition: as UTF-8 text, by index. None: the record has no
// such field. Views stay valid while the record is being tested.
class FieldSource {
public:
    virtual ~FieldSource() = default;
    virtual std::optional<std::string_view> field(std::size_t index) = 0;
};

class Condition {
public:
    struct Node;

    // matchCase: text comparisons compare exactly, else ignoring case. A parsed condition is
    // read-only and may be shared by threads for binding; testing needs a Binding of one's own.
    static std::unique_ptr<Condition> parse(std::string_view expression, bool matchCase, ParseError& error);
    ~Condition();

    // The column names the condition uses, as written (#N as "#N"), each once, in order.
    const std::vector<std::string>& columnNames() const { return m_columnNames; }
    // A text every matching record holds as it stands, for finding candidates fast: the longest value
    // of a : or = test that the whole condition needs. None when no such test exists.
    std::optional<std::string> requiredLiteral() const;
    bool matchCase() const { return m_matchCase; }

    // The condition bound to one header: each column's index, and a compiled pattern per ~ test.
    // One per thread.
    class Binding {
    public:
        explicit Binding(const Condition& condition);
        ~Binding();
        // Finds the columns in a header (names as UTF-8). False, with the first missing column's
        // name, when the header lacks one. decimalComma: numbers in fields may use a decimal comma.
        bool bind(const std::vector<std::string_view>& header, bool decimalComma, std::string* missing = nullptr);
        bool matches(FieldSource& fields);

    private:
        bool test(const Node& node, FieldSource& fields);
        const Condition& m_condition;
        std::vector<std::size_t> m_indexOf;                  // per column name
        std::vector<std::unique_ptr<RegexSearch>> m_regexes; // per ~ test
        bool m_decimalComma = false;
    };

private:
    friend class Parser;
    Condition() = default;

    std::unique_ptr<Node> m_root;
    std::vector<std::string> m_columnNames;
    struct ColumnKey {
        std::string name;       // as written, for matching the header ignoring case
        std::size_t number = 0; // #N: N
    };
    std::vector<ColumnKey> m_columns;
    std::vector<std::string> m_patterns; // the value of each ~ test
    bool m_matchCase = false;
};

struct Condition::Node {
    enum class Kind { Or, And, Not, Test } kind = Kind::Test;
    std::vector<std::unique_ptr<Node>> children;
    // A test:
    std::size_t column = 0; // in m_columns
    Op op = Op::Contains;
    std::string value;
    std::u32string folded;            // ignoring case: the folded value of : = !=
    std::optional<double> number;     // < <= > >= with a number
    std::optional<std::int64_t> date; // < <= > >= with a date
    std::size_t regex = 0;            // ~: in m_patterns
};

} // namespace gs::where
