// Exchange-rate replies from the network and the cache file they are kept in: the
// input is both the reply's body and the cache found at the start.
#include "base/crypto.h"
#include "companions/exchange_rates.h"
#include "fuzz_input.h"
#include "storage/vault.h"
#include "support/fake_clock.h"
#include "support/fake_http_client.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>

using namespace zindle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body = fuzz::grownInput(fuzz::textOf(data, size));
  try {
    (void)ExchangeRates::decode(asBytes(body), 0);
  } catch (const Failure&) {
  }

  test::TempDir temp;
  Vault vault(temp / "store", randomKey());
  std::ofstream(vault.directory() / kExchangeRatesCacheName, std::ios::binary) << body;
  test::FakeClock clock;
  test::ManualScheduler scheduler(clock);
  test::FakeHttpClient http;
  ExchangeRates rates(&vault, http, clock, scheduler, {"https://rates.example/v1/latest"});
  bool answered = false;
  rates.fetch(true, [&](const ExchangeRates::Result&) { answered = true; });
  if (!http.requests.empty())
    http.answer(0, 200, "application/json", body);
  // Every reply, whatever it holds, ends the fetch with an answer.
  if (!answered)
    std::abort();
  return 0;
}
