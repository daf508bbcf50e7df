#pragma once

#include "chart/intraday_model.h"
#include "wire/models/shared_list.h"
#include "wire/util/listener_list.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace pq {

// The view model of the 分时 view: the day built from a level's 1-minute
// bars and what the bars do not say, a live price on the last minute, and
// the crosshair's minute. Tells its listeners after every change that needs
// the view repainted; crosshair moves are told separately, so only the
// crosshair layer repaints for them.
class IntradayController {
 public:
  IntradayController() = default;
  IntradayController(const IntradayController &) = delete;
  IntradayController &operator=(const IntradayController &) = delete;

  // New bars rebuild the day; the live price goes with the old last minute
  // (the next quote lays it again), as on the K-line chart.
  void setBars(SharedList<ChanBar> bars);
  void setInput(const IntradayInput &input);
  // A price above 0 shown as the last minute's, until new bars or clearLivePrice.
  void showLivePrice(double price);
  void clearLivePrice();

  const SharedList<ChanBar> &bars() const { return _bars; }
  const IntradayInput &input() const { return _input; }
  const std::optional<double> &livePrice() const { return _livePrice; }
  // The day as shown: with the live price on its last minute.
  const IntradayDay &day() const { return _shown; }

  // The crosshair on a minute of the day, kept within its traded minutes.
  void showCrosshairAt(int slot);
  // On the traded minute nearest `seconds`.
  void showCrosshairAtTime(std::int64_t seconds);
  void hideCrosshair();
  std::optional<int> crosshairSlot() const { return _crosshairSlot; }
  // The bar time of the crosshair's minute (seconds), none when hidden.
  std::optional<std::int64_t> crosshairTime() const;
  // The minute the read-out names: the crosshair's, else the last traded.
  std::optional<int> legendSlot() const;

  [[nodiscard]] ListenerRemover addListener(std::function<void()> listener);
  [[nodiscard]] ListenerRemover addCrosshairListener(std::function<void()> listener);

 private:
  void _rebuild();
  void _applyLive();
  void _notify();
  void _notifyCrosshair();

  SharedList<ChanBar> _bars;
  IntradayInput _input;
  std::optional<double> _livePrice;
  IntradayDay _base;
  IntradayDay _shown;
  std::optional<int> _crosshairSlot;
  ListenerList<> _listeners;
  ListenerList<> _crosshairListeners;
};

}  // namespace pq
