#pragma once

#include <Qt>

#include <optional>

namespace pq {

// The zoom a picture viewer's key asks for: + (or =) and − step by a
// quarter, 0 goes back to the fitted size; other keys ask for nothing.
inline std::optional<double> zoomForKey(int key, double zoom) {
  switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return zoom * 1.25;
    case Qt::Key_Minus:
      return zoom / 1.25;
    case Qt::Key_0:
      return 1.0;
    default:
      return std::nullopt;
  }
}

}  // namespace pq
