/*
 * Tests a parsed condition against records, one record at a time. A Binding compiles one regex per
 * ~ pattern when it is built. bind then maps each column key to an index in a header, and it must
 * succeed before matches, because m_indexOf is filled there. matches walks the node tree: text
 * tests compare exactly, ignore ASCII case, or compare folded code points, and ordering tests read
 * the field as a number or a date. requiredLiteral looks only at tests reached through AND nodes,
 * because only those must hold for every match.
 */
#include "csvwhere/Condition.h"

#include "common/TextDecoding.h"
#include "csvwhere/FieldValues.h"
#include "csvwhere/RegexSearch.h"

#include <algorithm>

namespace gs::where {

namespace {

// Strips only the ' ' character, not tabs. For example, "  city " has first=2 and last=5, giving
// "city" (length 4). An empty or all-space text gives an empty view.
std::string_view trimmedSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// A plain scan that checks one byte before each full comparison. An empty part is contained in any
// text.
bool containsIgnoringAsciiCase(std::string_view text, std::string_view part) {
    if (part.empty())
        return true;
    if (text.size() < part.size())
        return false;
    const char first = asciiLower(part[0]);
    // For "Bern" and "er", i runs from 0 to 2, so no substring reaches past the end.
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (asciiLower(text[i]) == first && equalIgnoringAsciiCase(text.substr(i, part.size()), part))
            return true;
    }
    return false;
}

// Keeps the value of a : or = test with a non-empty value, whether it is the root or under ANDs. A
// != value is skipped because a matching record need not contain it.
void collectLiterals(const Condition::Node& node, std::vector<const std::string*>& out) {
    switch (node.kind) {
    case Condition::Node::Kind::Test:
        if ((node.op == Op::Contains || node.op == Op::Equals) && !node.value.empty())
            out.push_back(&node.value);
        break;
    case Condition::Node::Kind::And:
        for (const auto& child : node.children)
            collectLiterals(*child, out);
        break;
    default: // what an OR or a NOT needs is not needed by every match
        break;
    }
}

// Only the four ordering ops compare; any other op gives false.
template <typename T> bool compare(Op op, T field, T value) {
    switch (op) {
    case Op::Less:
        return field < value;
    case Op::LessEqual:
        return field <= value;
    case Op::Greater:
        return field > value;
    case Op::GreaterEqual:
        return field >= value;
    default:
        return false;
    }
}

} // namespace

Condition::~Condition() = default;

// The comparison is strict, so on a tie in length the first literal found is kept. The value is
// returned as written in the expression.
std::optional<std::string> Condition::requiredLiteral() const {
    std::vector<const std::string*> literals;
    collectLiterals(*m_root, literals);
    const std::string* longest = nullptr;
    for (const std::string* literal : literals) {
        if (!longest || literal->size() > longest->size())
            longest = literal;
    }
    if (!longest)
        return std::nullopt;
    return *longest;
}

// m_regexes[i] belongs to m_patterns[i], which is the index a ~ node holds. What compile returns
// is stored even on failure, and test treats an empty entry as no match.
Condition::Binding::Binding(const Condition& condition) : m_condition(condition) {
    for (const std::string& pattern : condition.m_patterns) {
        RegexSearch::Error error;
        m_regexes.push_back(RegexSearch::compile(pattern, condition.m_matchCase, error));
    }
}

Condition::Binding::~Binding() = default;

// Each call reassigns m_indexOf, so a Binding can be bound again to another header. Header names
// and keys are both space-trimmed and folded. With duplicate header names, std::find takes the
// first.
bool Condition::Binding::bind(const std::vector<std::string_view>& header, bool decimalComma, std::string* missing) {
    m_decimalComma = decimalComma;
    m_indexOf.assign(m_condition.m_columns.size(), 0);
    std::vector<std::u32string> names;
    names.reserve(header.size());
    for (const std::string_view name : header)
        names.push_back(foldedCodePoints(trimmedSpaces(name)));
    for (std::size_t c = 0; c < m_condition.m_columns.size(); ++c) {
        const ColumnKey& key = m_condition.m_columns[c];
        std::optional<std::size_t> index;
        // #N counts from 1, so #3 on a 2-column header leaves index empty and the bind fails with
        // "#3".
        if (key.number > 0) {
            if (key.number <= header.size())
                index = key.number - 1;
        } else {
            const std::u32string wanted = foldedCodePoints(trimmedSpaces(key.name));
            const auto at = std::find(names.begin(), names.end(), wanted);
            if (at != names.end())
                index = static_cast<std::size_t>(at - names.begin());
        }
        if (!index) {
            if (missing)
                *missing = m_condition.m_columnNames[c];
            return false;
        }
        m_indexOf[c] = *index;
    }
    return true;
}

bool Condition::Binding::matches(FieldSource& fields) {
    return test(*m_condition.m_root, fields);
}

bool Condition::Binding::test(const Node& node, FieldSource& fields) {
    switch (node.kind) {
    // any_of and all_of stop at the first deciding child, so later children are not tested.
    case Node::Kind::Or:
        return std::any_of(node.children.begin(), node.children.end(),
                           [&](const auto& child) { return test(*child, fields); });
    case Node::Kind::And:
        return std::all_of(node.children.begin(), node.children.end(),
                           [&](const auto& child) { return test(*child, fields); });
    case Node::Kind::Not:
        // A Not node has exactly one child.
        return !test(*node.children.front(), fields);
    case Node::Kind::Test:
        break;
    }
    // A record too short to have the field fails every test on it.
    const std::optional<std::string_view> field = fields.field(m_indexOf[node.column]);
    if (!field)
        return false;
    const bool matchCase = m_condition.m_matchCase;
    switch (node.op) {
    case Op::Contains:
        if (matchCase)
            return field->find(node.value) != std::string_view::npos;
        // The ASCII path avoids folding. node.folded was filled at parse time only when case is
        // ignored, which is the only time it is read.
        if (isAscii(node.value) && isAscii(*field))
            return containsIgnoringAsciiCase(*field, node.value);
        return containsFolded(*field, node.folded);
    case Op::Equals:
    case Op::NotEquals: {
        bool equal = false;
        if (matchCase)
            equal = *field == node.value;
        else if (isAscii(node.value) && isAscii(*field))
            equal = equalIgnoringAsciiCase(*field, node.value);
        else
            equal = foldedCodePoints(*field) == node.folded;
        // != inverts the same comparison, but a missing field has already returned false, so !=
        // also fails on a short record.
        return node.op == Op::Equals ? equal : !equal;
    }
    case Op::Regex:
        return m_regexes[node.regex] && m_regexes[node.regex]->search(*field);
    default:
        break;
    }
    // For ordering ops, the parser leaves exactly one of number or date set. A field that does not
    // parse as that kind fails: amount>1000 against "n/a" gives false.
    if (node.number) {
        const auto number = numberField(*field, m_decimalComma);
        return number && compare(node.op, *number, *node.number);
    }
    const auto date = dateField(*field);
    return date && compare(node.op, *date, *node.date);
}

} // namespace gs::where
