#include "cli/cli_api.h"

#include "cli/cli_output.h"
#include "core/util/completer.h"
#include "data/socket/user_facing_error.h"
#include "data/store/code_forms.h"
#include "wire/models/json_read.h"
#include "wire/models/kline_period.h"

#include <QTimer>

#include <functional>
#include <stdexcept>

namespace pq::cli {
namespace {

namespace bj = boost::json;
using Result = QCoro::Task<bj::value>;

// A command-line argument that does not fit its operation.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Operation {
  const char *name;
  const char *arguments;  // shown in the usage
  int required;
  int optional;
  std::function<Result(ApiService &, const QStringList &)> run;
};

std::int64_t integerArg(const QString &text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok) throw UsageError("not an integer: " + text.toStdString());
  return value;
}

bool booleanArg(const QString &text) {
  if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
  if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
  throw UsageError("not true or false: " + text.toStdString());
}

QDateTime timeArg(const QString &text) {
  const auto time = json::parseIsoDateTime(text);
  if (!time) throw UsageError("not a date and time: " + text.toStdString());
  return *time;
}

QStringList listArg(const QStringList &args, int index) {
  if (index >= args.size() || args.at(index).isEmpty()) return {};
  return args.at(index).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

template <typename Record>
bj::value toJsonList(const std::vector<Record> &records) {
  bj::array out;
  for (const auto &r : records) out.push_back(r.toJson());
  return out;
}

bj::value text(const QString &s) {
  return json::toJsonString(s);
}

// The analysis comes as a push after the request: wait for the one of this code.
Result requestAnalysis(ApiService &api, QString code, std::chrono::milliseconds wait) {
  const QString serverCode = ensureServerCode(code);
  Completer<bj::value> result;
  auto listener = api.client().onAIResult([result, serverCode](const bj::object &o) mutable {
    const auto *c = o.if_contains("code");
    if (c && c->is_string() && json::fromUtf8(c->get_string()) == serverCode) result.complete(o);
  });
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [result]() mutable {
    result.fail(std::make_exception_ptr(UserFacingError(QStringLiteral("no AI result pushed"))));
  });
  auto sent = api.requestAIAnalysis(code);
  co_await sent;
  timer.start(wait);
  co_return co_await result;
}

