/*
 * Draws one level's chart into a PNG file. The parser checks all arguments before any work starts;
 * runRender then claims the output file, focuses the code so that the store fills, draws from the
 * store alone and commits the file last. The drawing builds a fresh controller for each picture
 * and feeds it the settings, the neighbouring levels and the level's own data before it renders.
 */
#include "cli/cli_render.h"

#include "chart/kline_chart_frame.h"
#include "chart/kline_controller.h"
#include "cli/cli_focus.h"
#include "cli/cli_output.h"
#include "data/socket/user_facing_error.h"
#include "wire/models/kline_period.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>

namespace pq::cli {
namespace {

// Limits each side of the picture: at four bytes a pixel, 8192 by 8192 already takes 256 MiB.
constexpr int kMaxSide = 8192;

// Nothing for empty text, trailing characters or a number outside the range of int.
std::optional<int> parseInt(const QString &text) {
  bool ok = false;
  const int v = text.toInt(&ok);
  return ok ? std::optional<int>(v) : std::nullopt;
}

// Returns the message, or an empty string when the list is good. All layers are switched off
// first, so the list is complete in itself: "bi,gap" shows those two and no other. After an error
// the config is left partly changed and must be dropped, as the caller does.
QString layerSwitchesError(const QString &list, KLineChartConfig &config) {
  config.showBi = config.showZhongShu = config.showGap = config.showGridPrice = false;
  config.showHigherLevelBi = config.showLowerLevelBi = false;
  // "none" counts only on its own; in "none,bi" it is reported as an unknown layer.
  if (list == QLatin1String("none")) return {};
  for (const QString &name : list.split(QLatin1Char(','))) {
    const QString n = name.trimmed();
    if (n == QLatin1String("bi"))
      config.showBi = true;
    else if (n == QLatin1String("zs"))
      config.showZhongShu = true;
    else if (n == QLatin1String("gap"))
      config.showGap = true;
    else if (n == QLatin1String("grid"))
      config.showGridPrice = true;
    else if (n == QLatin1String("higher"))
      config.showHigherLevelBi = true;
    else if (n == QLatin1String("lower"))
      config.showLowerLevelBi = true;
    else
      return QStringLiteral("unknown layer \"%1\" (bi, zs, gap, grid, higher, lower or none)")
          .arg(n);
  }
  return {};
}

}  // namespace

// Chart switches from several options gather in one config, which is handed over only if at least
// one of them was given. Rules between options wait until the loop is over, because options may
// come in any order.
std::variant<RenderOptions, QString> parseRenderOptions(const QStringList &args) {
  RenderOptions o;
  bool haveLevel = false;
  KLineChartConfig config;
  bool configChanged = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString &a = args.at(i);
    // Only two dashes mark an option; any other text is taken as the code.
    if (!a.startsWith(QLatin1String("--"))) {
      if (!o.code.isEmpty()) return QStringLiteral("more than one code: %1 and %2").arg(o.code, a);
      o.code = a;
      continue;
    }
    // The one option without a value, so it must be handled before the check for one.
    if (a == QLatin1String("--page")) {
      o.page = true;
      continue;
    }
    if (i + 1 >= args.size()) return QStringLiteral("%1 needs a value").arg(a);
    // The next argument is the value whatever it looks like, even if it starts with dashes.
    const QString v = args.at(++i);
    if (a == QLatin1String("--level")) {
      const auto level = parseInt(v);
      if (!level || *level < 0 || *level >= kChanLevelCount)
        return QStringLiteral("level must be 0 to %1, not \"%2\"").arg(kChanLevelCount - 1).arg(v);
      o.level = *level;
      // Kept apart from the level itself, whose default 0 is also a valid level.
      haveLevel = true;
    } else if (a == QLatin1String("--out")) {
      o.out = v;
    } else if (a == QLatin1String("--size")) {
      // Five digits at most keep the conversion within int. Text that does not match gives 0 for
      // both sides and so fails the range check below with the same message: "1600x900" passes,
      // "99x900" and "big" do not.
      static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
      const auto m = form.match(v);
      const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
      const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
      if (w < 100 || h < 100 || w > kMaxSide || h > kMaxSide)
        return QStringLiteral("size must be WIDTHxHEIGHT, each 100 to %1, not \"%2\"")
            .arg(kMaxSide)
            .arg(v);
      o.size = QSize(w, h);
    } else if (a == QLatin1String("--theme")) {
      if (v != QLatin1String("dark") && v != QLatin1String("light"))
        return QStringLiteral("theme must be dark or light, not \"%1\"").arg(v);
      o.light = v == QLatin1String("light");
    } else if (a == QLatin1String("--visible")) {
      const auto n = parseInt(v);
      if (!n || *n < KLineController::kMinVisibleCount || *n > KLineController::kMaxVisibleCount)
        return QStringLiteral("visible must be %1 to %2 bars, not \"%3\"")
            .arg(KLineController::kMinVisibleCount)
            .arg(KLineController::kMaxVisibleCount)
            .arg(v);
      o.visible = *n;
    } else if (a == QLatin1String("--layers")) {
      if (const QString error = layerSwitchesError(v, config); !error.isEmpty()) return error;
      configChanged = true;
    } else if (a == QLatin1String("--sub")) {
      if (v != QLatin1String("macd") && v != QLatin1String("vol"))
        return QStringLiteral("sub must be macd or vol, not \"%1\"").arg(v);
      config.subIndicator = v == QLatin1String("vol") ? SubIndicator::vol : SubIndicator::macd;
      configChanged = true;
    } else if (a == QLatin1String("--ma")) {
      std::vector<int> periods;
      // Empty parts are skipped, repeats dropped and the rest sorted: "20,5,,20" becomes 5 and 20.
      // A list of commas alone leaves no periods at all.
      for (const QString &p : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto period = parseInt(p.trimmed());
        if (!period || *period < 1 || *period > 1000)
          return QStringLiteral("moving-average periods must be 1 to 1000, not \"%1\"").arg(p);
        if (std::find(periods.begin(), periods.end(), *period) == periods.end())
          periods.push_back(*period);
      }
      std::sort(periods.begin(), periods.end());
      config.maPeriods = std::move(periods);
      configChanged = true;
    } else if (a == QLatin1String("--period")) {
      o.period = v;
    } else if (a == QLatin1String("--dual")) {
      if (v != QLatin1String("none") && v != QLatin1String("horizontal") &&
          v != QLatin1String("vertical"))
        return QStringLiteral("dual must be none, horizontal or vertical, not \"%1\"").arg(v);
      o.dual = v;
    } else {
      return QStringLiteral("unknown option %1").arg(a);
    }
  }
  if (o.code.isEmpty()) return QStringLiteral("render needs a code");
  if (o.page) {
    if (haveLevel || o.visible || configChanged)
      return QStringLiteral(
          "--page draws the screen as saved: no --level, --visible, --layers, "
          "--sub or --ma");
    if (!o.period.isEmpty()) {
      bool known = false;
      // The valid periods depend on the code's market, so this check needs the code and cannot be
      // made while options are still being read.
      for (const auto &p : klinePeriods(marketKindOf(o.code))) known |= p.code == o.period;
      if (!known) return QStringLiteral("no period \"%1\" for %2").arg(o.period, o.code);
    }
  } else if (!o.period.isEmpty() || !o.dual.isEmpty()) {
    return QStringLiteral("--period and --dual need --page");
  }
  if (!o.page && !haveLevel) return QStringLiteral("render needs --level");
  if (o.out.isEmpty()) return QStringLiteral("render needs --out FILE");
  // Left unset, the controller keeps its own configuration.
  if (configChanged) o.switches = config;
  return o;
}

