/*
 * Checks how exchange rates are fetched, shared between callers, kept fresh, throttled, cached on
 * disk and validated. The fixture gives each ExchangeRates it makes the same vault, HTTP fake,
 * clock and scheduler, so a second instance sees the cache file of the first, as after a restart.
 * A test calls fetch(), which either answers at once or opens a request; answer() then plays the
 * server, and the result lands in outcomes. Time moves only when a test moves the clock or the
 * scheduler. A failure with a table at hand answers that table marked stale, and without one an
 * error text.
 */
#include "companions/exchange_rates.h"

#include "storage/vault.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"
#include "support/manual_scheduler.h"
#include "support/store_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <unistd.h>

namespace zindle::exchange_rates_test {
namespace {

// What one request gets: a status with a body in pieces, or a broken connection.
struct Reply {
  // The defaults describe an ordinary success with no announced length, so a test names just what
  // differs.
  int status = 200;
  std::optional<std::uint64_t> contentLength{};
  std::vector<std::string> chunks{};
  // When this is set the connection breaks, and the three fields above are not used.
  std::optional<std::string> error{};
};

constexpr const char* kEndpoint = "https://rates.test/v2/rates?base=USD&quotes=KRW,EUR,JPY";
constexpr const char* kFailure =
    "환율을 불러오지 못했어요. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.";

// The order matters to Validation, which edits rows by index: KRW is 0, EUR 1, JPY 2. The EUR row
// carries an unknown key that has to be tolerated, and JPY has an earlier date and a whole number
// as its rate.
Json rows(double krw = 1350.5) {
  return Json::array({
      {{"date", "2024-05-01"}, {"base", "USD"}, {"quote", "KRW"}, {"rate", krw}},
      {{"date", "2024-05-01"}, {"base", "USD"}, {"quote", "EUR"}, {"rate", 0.93}, {"x", 1}},
      {{"date", "2024-04-30"}, {"base", "USD"}, {"quote", "JPY"}, {"rate", 155}},
  });
}

Reply good(double krw = 1350.5) {
  return Reply{.chunks = {rows(krw).dump()}};
}

// What one fetch answered: the payload, or the failure text.
struct Outcome {
  // fetch() fills exactly one of the two. Both are empty only in the default value that last()
  // returns when nothing has been answered yet.
  std::optional<Json> payload;
  std::optional<std::string> error;
};

struct Rates : ::testing::Test {
  // Calling this again within a test stands for a new start of the program: memory is empty, but
  // the cache file is still there.
  std::unique_ptr<ExchangeRates> make(std::string endpoint = kEndpoint) {
    return std::make_unique<ExchangeRates>(&store.vault(), http, clock, scheduler,
                                           ExchangeRates::Settings{.endpoint = endpoint});
  }
  // Answers the oldest request still open.
  bool answer(const Reply& reply) {
    for (std::size_t i = 0; i < http.requests.size(); ++i) {
      if (http.requests[i]->cancelled || answered.contains(i))
        continue;
      // Recorded before the reply goes out, because delivering it runs the callbacks of the fetch.
      answered.insert(i);
      if (reply.error)
        http.fail(i, *reply.error);
      else
        http.answerInChunks(i, reply.status, reply.contentLength, reply.chunks);
      return true;
    }
    // No request was waiting, which tests use to show that a given-up request can no longer be
    // answered.
    return false;
  }
  // Requests neither answered nor given up.
  std::size_t open() const {
    std::size_t count = 0;
    for (const auto& request : http.requests)
      count += !request->cancelled;
    return count;
  }
  // The callback may run before this returns, when memory, the throttle or a missing host decides
  // the answer, or later from answer() or a timeout.
  void fetch(ExchangeRates& rates, bool force) {
    rates.fetch(force, [this](const ExchangeRates::Result& result) {
      if (const Json* payload = std::get_if<Json>(&result))
        outcomes.push_back({*payload, std::nullopt});
      else
        outcomes.push_back({std::nullopt, std::get<Failure>(result).description()});
    });
  }
  Outcome last() const { return outcomes.empty() ? Outcome{} : outcomes.back(); }
  std::filesystem::path cacheFile() { return store.vault().directory() / kExchangeRatesCacheName; }
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next make() reads it. An existing file is overwritten.
  void writeCache(const std::string& text) { std::ofstream(cacheFile()) << text; }

  test::StoreHarness store;
  test::FakeHttpClient http;
  test::FakeClock clock;
  // Built on the clock, so it has to be declared after it.
  test::ManualScheduler scheduler{clock};
  std::vector<Outcome> outcomes;
  std::set<std::size_t> answered;
};

TEST_F(Rates, TwoFetchesShareOneRequestAndAreAnsweredInCallOrder) {
  auto rates = make();
  std::vector<int> order;
  rates->fetch(false, [&](const ExchangeRates::Result&) { order.push_back(1); });
  fetch(*rates, false);
  // A forced fetch joins the open request as well instead of starting its own.
  rates->fetch(true, [&](const ExchangeRates::Result&) { order.push_back(3); });
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0]->url, kEndpoint);

