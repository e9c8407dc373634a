#include "platform/system/vyxProfile.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/system/vyxAtomicFile.h"
#include "platform/system/vyxFileLock.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxProfileDocument.h"
#include "platform/system/vyxSystem.h"

namespace vyxPlatform {

namespace {

using Document = CProfileDocument;
using Kind = CProfileDocument::Kind;

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsQuoted(std::string_view value) {
    return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

std::string Unquote(std::string_view value) {
    return std::string(IsQuoted(value) ? value.substr(1, value.size() - 2) : value);
}

// A value that reading would change (edge blanks trimmed, enclosing quotes removed) is written inside
// one more pair of quotes, so what is written is what is read back.
std::string Encode(const std::string& value) {
    if (value.empty()) return value;
    const bool edgeBlank = Document::IsBlank(value.front()) || Document::IsBlank(value.back());
    return edgeBlank || IsQuoted(value) ? "\"" + value + "\"" : value;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Why a section, key and value cannot be written as ini lines that read back the same; empty when
// they can.
std::string RefusalReason(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty()) return "empty section name";
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos)
        return "section name holds a line break or ']'";
    if (key.empty()) return "empty key name";
    if (HasLineBreak(key) || key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '[')
        return "key name holds a line break or '=', or starts with ';' or '['";
    if (HasLineBreak(value)) return "value holds a line break";
    return {};
}

// The file's text with the key set: its first occurrence changed in place, or a line added at the end
// of the section, or the section added at the end of the file.
std::string WithValue(const Document& doc, std::string_view section, std::string_view key, const std::string& value) {
    std::string text = doc.Text();
    const std::string eol(doc.LineEnd());
    const std::string encoded = Encode(value);
    const auto& lines = doc.Lines();

    const int s = doc.FindSection(section);
    if (const Document::Line* line = doc.FindKey(s, key)) {
        if (line->hasEquals) {
            text.replace(line->valueBegin, line->end - line->valueBegin, encoded);
        } else {
            const size_t keyEnd = static_cast<size_t>(line->name.data() - doc.Text().data()) + line->name.size();
            text.replace(keyEnd, line->end - keyEnd, "=" + encoded);
        }
        return text;
    }
    const std::string keyLine = std::string(key) + "=" + encoded + eol;
    if (s >= 0) {
        // After the last non-blank line of the section's first occurrence.
        size_t last = doc.Sections()[s].firstHeader;
        for (size_t i = last + 1; i < lines.size() && lines[i].kind != Kind::Header; ++i)
            if (lines[i].kind != Kind::Blank) last = i;
        const Document::Line& after = lines[last];
        text.insert(after.next, (after.next == after.end ? eol : std::string()) + keyLine);
        return text;
    }
    if (!lines.empty()) {
        const Document::Line& lastLine = lines.back();
        if (lastLine.next == lastLine.end) text += eol;
        if (lastLine.kind != Kind::Blank) text += eol;
    }
    return text + "[" + std::string(section) + "]" + eol + keyLine;
}

}  // namespace

std::vector<std::string> CProfile::GetSectionNames(const std::string& file) {
    const auto doc = Document::Load(file);
    std::vector<std::string> names;
    names.reserve(doc->Sections().size());
    for (const Document::Section& section : doc->Sections()) names.push_back(section.name);
    return names;
}

std::vector<CProfile::SectionEntries> CProfile::GetAll(const std::string& file) {
    const auto doc = Document::Load(file);
    std::vector<SectionEntries> all;
    for (size_t s = 0; s < doc->Sections().size(); ++s) {
        SectionEntries entries{doc->Sections()[s].name, {}};
        for (size_t i : doc->Sections()[s].keyLines) {
            const Document::Line& line = doc->Lines()[i];
            if (doc->FindKey(static_cast<int>(s), line.name) == &line)
                entries.keys.push_back({std::string(line.name), Unquote(line.value)});
        }
        all.push_back(std::move(entries));
    }
    return all;
}

std::vector<std::string> CProfile::GetKeyNames(const std::string& file, const std::string& section) {
    const auto doc = Document::Load(file);
    std::vector<std::string> names;
    const int s = doc->FindSection(section);
    if (s < 0) return names;
    // A key met again (in the same or a repeated section) is listed once: reading finds its first value.
    for (size_t i : doc->Sections()[s].keyLines) {
        const Document::Line& line = doc->Lines()[i];
        if (doc->FindKey(s, line.name) == &line) names.emplace_back(line.name);
    }
    return names;
}

bool CProfile::GetString(const std::string& file, const std::string& section, const std::string& key,
                         std::string& out) {
    const auto doc = Document::Load(file);
    const Document::Line* line = doc->FindKey(doc->FindSection(section), key);
    if (!line) return false;
    out = Unquote(line->value);
    return true;
}

bool CProfile::WriteString(const std::string& file, const std::string& section, const std::string& key,
                           const std::string& value) {
    const std::string_view sectionName = Document::Trim(section);
    const std::string_view keyName = Document::Trim(key);
    if (const std::string why = RefusalReason(sectionName, keyName, value); !why.empty()) {
        SystemLog("Could not write [" + section + "] " + key + " to \"" + file + "\": " + why);
        return false;
    }

    const std::string path = CPathResolver::Resolve(file);
    if (path.empty()) return false;   // refused and logged
    // Two writers at once (two engines, or a tool) each keep their key.
    const CFileLock lock(path + ".lock");
    if (!lock.IsHeld()) {
        SystemLog("Could not write \"" + path + "\": cannot lock it (" + std::strerror(errno) + ")");
        return false;
    }
    std::string content;
    if (CPathResolver::Exists(path) && !CPathResolver::ReadAll(path, content)) {
        SystemLog("Could not write \"" + path + "\": the existing file cannot be read");
        return false;
    }
    const Document doc(std::move(content));
    return CAtomicFile::Write(path, WithValue(doc, sectionName, keyName, value));
}

}  // namespace vyxPlatform
