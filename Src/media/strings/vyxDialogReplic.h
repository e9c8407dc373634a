// One line of a dialogue: its id, the text spoken, a script run before it, its place in the editor
// that made it, and the answers the player may give.
#pragma once

#include <cstdint>
#include <vector>

#include "media/strings/vyxDialogAnswer.h"

struct CDialogReplic {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::uint8_t bSelected = 0;
    std::int32_t mID = 0;
    std::int32_t mPreQuestionID = 0;
    std::int32_t mQuestionID = 0;
    std::vector<CDialogAnswer> answers;
};
