#pragma once

#include "data/models/service_records.h"
#include "wire/models/futures.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace pq {

class ApiService;

// The server requests that find codes: the hot lists, the stock search and
// the futures search. The search sheet and the code finder both ask through
// this, so tests can answer slowly or out of order.
struct StockSearchSource {
  // "gp" for stocks, "qh" for futures: the server's top 15 of that kind.
  std::function<QCoro::Task<std::vector<HotStock>>(QString kind)> hotStocks;
  std::function<QCoro::Task<std::vector<StockSearchResult>>(QString keyword)> searchStocks;
  std::function<QCoro::Task<FuturesInstrumentPage>(QString keyword, int limit, int offset)>
      searchFutures;

  // The requests of the application's request facade.
  static StockSearchSource fromApi(ApiService &api);
};

}  // namespace pq
