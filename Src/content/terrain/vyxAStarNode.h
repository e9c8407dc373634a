// One cell of a path search, taken from the search's fixed node pool.
#pragma once

#include <cstdint>

struct CAStarNode {
    CAStarNode* parent = nullptr;  // the node it was reached from (null for the start)
    CAStarNode* child = nullptr;   // next node on the found path
    float g = 0.0f;                // cost from the start
    float h = 0.0f;                // heuristic to the goal
    float f = 0.0f;                // g + h
    std::int32_t x = 0;            // path grid column
    std::int32_t z = 0;            // path grid row
    CAStarNode* poolPrev = nullptr;
    CAStarNode* poolNext = nullptr;
};
