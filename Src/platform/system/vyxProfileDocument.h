// One ".ini" file taken apart into lines, with every byte offset kept, so that a write can change one
// value and leave the rest of the file exactly as it was.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vyxPlatform {

class CProfileDocument {
public:
    enum class Kind { Blank, Comment, Header, Key };

    struct Line {
        size_t begin = 0;        // first byte of the line
        size_t end = 0;          // end of its text, before the line end
        size_t next = 0;         // first byte of the following line
        Kind kind = Kind::Blank;
        std::string_view name;   // section or key name, trimmed
        bool hasEquals = false;
        size_t valueBegin = 0;   // Key lines with '=': first byte of the value after the blanks
        std::string_view value;  // trimmed value, quotes still on
    };

    // Occurrences of one name are merged into the first.
    struct Section {
        std::string name;              // as first spelled
        size_t firstHeader = 0;        // line index of its first header
        std::vector<size_t> keyLines;  // line indices of its key lines, every occurrence, file order
        std::unordered_map<std::string, size_t> firstKeyLine;  // case-folded key -> its first line
    };

    explicit CProfileDocument(std::string content);
    // Views point into the text, so a document is neither copied nor moved.
    CProfileDocument(const CProfileDocument&) = delete;
    CProfileDocument& operator=(const CProfileDocument&) = delete;

    // A missing or unreadable file gives an empty document.
    static std::unique_ptr<CProfileDocument> Load(const std::string& file);

    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    static std::string_view Trim(std::string_view s);
    // Names compare without regard to (ASCII) case.
    static std::string Folded(std::string_view s);

    const std::string& Text() const { return m_text; }
    const std::vector<Line>& Lines() const { return m_lines; }
    const std::vector<Section>& Sections() const { return m_sections; }
    // -1 when absent.
    int FindSection(std::string_view name) const;
    // The key's first occurrence in the section; null when absent or section < 0.
    const Line* FindKey(int section, std::string_view key) const;
    // The line end the file already uses ("\r\n", "\n" or "\r"; "\n" when it has none), so that added
    // lines match it.
    std::string_view LineEnd() const;

private:
    void Parse();
    void Classify(Line& line) const;
    int AddHeader(std::string_view name, size_t lineIndex);

    std::string m_text;
    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
    std::unordered_map<std::string, int> m_index;  // case-folded name -> section
};

}  // namespace vyxPlatform
