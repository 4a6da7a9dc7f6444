/*
 * Parses a condition by recursive descent: parseOr calls parseAnd, which calls parseUnary, which
 * ends in parseTest, so AND binds tighter than OR. combine folds repeated AND or OR into one node
 * with many children. Column keys are stored once each in m_columns and m_columnNames, and ~
 * patterns are checked and kept in m_patterns; nodes refer to both by index. fail records only the
 * first error, with byte positions that describe turns into characters. On any failure the partly
 * built Condition is discarded.
 */
#include "csvwhere/Condition.h"

#include "common/TextDecoding.h"
#include "csvwhere/FieldValues.h"
#include "csvwhere/RegexSearch.h"

#include <algorithm>

namespace gs::where {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes of 0x80 and above are accepted, so UTF-8 letters pass whole without decoding.
bool isNameChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || byte >= 0x80; // letters outside ASCII
}

bool isOpStart(char c) {
    return c == ':' || c == '=' || c == '!' || c == '~' || c == '<' || c == '>';
}

// Characters (code points) before byte offset at: where a caret goes under a UTF-8 line.
std::size_t charactersBefore(std::string_view text, std::size_t at) {
    // Counts every byte that is not a continuation byte (10xxxxxx). For "é:x" with at=2, the
    // result is 1.
    std::size_t count = 0;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

} // namespace

// For "a:b AND" the error sits at 7 with length 1. charactersBefore clamps 8 to 7, giving a width
// of 0, which max raises to 1. The result is "character 8" with one caret under the end.
std::string ParseError::describe(std::string_view expression) const {
    const std::size_t column = charactersBefore(expression, position);
    const std::size_t width = std::max<std::size_t>(1, charactersBefore(expression, position + length) - column);
    std::string text = "Invalid condition at character " + std::to_string(column + 1) + ": " + message + "\n";
    std::string line(expression);
    // Each of these is one byte and one character. Turning them into spaces keeps the expression
    // on one line, with the caret aligned under it.
    for (char& c : line) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    }
    text += "  " + line + "\n  " + std::string(column, ' ') + std::string(width, '^') + "\n";
    return text;
}

class Parser {
public:
    Parser(std::string_view text, Condition& condition, ParseError& error)
        : m_text(text), m_condition(condition), m_error(error) {}

    // When parseOr stops early, the leftover is a stray ')' or a word that is not AND or OR. The
    // root is moved into the Condition only on success.
    bool parse() {
        auto root = parseOr();
        if (!root)
            return false;
        skipBlanks();
        if (m_pos < m_text.size()) {
            if (m_text[m_pos] == ')')
                return fail(m_pos, 1, "\")\" without \"(\"");
            return fail(m_pos, wordLength(), "expected AND, OR or the end, found \"" + word() + "\"");
        }
        m_condition.m_root = std::move(root);
        return true;
    }

private:
    using NodePtr = std::unique_ptr<Condition::Node>;

    // Callers fail deeper first, then return nullptr through outer calls that may call fail again.
    // The guard keeps the innermost, first error. The length is at least 1 so a caret always
    // shows.
    bool fail(std::size_t at, std::size_t length, std::string message) {
        if (m_failed)
            return false;
        m_failed = true;
        m_error.position = at;
        m_error.length = std::max<std::size_t>(1, length);
        m_error.message = std::move(message);
        return false;
    }

    void skipBlanks() {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
    }

    // The length of the token at the cursor, for pointing at it: up to a blank or parenthesis.
    std::size_t wordLength() const {
        // Returns at least 1, even at the end or on a parenthesis, so an error always points at
        // something.
        std::size_t end = m_pos;
        while (end < m_text.size() && !isBlank(m_text[end]) && m_text[end] != '(' && m_text[end] != ')')
            ++end;
        return std::max<std::size_t>(1, end - m_pos);
    }
    std::string word() const { return std::string(m_text.substr(m_pos, wordLength())); }

