// The update engine end to end over real HTTPS: a local SoupServer with a
// certificate for the update host made at test time, the real libsoup client,
// GMarkup feed reader, verification, unpacking and installation. Installs go into
// a temporary PREFIX laid out as `make install` does; elsewhere the archive is handed
// over. After any failure nothing is left in the cache or download folders.
#include "base/uuid.h"
#include "platform/linux/glib_main_queue.h"
#include "platform/linux/glib_scheduler.h"
#include "platform/linux/gmarkup_appcast_parser.h"
#include "support/fake_application.h"
#include "support/fake_bundle.h"
#include "support/fake_platform.h"
#include "support/gui_loop.h"
#include "support/in_memory_defaults.h"
#include "support/recording_alerts.h"
#include "support/recording_workspace.h"
#include "update/install_layout.h"
#include "update/update_engine.h"
#include "update/update_policy.h"
#include "update/verified_download.h"
#include "update_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zindle::update_https_test {
namespace {

using test::ArchiveEntry;
using test::kUpdateHost;

// Serves as the route on the server, as the path in the offered address and, by its last part, as
// the file name expected in the download folder.
const std::string kArchivePath = "/downloads/zindle/Zindle-2.0-notarized.zip";
const std::string kArchiveUrl = std::string("https://") + kUpdateHost + kArchivePath;

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// real content instead of throwing.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// With the error code a missing folder gives an empty list instead of an exception, so "nothing
// left behind" holds both for a folder emptied and for one never made. Directory order is
// unspecified, hence the sort.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The delegate an updater would be: every check allowed, downloads only from
// accepted addresses, the relaunch postponed until the test resumes it.
struct Delegate : UpdateControllerDelegate {
  std::string feedURL() override { return ZindleUpdatePolicy::feedURL(kUpdateHost); }
  std::optional<Failure> mayPerformUpdateCheck() override { return std::nullopt; }
  // An empty result lets the update proceed. The address and the installation type must both pass;
  // otherwise the session ends with code 2 and this text, which
  // ARefusedAddressFetchesNothingAndSaysSo looks for.
  std::optional<Failure> mayProceedWithUpdate(const UpdateItem& item) override {
    if (ZindleUpdatePolicy::acceptsDownload(item.fileURL, kUpdateHost) &&
        item.installationType == "application")
      return std::nullopt;
    return Failure(kUpdateErrorDomain, 2, "업데이트 파일의 배포 주소를 확인할 수 없어요.");
  }
  void didFindValidUpdate(const UpdateItem& item) override { found = item.displayVersion; }
  // Returning true holds the relaunch back, and the stored function is the only way on. A session
  // that gets here is not finished yet, which is why runSession also stops waiting once `resume`
  // is set.
  bool shouldPostponeRelaunch(const UpdateItem&, std::function<void()> then) override {
    resume = std::move(then);
    return true;
  }
  void didAbortWithError(const Failure& error) override { aborted = error; }
  void willShowModalAlert() override { ++alerts; }
  void didShowModalAlert() override {}
  void willHandleShowingUpdate(bool) override {}
  void willFinishUpdateSession() override { finished = true; }

  // Tests that run several sessions assign a fresh Delegate over the old one before each. A stale
  // `finished` or `resume` would end the next wait at once, with the previous session's results.
  std::optional<std::string> found;
  std::function<void()> resume;
  std::optional<Failure> aborted;
  int alerts = 0;
  bool finished = false;
};

// What the feed says of the archive; each unset value is the true one.
struct Offer {
  std::string url = kArchiveUrl;
  // Unset and empty differ: an unset signature is replaced by a real one, while "" is written to
  // the feed as an empty attribute.
  std::optional<std::string> length;
  std::optional<std::string> sha256;
  std::optional<std::string> signature;
  // The item's installation type, not the enclosure's media type, which serve() keeps fixed.
  std::string type = "application";
};
class UpdateHttpsTest : public ::testing::Test {
protected:
  // Runs once for the whole suite, so the tests share one certificate while each gets its own
  // server and client.
  static void SetUpTestSuite() {
    test::useTestResolver();
    test::makeCertificate(certificates().path(), kUpdateHost);
  }
  // A function-local static is built at first use and lives until the process exits, so the
  // certificate files outlast each fixture that reads them.
  static test::TempDir& certificates() {
    static test::TempDir folder;
    return folder;
  }

