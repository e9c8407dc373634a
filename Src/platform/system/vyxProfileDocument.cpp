/*
 * Splits the text once, at construction, into Line records that keep byte offsets and views into
 * m_text. Headers whose case-folded names match are merged into one Section, which lists every key
 * line and maps each folded key to its first line. FindSection and FindKey look names up through
 * these maps after trimming and folding them, and LineEnd reports the terminator the file already
 * uses. Nothing changes after Parse, so the stored views stay valid for the document's life.
 */
#include "platform/system/vyxProfileDocument.h"

#include <algorithm>

#include "platform/system/vyxPathResolver.h"

namespace vyxPlatform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

// m_text is filled before Parse runs because every view Parse stores points into this member's
// buffer.
CProfileDocument::CProfileDocument(std::string content) : m_text(std::move(content)) { Parse(); }

std::unique_ptr<CProfileDocument> CProfileDocument::Load(const std::string& file) {
    std::string content;
    // Anything a failed read left in content is dropped, so the caller then gets an empty
    // document.
    if (!CPathResolver::ReadAll(file, content)) content.clear();
    return std::make_unique<CProfileDocument>(std::move(content));
}

std::string_view CProfileDocument::Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string CProfileDocument::Folded(std::string_view s) {
    std::string out(s);
    // Only ASCII letters change: "Video" and "VIDEO" both become "video", and every other byte is
    // kept.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

int CProfileDocument::FindSection(std::string_view name) const {
    const auto it = m_index.find(Folded(Trim(name)));
    return it == m_index.end() ? -1 : it->second;
}

const CProfileDocument::Line* CProfileDocument::FindKey(int section, std::string_view key) const {
    if (section < 0) return nullptr;
    // section must be -1 or an index that FindSection returned; it is not checked against the size
    // of m_sections.
    const auto& first = m_sections[section].firstKeyLine;
    const auto it = first.find(Folded(Trim(key)));
    return it == first.end() ? nullptr : &m_lines[it->second];
}

std::string_view CProfileDocument::LineEnd() const {
    for (const Line& line : m_lines)
        if (line.next > line.end) return std::string_view(m_text).substr(line.end, line.next - line.end);
    return "\n";
}

void CProfileDocument::Parse() {
    // A leading UTF-8 byte-order mark is skipped but stays in m_text, so all offsets remain
    // positions in the whole text.
    size_t pos = std::string_view(m_text).starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    int current = -1;  // keys before the first header belong to no section
    while (pos < m_text.size()) {
        Line line;
        // "\r\n", "\n" and a lone "\r" each end a line, as they do for the engine's other text readers.
        const size_t end = m_text.find_first_of("\r\n", pos);
        line.begin = pos;
        line.end = end == std::string::npos ? m_text.size() : end;
        // A last line with no terminator gets next == end == size, which shows a writer that the
        // file lacks a final line break. For "a\rb" end is 1 and next is 2.
        line.next = end == std::string::npos ? end : end + 1;
        if (end == std::string::npos) line.next = m_text.size();
        else if (m_text[end] == '\r' && end + 1 < m_text.size() && m_text[end + 1] == '\n') line.next = end + 2;
        Classify(line);
        // A repeated header returns the first occurrence's index, so the keys under it join that
        // section.
        if (line.kind == Kind::Header) current = AddHeader(line.name, m_lines.size());
        if (line.kind == Kind::Key && current >= 0) {
            Section& section = m_sections[current];
            // m_lines.size() is the index this line takes at the push_back below. emplace keeps
            // the first line of a repeated key.
            section.keyLines.push_back(m_lines.size());
            section.firstKeyLine.emplace(Folded(line.name), m_lines.size());
        }
        m_lines.push_back(line);
        pos = line.next;
    }
}

void CProfileDocument::Classify(Line& line) const {
    const std::string_view body = Trim(std::string_view(m_text).substr(line.begin, line.end - line.begin));
    if (body.empty()) return;
    if (body.front() == ';') {
        line.kind = Kind::Comment;
        return;
    }
    if (body.front() == '[') {
        line.kind = Kind::Header;
        const size_t close = body.find(']');
        // "[ Video ] x" gives the name "Video"; with no ']' the name runs to the end of the line.
        line.name = Trim(body.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return;
    }
    line.kind = Kind::Key;
    const size_t equals = body.find('=');
    if (equals == std::string_view::npos) {
        // With no '=', the whole text is the key name, hasEquals stays false and the value is
        // empty.
        line.name = body;
        return;
    }
    line.name = Trim(body.substr(0, equals));
    line.hasEquals = true;
    std::string_view rest = body.substr(equals + 1);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    // A writer can replace from this offset to end and still keep the key and the blanks around
    // '=' as they were written.
    line.valueBegin = static_cast<size_t>(rest.data() - m_text.data());
    line.value = Trim(rest);
    // A line "=value" names no key; keep it out of every listing.
    if (line.name.empty()) line.kind = Kind::Comment;
}

int CProfileDocument::AddHeader(std::string_view name, size_t lineIndex) {
    // emplace leaves an existing entry alone, so a section keeps its first spelling and its first
    // header line.
    const auto [it, added] = m_index.emplace(Folded(name), static_cast<int>(m_sections.size()));
    if (added) m_sections.push_back(Section{std::string(name), lineIndex, {}, {}});
    return it->second;
}

}  // namespace vyxPlatform
