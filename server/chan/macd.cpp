#include "server/chan/macd.h"

namespace pqs {

std::vector<MacdValue> computeMacd(const std::vector<double> &closes, int fast, int slow,
                                   int signal) {
  std::vector<MacdValue> out(closes.size());
  if (closes.empty() || fast < 1 || slow < 1 || signal < 1) return out;
  const double kf = 2.0 / (fast + 1);
  const double ks = 2.0 / (slow + 1);
  const double kd = 2.0 / (signal + 1);
  double emaFast = closes.front();
  double emaSlow = closes.front();
  double dea = 0;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    if (i > 0) {
      emaFast += kf * (closes[i] - emaFast);
      emaSlow += ks * (closes[i] - emaSlow);
    }
    const double dif = emaFast - emaSlow;
    dea = i == 0 ? dif : dea + kd * (dif - dea);
    out[i] = {dif, dea, 2 * (dif - dea)};
  }
  return out;
}

std::vector<MacdValue> computeMacd(const std::vector<RawBar> &bars, int fast, int slow,
                                   int signal) {
  std::vector<double> closes;
  closes.reserve(bars.size());
  for (const RawBar &b : bars) closes.push_back(b.close);
  return computeMacd(closes, fast, slow, signal);
}

}  // namespace pqs
