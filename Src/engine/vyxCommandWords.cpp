#include "engine/vyxCommandWords.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "script/vyxScriptArgs.h"

namespace vyxLib {

std::vector<std::string> CommandWords(const char* text, std::size_t maxWords) {
    std::vector<std::string> words;
    if (!text) return words;
    std::istringstream in(std::string(text, strnlen(text, kCommandTextLength)));
    for (std::string word; words.size() < maxWords && in >> word;) words.push_back(word);
    return words;
}

float CommandNumber(const std::vector<std::string>& words, std::size_t i, float missing) {
    return i < words.size() ? static_cast<float>(std::atof(words[i].c_str())) : missing;
}

int CommandInteger(const std::vector<std::string>& words, std::size_t i, int missing) {
    return i < words.size() ? ScriptInt(std::atof(words[i].c_str())) : missing;
}

std::string CommandWord(const std::vector<std::string>& words, std::size_t i) {
    return i < words.size() ? words[i] : std::string();
}

}  // namespace vyxLib