std::vector<Operation> operations(std::chrono::milliseconds aiWait) {
  return {
      {"getHotStocks", "[gp|qh]", 0, 1,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.getHotStocks(a.value(0, QStringLiteral("gp")));
         co_return toJsonList(co_await task);
       }},
      {"getRanking", "", 0, 0,
       [](ApiService &api, const QStringList &) -> Result {
         auto task = api.getRanking();
         co_return (co_await task).toJson();
       }},
      {"searchStocks", "KEYWORD", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.searchStocks(a.at(0));
         co_return toJsonList(co_await task);
       }},
      {"searchFutures", "[KEYWORD [LIMIT]]", 0, 2,
       [](ApiService &api, const QStringList &a) -> Result {
         const int limit = a.size() > 1 ? int(integerArg(a.at(1))) : 50;
         auto task = api.searchFutures(a.value(0), limit);
         const auto page = co_await task;
         bj::array out;
         for (const auto &i : page.instruments) out.push_back(i.toJson());
         co_return out;
       }},
      {"getStockProfile", "CODE", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.getStockProfile(a.at(0));
         co_return co_await task;
       }},
      {"getFavorites", "", 0, 0,
       [](ApiService &api, const QStringList &) -> Result {
         auto task = api.getFavorites();
         co_return toJsonList(co_await task);
       }},
      {"subscribe", "CODE", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         // The kind the home screen's add button sends for the code.
         const QString kind = isFuturesCode(a.at(0)) ? QStringLiteral("qh") : QStringLiteral("gp");
         auto task = api.client().subscribe(a.at(0), kind);
         co_await task;
         co_return bj::value();
       }},
      {"unsubscribe", "CODE", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.client().unsubscribe(a.at(0));
         co_await task;
         co_return bj::value();
       }},
      {"setFavoriteOrder", "CODE,CODE,...", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.setFavoriteOrder(listArg(a, 0));
         co_await task;
         co_return bj::value();
       }},
      {"setFavoritePinned", "CODE true|false", 2, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.setFavoritePinned(a.at(0), booleanArg(a.at(1)));
         co_await task;
         co_return bj::value();
       }},
      {"setFuturesSubscription", "EXCHANGE INSTRUMENT true|false [PERIOD,...]", 3, 1,
       [](ApiService &api, const QStringList &a) -> Result {
         QStringList periods = listArg(a, 3);
         if (periods.isEmpty())
           periods = {QStringLiteral("15s"), QStringLiteral("1m"), QStringLiteral("5m"),
                      QStringLiteral("30m")};
         auto task = api.setFuturesSubscription(a.at(0), a.at(1), booleanArg(a.at(2)), periods);
         co_await task;
         co_return bj::value();
       }},
      {"getFuturesBars", "EXCHANGE INSTRUMENT PERIOD FROM TO", 5, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task =
             api.getFuturesBars(a.at(0), a.at(1), a.at(2), timeArg(a.at(3)), timeArg(a.at(4)));
         co_return (co_await task).toJson();
       }},
      {"getMarketBroadcast", "", 0, 0,
       [](ApiService &api, const QStringList &) -> Result {
         auto task = api.getMarketBroadcast();
         co_return toJsonList(co_await task);
       }},
      {"likeBroadcast", "QUOTES_ID", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.likeBroadcast(integerArg(a.at(0)));
         co_return co_await task;
       }},
      {"getMyMessages", "", 0, 0,
       [](ApiService &api, const QStringList &) -> Result {
         auto task = api.getMyMessages();
         co_return toJsonList(co_await task);
       }},
      {"getMessageDetail", "QUESTIONS_ID", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.getMessageDetail(integerArg(a.at(0)));
         co_return (co_await task).toJson();
       }},
      {"sendMessage", "CONTENT [PATH,...]", 1, 1,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.sendMessage(a.at(0), listArg(a, 1));
         co_return co_await task;
       }},
      {"sendReply", "QUESTIONS_ID CONTENT [PATH,...]", 2, 1,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.sendReply(integerArg(a.at(0)), a.at(1), listArg(a, 2));
         co_return co_await task;
       }},
      {"getVideos", "[PAGE]", 0, 1,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.getVideos(a.isEmpty() ? 1 : int(integerArg(a.at(0))));
         co_return toJsonList(co_await task);
       }},
      {"getVideoUrl", "VIDEO_ID", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.getVideoUrl(a.at(0));
         const auto url = co_await task;
         co_return url ? text(*url) : bj::value();
       }},
      {"likeVideo", "VID", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.likeVideo(integerArg(a.at(0)));
         co_return co_await task;
       }},
      {"getOssUploadPolicy", "", 0, 0,
       [](ApiService &api, const QStringList &) -> Result {
         auto task = api.getOssUploadPolicy();
         co_return co_await task;
       }},
      {"updateAccount", "NAME", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.updateAccount(a.at(0));
         co_return text(co_await task);
       }},
      {"deleteAccount", "", 0, 0,
       [](ApiService &api, const QStringList &) -> Result {
         auto task = api.deleteAccount();
         co_return co_await task;
       }},
      {"requestAIAnalysis", "CODE", 1, 0,
       [aiWait](ApiService &api, const QStringList &a) -> Result {
         return requestAnalysis(api, a.at(0), aiWait);
       }},
      {"fetchTodayAICache", "CODE", 1, 0,
       [](ApiService &api, const QStringList &a) -> Result {
         auto task = api.fetchTodayAICache(a.at(0));
         const auto result = co_await task;
         co_return result ? bj::value(*result) : bj::value();
       }},
  };
}

}  // namespace

QString apiUsage() {
  QString out;
  for (const auto &op : operations({}))
    out += QStringLiteral("  %1 %2\n").arg(QLatin1String(op.name), QLatin1String(op.arguments));
  return out;
}

QCoro::Task<int> runApiCommand(ApiService &api, QStringList args,
                               std::chrono::milliseconds aiResultWait) {
  const auto ops = operations(aiResultWait);
  const QString name = args.value(0);
  const auto op = std::find_if(ops.begin(), ops.end(),
                               [&](const Operation &o) { return name == QLatin1String(o.name); });
  if (op == ops.end()) {
    printErr(QStringLiteral("unknown operation: %1\noperations:\n%2").arg(name, apiUsage()));
    co_return 2;
  }
  const QStringList rest = args.mid(1);
  if (rest.size() < op->required || rest.size() > op->required + op->optional) {
    printErr(QStringLiteral("usage: pelloq-cli api %1 %2")
                 .arg(QLatin1String(op->name), QLatin1String(op->arguments)));
    co_return 2;
  }
  bj::value result;
  try {
    auto task = op->run(api, rest);
    result = co_await task;
  } catch (const UsageError &e) {
    printErr(QString::fromUtf8(e.what()));
    co_return 2;
  } catch (const std::exception &e) {
    printErr(errorText(e));
    co_return 1;
  }
  printOut(prettyJson(result));
  co_return 0;
}

}  // namespace pq::cli
