/*
 * Supplies the fixed Chinese text of the privacy policy to the shared document page. Two parts
 * vary: the brand name in the opening paragraph, and the closing paragraph on how to get in touch,
 * which depends on the contact set for the build.
 */
#include "ui/agreement/privacy_page.h"

#include "build_config.h"
#include "ui/theme/app_brand.h"

namespace pq {

std::vector<DocumentSection> PrivacyPage::sections(const QString &contact) {
  const QString app = appBrandName;
  // A contact of nothing but spaces counts as missing and selects the wording that points to the
  // in-app messages. Otherwise the trimmed contact replaces %1, which is split over two adjacent
  // literals and joined by the compiler. Both wordings carry the number 6.3, so the chapter reads
  // the same either way.
  const QString ask = contact.trimmed().isEmpty()
                          ? QStringLiteral(
                                "6.3 "
                                "如您对本政策有任何疑问、意见或建议，可通过应用内的“我要升级”留言功"
                                "能与我们联系，我们将尽快答复。")
                          : QStringLiteral(
                                "6.3 "
                                "如您对本政策有任何疑问、意见或建议，可通过以下方式与我们联系：%"
                                "1。我们将尽快答复。")
                                .arg(contact.trimmed());
  // The paragraph chosen above is the last one of the last chapter. Numbers are typed into the
  // text, so a paragraph added before it also means changing 6.3 in both wordings.
  return {
      {QStringLiteral("第一章 信息收集"),
       {QStringLiteral("为向您提供缠论分析服务，%1会收集以下信息：").arg(app),
        QStringLiteral("1.1 手机号码：用于账户注册、登录及身份识别。"),
        QStringLiteral("1.2 "
                       "设备信息：在应用厂商允许的范围内收集设备平台及设备标识，用于保障账户安全、"
                       "维持登录状态及推送通知。"),
        QStringLiteral("1.3 "
                       "使用信息：您关注或查看的股票代码、分析周期及功能使用情况，用于提供自选股、"
                       "行情及分析服务。"),
        QStringLiteral(
            "1.4 技术日志：访问时间、连接状态及错误信息，用于保障服务稳定、排查故障及防止滥用。")}},
      {QStringLiteral("第二章 信息使用"),
       {QStringLiteral("我们仅在以下用途范围内使用收集的信息："),
        QStringLiteral("2.1 提供服务：识别用户身份，展示K线图表与技术指标，推送分析数据。"),
        QStringLiteral("2.2 改善体验：分析功能使用情况，优化产品设计与性能。"),
        QStringLiteral("2.3 安全风控：识别异常登录与恶意请求，保护账户与系统安全。"),
        QStringLiteral("2.4 合规要求：履行法律法规规定的义务。")}},
      {QStringLiteral("第三章 信息共享"),
       {QStringLiteral(
            "3.1 我们不会出售您的个人信息，仅在实现功能所必需、获得您的同意或法律法规要求时共享。"),
        QStringLiteral("3.2 腾讯行情服务：为获取公开行情数据，会向其提供您查看或关注的证券代码。"),
        QStringLiteral("3.3 阿里云对象存储：用于保存您主动选择上传的反馈图片。"),
        QStringLiteral(
            "3.4 保存图表或分析截图时，图片仅写入您选择的位置，我们不会读取您的相册或其他文件。")}},
      {QStringLiteral("第四章 用户权利"),
       {QStringLiteral("4.1 您可以在“我的”页面查看和更正您的个人信息。"),
        QStringLiteral(
            "4.2 "
            "您可以注销账户。账户注销后，除法律法规另有规定外，您的个人信息将被删除或匿名化处理。"),
        QStringLiteral("4.3 您可以撤回授权同意，撤回后可能导致部分功能无法使用。")}},
      {QStringLiteral("第五章 信息安全"),
       {QStringLiteral("5.1 业务数据均通过加密通道（WSS或HTTPS）传输。"),
        QStringLiteral("5.2 数据存储于安全的服务器，并采取加密、访问控制及审计等保护措施。"),
        QStringLiteral("5.3 内部仅限经授权的工作人员访问相关数据。")}},
      {QStringLiteral("第六章 政策更新"),
       {QStringLiteral("6.1 我们可能适时修订本政策，修订后的政策自在应用内公布之日起生效。"),
        QStringLiteral("6.2 对于重大变更，我们将通过弹窗或应用内通知等方式告知您。"), ask}},
  };
}

// The contact setting must be a string literal, because QStringLiteral works on literals only.
// sections() is static and so may run before the base class is constructed.
PrivacyPage::PrivacyPage(QWidget *parent)
    : DocumentPage(title, dateLine, sections(QStringLiteral(PELLOQ_OPERATOR_CONTACT)), parent) {
  setObjectName(QStringLiteral("privacyPage"));
}

}  // namespace pq
