/*
 * Answers rate requests from memory or from the network, with a file that carries the last table
 * over to the next start. fetch() picks the source; when a request is needed it parks the
 * completion in waiting_, start() passes the reply to decode(), and the ways a request can end
 * meet in finish(), which updates cached_ and lastFailure_ and answers the callers. A non-empty
 * waiting_ is the sign that a request is under way. The file passes the same parsing and
 * validation as a reply, so cached_ holds only tables that validate() accepted.
 */
#include "companions/exchange_rates.h"

#include "storage/vault.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace zindle {
namespace {

constexpr double kFreshSeconds = 3600;
constexpr Duration kThrottle{30};
constexpr const char* kRatesPath = "/v2/rates?base=USD&quotes=KRW,EUR,JPY";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Expects digits only; isDay() checks that first and passes at most four, so the int cannot
// overflow.
int number(std::string_view digits) {
  int value = 0;
  for (const char c : digits)
    value = value * 10 + (c - '0');
  return value;
}

// "yyyy-MM-dd" that names a real day of the Gregorian calendar, written the one way
// it would be formatted back.
bool isDay(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!isDigit(text[i]))
      return false;
  }
  const int year = number(std::string_view(text).substr(0, 4));
  const int month = number(std::string_view(text).substr(5, 2));
  const int day = number(std::string_view(text).substr(8, 2));
  if (year < 1 || month < 1 || month > 12 || day < 1)
    return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 divides by 4 and not by 100, so 2024-02-29 passes; 1900 divides by 100 but not by 400, so
  // its February has 28 days; 2000 divides by 400 and has 29.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = month == 2 && leap ? 29 : kDays[month - 1];
  return day <= days;
}

ExchangeRates::Row rowOf(const Json& value) {
  if (!value.is_object())
    throw ExchangeRates::failure();
  const auto date = stringMember(value, "date");
  const auto base = stringMember(value, "base");
  const auto quote = stringMember(value, "quote");
  const Json* rate = member(value, "rate");
  if (!date || !base || !quote || !rate || !rate->is_number())
    throw ExchangeRates::failure();
  return {*date, *base, *quote, rate->get<double>()};
}

std::vector<ExchangeRates::Row> rowsOf(const Json& value) {
  if (!value.is_array())
    throw ExchangeRates::failure();
  std::vector<ExchangeRates::Row> rows;
  for (const Json& row : value)
    rows.push_back(rowOf(row));
  return rows;
}

Json parseBody(std::span<const std::uint8_t> body) {
  // Size and nesting are checked on the raw text, before the parser builds anything from it.
  if (body.size() >= kMaxExchangeRatesBytes)
    throw ExchangeRates::failure();
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  if (jsonTextNestedDeeperThan(text))
    throw ExchangeRates::failure();
  return parseJson(text);
}

} // namespace

Json ExchangeRates::Table::payload(bool stale) const {
  // The rows quote only the other three currencies, so the dollar's own rate of 1 is added here;
  // it gets no date.
  Json rates = {{"USD", 1.0}};
  Json dates = Json::object();
  for (const Row& row : rows) {
    rates[row.quote] = row.rate;
    dates[row.quote] = row.date;
  }
  // Seconds become milliseconds here: 1700000000 goes out as 1700000000000. json() keeps seconds,
  // the form loadCache() reads back.
  return {{"rates", std::move(rates)},
          {"dates", std::move(dates)},
          {"fetchedAt", fetchedAt * 1000},
          {"stale", stale}};
}

Json ExchangeRates::Table::json() const {
  Json list = Json::array();
  for (const Row& row : rows)
    list.push_back(
        {{"date", row.date}, {"base", row.base}, {"quote", row.quote}, {"rate", row.rate}});
  return {{"rows", std::move(list)}, {"fetchedAt", fetchedAt}};
}

ExchangeRates::ExchangeRates(Vault* cache, HttpClient& http, Clock& clock, Scheduler& scheduler,
                             Settings settings)
    : cache_(cache), http_(http), clock_(clock), scheduler_(scheduler),
      settings_(std::move(settings)) {
  loadCache();
}

ExchangeRates::~ExchangeRates() = default;

Failure ExchangeRates::failure() {
  return Failure(kExchangeErrorDomain, 1, kExchangeFailureText);
}

Failure ExchangeRates::notSetUp() {
  return Failure(kExchangeErrorDomain, 2, kExchangeNotSetUpText);
}

std::optional<std::string> ExchangeRates::endpointFor(std::string_view host) {
  if (host.empty() || host.size() > 255)
    return std::nullopt;
  for (const char c : host) {
    // Slash, question mark, number sign and at sign are outside this set, so the host text cannot
    // bring a path, query, fragment or user name of its own. Brackets and colons admit an IPv6
    // address with a port.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '.' ||
                       c == '-' || c == ':' || c == '[' || c == ']';
    if (!plain)
      return std::nullopt;
  }
  return "https://" + std::string(host) + kRatesPath;
}

void ExchangeRates::validate(const std::vector<Row>& rows) {
  if (rows.size() != 3)
    throw failure();
  std::set<std::string> quotes;
  for (const Row& row : rows)
    quotes.insert(row.quote);
  // With exactly three rows, equal sets mean that each quote occurs once: EUR, EUR, JPY shrinks to
  // two entries and is refused.
  if (quotes != std::set<std::string>{"EUR", "JPY", "KRW"})
    throw failure();
  for (const Row& row : rows) {
    if (row.base != "USD" || !std::isfinite(row.rate) || !(row.rate > 0) || !isDay(row.date))
      throw failure();
  }
}

