#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Whole records of delimited text, read as the column search reads their lines: a quote opens a
// quoted field only as the field's first character, a doubled quote inside stands for one, text
// after the closing quote stays with the field, and a line break inside quotes carries the record on
// to the next line. A CR before a line break is not part of the text. Qt-free.
namespace gs::csv {

// The fields of one record, reused from record to record so that reading one allocates nothing once
// the buffers have grown. The views stay valid until the next read.
class RecordFields {
public:
    // Reads the record that starts at begin (outside quotes) and ends before end at the latest.
    // Returns where the next record starts, or nullptr when the record is still in quotes at end (it
    // goes on past it). A line break inside a quoted field is kept as "\n".
    const char* read(const char* begin, const char* end, char delimiter);
    // Reads a whole record held in text (a last line break, if any, ends it).
    void readAll(std::string_view text, char delimiter);

    std::size_t size() const { return m_views.size(); }
    std::string_view operator[](std::size_t i) const { return m_views[i]; }
    const std::vector<std::string_view>& views() const { return m_views; }

private:
    struct Piece {
        std::size_t offset; // in m_text, or a pointer offset when inBuffer
        std::size_t length;
        const char* direct; // the bytes themselves, or nullptr when they lie in m_text
    };
    std::vector<Piece> m_pieces;
    std::vector<std::string_view> m_views;
    std::string m_text;
};

// The end of the record that starts at begin: where the next one starts, or nullptr when it is still
// in quotes at end. Faster than reading it when its fields are not wanted.
const char* recordEnd(const char* begin, const char* end, char delimiter);

} // namespace gs::csv
