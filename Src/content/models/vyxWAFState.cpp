/*
 * Eases row 0 of the table toward one phase row by a fixed fraction each call.
 */
#include "content/models/vyxWAFState.h"

void CWAFState::Blend(int phase) {
    if (phase < 0 || phase >= kRows) return;
    float* current = table[0];
    const float* target = table[phase];
    for (int i = 0; i < kColumns; ++i) current[i] += (target[i] - current[i]) * 0.05f;
}
