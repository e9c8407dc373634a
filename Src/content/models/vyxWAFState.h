// The parameters a ".waf" set keeps for one deformer: the current values in row 0 and the targets of
// the eight phases.
#pragma once

class CWAFState {
public:
    static constexpr int kRows = 8;
    static constexpr int kColumns = 6;

    // Moves the current values 5 % of the way toward the row of `phase`; phases outside 0..7 do
    // nothing. The step does not depend on `factor`.
    void Blend(int phase);

    float factor = 0.05f;
    float table[kRows][kColumns] = {};
};
