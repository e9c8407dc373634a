// One answer the player can give to a dialogue line: the text shown, the line it leads to and the
// script run when it is chosen (both texts by id in the string table).
#pragma once

#include <cstdint>

struct CDialogAnswer {
    std::int32_t mNextReplicID = 0;
    std::int32_t mAnswerID = 0;
    std::int32_t mResultID = 0;
};