ExchangeRates::Table ExchangeRates::decode(std::span<const std::uint8_t> body, double now) {
  std::vector<Row> rows = rowsOf(parseBody(body));
  validate(rows);
  return Table{std::move(rows), now};
}

void ExchangeRates::loadCache() {
  if (!cache_)
    return;
  FileSystem& fs = cache_->fileSystem();
  // Only a regular file of the folder's own, never through a link, and never more
  // than the limit is read.
  ScopedFd fd(fs, fs.open(cache_->directory() / kExchangeRatesCacheName,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd.valid())
    return;
  struct stat info {};
  // O_NONBLOCK kept the open from hanging on a named pipe; the type is checked on the open
  // descriptor, so that check and read concern the same file.
  if (fs.fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) >= kMaxExchangeRatesBytes)
    return;
  std::vector<std::uint8_t> bytes(kMaxExchangeRatesBytes);
  std::size_t length = 0;
  // A read may return less than asked, so this goes on to the end of the file or a full buffer. A
  // file that grew after fstat() and fills the buffer is refused by parseBody().
  while (length < bytes.size()) {
    const ssize_t n = fs.read(fd.get(), bytes.data() + length, bytes.size() - length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return;
    if (n == 0)
      break;
    length += static_cast<std::size_t>(n);
  }
  try {
    const Json document = parseBody(std::span(bytes.data(), length));
    const Json* fetchedAt = member(document, "fetchedAt");
    const Json* rows = member(document, "rows");
    if (!fetchedAt || !fetchedAt->is_number() || !rows)
      return;
    Table table{rowsOf(*rows), fetchedAt->get<double>()};
    validate(table.rows);
    if (std::isfinite(table.fetchedAt))
      cached_ = std::move(table);
  } catch (const std::exception&) {
    // No cache; nothing to report.
  }
}

void ExchangeRates::saveCache(const Table& table) {
  if (!cache_)
    return;
  try {
    cache_->writeSealed(asBytes(toJsonText(table.json())), kExchangeRatesCacheName);
  } catch (const std::exception&) {
    // The reply does not depend on the cache.
  }
}

void ExchangeRates::fetch(bool force, Completion completion) {
  if (!completion)
    return;
  if (settings_.endpoint.empty())
    return completion(notSetUp());
  // Comes before the freshness check: a caller arriving during a request gets that request's
  // result, even if the cached table is still young.
  if (!waiting_.empty()) {
    waiting_.push_back(std::move(completion));
    return;
  }

  const double now = epochSeconds(clock_.now());
  const Duration uptime = clock_.uptime();
  // After a failed request a young table is not enough, so the next call outside the throttle
  // tries again. A negative age, from a wall clock set back, is not fresh; 3599 seconds is, 3600
  // is not.
  if (!force && cached_ && !lastFailure_) {
    const double age = now - cached_->fetchedAt;
    if (age >= 0 && age < kFreshSeconds)
      return completion(cached_->payload(false));
  }
  // The uptime clock only moves forward, so a wall clock set back throttles nothing.
  if (lastAttempt_ && uptime - *lastAttempt_ < kThrottle) {
    if (cached_)
      return completion(cached_->payload(lastFailure_));
    return completion(failure());
  }

  lastAttempt_ = uptime;
  waiting_.push_back(std::move(completion));
  start();
}

void ExchangeRates::start() {
  auto body = std::make_shared<std::string>();
  HttpCallbacks callbacks;
  callbacks.response = [this](const HttpResponse& response) {
    // A body announced at the limit is not read at all.
    if (response.status != 200 ||
        (response.contentLength && *response.contentLength >= kMaxExchangeRatesBytes)) {
      finish(std::nullopt);
      return false;
    }
    return true;
  };
  callbacks.data = [this, body](std::string_view chunk) {
    // The body stays below the limit, so the subtraction cannot wrap: with 31,000 bytes held, a
    // chunk of 999 is taken and one of 1,000 ends the request.
    if (chunk.size() >= kMaxExchangeRatesBytes - body->size()) {
      finish(std::nullopt);
      return false;
    }
    body->append(chunk);
    return true;
  };
  callbacks.finished = [this, body](std::optional<std::string> error) {
    std::optional<Table> table;
    if (!error) {
      try {
        table = decode(asBytes(*body), epochSeconds(clock_.now()));
      } catch (const std::exception&) {
        // Only marks the reply as failed; the failure text is the same.
      }
    }
    finish(std::move(table));
  };
  request_ = http_.get(settings_.endpoint, std::move(callbacks));
  deadline_ = scheduler_.scheduleTimer(settings_.deadline, false, TimerMode::common,
                                       [this] { finish(std::nullopt); });
}

void ExchangeRates::finish(std::optional<Table> table) {
  // Whatever ended the request, it ends here (also from inside its own callbacks).
  request_.reset();
  deadline_.reset();
  // Set before the payload is built, because it becomes the stale mark: a failure answers with the
  // older table if there is one, and with the failure text only if there is none.
  lastFailure_ = !table;
  if (table) {
    cached_ = std::move(table);
    saveCache(*cached_);
  }
  Result result = cached_ ? Result(cached_->payload(lastFailure_)) : Result(failure());
  // The list is emptied before the completions run, so one that calls fetch() again does not add
  // to the list being walked.
  std::vector<Completion> waiting = std::move(waiting_);
  waiting_.clear();
  for (Completion& completion : waiting)
    completion(result);
}

} // namespace zindle
