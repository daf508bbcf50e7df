/*
 * Lets a test play the part of the search backend and decide when each request finishes. Calling a
 * function from source() appends a record to a list shared with the test and then suspends on that
 * record's completer. The test finds the record through calls() or hot() and resolves it with
 * answer() or fail(), in whatever order it likes. The two helpers at the end build result values
 * from UTF-8 literals.
 */
#pragma once

#include "core/util/completer.h"
#include "data/search/stock_search_source.h"
#include "data/socket/user_facing_error.h"

#include <memory>
#include <vector>

namespace pqtest {

// A search source whose every request waits until the test answers it, so
// replies can come slowly, out of order or not at all.
class FakeSearchSource {
 public:
  template <typename T>
  struct Call {
    QString text;  // keyword, or the kind of a hot list
    int limit = 0;
    int offset = 0;
    pq::Completer<T> reply;

    void answer(T value) { reply.complete(std::move(value)); }
    // The awaiting caller sees this as a UserFacingError thrown from its co_await, not as a
    // returned value.
    void fail(const QString &text) {
      reply.fail(std::make_exception_ptr(pq::UserFacingError(text)));
    }
  };
  struct Calls {
    std::vector<Call<std::vector<pq::HotStock>>> hot;
    std::vector<Call<std::vector<pq::StockSearchResult>>> stocks;
    std::vector<Call<pq::FuturesInstrumentPage>> futures;
  };

  pq::StockSearchSource source() const {
    pq::StockSearchSource s;
    // Each lambda holds the shared pointer instead of this, so a source may outlive the fake that
    // made it.
    auto calls = _calls;
    s.hotStocks = [calls](QString kind) -> QCoro::Task<std::vector<pq::HotStock>> {
      pq::Completer<std::vector<pq::HotStock>> reply;
      // The record takes a copy of the completer while the coroutine awaits the local one, so this
      // relies on copies sharing one result. Captures live in the lambda object, not in the
      // coroutine frame, so calls is used only before the suspension.
      calls->hot.push_back({kind, 0, 0, reply});
      co_return co_await reply;
    };
    s.searchStocks = [calls](QString keyword) -> QCoro::Task<std::vector<pq::StockSearchResult>> {
      pq::Completer<std::vector<pq::StockSearchResult>> reply;
      calls->stocks.push_back({keyword, 0, 0, reply});
      co_return co_await reply;
    };
    s.searchFutures = [calls](QString keyword, int limit,
                              int offset) -> QCoro::Task<pq::FuturesInstrumentPage> {
      pq::Completer<pq::FuturesInstrumentPage> reply;
      calls->futures.push_back({keyword, limit, offset, reply});
      co_return co_await reply;
    };
    return s;
  }

  Calls &calls() { return *_calls; }
  // The hot-list request of that kind ("gp", "qh"), the latest one.
  Call<std::vector<pq::HotStock>> *hot(const QString &kind) {
    // The pointer returned leads into the vector, so a further hot-list request may reallocate it
    // and leave the pointer dangling. Fetch it again after each new request.
    for (auto it = _calls->hot.rbegin(); it != _calls->hot.rend(); ++it)
      if (it->text == kind) return &*it;
    return nullptr;
  }

 private:
  std::shared_ptr<Calls> _calls = std::make_shared<Calls>();
};

inline pq::StockSearchResult stockResult(const char *market, const char *code, const char *name) {
  return {QString::fromUtf8(market), QString::fromUtf8(code), QString::fromUtf8(name)};
}

inline pq::FuturesInstrument contract(const char *code, const char *id, const char *exchange,
                                      const char *name, const char *expires = "2027-05-15") {
  pq::FuturesInstrument f;
  f.code = QString::fromUtf8(code);
  f.instrumentID = QString::fromUtf8(id);
  f.exchangeID = QString::fromUtf8(exchange);
  f.instrumentName = QString::fromUtf8(name);
  f.expireDate = QString::fromUtf8(expires);
  return f;
}

}  // namespace pqtest