    // Whether the keyword (lower case) stands at the cursor as a word of its own; takes it if so.
    bool keyword(std::string_view lower) {
        skipBlanks();
        // m_pos never passes the end, so the subtraction cannot wrap.
        if (m_text.size() - m_pos < lower.size())
            return false;
        for (std::size_t i = 0; i < lower.size(); ++i) {
            if (asciiLower(m_text[m_pos + i]) != lower[i])
                return false;
        }
        // "orders:x" is not the keyword "or", but "AND(" and "NOT#3" are keywords. Blanks stay
        // skipped even when false is returned.
        const std::size_t after = m_pos + lower.size();
        if (after < m_text.size()) {
            const char c = m_text[after];
            if (!isBlank(c) && c != '(' && c != '"' && c != '#')
                return false; // a longer word, or a column named so
        }
        m_pos = after;
        return true;
    }

    // The node is created only when a second operand appears. "a:1" stays a single Test, while
    // "a:1 AND b:2 AND c:3" becomes one And with three children. A failing operand discards the
    // partial node.
    NodePtr combine(Condition::Node::Kind kind, NodePtr first, std::string_view word, NodePtr (Parser::*next)()) {
        NodePtr node;
        while (keyword(word)) {
            if (!node) {
                node = std::make_unique<Condition::Node>();
                node->kind = kind;
                node->children.push_back(std::move(first));
            }
            NodePtr child = (this->*next)();
            if (!child)
                return nullptr;
            node->children.push_back(std::move(child));
        }
        return node ? std::move(node) : std::move(first);
    }

    NodePtr parseOr() {
        NodePtr first = parseAnd();
        if (!first)
            return nullptr;
        return combine(Condition::Node::Kind::Or, std::move(first), "or", &Parser::parseAnd);
    }

    NodePtr parseAnd() {
        NodePtr first = parseUnary();
        if (!first)
            return nullptr;
        return combine(Condition::Node::Kind::And, std::move(first), "and", &Parser::parseUnary);
    }

    NodePtr parseUnary() {
        skipBlanks();
        if (m_pos >= m_text.size()) {
            fail(m_text.size(), 1, "expected a column, NOT or \"(\" at the end");
            return nullptr;
        }
        // A missing ')' at the end is reported at the '(' it belongs to, not at the end.
        if (m_text[m_pos] == '(') {
            const std::size_t open = m_pos++;
            NodePtr inner = parseOr();
            if (!inner)
                return nullptr;
            skipBlanks();
            if (m_pos >= m_text.size() || m_text[m_pos] != ')') {
                if (m_pos >= m_text.size())
                    fail(open, 1, "\"(\" without \")\"");
                else
                    fail(m_pos, wordLength(), "expected AND, OR or \")\", found \"" + word() + "\"");
                return nullptr;
            }
            ++m_pos;
            return inner;
        }
        const std::size_t before = m_pos;
        // "NOT = yes" is a test on a column named NOT: the keyword matches, an operator follows,
        // and the cursor rewinds.
        if (keyword("not")) {
            skipBlanks();
            if (m_pos < m_text.size() && isOpStart(m_text[m_pos])) {
                m_pos = before; // a column named "not"
            } else {
                // The operand is another unary, so "NOT NOT a:1" nests two Not nodes.
                NodePtr operand = parseUnary();
                if (!operand)
                    return nullptr;
                auto node = std::make_unique<Condition::Node>();
                node->kind = Condition::Node::Kind::Not;
                node->children.push_back(std::move(operand));
                return node;
            }
        }
        return parseTest();
    }

