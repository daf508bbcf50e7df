#pragma once

#include "chart/kline_painter.h"

namespace pq {

// What a chart test checks of a painter's last frame: its labels.
class KLinePainterTestPeer {
 public:
  using Label = KLinePainter::Label;
  using LabelLayer = KLinePainter::LabelLayer;
  explicit KLinePainterTestPeer(const KLinePainter &painter) : _painter(painter) {}

  const std::vector<Label> &labels(LabelLayer layer) const {
    return _painter._labels[std::size_t(layer)];
  }
  // Every label box the frame placed, of every layer.
  const std::vector<QRectF> &placedBoxes() const { return _painter._board.placed(); }
  const LabelBoard &board() const { return _painter._board; }

 private:
  const KLinePainter &_painter;
};

}  // namespace pq
