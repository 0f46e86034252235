// ExchangeRates fetches what one US dollar buys in won, euro and yen from the rate
// service over HTTPS, accepts only a reply of exactly the expected shape, and keeps
// the last good table in memory and in "exchange-rates.json" in the storage folder.
// A table younger than an hour is answered without a request; requests are at most
// one per 30 seconds of uptime, and callers that come while one is under way wait
// for its answer. Every failure is the one failure text, or the cached table marked
// stale; without a host every fetch fails at once with the not-set-up text. Main thread only;
// answers come on the main thread, at once or later.
#pragma once

#include "base/failure.h"
#include "base/json.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zindle {

class Vault;

inline constexpr const char* kExchangeRatesCacheName = "exchange-rates.json";
inline constexpr const char* kExchangeErrorDomain = "Tindlebox.Exchange";
inline constexpr const char* kExchangeFailureText =
    "환율을 불러오지 못했어요. 인터넷 연결을 확인한 뒤 다시 시도해 주세요.";
// Without a host there is nothing to connect to; blaming the connection would mislead.
inline constexpr const char* kExchangeNotSetUpText = "환율 서비스가 설정되지 않았어요.";
// Replies and cache files of this many bytes or more are refused.
inline constexpr std::size_t kMaxExchangeRatesBytes = 32'000;

class ExchangeRates {
public:
  struct Row {
    std::string date; // "yyyy-MM-dd"
    std::string base;
    std::string quote;
    double rate = 0;
    bool operator==(const Row&) const = default;
  };

  struct Table {
    std::vector<Row> rows;
    double fetchedAt = 0; // seconds since 1970

    // {"rates": {"USD": 1, quote: rate...}, "dates": {quote: date...},
    //  "fetchedAt": milliseconds, "stale"}.
    Json payload(bool stale) const;
    Json json() const;
  };

  // The payload, or the failure.
  using Result = std::variant<Json, Failure>;
  using Completion = std::function<void(const Result&)>;

  struct Settings {
    std::string endpoint;  // empty: the rates are not set up and every fetch says so
    Duration deadline{15}; // for the whole request; `http` limits each wait
  };

  // `cache` is the storage folder the cache file lives in, or none. The cache file is
  // read here, once.
  ExchangeRates(Vault* cache, HttpClient& http, Clock& clock, Scheduler& scheduler,
                Settings settings);
  ~ExchangeRates();
  ExchangeRates(const ExchangeRates&) = delete;
  ExchangeRates& operator=(const ExchangeRates&) = delete;

  // `force` asks for a request even while the table is fresh; the throttle still
  // holds.
  void fetch(bool force, Completion completion);

  // The rate service's location for a host setting ("host" or "host:port"); none
  // for an empty or malformed one.
  static std::optional<std::string> endpointFor(std::string_view host);
  // A reply's body stamped with `now`; throws when it is not exactly three valid rows.
  static Table decode(std::span<const std::uint8_t> body, double now);
  static void validate(const std::vector<Row>& rows);
  static Failure failure();
  static Failure notSetUp();

  const std::optional<Table>& cached() const { return cached_; }
  bool lastFailure() const { return lastFailure_; }
  bool inFlight() const { return !waiting_.empty(); }

private:
  void loadCache();
  void saveCache(const Table& table);
  void start();
  void finish(std::optional<Table> table);

  Vault* cache_;
  HttpClient& http_;
  Clock& clock_;
  Scheduler& scheduler_;
  Settings settings_;
  std::optional<Table> cached_;
  std::vector<Completion> waiting_;
  std::optional<Duration> lastAttempt_; // uptime
  bool lastFailure_ = false;
  std::unique_ptr<HttpRequest> request_;
  std::unique_ptr<Timer> deadline_;
};

} // namespace zindle
