/*
 * Wraps the service's hot list, stock search and futures search in function objects, so that
 * callers depend on StockSearchSource alone.
 */
#include "data/search/stock_search_source.h"

#include "data/api/api_service.h"

namespace pq {

StockSearchSource StockSearchSource::fromApi(ApiService &api) {
  // The lambdas keep this bare pointer, so the service must outlive every copy of the source.
  ApiService *a = &api;
  StockSearchSource s;
  s.hotStocks = [a](QString kind) { return a->getHotStocks(std::move(kind)); };
  s.searchStocks = [a](QString keyword) { return a->searchStocks(std::move(keyword)); };
  s.searchFutures = [a](QString keyword, int limit, int offset) {
    return a->searchFutures(std::move(keyword), limit, offset);
  };
  return s;
}

}  // namespace pq
