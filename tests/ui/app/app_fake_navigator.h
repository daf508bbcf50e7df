/*
 * Lets a test see where a screen wanted to go without a real router. Each request is written to
 * calls as text, such as "push /kline", while stack holds the locations, with the current one
 * last.
 */
#pragma once

#include "ui/app/navigator.h"

#include <QStringList>

namespace pqtest {

// Records the navigations a screen asks for; installs itself as the root
// navigator for its lifetime.
class FakeNavigator : public pq::Navigator {
 public:
  FakeNavigator() { pq::Navigator::setRoot(this); }
  ~FakeNavigator() override {
    // Leaves the root alone if another navigator has replaced this one.
    if (pq::Navigator::root() == this) pq::Navigator::setRoot(nullptr);
  }

  void go(const QString &location) override {
    calls << QStringLiteral("go ") + location;
    stack = {location};
    Q_EMIT locationChanged(location);
  }
  void push(const QString &location) override {
    calls << QStringLiteral("push ") + location;
    stack << location;
    Q_EMIT locationChanged(location);
  }
  void pop() override {
    calls << QStringLiteral("pop");
    // The bottom location stays; such a pop is logged but signals no change.
    if (stack.size() > 1) {
      stack.removeLast();
      Q_EMIT locationChanged(stack.last());
    }
  }
  bool canPop() const override { return stack.size() > 1; }
  QString currentLocation() const override { return stack.isEmpty() ? QString() : stack.last(); }

  QStringList calls;
  QStringList stack;
};

}  // namespace pqtest
