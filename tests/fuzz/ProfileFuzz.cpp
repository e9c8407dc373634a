// Ini files through the profile functions and the engine's value parsers. The input's first three
// lines are a section, a key and a value; the rest is the file. Everything is read, the value is
// written, and then it must read back while every other value stays as it was.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "FuzzInput.h"
#include "engine/vyxConfigParsers.h"
#include "platform/system/vyxProfile.h"

using vyxPlatform::CProfile;

namespace {

std::string NextLine(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

std::string Folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// Every section's keys with the values they read as.
std::map<std::pair<std::string, std::string>, std::string> ReadAll(const std::string& file) {
    std::map<std::pair<std::string, std::string>, std::string> values;
    for (const CProfile::SectionEntries& section : CProfile::GetAll(file)) {
        for (const CProfile::KeyValue& key : section.keys) {
            values.emplace(std::make_pair(Folded(section.name), Folded(key.key)), key.value);
            vyxLib::ParseBool(key.value, false);
            vyxLib::ParseInt(key.value, 0);
            vyxLib::ParseUInt(key.value, 0);
            vyxLib::ParseHex(key.value, 0);
            vyxLib::ParseFloat(key.value, 0.0f);
        }
        CProfile::GetKeyNames(file, section.name);
    }
    CProfile::GetSectionNames(file);
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::EnterScratchFolder();
    fuzzsupport::Quiet();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string section = NextLine(rest), key = NextLine(rest), value = NextLine(rest);
    fuzzsupport::WriteFile("config.ini", rest);
    auto before = ReadAll("config.ini");
    std::string read;
    CProfile::GetString("config.ini", section, key, read);
    if (!CProfile::WriteString("config.ini", section, key, value)) return 0;
    if (!CProfile::GetString("config.ini", section, key, read) || read != value) std::abort();
    auto after = ReadAll("config.ini");
    before.erase({Folded(section), Folded(key)});
    after.erase({Folded(section), Folded(key)});
    if (before != after) std::abort();
    return 0;
}
