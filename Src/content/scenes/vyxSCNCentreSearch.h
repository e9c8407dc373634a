// The nearest centre for one round of the box tree's pairing, with removals: a k-d tree over the
// round's centres answers what a scan of the round in order would, in logarithmic time. Distances
// are the squared ones the pairing compares, times a weight per node; the scan keeps the first
// node it meets and takes a later one only when strictly nearer, so the earliest node wins a tie
// and a first node whose distance is not a number is never displaced.
#pragma once

#include <vector>

#include "math/vyxMath.h"

class CSCNCentreSearch {
public:
    struct SPoint {
        Vector3D centre;
        float weight;
    };

    // The round's nodes in order; a node's position is its index here. All are live.
    explicit CSCNCentreSearch(const std::vector<SPoint>& points);

    // The earliest live position, or -1 when none is left.
    int First() const { return m_first; }
    void Remove(int position);
    // The live position a scan of the round from `from` pairs with, or -1 when none is live.
    int Nearest(const Vector3D& from) const;

    // The distance the pairing compares: squared, times the point's weight.
    static float Distance(const Vector3D& from, const SPoint& to);

private:
    struct SCell {
        int begin = 0, end = 0;   // of m_order
        int left = -1, right = -1, parent = -1;
        Vector3D boxMin, boxMax;
        int live = 0;
        int firstLive = 0;      // the earliest live position below
        float minWeight = 0.0f; // the smallest weight of a live point below
    };
    struct SBest {
        float distance;
        int position;
    };

    int BuildCell(int begin, int end, int parent);
    void Refresh(int cell);
    // No live point of the cell is nearer than this (the distance's own arithmetic on the gap
    // between the point and the cell's box, so the bound holds after rounding too).
    float LowerBound(const SCell& cell, const Vector3D& from) const;
    void Search(int cell, const Vector3D& from, SBest& best) const;
    void Offer(int position, const Vector3D& from, SBest& best) const;

    std::vector<SPoint> m_points;
    std::vector<char> m_live;
    // Live positions in order, linked both ways.
    std::vector<int> m_next, m_previous;
    int m_first = -1;
    // Positions of the points with finite centres, arranged so that every cell holds a range.
    std::vector<int> m_order;
    std::vector<int> m_cellOf;   // the leaf cell of each finite point, -1 for the others
    std::vector<SCell> m_cells;
    // Points whose centre is not finite stay out of the tree and are scanned.
    std::vector<int> m_loose;
};
