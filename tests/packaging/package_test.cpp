// The Debian package as a machine receives it: unpacked into a temporary
// root (dpkg-deb -x), its programs answer, its desktop entry and AppStream
// metadata pass the desktop's own validators and name what it holds, and it
// asks for the packages the client loads at run time. The package is made
// once per test run (the Package.Make fixture) from the build's programs.
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "wire/version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

namespace {

using pqtest::ProgramRun;
using pqtest::runProgram;

bool haveTool(const char *name) {
  return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// The keys of a desktop entry's [Desktop Entry] group.
std::map<QString, QString> desktopEntry(const QString &path) {
  QFile file(path);
  std::map<QString, QString> keys;
  if (!file.open(QIODevice::ReadOnly)) return keys;
  bool inGroup = false;
  for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1Char('['))) inGroup = line == QLatin1String("[Desktop Entry]");
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (inGroup && eq > 0) keys[line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
  }
  return keys;
}

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    const QDir made(QStringLiteral(PELLOQ_TEST_PACKAGE_DIR));
    const QStringList debs = made.entryList({QStringLiteral("pelloq_*.deb")}, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << "one package made by Package.Make in " << PELLOQ_TEST_PACKAGE_DIR;
    deb = made.filePath(debs.first());
    ASSERT_TRUE(root.isValid());
    const ProgramRun unpack = runProgram(QStringLiteral("dpkg-deb"), {"-x", deb, root.path()});
    ASSERT_EQ(unpack.exitCode, 0) << qPrintable(unpack.err);
  }

  QString installed(const QString &path) const { return root.filePath(path); }

  // The package's control field.
  QString field(const char *name) const {
    return runProgram(QStringLiteral("dpkg-deb"), {"-f", deb, QString::fromLatin1(name)})
        .out.trimmed();
  }

  QString deb;
  QTemporaryDir root;
};

TEST_F(Package, UnpackedProgramsAnswerTheirVersionAndBuildNumberWithoutADisplay) {
  auto env = QProcessEnvironment::systemEnvironment();
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  for (const char *program : {"pelloq", "pelloq-cli", "pelloq-server"}) {
    SCOPED_TRACE(program);
    const ProgramRun r =
        runProgram(installed(QStringLiteral("usr/bin/") + program), {"--version"}, 60000, env);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(r.out, QStringLiteral("%1 %2 (build %3)\n")
                         .arg(QLatin1String(program), pq::kAppVersion, pq::kAppBuildNumber));
  }
}

TEST_F(Package, CarriesTheVersionAndAsksForWhatTheClientLoadsAtRunTime) {
  EXPECT_EQ(field("Package"), QStringLiteral("pelloq"));
  EXPECT_EQ(field("Version"), pq::kAppVersion + QLatin1Char('+') + pq::kAppBuildNumber);
  QStringList depends;
  for (const QString &d : field("Depends").split(QLatin1Char(',')))
    depends << d.trimmed().section(QLatin1Char(' '), 0, 0);
  // Linked libraries (computed) and what is loaded by name: the SQLite
  // driver, the video plugins, the fonts and Qt's Chinese texts.
  for (const char *needed :
       {"libqt6widgets6", "libqt6network6", "libqt6websockets6", "libqt6multimedia6", "libqt6svg6",
        "libqcoro6core0", "libqt6keychain1", "libqt6sql6-sqlite", "gstreamer1.0-plugins-base",
        "gstreamer1.0-plugins-good", "gstreamer1.0-libav", "fonts-noto-cjk",
        "qt6-translations-l10n"})
    EXPECT_TRUE(depends.contains(QLatin1String(needed)))
        << needed << " in " << qPrintable(depends.join(' '));
}

TEST_F(Package, DesktopEntryIsValidAndNamesTheClientAndItsIcon) {
  const QString path = installed(QStringLiteral("usr/share/applications/pelloq.desktop"));
  ASSERT_TRUE(QFileInfo::exists(path));
  if (haveTool("desktop-file-validate")) {
    const ProgramRun valid = runProgram(QStringLiteral("desktop-file-validate"), {path});
    EXPECT_EQ(valid.exitCode, 0) << qPrintable(valid.out + valid.err);
    EXPECT_TRUE(valid.out.isEmpty()) << "no warnings: " << qPrintable(valid.out);
  }
  auto entry = desktopEntry(path);
  EXPECT_EQ(entry["Name"], QStringLiteral("Pelloq"));
  EXPECT_FALSE(entry["Name[zh_CN]"].isEmpty());
  EXPECT_FALSE(entry["Comment"].isEmpty());
  EXPECT_EQ(entry["Categories"], QStringLiteral("Office;Finance;"));
  EXPECT_EQ(entry["StartupWMClass"], QStringLiteral("Pelloq"));
  const QFileInfo program(installed(QStringLiteral("usr/bin/") + entry["Exec"].section(' ', 0, 0)));
  EXPECT_TRUE(program.isExecutable()) << qPrintable(program.filePath());
  EXPECT_EQ(program.fileName(), QStringLiteral("pelloq"));

  const QString icon = entry["Icon"];
  ASSERT_FALSE(icon.isEmpty());
  for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    const QString png =
        installed(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon));
    EXPECT_EQ(QImageReader(png).size(), QSize(size, size)) << qPrintable(png);
  }
  QFile svg(installed(QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(icon)));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(svg.readAll().contains("<svg"));
}

