#include "server/market/stock_profiles.h"

#include <QHash>

namespace pqs {
namespace {

struct Seed {
  const char *code, *industry, *region, *concepts;  // concepts separated by "|"
  double totalShares, floatShares;
};

const Seed kSeeds[] = {
    {"sh600519", "白酒", "贵州", "白酒|大消费|MSCI中国|沪股通|贵州板块|茅指数|高股息", 1.2562e9,
     1.2562e9},
    {"sh601318", "保险", "广东", "保险|金融科技|沪股通|MSCI中国|中特估", 1.8210e10, 1.0763e10},
    {"sz000001", "银行", "广东", "银行|深股通|金融科技|数字货币", 1.9406e10, 1.9406e10},
    {"sz300750", "电池", "福建", "锂电池|新能源汽车|储能|钠离子电池|创业板权重", 4.3988e9,
     3.9100e9},
    {"sh600036", "银行", "广东", "银行|沪股通|MSCI中国|高股息", 2.5220e10, 2.0629e10},
    {"sh600000", "银行", "上海", "银行|沪股通|上海国资", 2.9352e10, 2.9352e10},
    {"sh601398", "银行", "北京", "银行|中特估|高股息|沪股通", 3.5641e11, 2.6961e11},
    {"sh601288", "银行", "北京", "银行|中特估|高股息", 3.4998e11, 3.1924e11},
    {"sh600276", "化学制药", "江苏", "创新药|医药|沪股通", 6.3790e9, 6.3790e9},
    {"sh600887", "乳品", "内蒙古", "乳业|大消费|沪股通", 6.3660e9, 6.3660e9},
    {"sh601012", "光伏设备", "陕西", "光伏|新能源|BC电池", 7.5780e9, 7.5780e9},
    {"sh600030", "证券", "广东", "券商|沪股通|MSCI中国", 1.4821e10, 1.2200e10},
    {"sh601888", "旅游零售", "北京", "免税|海南自贸区|大消费", 2.0689e9, 1.9525e9},
    {"sh600900", "电力", "北京", "水电|绿色电力|高股息", 2.4468e10, 2.4468e10},
    {"sh601166", "银行", "福建", "银行|高股息|沪股通", 2.0774e10, 2.0774e10},
    {"sh600309", "化工原料", "山东", "MDI|新材料|沪股通", 3.1397e9, 3.1397e9},
    {"sh601899", "有色金属", "福建", "黄金|铜|锂矿", 2.6578e10, 2.0570e10},
    {"sh600031", "工程机械", "北京", "工程机械|一带一路|机器人", 8.4870e9, 8.4870e9},
    {"sz000858", "白酒", "四川", "白酒|大消费|深股通", 3.8816e9, 3.8816e9},
    {"sz000333", "家电", "广东", "智能家居|机器人|深股通", 7.0100e9, 6.8700e9},
    {"sz000651", "家电", "广东", "空调|智能家居|高股息", 5.6010e9, 5.5000e9},
    {"sz002594", "汽车整车", "广东", "新能源汽车|锂电池|智能驾驶", 2.9093e9, 1.1620e9},
    {"sz002415", "安防设备", "浙江", "人工智能|机器视觉|安防", 9.2340e9, 9.1000e9},
    {"sz000725", "光学光电子", "北京", "OLED|面板|物联网", 3.7650e10, 3.7060e10},
    {"sz002475", "消费电子", "广东", "苹果概念|消费电子|汽车电子", 7.2200e9, 7.1800e9},
    {"sz300059", "证券", "上海", "互联网金融|券商|创业板权重", 1.5780e10, 1.3340e10},
    {"sz300015", "医疗服务", "湖南", "医疗服务|眼科", 9.3300e9, 8.0000e9},
    {"sz002714", "养殖业", "河南", "猪肉|农业", 5.4600e9, 3.7700e9},
    {"sz000568", "白酒", "四川", "白酒|大消费", 1.4720e9, 1.4700e9},
    {"sz300760", "医疗器械", "广东", "医疗器械|创业板权重", 1.2124e9, 1.2124e9},
    {"sh688981", "半导体", "上海", "芯片|国产替代|科创板", 7.9800e9, 1.9900e9},
    {"sh688111", "软件开发", "北京", "国产软件|人工智能|科创板", 4.6200e8, 4.6200e8},
};

QHash<QString, StockProfileFacts> buildTable() {
  QHash<QString, StockProfileFacts> out;
  for (const Seed &s : kSeeds) {
    StockProfileFacts f;
    f.industry = QString::fromUtf8(s.industry);
    f.region = QString::fromUtf8(s.region);
    f.concepts = QString::fromUtf8(s.concepts).split(QLatin1Char('|'));
    f.totalShares = s.totalShares;
    f.floatShares = s.floatShares;
    out.insert(QString::fromLatin1(s.code), f);
  }
  return out;
}

}  // namespace

const StockProfileFacts *stockProfileFacts(const QString &serverCode) {
  static const QHash<QString, StockProfileFacts> table = buildTable();
  const auto it = table.constFind(serverCode.trimmed().toLower());
  return it == table.constEnd() ? nullptr : &it.value();
}

}  // namespace pqs