  void SetUp() override {
    GErrorOut error;
    // Makes the test's own certificate the trust anchor. Without this database the client would
    // fall back on the system's certificates and refuse the local server.
    database_.reset(
        g_tls_file_database_new((certificates() / "cert.pem").c_str(), error.receive()));
    ASSERT_TRUE(database_) << (error ? error.get()->message : "");
    // The server comes before the client, whose options need the server's remote().
    server_ = std::make_unique<test::UpdateServer>(certificates().path());
    client_ = std::make_unique<SoupHttpClient>(SoupHttpClient::Options{
        .userAgent = "Zindle/1.0.0", .tlsDatabase = database_.get(), .remote = server_->remote()});
    folders_.cache = home_ / "cache";
    folders_.downloadFolder = home_ / "Downloads";
    // The running build is 1 and the feed offers 200, so by default there is an update to find.
    bundle_.versionText = "1.0.0";
    bundle_.buildText = "1";
  }

  // A PREFIX laid out by `make install` with version 1.0.0 (1) running from it.
  std::filesystem::path makeInstalledLayout(const std::filesystem::path& base) {
    const auto prefix = base / "prefix";
    // Version folders are named version-build: 1.0.0 with build 1 gives 1.0.0-1, and the offered
    // 2.0 with build 200 becomes 2.0-200.
    const auto running = prefix / "lib/zindle/1.0.0-1";
    std::filesystem::create_directories(running / "bin");
    std::ofstream(running / "bin/zindle") << "#!/bin/sh\necho 'Zindle 1.0.0 (1)'\n";
    // A file made through ofstream has no execute permission, and this script stands in for a
    // program that has to run.
    std::filesystem::permissions(running / "bin/zindle", std::filesystem::perms::owner_all);
    // Both links are relative and resolve from the folder they lie in. prefix/bin/zindle goes
    // through `current`, so pointing `current` at another version folder changes what it starts
    // without touching that link.
    std::filesystem::create_directory_symlink("1.0.0-1", prefix / "lib/zindle/current");
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_symlink("../lib/zindle/current/bin/zindle", prefix / "bin/zindle");
    // Points into the version folder itself, not at a link. Tests that never call this function
    // have the archive handed over instead of installed.
    bundle_.program = running / "bin/zindle";
    return prefix;
  }

  // Serves a feed offering `archive` with the given enclosure attributes.
  static Offer with(const std::function<void(Offer&)>& change) {
    // Starts from a truthful offer, so each case differs from a good update only in what `change`
    // sets.
    Offer offer;
    change(offer);
    return offer;
  }
  // Replaces both routes whole, dropping whatever an earlier case did to them. A case that alters
  // a route must therefore do so after this call and before the session starts.
  void serve(const std::string& archive, const Offer& offer = Offer()) {
    const auto digest = sha256(asBytes(archive));
    const std::string length = offer.length.value_or(std::to_string(archive.size()));
    const std::string digestText = offer.sha256.value_or(test::hex(digest));
    // The signature covers the SHA-256 digest, not the archive bytes. The digest always comes from
    // the real archive, so overriding `sha256` alone leaves a signature that is still right for
    // the bytes served.
    const std::string signature = offer.signature.value_or(key_.sign(digest));
    const std::string feed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:zindle=\"https://vormex.cloud/xml-namespaces/zindle\"><channel>"
        "<title>Zindle</title><item><title>Zindle 2.0</title>"
        "<zindle:version>200</zindle:version>"
        "<zindle:shortVersionString>2.0</zindle:shortVersionString>"
        "<zindle:installationType>" +
        offer.type +
        "</zindle:installationType>"
        "<enclosure url=\"" +
        offer.url + "\" length=\"" + length +
        "\" type=\"application/octet-stream\" zindle:sha256=\"" + digestText +
        "\" zindle:signature=\"" + signature + "\"/></item></channel></rss>";
    server_->routes[ZindleUpdatePolicy::kFeedPath] = {200, "application/rss+xml", feed, "", false};
    server_->routes[kArchivePath] = {200, "application/zip", archive, "", false};
  }