  ASSERT_TRUE(answer(good()));
  // The second caller went through the fixture, so its answer is in outcomes and not in this list.
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  ASSERT_EQ(outcomes.size(), 1u);
  // USD is not in the reply; it is added as 1. Each quote keeps its own date, the unknown key of
  // the EUR row is gone, and fetchedAt is in milliseconds: 1,700,000,000 seconds times 1,000.
  EXPECT_EQ(last().payload,
            (Json{{"rates", {{"USD", 1.0}, {"KRW", 1350.5}, {"EUR", 0.93}, {"JPY", 155}}},
                  {"dates", {{"KRW", "2024-05-01"}, {"EUR", "2024-05-01"}, {"JPY", "2024-04-30"}}},
                  {"fetchedAt", 1'700'000'000'000.0},
                  {"stale", false}}));

  // The table is in the cache for the next start.
  auto next = make();
  ASSERT_TRUE(next->cached());
  EXPECT_EQ(next->cached()->payload(false), last().payload);
}

TEST_F(Rates, FreshThrottledForcedAndFailed) {
  auto rates = make();
  fetch(*rates, false);
  answer(good());

  struct Step {
    double seconds; // on from the step before
    bool force;
    std::optional<Reply> reply; // the request's answer; none: no request is made
    std::optional<bool> stale;  // none: the failure text
    double krw = 1350.5;
  };
  // The throttle counts from the last attempt, failed or not. The failure in the second step
  // blocks the next two, 10 and 20 seconds after it; 51 seconds after it the request goes out and
  // brings 1400. The forced fetch 29 seconds later is still held back, but answers a fresh table
  // because the last attempt succeeded.
  const std::vector<Step> steps = {
      {600, false, std::nullopt, false},                    // fresh: from memory
      {10, true, Reply{.status = 500}, true},               // forced: a request, which fails
      {10, true, std::nullopt, true},                       // throttled: stale as the last attempt
      {10, false, std::nullopt, true},                      // throttled, not fresh after a failure
      {31, false, good(1400), false, 1400},                 // a failure makes the table not fresh
      {29, true, std::nullopt, false, 1400},                // force does not pass the throttle
      {3600, false, Reply{.error = "offline"}, true, 1400}, // an hour old: a request
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    clock.advance(Duration(step.seconds));
    // Counted before the fetch, so each step checks for exactly one new request or none.
    const std::size_t before = http.requests.size();
    fetch(*rates, step.force);
    EXPECT_EQ(http.requests.size(), before + (step.reply ? 1 : 0)) << "step " << i;
    if (step.reply)
      answer(*step.reply);
    // Has to stop the test, because the next lines dereference the payload.
    ASSERT_TRUE(last().payload) << "step " << i;
    EXPECT_EQ((*last().payload)["stale"], *step.stale) << "step " << i;
    EXPECT_EQ((*last().payload)["rates"]["KRW"], step.krw) << "step " << i;
  }
}

TEST_F(Rates, WithoutATableEveryFailureIsTheOneText) {
  auto rates = make();
  fetch(*rates, false);
  answer(Reply{.status = 404});
  EXPECT_EQ(last().error, kFailure);
  // The throttle holds with no table too: the caller gets the failure text again and no second
  // request is made.
  fetch(*rates, true); // throttled
  EXPECT_EQ(last().error, kFailure);
  EXPECT_EQ(http.requests.size(), 1u);

  // 31 seconds are past the throttle, so this fetch reaches the server.
  clock.advance(Duration(31));
  fetch(*rates, false);
  answer(Reply{.status = 302}); // a redirection is not followed
  EXPECT_EQ(last().error, kFailure);
  EXPECT_EQ(http.delivered, 0u);
}

