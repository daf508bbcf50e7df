// The terms of service and the privacy policy: reachable from the sign-in
// screens whatever the session, and back where the user came from.
#include "ui/app/app_shell_fixture.h"

#include "ui/agreement/agreement_page.h"
#include "ui/agreement/privacy_page.h"
#include "ui/app/app_routes.h"
#include "ui/auth/login_page.h"
#include "ui/widgets/pq_app_bar.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

// Starts the shell at a chosen location and drives the document pages on top of it. Tests call
// startShell() themselves, because the stored token has to be settled before the registry is
// built.
class AgreementPagesTest : public pqtest::ShellFixture {
 protected:
  void startShell(const QString &initialLocation) {
    registry = std::make_unique<pq::AppRegistry>(
        pq::buildAppRouteTable, pq::AppRegistryOverrides{client.get(), &push, initialLocation});
    makeApp();
    app->show();
  }
  // Null when the current page is not a document, so callers assert on it before use.
  pq::DocumentPage *shownDocument() {
    return qobject_cast<pq::DocumentPage *>(router().currentPage());
  }
  void clickBack() {
    auto *page = shownDocument();
    // A fatal assertion here leaves only this helper; the calling test goes on and has to check
    // the resulting location itself.
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->appBar()->backButton(), Qt::LeftButton);
    // Lets work queued by the click run before the caller reads the router.
    pqtest::spinFor(10);
  }
};

TEST_F(AgreementPagesTest, OpenFromTheSignInScreensInEverySessionStateAndGoBack) {
  struct Case {
    const char *name;
    bool savedToken;    // restoring at start
    const char *under;  // where the document is opened from
    const char *path;
    QString title;
  };
  const Case cases[] = {
      {"signed out, terms", false, "/login", "/agreement", pq::AgreementPage::title},
      {"signed out, privacy", false, "/login", "/privacy", pq::PrivacyPage::title},
      {"signed out, from registration", false, "/register", "/privacy", pq::PrivacyPage::title},
      {"restoring, terms", true, "/startup", "/agreement", pq::AgreementPage::title},
      {"restoring, privacy", true, "/startup", "/privacy", pq::PrivacyPage::title},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's shell is torn down in reverse order of creation, the app before the
    // registry it was made with.
    app.reset();
    registry.reset();
    // Storage is set both ways for every case, so a token left by an earlier case cannot change
    // the session state of a later one.
    if (c.savedToken)
      pq::StorageService::set(QStringLiteral("token"), QStringLiteral("saved-token"));
    else
      pq::StorageService::remove(QStringLiteral("token"));
    startShell(QString::fromUtf8(c.under));
    // Confirms the starting screen first; otherwise the final check that Back returns to it would
    // prove little. With a saved token the shell is still on "/startup" here.
    ASSERT_EQ(router().currentLocation(), QString::fromUtf8(c.under));

    router().push(QString::fromUtf8(c.path));
    auto *page = shownDocument();
    ASSERT_NE(page, nullptr) << router().currentLocation().toStdString();
    EXPECT_EQ(page->windowTitle(), c.title);
    // Both documents are expected to have six chapters, so one check serves every case.
    EXPECT_EQ(page->headings().size(), 6);
    EXPECT_TRUE(page->headings().first()->text().contains(QStringLiteral("第一章")));

    clickBack();
    EXPECT_EQ(router().currentLocation(), QString::fromUtf8(c.under));
  }
}

TEST_F(AgreementPagesTest, LinksOfTheSignInScreenOpenTheDocuments) {
  startShell(QStringLiteral("/login"));
  auto *login = qobject_cast<pq::LoginPage *>(router().currentPage());
  ASSERT_NE(login, nullptr);
  QLabel *links = nullptr;
  // The label is found by its privacy link, yet both paths are emitted from it below, since the
  // signal carries the target as its argument.
  for (auto *label : login->findChildren<QLabel *>())
    if (label->text().contains(QStringLiteral("href=\"/privacy\""))) links = label;
  ASSERT_NE(links, nullptr);
  for (const QString &path : {QStringLiteral("/agreement"), QStringLiteral("/privacy")}) {
    Q_EMIT links->linkActivated(path);
    // The exact stack shows that the document was pushed over the sign-in page and did not replace
    // it.
    EXPECT_EQ(router().stackLocations(), (QStringList{QStringLiteral("/login"), path}));
    ASSERT_NE(shownDocument(), nullptr);
    // Escape is the second way back, beside the app bar button used by clickBack(). Each round
    // must end on "/login", because the next one expects a two-entry stack again.
    QTest::keyClick(shownDocument(), Qt::Key_Escape);
    pqtest::spinFor(10);
    EXPECT_EQ(router().currentLocation(), QStringLiteral("/login"));
  }
}

// With the document as the initial location there is no earlier page to return to, so Back has to
// fall through to the session's own screen. The stack must then hold "/login" alone, without the
// document beneath it.
TEST_F(AgreementPagesTest, ADocumentOpenedAtStartGoesBackToWhereTheSessionLeads) {
  startShell(QStringLiteral("/agreement"));
  ASSERT_NE(shownDocument(), nullptr);
  clickBack();
  EXPECT_EQ(router().stackLocations(), QStringList{QStringLiteral("/login")});
}

TEST(PrivacyPolicy, NamesTheConfiguredContactOrTheInAppMessages) {
  // The contact wording is expected in the closing paragraph of the last section; an empty contact
  // must give the in-app message text there instead.
  const auto last = [](const QString &contact) {
    return pq::PrivacyPage::sections(contact).back().paragraphs.back();
  };
  EXPECT_TRUE(last(QStringLiteral("service@example.com")).contains("service@example.com"));
  EXPECT_TRUE(last(QString()).contains(QStringLiteral("留言")));
}

}  // namespace
