// A folder beside the game folder that nothing a script does may reach: made with the files a test
// plants there, listed with their texts afterwards, removed with the object.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class OutsideFolder {
public:
    OutsideFolder();
    ~OutsideFolder();
    OutsideFolder(const OutsideFolder&) = delete;
    OutsideFolder& operator=(const OutsideFolder&) = delete;

    // Its absolute path, and its name as seen from the game folder's parent.
    const std::string& Path() const { return m_path; }
    std::string Name() const;
    void Write(const std::string& relative, const std::string& content) const;
    // Every regular file below it (links followed) as "name=text", sorted.
    std::vector<std::string> Files() const;

private:
    std::string m_path;
};

}  // namespace testsupport
