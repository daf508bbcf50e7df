#pragma once

#include <QRectF>

#include <vector>

namespace pq {

// Moves a label vertically, first in its own direction `d` (+1 down, -1 up),
// then the other way, in steps of its height + 4, to the first position
// inside 2..mainBottom - 2 that overlaps no placed label (grown by 2): at
// most 95 tries. Without one, its top is clamped into the panel.
QRectF placeKLineLabelRect(const QRectF &rect, const std::vector<QRectF> &placed, int d,
                           double mainBottom);

}  // namespace pq
