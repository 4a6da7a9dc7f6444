// The condition parser on any expression: an error points inside the expression (or just past its
// end), and a condition that parses behaves as logic says when negated and combined with itself,
// on a record read from the rest of the input under a header line.

#include "FuzzInput.h"
#include "csvwhere/Condition.h"
#include "csvwhere/CsvRecord.h"

#include <memory>
#include <optional>
#include <string>

namespace {

using gs::where::Condition;

class Fields final : public gs::where::FieldSource {
public:
    explicit Fields(const gs::csv::RecordFields& fields) : m_fields(fields) {}
    std::optional<std::string_view> field(std::size_t index) override {
        if (index >= m_fields.size())
            return std::nullopt;
        return m_fields[index];
    }

private:
    const gs::csv::RecordFields& m_fields;
};

// Whether the record meets the expression, or none when it does not parse or bind.
std::optional<bool> meets(const std::string& expression, bool matchCase, const gs::csv::RecordFields& header,
                          const gs::csv::RecordFields& record) {
    gs::where::ParseError error;
    const auto condition = Condition::parse(expression, matchCase, error);
    if (!condition)
        return std::nullopt;
    Condition::Binding binding(*condition);
    if (!binding.bind(header.views(), false))
        return std::nullopt;
    Fields fields(record);
    return binding.matches(fields);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const bool matchCase = (input.byte() & 1) != 0;
    const std::string expression(input.piece('\0'));
    const std::string_view header = input.piece('\0');
    const std::string_view record = input.rest();
    if (expression.size() > 512)
        return 0; // deep nesting only makes the run slow

    gs::where::ParseError error;
    const auto condition = Condition::parse(expression, matchCase, error);
    if (!condition) {
        if (error.position > expression.size() || error.message.empty())
            reportMismatch("error position", std::to_string(expression.size()), std::to_string(error.position));
        (void)error.describe(expression);
        return 0;
    }
    (void)condition->requiredLiteral();

    gs::csv::RecordFields names;
    names.readAll(header, ',');
    gs::csv::RecordFields fields;
    fields.readAll(record, ',');
    const std::optional<bool> plain = meets(expression, matchCase, names, fields);
    if (!plain)
        return 0;
    const std::optional<bool> negated = meets("NOT (" + expression + ")", matchCase, names, fields);
    const std::optional<bool> twice = meets("(" + expression + ") AND (" + expression + ")", matchCase, names, fields);
    const std::optional<bool> either = meets("(" + expression + ") OR (" + expression + ")", matchCase, names, fields);
    if (!negated || *negated == *plain)
        reportMismatch("NOT", *plain ? "false" : "true", expression);
    if (!twice || *twice != *plain || !either || *either != *plain)
        reportMismatch("AND and OR with itself", *plain ? "true" : "false", expression);
    return 0;
}
