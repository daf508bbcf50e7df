#include "chart/intraday_controller.h"

#include "wire/log.h"

#include <algorithm>
#include <cmath>

namespace pq {

void IntradayController::setBars(SharedList<ChanBar> bars) {
  _bars = std::move(bars);
  _livePrice.reset();
  _rebuild();
}

void IntradayController::setInput(const IntradayInput &input) {
  if (input == _input) return;
  _input = input;
  _rebuild();
}

void IntradayController::showLivePrice(double price) {
  if (!std::isfinite(price) || !(price > 0) || _base.empty() || _livePrice == price) return;
  _livePrice = price;
  _applyLive();
  _notify();
}

void IntradayController::clearLivePrice() {
  if (!_livePrice) return;
  _livePrice.reset();
  _applyLive();
  _notify();
}

void IntradayController::_rebuild() {
  _base = buildIntradayDay(_bars.vector(), _input);
  _applyLive();
  // The crosshair stays on its minute while the day holds it.
  if (_crosshairSlot && (_base.empty() || *_crosshairSlot > _base.lastSlot)) {
    _crosshairSlot.reset();
    _notifyCrosshair();
  }
  _notify();
}

void IntradayController::_applyLive() {
  _shown = _livePrice ? _base.withLastPrice(*_livePrice) : _base;
}

void IntradayController::showCrosshairAt(int slot) {
  if (_shown.empty()) return;
  const int s = std::clamp(slot, std::max(_shown.firstSlot, 0), _shown.lastSlot);
  if (_crosshairSlot == s) return;
  _crosshairSlot = s;
  _notifyCrosshair();
}

void IntradayController::showCrosshairAtTime(std::int64_t seconds) {
  if (const auto slot = _shown.slotNearest(seconds)) showCrosshairAt(*slot);
}

void IntradayController::hideCrosshair() {
  if (!_crosshairSlot) return;
  _crosshairSlot.reset();
  _notifyCrosshair();
}

std::optional<std::int64_t> IntradayController::crosshairTime() const {
  if (!_crosshairSlot) return std::nullopt;
  const std::int64_t t = _shown.seconds[std::size_t(*_crosshairSlot)];
  if (t != 0) return t;
  // A minute without a trade: the one before it that traded.
  for (int k = *_crosshairSlot; k >= std::max(_shown.firstSlot, 0); --k)
    if (_shown.seconds[std::size_t(k)] != 0) return _shown.seconds[std::size_t(k)];
  return std::nullopt;
}

std::optional<int> IntradayController::legendSlot() const {
  if (_crosshairSlot) return _crosshairSlot;
  if (_shown.empty()) return std::nullopt;
  return _shown.lastSlot;
}

ListenerRemover IntradayController::addListener(std::function<void()> listener) {
  return _listeners.add(std::move(listener));
}

ListenerRemover IntradayController::addCrosshairListener(std::function<void()> listener) {
  return _crosshairListeners.add(std::move(listener));
}

void IntradayController::_notify() {
  _listeners.notifyContained([](const char *what) {
    logLine(QStringLiteral("[kline] intraday listener error: ") + QString::fromUtf8(what));
  });
}

void IntradayController::_notifyCrosshair() {
  _crosshairListeners.notifyContained([](const char *what) {
    logLine(QStringLiteral("[kline] intraday crosshair listener error: ") +
            QString::fromUtf8(what));
  });
}

}  // namespace pq