  // Runs one user-initiated session, choosing "설치", until it ends or waits for
  // the relaunch.
  void startSession() {
    // Index 0 answers the dialog with 설치; index 1, used further down, is 나중에.
    alerts_.choices = {0};
    // The engine takes its limits, key and folders here, so a test sets `limits_` and `folders_`
    // before starting a session.
    engine_ = std::make_unique<UpdateEngine>(UpdatePlatform{*client_, appcast_, alerts_, scheduler_,
                                                            mainQueue_, defaults_, bundle_,
                                                            folders_, workspace_, application_},
                                             work_, key_.publicKey(), delegate_, limits_);
    engine_->start();
    engine_->checkForUpdates();
  }
  void runSession() {
    startSession();
    // The wait ends in one of two states: finished, or held at the relaunch with `resume` set. An
    // ASSERT in a helper returns from the helper only, so after a timeout the test is marked
    // failed but its caller carries on.
    ASSERT_TRUE(test::spinUntil([&] { return delegate_.finished || delegate_.resume; }));
  }

  // The session failed with `text` shown, and left nothing behind.
  void expectFailedCleanly(const std::string& text) {
    EXPECT_TRUE(delegate_.finished);
    // The error and the alert list are each checked before they are read, because an empty
    // optional or vector must not be dereferenced.
    ASSERT_TRUE(delegate_.aborted);
    EXPECT_EQ(delegate_.aborted->description(), text);
    ASSERT_FALSE(alerts_.shown.empty());
    // Only the last alert counts, since the dialog offering the update may have come before it.
    EXPECT_EQ(alerts_.shown.back().informative, text);
    EXPECT_EQ(namesIn(folders_.cache / "zindle/updates"), std::vector<std::string>{});
    EXPECT_EQ(namesIn(folders_.downloadFolder), std::vector<std::string>{});
    // A failed session must neither ask the application to quit nor name a program to start again.
    EXPECT_EQ(application_.terminateRequests, 0);
    EXPECT_FALSE(engine_->relaunchProgram());
  }

  // The version text has to agree with the feed, 2.0 and build 200; the archive tests below show
  // that build 199 is refused.
  std::string goodArchive() { return test::makeArchive(test::releaseEntries("Zindle 2.0 (200)")); }

