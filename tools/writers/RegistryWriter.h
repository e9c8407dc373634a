// Writes the system layer's registry store ("PLGREG1\n"): keys by path, each with its values (name,
// type, data), every count and length an int32. Damaged stores for the tests come from a stated key
// count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyxWriters {

class CRegistryWriter {
public:
    static constexpr const char* kGameKey = "HKEY_LOCAL_MACHINE\\Software\\Pelagon3d";
    static constexpr std::uint32_t kText = 1;   // REG_SZ

    void AddKey(const std::string& path);
    // A value of the last key added (the game's key when none was).
    void AddValue(const std::string& name, std::uint32_t type, const std::string& data);
    // A text value as the game writes it: the text and its terminating zero.
    void AddText(const std::string& name, const std::string& text) { AddValue(name, kText, text + '\0'); }
    void SetKeyCount(std::int32_t count) { m_count = count; }

    std::vector<std::uint8_t> Build() const;
    bool Save(const std::string& path) const;

private:
    struct Value {
        std::string name;
        std::uint32_t type;
        std::string data;
    };
    struct Key {
        std::string path;
        std::vector<Value> values;
    };
    std::vector<Key> m_keys;
    std::optional<std::int32_t> m_count;
};

}  // namespace vyxWriters