QImage renderStoredChart(const ChanDataStore &store, const RenderOptions &options) {
  const QString level = QString::number(options.level);
  const ChanData data = store.getChanData(options.code, level).value_or(ChanData::empty());
  KLineController controller;
  if (options.switches) controller.updateConfig(*options.switches);
  // The neighbouring levels as the K-line screen hands them over.
  const auto neighbour = [&](int order) -> std::pair<std::optional<ChanData>, QString> {
    // The lowest level has no lower neighbour and the highest no higher one; they get no data and
    // a fixed key.
    if (order < 0 || order >= kChanLevelCount) return {std::nullopt, QStringLiteral("none")};
    const QString text = QString::number(order);
    std::optional<ChanData> snapshot = store.getChanData(options.code, text);
    if (snapshot) *snapshot = snapshot->selectSignalStrategy(snapshot->defaultSignalStrategyId);
    // The key carries the level's revision, as in CODE:1:7, so it changes when the revision does.
    return {snapshot, options.code + QLatin1Char(':') + text + QLatin1Char(':') +
                          QString::number(store.getRevision(options.code, text))};
  };
  const auto [higher, higherKey] = neighbour(options.level + 1);
  const auto [lower, lowerKey] = neighbour(options.level - 1);
  const auto period = periodForChanLevel(marketKindOf(options.code), options.level);
  controller.setCrossLevelStructureSources(higher, higherKey, lower, lowerKey,
                                           period && period->code == QLatin1String("1d"));
  controller.setChanData(data.selectSignalStrategy(data.defaultSignalStrategyId),
                         store.getBarRevision(options.code, level),
                         options.code + QLatin1Char('_') + level);
  // Gaps of long bar lists come from the background worker: wait for them.
  QThreadPool::globalInstance()->waitForDone();
  // The wait blocks this thread, so whatever the workers queued for it is delivered only by this
  // pass through the events. Without it the picture could be drawn before their results are in.
  QCoreApplication::processEvents();
  if (options.visible) controller.setVisibleCount(*options.visible);
  return renderChartImage(controller, options.size, options.light);
}

