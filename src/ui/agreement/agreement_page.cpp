/*
 * Supplies the fixed Chinese text of the agreement and hands it to the shared document page, which
 * turns it into labels. The text is built afresh on each call, with the brand name filled in where
 * the platform is first introduced and where ownership is stated.
 */
#include "ui/agreement/agreement_page.h"

#include "ui/theme/app_brand.h"

namespace pq {

std::vector<DocumentSection> AgreementPage::sections() {
  // Filled into paragraphs 1.1 and 6.1. In 6.1 the placeholder is split over two adjacent
  // literals, "%" and "1"; the compiler joins them before arg() runs, so it still reads as %1.
  const QString app = appBrandName;
  // Each entry is a heading followed by its paragraphs. The numbers are part of the text and
  // nothing counts them, so inserting a paragraph means renumbering the ones after it.
  return {
      {QStringLiteral("第一章 总则"),
       {QStringLiteral(
            "1.1 "
            "%1（以下简称“本平台”）是一款提供股票K线图表分析、缠论技术指标计算及决策参考资料的应用"
            "程序。本平台仅提供信息展示与分析工具，不提供证券交易、投资咨询或资产管理服务。")
            .arg(app),
        QStringLiteral("1.2 "
                       "本协议适用于所有注册、登录或使用本平台服务的用户。您使用本平台服务，即表示"
                       "您已阅读并接受本协议的全部条款。"),
        QStringLiteral("1.3 "
                       "本平台有权根据需要修订本协议，修订后的协议将在应用内公布，自公布之日起生效"
                       "。如您不同意修订内容，应立即停止使用本平台服务。")}},
      {QStringLiteral("第二章 账户注册与管理"),
       {QStringLiteral("2.1 用户应为具有完全民事行为能力的成年人。"),
        QStringLiteral(
            "2.2 用户注册时须提供真实、准确的手机号码，不得冒用他人身份或使用虚假信息注册。"),
        QStringLiteral("2.3 "
                       "用户应妥善保管账户、密码及验证码，因保管不善导致的信息泄露及损失由用户自行"
                       "承担。账户仅限本人使用，不得转让、出借或与他人共享。"),
        QStringLiteral("2.4 "
                       "用户可在“我的”页面申请注销账户。账户注销后，相关数据将被删除或匿名化处理，"
                       "且无法恢复。")}},
      {QStringLiteral("第三章 服务内容"),
       {QStringLiteral("3.1 "
                       "本平台提供的服务包括：多周期股票K线图表；缠论技术指标（笔、线段、中枢等）的"
                       "计算与展示；AI分析数据；自选股收藏管理。"),
        QStringLiteral("3.2 "
                       "因系统维护、升级、政策变化或不可抗力等原因，本平台可能暂停部分或全部服务，"
                       "并将尽可能提前公告。")}},
      {QStringLiteral("第四章 用户行为规范"),
       {QStringLiteral("4.1 用户应遵守中华人民共和国相关法律法规。"),
        QStringLiteral("4.2 "
                       "用户不得从事以下行为：刷量、恶意请求或攻击本平台系统；滥用接口、抓取数据或"
                       "对本平台进行反向工程；发布虚假宣传信息或诱导他人交易。"),
        QStringLiteral("4.3 "
                       "对违反上述规范的用户，本平台有权视情节采取警告、限制功能、暂停使用直至永久"
                       "封禁账户等措施，并依法追究其法律责任。")}},
      {QStringLiteral("第五章 免责声明"),
       {QStringLiteral("5.1 "
                       "本平台提供的所有分析数据及信号均基于历史数据计算得出，仅供学习与研究参考，"
                       "不构成任何投资建议。用户据此进行投资的风险由用户自行承担。"),
        QStringLiteral("5.2 本平台不保证服务不中断，对因服务中断或延迟造成的损失不承担责任。"),
        QStringLiteral(
            "5.3 本平台的行情数据来源于第三方数据提供方，本平台不保证其准确性与及时性。")}},
      {QStringLiteral("第六章 知识产权与争议解决"),
       {QStringLiteral("6.1 "
                       "本平台的软件、算法、分析逻辑、界面设计及内容的知识产权均归%"
                       "1所有。未经书面许可，任何人不得复制、传播、修改、反向工程或用于商业用途。")
            .arg(app),
        QStringLiteral("6.2 "
                       "本协议适用中华人民共和国法律。因本协议产生的争议，双方应先友好协商；协商不"
                       "成的，任何一方均可向本平台所在地有管辖权的人民法院提起诉讼。"),
        QStringLiteral("6.3 本协议自用户注册或首次使用本平台服务之日起生效。")}},
  };
}

// sections() is static, so it can be called here, before the base class and this object are
// constructed.
AgreementPage::AgreementPage(QWidget *parent) : DocumentPage(title, dateLine, sections(), parent) {
  setObjectName(QStringLiteral("agreementPage"));
}

}  // namespace pq