// No host set up: every fetch, forced or not and with a table cached, says so at once
// and makes no request; the connection is not blamed.
TEST_F(Rates, WithoutAHostEveryFetchSaysItIsNotSetUp) {
  // The table is as new as the clock, so it would count as fresh; the missing host has to be
  // noticed before freshness is looked at.
  writeCache(Json{{"rows", rows()}, {"fetchedAt", 1'700'000'000.0}}.dump());
  auto unset = make("");
  ASSERT_TRUE(unset->cached());
  for (const bool force : {false, true}) {
    fetch(*unset, force);
    EXPECT_EQ(last().error, "환율 서비스가 설정되지 않았어요.");
  }
  EXPECT_TRUE(http.requests.empty());
}

TEST_F(Rates, ARequestThatTakesLongerThanFifteenSecondsIsGivenUp) {
  auto rates = make();
  fetch(*rates, false);
  fetch(*rates, false);
  scheduler.advance(Duration(14.9));
  EXPECT_TRUE(outcomes.empty());
  // 14.9 and 0.2 make 15.1 seconds, just past the limit. Both callers shared the request, so both
  // are told.
  scheduler.advance(Duration(0.2));
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[1].error, kFailure);
  EXPECT_EQ(open(), 0u);
  // A late answer finds nobody.
  EXPECT_FALSE(answer(good()));
}

TEST_F(Rates, ACacheFromTheFutureIsLoadedButNeverFresh) {
  // One hour ahead of the clock, so its age is -3,600 seconds. A test for "younger than the limit"
  // alone would call it fresh until the clock caught up.
  writeCache(Json{{"rows", rows()}, {"fetchedAt", 1'700'000'000.0 + 3600}}.dump());
  auto rates = make();
  ASSERT_TRUE(rates->cached());
  fetch(*rates, false);
  EXPECT_EQ(http.requests.size(), 1u);
  answer(Reply{.status = 500});
  EXPECT_EQ((*last().payload)["stale"], true);
}

TEST_F(Rates, AClockSetBackThrottlesNothingAndMakesNothingFresh) {
  auto rates = make();
  fetch(*rates, false);
  answer(good());
  // The wall clock falls back a day while the uptime goes on by 31 seconds. Measured on the wall
  // clock the last attempt would lie in the future and could block requests for a day; the table's
  // age is negative, so it is not fresh either.
  clock.setNow(clock.now() - std::chrono::hours(24));
  clock.setUptime(clock.uptime() + Duration(31));
  fetch(*rates, false);
  EXPECT_EQ(http.requests.size(), 2u);
}

TEST_F(Rates, BodiesAreCutAtTheLimit) {
  const std::string table = rows().dump();
  // Trailing spaces are valid after a JSON value, so a padded body still parses and only its size
  // can make it fail. The size must not be below that of the table, or the subtraction wraps
  // around.
  auto padded = [&](std::size_t size) { return table + std::string(size - table.size(), ' '); };
  auto pieces = [](const std::string& text, std::size_t size) {
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < text.size(); at += size)
      chunks.push_back(text.substr(at, size));
    return chunks;
  };
  struct Case {
    const char* name;
    Reply reply;
    bool ok;
    std::size_t maxDelivered;
  };
  // The limit is 32,000 bytes and reaching it is already too much. An announced length of 32,000
  // is refused before any of the body is taken. A stream in pieces of 1,000 is stopped at the
  // 32nd, which would reach the limit, and 10 MB in pieces of 16,384 at the second, which would
  // make 32,768.
  const std::vector<Case> cases = {
      {"announced 32,000", Reply{.contentLength = 32'000, .chunks = {table}}, false, 0},
      {"announced 31,999", Reply{.contentLength = 31'999, .chunks = pieces(padded(31'999), 4096)},
       true, 31'999},
      {"streamed 31,999", Reply{.chunks = pieces(padded(31'999), 1000)}, true, 31'999},
      {"streamed 32,000", Reply{.chunks = pieces(padded(32'000), 1000)}, false, 31'999},
      {"streamed 10 MB", Reply{.chunks = pieces(padded(10'000'000), 16'384)}, false, 31'999},
  };
  for (const Case& c : cases) {
    auto rates = make();
    clock.advance(Duration(60));
    // Forced, because the table cached by an earlier case could otherwise answer without a
    // request.
    fetch(*rates, true);
    answer(c.reply);
    // A failure answers the table of the case before, marked stale.
    EXPECT_EQ(last().payload && !(*last().payload)["stale"], c.ok) << c.name;
    EXPECT_LE(http.delivered, c.maxDelivered) << c.name;
    EXPECT_EQ(open(), 0u) << c.name;
  }
}

TEST_F(Rates, Validation) {
  // Changes one field of one row, by default the KRW row, and leaves the rest valid, so a refusal
  // can come only from that change.
  auto replaced = [](const std::string& key, Json value, std::size_t at = 0) {
    Json list = rows();
    list[at][key] = std::move(value);
    return list;
  };
  auto without = [](const std::string& key) {
    Json list = rows();
    list[1].erase(key);
    return list;
  };
  Json four = rows();
  four.push_back(rows()[0]);
  Json two = rows();
  two.erase(2);
  // A table is taken whole or not at all: exactly one row for each of the three quotes, base USD,
  // a positive number as rate and a real calendar date. "EUR twice" still has three rows, but KRW
  // is missing from it.
  const std::vector<std::pair<std::string, Json>> refused = {
      {"four rows", four},
      {"two rows", two},
      {"EUR twice", replaced("quote", "EUR", 0)},
      {"another quote", replaced("quote", "GBP", 0)},
      {"rate 0", replaced("rate", 0)},
      {"negative rate", replaced("rate", -1)},
      {"rate as text", replaced("rate", "1350")},
      {"rate as a Boolean", replaced("rate", true)},
      {"base EUR", replaced("base", "EUR")},
      {"one-digit month", replaced("date", "2024-5-01")},
      {"no such day", replaced("date", "2023-02-29")},
      {"month 13", replaced("date", "2024-13-01")},
      {"time included", replaced("date", "2024-05-01T00")},
      {"date as a number", replaced("date", 20240501)},
      {"no rate", without("rate")},
      {"not a list", Json{{"rows", rows()}}},
      {"a row that is no object", Json::array({rows()[0], rows()[1], "JPY"})},
  };
  for (const auto& [name, body] : refused) {
    const std::string text = body.dump();
    EXPECT_THROW(ExchangeRates::decode(asBytes(text), 0), Failure) << name;
  }
  // Broken JSON has to surface as the same Failure as a wrong table, not as an exception of the
  // parser.
  EXPECT_THROW(ExchangeRates::decode(asBytes("[{"), 0), Failure);
  // 29 February exists in 2024 but not in 2023, which is refused above. The second argument comes
  // back as the fetch time.
  const std::string leap = replaced("date", "2024-02-29").dump();
  EXPECT_EQ(ExchangeRates::decode(asBytes(leap), 5).fetchedAt, 5);
}

TEST_F(Rates, CacheFilesAreReadOnlyWhenPlainSmallAndWhole) {
  const std::string table = Json{{"rows", rows()}, {"fetchedAt", 1'699'999'000.0}}.dump();
  // A new instance for each check, so the file as it is now is read and not a table already in
  // memory.
  auto loads = [&] { return make()->cached().has_value(); };

  writeCache(table + std::string(31'999 - table.size(), ' '));
  EXPECT_TRUE(loads()) << "31,999 bytes";
  writeCache(table + std::string(32'000 - table.size(), ' '));
  EXPECT_FALSE(loads()) << "32,000 bytes";
  // Cuts off the closing brace, as a write broken off at the end would.
  writeCache(table.substr(0, table.size() - 1));
  EXPECT_FALSE(loads()) << "malformed";
  writeCache(Json{{"rows", rows()}, {"fetchedAt", "어제"}}.dump());
  EXPECT_FALSE(loads()) << "no time";

  // The target holds a valid table, so it is the link itself that is refused and not what it
  // points to.
  const auto elsewhere = store.vault().directory().parent_path() / "elsewhere.json";
  std::ofstream(elsewhere) << table;
  std::filesystem::remove(cacheFile());
  std::filesystem::create_symlink(elsewhere, cacheFile());
  EXPECT_FALSE(loads()) << "a link";
  std::filesystem::remove(cacheFile());
  // Opening a FIFO for reading normally blocks until somebody writes to it, and here nobody does.
  ASSERT_EQ(mkfifo(cacheFile().c_str(), 0600), 0);
  EXPECT_FALSE(loads()) << "a FIFO, which must not hang the start";
  std::filesystem::remove(cacheFile());
}

TEST_F(Rates, ACacheThatCannotBeWrittenLeavesTheReplyAlone) {
  auto rates = make();
  // Set after the instance is made, so the failure meets the writing of the cache and not the
  // start.
  store.fileSystem().failAt("open", EACCES);
  fetch(*rates, false);
  answer(good());
  ASSERT_TRUE(last().payload);
  EXPECT_EQ((*last().payload)["stale"], false);
  EXPECT_FALSE(std::filesystem::exists(cacheFile()));
}

TEST(RatesEndpoint, OnlyAPlainHostMakesAnEndpoint) {
  EXPECT_EQ(ExchangeRates::endpointFor("rates.example.com"),
            "https://rates.example.com/v2/rates?base=USD&quotes=KRW,EUR,JPY");
  EXPECT_EQ(ExchangeRates::endpointFor("127.0.0.1:8443"),
            "https://127.0.0.1:8443/v2/rates?base=USD&quotes=KRW,EUR,JPY");
  // Each of these would change what the address means or is no plain host: a path with a query, a
  // user name, a fragment, a space, a letter outside ASCII. The empty host stands for none set up.
  for (const char* host : {"", "evil.test/x?", "user@rates.test", "rates.test#", "a b", "ß.test"})
    EXPECT_FALSE(ExchangeRates::endpointFor(host)) << host;
}

} // namespace
} // namespace zindle::exchange_rates_test