// The file stays the caller's: after true it is open, and the caller must commit or cancel it.
QCoro::Task<bool> claimOutputAndFocus(SocketClient &client, QSaveFile &file, QString code,
                                      bool focus, std::chrono::milliseconds dataChannelWait) {
  // QSaveFile writes to a temporary file, so a picture already at that path stays as it was until
  // the commit.
  if (!file.open(QIODevice::WriteOnly)) {
    printErr(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
    co_return false;
  }
  if (!focus) co_return true;
  try {
    auto focusing = focusAndWait(client, code, dataChannelWait);
    co_await focusing;
  } catch (const std::exception &e) {
    file.cancelWriting();
    printErr(errorText(e));
    co_return false;
  }
  co_return true;
}

QCoro::Task<int> runRender(SocketClient &client, RenderOptions options,
                           std::chrono::milliseconds dataChannelWait) {
  // The picture appears whole at the end or not at all.
  QSaveFile file(options.out);
  if (!co_await claimOutputAndFocus(client, file, options.code, true, dataChannelWait)) co_return 1;
  const QString level = QString::number(options.level);
  // Checked before drawing, because renderStoredChart takes missing data as empty and would still
  // return a picture. The copy also supplies the bar count for the final line.
  const auto stored = client.store().getChanData(options.code, level);
  if (!stored || stored->bars.empty()) {
    file.cancelWriting();
    printErr(QStringLiteral("no bars for %1 at level %2").arg(options.code, level));
    co_return 1;
  }
  const QImage image = renderStoredChart(client.store(), options);
  // The commit puts the file in place and runs only when the PNG was written in full.
  if (!image.save(&file, "PNG") || !file.commit()) {
    file.cancelWriting();
    printErr(QStringLiteral("cannot write %1: %2").arg(options.out, file.errorString()));
    co_return 1;
  }
  printOut(QStringLiteral("wrote %1 (%2x%3, level %4, %5 bars)")
               .arg(options.out)
               .arg(options.size.width())
               .arg(options.size.height())
               .arg(level)
               .arg(stored->bars.size()));
  co_return 0;
}

}  // namespace pq::cli