TEST_F(Package, AppStreamMetadataIsValidAndNamesThisReleaseAndTheDesktopEntry) {
  const QString path = installed(QStringLiteral("usr/share/metainfo/pelloq.metainfo.xml"));
  ASSERT_TRUE(QFileInfo::exists(path));
  if (haveTool("appstreamcli")) {
    const ProgramRun valid =
        runProgram(QStringLiteral("appstreamcli"), {"validate", "--no-net", path});
    // Warnings are allowed: the id is the program's name, not a reverse domain name.
    const QStringList errors =
        (valid.out + valid.err).split(QLatin1Char('\n')).filter(QRegularExpression("^E: "));
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(valid.out + valid.err);
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QStringList releases, launchables, summaryLanguages, paragraphLanguages;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const QString language = xml.attributes().value(QStringLiteral("xml:lang")).toString();
    if (xml.name() == QLatin1String("release"))
      releases << xml.attributes().value(QStringLiteral("version")).toString();
    else if (xml.name() == QLatin1String("launchable"))
      launchables << xml.readElementText();
    else if (xml.name() == QLatin1String("summary"))
      summaryLanguages << language;
    else if (xml.name() == QLatin1String("p"))
      paragraphLanguages << language;
  }
  ASSERT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
  EXPECT_EQ(releases, QStringList{pq::kAppVersion});
  // English, and Chinese beside it.
  EXPECT_EQ(summaryLanguages, (QStringList{QString(), QStringLiteral("zh_CN")}));
  EXPECT_EQ(paragraphLanguages, (QStringList{QString(), QStringLiteral("zh_CN")}));
  ASSERT_EQ(launchables.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(
      installed(QStringLiteral("usr/share/applications/") + launchables.first())));
}

// Under an X server (CTest runs this one again under xvfb-run): the entry's
// Exec, run as a launcher runs it, starts the client, whose window has the
// class the entry's StartupWMClass names and the icon at every size.
TEST_F(Package, OnX11TheEntrysExecStartsTheClientWhoseWindowHasTheClassItNames) {
  if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))
    GTEST_SKIP() << "needs an X display (QT_QPA_PLATFORM=xcb)";
  ASSERT_TRUE(haveTool("xwininfo") && haveTool("xprop")) << "x11-utils is installed";
  auto entry = desktopEntry(installed(QStringLiteral("usr/share/applications/pelloq.desktop")));
  const QStringList exec = QProcess::splitCommand(entry["Exec"]);
  ASSERT_FALSE(exec.isEmpty());
  const QString program = QStandardPaths::findExecutable(exec.first(), {installed("usr/bin")});
  ASSERT_FALSE(program.isEmpty()) << qPrintable(entry["Exec"]);

  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("PELLOQ_DATA_DIR"), data.path());
  env.insert(QStringLiteral("PELLOQ_SERVER"), QStringLiteral("wss://127.0.0.1:9"));  // nobody there
  QProcess client;
  client.setProcessEnvironment(env);
  client.start(program, exec.mid(1));
  ASSERT_TRUE(client.waitForStarted());

  // xwininfo -tree lists each window as: ID "TITLE": ("INSTANCE" "CLASS") ...
  const QRegularExpression window(
      QStringLiteral(R"re((0x[0-9a-f]+) "[^"]*Pelloq": \("([^"]*)" "([^"]*)"\))re"));
  QRegularExpressionMatch found;
  QElapsedTimer sinceLook;
  pqtest::spinUntil(
      [&] {
        if (client.state() == QProcess::NotRunning) return true;
        if (sinceLook.isValid() && sinceLook.elapsed() < 200) return false;
        sinceLook.start();
        found = window.match(runProgram(QStringLiteral("xwininfo"), {"-root", "-tree"}).out);
        return found.hasMatch();
      },
      30000);
  const QString clientErr = QString::fromUtf8(client.readAllStandardError());
  ASSERT_TRUE(found.hasMatch()) << "no client window; client said: " << qPrintable(clientErr);
  EXPECT_EQ(found.captured(2), QStringLiteral("pelloq"));
  EXPECT_EQ(found.captured(3), entry["StartupWMClass"]);
  const ProgramRun icon =
      runProgram(QStringLiteral("xprop"), {"-id", found.captured(1), "_NET_WM_ICON"});
  for (const int size : {16, 32, 64, 128})
    EXPECT_TRUE(icon.out.contains(QStringLiteral("Icon (%1 x %1)").arg(size)))
        << size << ": " << qPrintable(icon.out.left(300));
  client.terminate();
  if (!client.waitForFinished(10000)) client.kill();
}

}  // namespace