    // A "quoted" text at the cursor, with \" and \\; false (and an error) when it is not closed.
    bool quoted(std::string& into) {
        const std::size_t open = m_pos++;
        into.clear();
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c == '\\' && m_pos + 1 < m_text.size() && (m_text[m_pos + 1] == '"' || m_text[m_pos + 1] == '\\')) {
                into += m_text[m_pos + 1];
                m_pos += 2;
                continue;
            }
            into += c;
            ++m_pos;
        }
        return fail(open, m_text.size() - open, "the quote is not closed");
    }

    // Keys compare as written, so "City" and "city" become two entries. Their names are kept as
    // written for error messages.
    std::size_t columnKey(Condition::ColumnKey key, std::string written) {
        for (std::size_t i = 0; i < m_condition.m_columns.size(); ++i) {
            const auto& known = m_condition.m_columns[i];
            if (known.number == key.number && known.name == key.name)
                return i;
        }
        m_condition.m_columns.push_back(std::move(key));
        m_condition.m_columnNames.push_back(std::move(written));
        return m_condition.m_columns.size() - 1;
    }

    // parseUnary has made sure the cursor is not at the end, so reading first is in range.
    NodePtr parseTest() {
        auto node = std::make_unique<Condition::Node>();
        node->kind = Condition::Node::Kind::Test;
        const std::size_t columnAt = m_pos;
        const char first = m_text[m_pos];
        if (first == '"') {
            std::string name;
            if (!quoted(name))
                return nullptr;
            // A quoted name made only of spaces and tabs is rejected as empty.
            if (name.find_first_not_of(" \t") == std::string::npos) {
                fail(columnAt, m_pos - columnAt, "a column name cannot be empty");
                return nullptr;
            }
            node->column = columnKey({name, 0}, name);
        } else if (first == '#') {
            ++m_pos;
            std::size_t number = 0;
            const std::size_t digitsAt = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
                // The number stops growing once it passes 1,000,000,000, so a long run of digits
                // cannot keep multiplying.
                number = number > 1'000'000'000 ? number : number * 10 + static_cast<std::size_t>(m_text[m_pos] - '0');
                ++m_pos;
            }
            // "#" alone and "#0" are both rejected. The cursor rewinds so that wordLength marks
            // the whole token from '#'.
            if (m_pos == digitsAt || number == 0) {
                m_pos = columnAt;
                fail(columnAt, wordLength(), "a column number is # and a number from 1, as in #3");
                return nullptr;
            }
            // The written form is rebuilt from the number, so "#03" is listed as "#3" and shares a
            // key with it.
            node->column = columnKey({{}, number}, "#" + std::to_string(number));
        } else {
            while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
                ++m_pos;
            if (m_pos == columnAt) {
                fail(m_pos, wordLength(), "expected a column name, NOT or \"(\", found \"" + word() + "\"");
                return nullptr;
            }
            const std::string name(m_text.substr(columnAt, m_pos - columnAt));
            node->column = columnKey({name, 0}, name);
        }
        const std::size_t columnEnd = m_pos;
        skipBlanks();
        const std::size_t opAt = m_pos;
        const std::string_view rest = m_text.substr(m_pos);
        std::size_t opLength = 1;
        // Two-character operators are checked before their one-character prefixes. Otherwise "<=5"
        // would read as "<" with the value "=5".
        if (rest.starts_with("!=")) {
            node->op = Op::NotEquals;
            opLength = 2;
        } else if (rest.starts_with("<=")) {
            node->op = Op::LessEqual;
            opLength = 2;
        } else if (rest.starts_with(">=")) {
            node->op = Op::GreaterEqual;
            opLength = 2;
        } else if (rest.starts_with(":")) {
            node->op = Op::Contains;
        } else if (rest.starts_with("=")) {
            node->op = Op::Equals;
        } else if (rest.starts_with("~")) {
            node->op = Op::Regex;
        } else if (rest.starts_with("<")) {
            node->op = Op::Less;
        } else if (rest.starts_with(">")) {
            node->op = Op::Greater;
        } else {
            const std::string written(m_text.substr(columnAt, columnEnd - columnAt));
            std::string lower = written;
            for (char& c : lower)
                c = asciiLower(c);
            // In "a:1 AND AND b:2", the second AND is read as a column with no operator. It is
            // reported as a misplaced keyword, unless it was quoted.
            if (first != '"' && (lower == "and" || lower == "or" || lower == "not"))
                fail(columnAt, columnEnd - columnAt, "expected a column, NOT or \"(\", found \"" + written + "\"");
            else if (m_pos >= m_text.size())
                fail(columnAt, columnEnd - columnAt, "expected an operator (: = != ~ < <= > >=) after the column");
            else
                fail(m_pos, wordLength(), "expected an operator (: = != ~ < <= > >=), found \"" + word() + "\"");
            return nullptr;
        }
        m_pos += opLength;
        const std::string op(m_text.substr(opAt, opLength));
        skipBlanks();
        const std::size_t valueAt = m_pos;
        if (m_pos >= m_text.size()) {
            fail(opAt, opLength, "expected a value after \"" + op + "\"");
            return nullptr;
        }
        std::size_t patternStart = m_pos; // where the value's own text starts, for a pattern's error
        if (m_text[m_pos] == '"') {
            patternStart = m_pos + 1;
            if (!quoted(node->value))
                return nullptr;
        } else {
            // A bare value stops at a blank, a quote or a parenthesis, so in "(a:1)" the ')' is
            // left for the group.
            while (m_pos < m_text.size() && !isBlank(m_text[m_pos]) && m_text[m_pos] != '"' && m_text[m_pos] != '(' &&
                   m_text[m_pos] != ')')
                ++m_pos;
            // For example, "a:(" gets here with no value read.
            if (m_pos == valueAt) {
                fail(m_pos, 1, "expected a value after \"" + op + "\"");
                return nullptr;
            }
            node->value = std::string(m_text.substr(valueAt, m_pos - valueAt));
        }
        // This is the value's length in the expression, including any quotes and escapes, and is
        // used to place errors.
        const std::size_t valueLength = m_pos - valueAt;
        switch (node->op) {
        case Op::Contains:
        case Op::Equals:
        case Op::NotEquals:
            if (!m_condition.m_matchCase)
                node->folded = foldedCodePoints(node->value);
            break;
        case Op::Regex: {
            RegexSearch::Error error;
            // Compiling here only validates the pattern; each Binding compiles it again for its
            // own use. The error offset is relative to the pattern and is clamped so it stays
            // within the value.
            if (!RegexSearch::compile(node->value, m_condition.m_matchCase, error)) {
                // Within a quoted value the offset may be off by the escapes; it still points at the value.
                const std::size_t at = std::min(patternStart + error.offset, valueAt + valueLength);
                fail(at, 1, "the pattern " + node->value + " is not valid: " + error.message);
                return nullptr;
            }
            // The index follows m_patterns, which Binding's m_regexes mirrors in the same order.
            node->regex = m_condition.m_patterns.size();
            m_condition.m_patterns.push_back(node->value);
            break;
        }
        default:
            // A number is tried first; a date is tried only if that fails. On success exactly one
            // of the two is set.
            node->number = numberValue(node->value);
            if (!node->number)
                node->date = dateValue(node->value);
            if (!node->number && !node->date) {
                fail(valueAt, valueLength,
                     "\"" + op +
                         "\" compares with a number (such as 1000 or -2.5) or a date (YYYY-MM-DD, "
                         "optionally with HH:MM or HH:MM:SS), not \"" +
                         node->value + "\"");
                return nullptr;
            }
            break;
        }
        return node;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    Condition& m_condition;
    ParseError& m_error;
    bool m_failed = false;
};

std::unique_ptr<Condition> Condition::parse(std::string_view expression, bool matchCase, ParseError& error) {
    // new is used because the constructor is private, and Parser, a friend, fills the object in
    // place.
    std::unique_ptr<Condition> condition(new Condition);
    condition->m_matchCase = matchCase;
    Parser parser(expression, *condition, error);
    if (!parser.parse())
        return nullptr;
    return condition;
}

} // namespace gs::where