  test::TempDir home_;
  GObjectPtr<GTlsDatabase> database_;
  std::unique_ptr<test::UpdateServer> server_;
  std::unique_ptr<SoupHttpClient> client_;
  test::SigningKey key_;
  GMarkupAppcastParser appcast_;
  test::RecordingAlerts alerts_;
  GLibScheduler scheduler_;
  GLibMainQueue mainQueue_;
  test::InMemoryDefaults defaults_;
  test::FakeBundle bundle_;
  test::FakeUserFolders folders_;
  test::RecordingWorkspace workspace_;
  test::FakeApplication application_;
  // Built from `mainQueue_`, which therefore has to be declared above it.
  ThreadSerialQueue work_{"update", mainQueue_};
  Delegate delegate_;
  UpdateLimits limits_;
  // Members are destroyed in reverse order, so being last makes the engine go first, while the
  // client, queues and delegate it was given still exist.
  std::unique_ptr<UpdateEngine> engine_;
};

TEST_F(UpdateHttpsTest, AGoodUpdateInstallsIntoTheLayoutAndTheOldVersionStaysUntilTheNewStarts) {
  const auto prefix = makeInstalledLayout(home_.path());
  serve(goodArchive());
  runSession();
  // Calling an empty std::function throws, so the test stops here if the session did not reach the
  // relaunch.
  ASSERT_TRUE(delegate_.resume) << "verified and unpacked, the relaunch waits";
  EXPECT_EQ(delegate_.found, "2.0");
  // The downloaded archive is already gone from the cache while the relaunch is still waiting.
  EXPECT_EQ(namesIn(folders_.cache / "zindle/updates"), std::vector<std::string>{});
  const auto versions = prefix / "lib/zindle";
  EXPECT_EQ(std::filesystem::read_symlink(versions / "current"), "1.0.0-1")
      << "nothing switches before the resume";

  // No spin follows, so the switch of `current`, the quit request and the end of the session must
  // all happen within this call.
  delegate_.resume();
  EXPECT_TRUE(delegate_.finished);
  EXPECT_EQ(std::filesystem::read_symlink(versions / "current"), "2.0-200");
  EXPECT_EQ(std::filesystem::read_symlink(versions / "previous"), "1.0.0-1");
  EXPECT_EQ(programVersion(prefix / "bin/zindle"), "Zindle 2.0 (200)");
  // The program to start again is the stable link in prefix/bin, not a path inside a version
  // folder, so it follows `current` wherever that points.
  EXPECT_EQ(engine_->relaunchProgram(), prefix / "bin/zindle");
  EXPECT_EQ(application_.terminateRequests, 1);
  EXPECT_TRUE(std::filesystem::exists(versions / "1.0.0-1/bin/zindle"));

  // Every request carried the User-Agent and nothing else of ours (Connection is
  // the transport's own).
  ASSERT_EQ(server_->requests.size(), 2u);
  EXPECT_EQ(server_->requests[0].path, ZindleUpdatePolicy::kFeedPath);
  EXPECT_EQ(server_->requests[1].path, kArchivePath);
  for (const auto& request : server_->requests) {
    EXPECT_EQ(request.userAgent, "Zindle/1.0.0");
    // The set must match exactly, so one extra header of whatever name fails the test.
    EXPECT_EQ(request.headers, (std::set<std::string>{"connection", "host", "user-agent"}));
  }

  // The new version's first start: the old one is kept; once through its launch
  // the old one goes.
  const auto started = InstallLayout::of(versions / "2.0-200/bin/zindle");
  ASSERT_TRUE(started);
  EXPECT_FALSE(beginInstalledStart(*started).rolledBack());
  EXPECT_TRUE(std::filesystem::exists(versions / "1.0.0-1"));
  confirmInstalledStart(*started);
  // The exact list shows that confirming removes the `previous` link as well as the 1.0.0-1
  // folder.
  EXPECT_EQ(namesIn(versions), (std::vector<std::string>{"2.0-200", "current"}));
}

TEST_F(UpdateHttpsTest, AStartThatNeverGotThroughItsLaunchFallsBackToThePreviousVersion) {
  const auto prefix = makeInstalledLayout(home_.path());
  serve(goodArchive());
  runSession();
  ASSERT_TRUE(delegate_.resume);
  delegate_.resume();
  const auto versions = prefix / "lib/zindle";
  const auto started = InstallLayout::of(versions / "2.0-200/bin/zindle");
  ASSERT_TRUE(started);
  // Nothing confirms this start, and that is what the next call detects: two begins without a
  // confirm in between mean the first launch did not get through.
  EXPECT_FALSE(beginInstalledStart(*started).rolledBack())
      << "the first start goes on, and ends before its launch is through";
  EXPECT_TRUE(beginInstalledStart(*started).rolledBack())
      << "the second finds the first never finished";
  EXPECT_EQ(std::filesystem::read_symlink(versions / "current"), "1.0.0-1");
  // Read through prefix/bin, which was never changed itself, to show that moving `current` back is
  // enough to bring the old program back.
  EXPECT_EQ(programVersion(prefix / "bin/zindle"), "Zindle 1.0.0 (1)");
}

// No layout is made here, so the session ends without a relaunch and its result is a file in the
// download folder.
TEST_F(UpdateHttpsTest, OutsideAnInstalledLayoutTheVerifiedArchiveIsHandedOverByteForByte) {
  const std::string archive = goodArchive();
  serve(archive);
  std::filesystem::create_directories(folders_.downloadFolder);
  // A file of the user's already has the archive's name. It must keep its content, and the new
  // file takes the next free name, with " (2)" before the extension.
  std::ofstream(folders_.downloadFolder / "Zindle-2.0-notarized.zip") << "mine";
  runSession();
  EXPECT_TRUE(delegate_.finished);
  EXPECT_FALSE(delegate_.resume) << "nothing is installed";
  const auto handed = folders_.downloadFolder / "Zindle-2.0-notarized (2).zip";
  EXPECT_EQ(fileText(handed), archive);
  EXPECT_EQ(fileText(folders_.downloadFolder / "Zindle-2.0-notarized.zip"), "mine");
  // Comparing the whole list shows that the file was revealed once and that nothing else was.
  EXPECT_EQ(workspace_.revealed, std::vector<std::filesystem::path>{handed});
  EXPECT_EQ(alerts_.shown.back().message, "업데이트 파일을 받았어요");
  EXPECT_EQ(namesIn(folders_.cache / "zindle/updates"), std::vector<std::string>{});
  EXPECT_FALSE(engine_->relaunchProgram());
}

TEST_F(UpdateHttpsTest, UnsafeOrWrongArchivesInstallNothing) {
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
  };
  auto good = test::releaseEntries("Zindle 2.0 (200)");
  // Hides the fixture's function of the same name. It adds one bad entry to an otherwise good
  // archive, so that entry is the only reason for a refusal.
  const auto with = [&](ArchiveEntry extra) {
    auto entries = good;
    entries.push_back(std::move(extra));
    return entries;
  };
  // Counted from the folder unpacked into, bin/../../escaped goes down one and up two, ending one
  // level above it. The link share/out climbs four levels from share, so it points three above.
  const Case cases[] = {
      {"a climbing path", with({"bin/../../escaped", "x", AE_IFREG, 0644, ""})},
      {"an absolute path", with({"/tmp/zindle-absolute", "x", AE_IFREG, 0644, ""})},
      {"an escaping link", with({"share/out", "", AE_IFLNK, 0777, "../../../.."})},
      {"an absolute link", with({"share/etc", "", AE_IFLNK, 0777, "/etc"})},
      {"a device", with({"share/null", "", AE_IFCHR, 0644, ""})},
      {"a FIFO", with({"share/pipe", "", AE_IFIFO, 0644, ""})},
      {"the wrong build", test::releaseEntries("Zindle 2.0 (199)")},
      {"no program", {{"share/zindle/web/index.html", "x", AE_IFREG, 0644, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case keeps what one archive might leave behind from being counted
    // against the next.
    test::TempDir home;
    folders_.cache = home / "cache";
    folders_.downloadFolder = home / "Downloads";
    delegate_ = Delegate();
    alerts_.shown.clear();
    const auto prefix = makeInstalledLayout(home.path());
    serve(test::makeArchive(c.entries));
    runSession();
    expectFailedCleanly(kUpdateVerifyFailedText);
    const auto versions = prefix / "lib/zindle";
    // Neither a 2.0-200 folder, nor a `previous` link, nor a half-unpacked folder may remain
    // beside the running version.
    EXPECT_EQ(namesIn(versions), (std::vector<std::string>{"1.0.0-1", "current"}));
    // This path lies outside the temporary home, so a file left there by anything else would fail
    // the test too.
    EXPECT_FALSE(std::filesystem::exists("/tmp/zindle-absolute"));
    EXPECT_FALSE(std::filesystem::exists(home / "escaped"));
  }
}

TEST_F(UpdateHttpsTest, DownloadsThatBreakTheFeedsPromisesAreDeleted) {
  const std::string archive = goodArchive();
  const auto digest = sha256(asBytes(archive));
  // A second key pair: its signature is well formed and covers the right digest, but does not
  // belong to the public key the engine was given.
  test::SigningKey foreign;
  struct Case {
    const char* name;
    Offer offer;
    std::function<void(test::UpdateServer&)> change;
  };
  // The promised length is moved 10 bytes either way. With a chunked response no length header
  // gives the difference away, so it can show only in the bytes received. The cap case promises
  // 268,435,457 bytes, one over 256 MiB. The replaced digest has the 64 hex digits of a SHA-256,
  // so its value is wrong and not its form.
  const Case cases[] = {
      {"longer than promised",
       with([&](Offer& o) { o.length = std::to_string(archive.size() - 10); }), nullptr},
      {"shorter than promised",
       with([&](Offer& o) { o.length = std::to_string(archive.size() + 10); }), nullptr},
      {"longer, without a length header",
       with([&](Offer& o) { o.length = std::to_string(archive.size() - 10); }),
       [](test::UpdateServer& s) { s.routes[kArchivePath].chunked = true; }},
      {"shorter, without a length header",
       with([&](Offer& o) { o.length = std::to_string(archive.size() + 10); }),
       [](test::UpdateServer& s) { s.routes[kArchivePath].chunked = true; }},
      {"over the cap", with([](Offer& o) { o.length = std::to_string((256ull << 20) + 1); }),
       nullptr},
      {"a digest mismatch", with([](Offer& o) { o.sha256 = std::string(64, '0'); }), nullptr},
      {"a foreign signature", with([&](Offer& o) { o.signature = foreign.sign(digest); }), nullptr},
      {"no signature", with([](Offer& o) { o.signature = ""; }), nullptr},
      {"the wrong type", Offer(),
       [](test::UpdateServer& s) { s.routes[kArchivePath].type = "text/plain"; }},
      {"a 404", Offer(), [](test::UpdateServer& s) { s.routes.erase(kArchivePath); }},
      {"a redirect on the same host", Offer(),
       [](test::UpdateServer& s) {
         // The fourth field is the redirect's target. Staying on the update host shows that the
         // redirect itself is refused, not just a foreign address.
         s.routes[kArchivePath] = {302, "", "",
                                   std::string("https://") + kUpdateHost +
                                       "/downloads/zindle/Zindle-3.0-notarized.zip",
                                   false};
       }},
      {"a redirect to another host", Offer(),
       [](test::UpdateServer& s) {
         s.routes[kArchivePath] = {302, "", "", "https://elsewhere.test/Zindle-2.0-notarized.zip",
                                   false};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_ = Delegate();
    alerts_.shown.clear();
    serve(archive, c.offer);
    // Comes after serve(), which would otherwise overwrite the altered route.
    if (c.change)
      c.change(*server_);
    runSession();
    expectFailedCleanly(kUpdateVerifyFailedText);
    // Looks for the target of the same-host redirect in every case's requests, as only that
    // redirect could bring it to this server.
    for (const auto& request : server_->requests)
      EXPECT_NE(request.path, "/downloads/zindle/Zindle-3.0-notarized.zip") << "not followed";
    // The server outlives the cases, so its record is emptied to keep each check to its own
    // session.
    server_->requests.clear();
  }
}

TEST_F(UpdateHttpsTest, FeedsThatCannotBeReadEndTheCheck) {
  struct Case {
    const char* name;
    std::function<void(test::UpdateServer&)> change;
  };
  const Case cases[] = {
      {"over 1 MiB",
       [](test::UpdateServer& s) {
         auto& feed = s.routes[ZindleUpdatePolicy::kFeedPath].body;
         // The 9 is the length of `<channel>`, so the comment lands just inside it and the feed
         // stays well-formed XML. The filler alone is 1,048,576 bytes, so with the rest the feed
         // is over 1 MiB and its size is the only thing wrong.
         feed.insert(feed.find("<channel>") + 9, "<!--" + std::string(1 << 20, 'x') + "-->");
       }},
      {"over 1 MiB, without a length header",
       [](test::UpdateServer& s) {
         auto& route = s.routes[ZindleUpdatePolicy::kFeedPath];
         route.body.insert(route.body.find("<channel>") + 9,
                           "<!--" + std::string(1 << 20, 'x') + "-->");
         // Without a length header the size cannot be known in advance, so the limit has to be
         // applied while the body arrives.
         route.chunked = true;
       }},
      {"the wrong type",
       [](test::UpdateServer& s) { s.routes[ZindleUpdatePolicy::kFeedPath].type = "text/html"; }},
      {"a 404", [](test::UpdateServer& s) { s.routes.clear(); }},
      {"a redirect",
       [](test::UpdateServer& s) {
         s.routes[ZindleUpdatePolicy::kFeedPath] = {301, "", "", "https://elsewhere.test/feed.xml",
                                                    false};
       }},
      {"not a feed",
       [](test::UpdateServer& s) { s.routes[ZindleUpdatePolicy::kFeedPath].body = "<html/>"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_ = Delegate();
    alerts_.shown.clear();
    serve(goodArchive());
    c.change(*server_);
    runSession();
    expectFailedCleanly(kUpdateFeedFailedText);
    // The archive is served correctly in each case, so a second request would mean that the engine
    // went on after a bad feed.
    EXPECT_EQ(server_->requests.size(), 1u) << "only the feed was asked for";
    server_->requests.clear();
  }
}

TEST_F(UpdateHttpsTest, ARefusedAddressFetchesNothingAndSaysSo) {
  for (const Offer& offer :
       {with([](Offer& o) {
          // Only the host differs from the good address; the second offer keeps the address and
          // changes only the installation type.
          o.url = "https://elsewhere.test/downloads/zindle/Zindle-2.0-notarized.zip";
        }),
        with([](Offer& o) { o.type = "package"; })}) {
    delegate_ = Delegate();
    alerts_.shown.clear();
    serve(goodArchive(), offer);
    runSession();
    expectFailedCleanly("업데이트 파일의 배포 주소를 확인할 수 없어요.");
    // The code and text are the delegate's own, which shows that its refusal reaches the user
    // unchanged and not as a general download failure.
    EXPECT_EQ(delegate_.aborted->code(), 2);
    ASSERT_EQ(server_->requests.size(), 1u);
    EXPECT_EQ(server_->requests[0].path, ZindleUpdatePolicy::kFeedPath);
    server_->requests.clear();
  }
}

TEST_F(UpdateHttpsTest, AnUpToDateBuildIsToldSoAndLaterDoesNothing) {
  // Equal to the offered build while the version text stays at 1.0.0, so the answer rests on the
  // build number and not on the version shown.
  bundle_.buildText = "200";
  serve(goodArchive());
  runSession();
  EXPECT_TRUE(delegate_.finished);
  EXPECT_FALSE(delegate_.found);
  EXPECT_EQ(alerts_.shown.back().message, "최신 버전을 쓰고 있어요");

  bundle_.buildText = "1";
  delegate_ = Delegate();
  alerts_.choices = {1};
  // Asks the same engine again: startSession() would build a new one and set the answer back to
  // 설치.
  engine_->checkForUpdates();
  ASSERT_TRUE(test::spinUntil([&] { return delegate_.finished; }));
  // The update is reported as found before the user answers, so `found` is set even though it was
  // put off, and putting it off is no error.
  EXPECT_EQ(delegate_.found, "2.0");
  EXPECT_FALSE(delegate_.aborted);
  // The record was not cleared in between, so this covers both checks.
  for (const auto& request : server_->requests)
    EXPECT_EQ(request.path, ZindleUpdatePolicy::kFeedPath) << "nothing downloaded after 나중에";
}

TEST_F(UpdateHttpsTest, ATricklingServerEndsTheCheckOrTheDownloadWithinItsBounds) {
  // A byte every 100 ms: each body would take far longer than the spin allows.
  const auto trickle = [](const std::string& path, std::size_t bytes = 1) {
    // The path and size are copied into the closure because it runs long after this call has
    // returned.
    return [path, bytes](test::UpdateServer& s) {
      s.routes[path].trickleMilliseconds = 100;
      s.routes[path].trickleBytes = bytes;
    };
  };
  const std::string archive = goodArchive();
  struct Case {
    const char* name;
    std::function<void(test::UpdateServer&)> change;
    std::optional<std::string> failure; // nothing: the update arrives
  };
  // The steady case sends an eighth of the archive plus one byte each time. For 8,000 bytes that
  // is 1,001 per 100 ms, so it is through in 8 pieces, and a single piece already exceeds the
  // 1,000 bytes demanded per half second. One byte at a time brings about 5.
  const Case cases[] = {
      {"a feed that never finishes", trickle(ZindleUpdatePolicy::kFeedPath), kUpdateFeedFailedText},
      {"an archive that trickles", trickle(kArchivePath), kUpdateVerifyFailedText},
      {"an archive slow but steady", trickle(kArchivePath, archive.size() / 8 + 1), std::nullopt},
  };
  // Must be set before runSession() builds the engine. The feed gets one deadline for the whole
  // body, while the archive is judged by its progress in each window, so a large download may take
  // long as long as it keeps moving.
  limits_ = {.feedDeadline = Duration(1.0),
             .progressWindow = Duration(0.5),
             .minimumProgress = archive.size() / 8};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    folders_.cache = home / "cache";
    folders_.downloadFolder = home / "Downloads";
    delegate_ = Delegate();
    alerts_.shown.clear();
    serve(archive);
    c.change(*server_);
    runSession();
    if (c.failure) {
      expectFailedCleanly(*c.failure);
    } else {
      EXPECT_FALSE(delegate_.aborted);
      // Without an installed layout an update that arrives is handed over, so the file in the
      // download folder is the proof of success.
      EXPECT_EQ(fileText(folders_.downloadFolder / "Zindle-2.0-notarized.zip"), archive);
    }
  }
}

TEST_F(UpdateHttpsTest, ACancelledDownloadStopsAndLeavesNothingBehind) {
  serve(goodArchive());
  // Keeps the download going long enough to be cancelled in the middle.
  server_->routes[kArchivePath].trickleMilliseconds = 100;
  // Does not wait for the end as runSession() would, because the session has to be still running
  // when it is cancelled.
  startSession();
  const auto updates = folders_.cache / "zindle/updates";
  // A name in the cache folder shows that the partial file exists, so the cancel below really has
  // something to remove.
  ASSERT_TRUE(test::spinUntil([&] { return !namesIn(updates).empty(); }));
  // Counted after the dialog offering the update, so that only an alert caused by the cancel would
  // change the number.
  const std::size_t alertsShown = alerts_.shown.size();

  engine_->cancelUpdate();
  // Checked without spinning: the session has ended and the partial file is gone by the time
  // cancelUpdate() returns.
  EXPECT_TRUE(delegate_.finished);
  ASSERT_TRUE(delegate_.aborted);
  EXPECT_EQ(alerts_.shown.size(), alertsShown) << "cancelled without a dialog";
  EXPECT_EQ(namesIn(updates), std::vector<std::string>{});
  // A cancelled session must not block the next check.
  EXPECT_TRUE(engine_->canCheckForUpdates());
}

TEST_F(UpdateHttpsTest, PartialDownloadsOfAKilledSessionGoAtTheNextStart) {
  const auto updates = folders_.cache / "zindle/updates";
  makePrivateFolder(updates);
  // The leftover is recognised by its name, `.download-` and a UUID. The file called "kept" lies
  // in the same folder without that form and must survive, so the cleanup may not simply empty the
  // folder.
  const std::string partial = ".download-" + makeUuid();
  std::ofstream(updates / partial) << "half an archive";
  std::ofstream(updates / "kept") << "not a download";
  engine_ = std::make_unique<UpdateEngine>(UpdatePlatform{*client_, appcast_, alerts_, scheduler_,
                                                          mainQueue_, defaults_, bundle_, folders_,
                                                          workspace_, application_},
                                           work_, key_.publicKey(), delegate_);
  // start() alone does the cleanup, before it returns and without a check for updates.
  engine_->start();
  EXPECT_EQ(namesIn(updates), std::vector<std::string>{"kept"});
}

} // namespace
} // namespace zindle::update_https_test
