// A console line split into words, with its privileged flag and the word a receiver reads from.
#pragma once

#include <string>
#include <vector>

class CCommandArgs {
public:
    CCommandArgs() = default;
    // Splits at blanks and tabs; runs of blanks separate like one.
    explicit CCommandArgs(const std::string& line, bool privileged = false);
    CCommandArgs(std::vector<std::string> words, bool privileged)
        : m_words(std::move(words)), m_privileged(privileged) {}

    size_t Count() const { return m_words.size(); }
    bool Empty() const { return m_words.empty(); }
    const std::string& Word(size_t i) const { return m_words[i]; }
    const std::vector<std::string>& Words() const { return m_words; }
    bool IsPrivileged() const { return m_privileged; }
    void SetPrivileged(bool privileged) { m_privileged = privileged; }
    // A line that the console's own commands handle (set by the console before it broadcasts).
    bool IsBuiltIn() const { return m_builtIn; }
    void SetBuiltIn(bool builtIn) { m_builtIn = builtIn; }
    size_t Index() const { return m_index; }
    void SetIndex(size_t index) { m_index = index; }
    // The words joined with single blanks.
    std::string Joined() const;

private:
    std::vector<std::string> m_words;
    bool m_privileged = false;
    bool m_builtIn = false;
    size_t m_index = 0;
};
