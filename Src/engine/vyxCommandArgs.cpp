/*
 * Splits a console line into words at blanks, tabs, carriage returns and line feeds, and joins
 * them back with single blanks.
 */
#include "engine/vyxCommandArgs.h"

CCommandArgs::CCommandArgs(const std::string& line, bool privileged) : m_privileged(privileged) {
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty()) m_words.push_back(std::move(word));
            // Cleared after the move, since a moved-from string's contents are unspecified.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) m_words.push_back(std::move(word));
}

std::string CCommandArgs::Joined() const {
    std::string out;
    for (size_t i = 0; i < m_words.size(); ++i) {
        if (i) out += ' ';
        out += m_words[i];
    }
    return out;
}
