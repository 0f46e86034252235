#include "companions/companions_controller.h"

namespace zindle {
namespace {

constexpr const char* kExchangeRatesHostDefault = "exchangeRatesHost";
constexpr Duration kRatesDeadline{15};

} // namespace

void CompanionsController::makeExchangeRates() {
  if (state_.exchangeRates || !store_.vault)
    return;
  // A host the user set wins over the build's; an empty or malformed one leaves the
  // rates unset, and every fetch says so at once.
  const std::string host =
      services_.defaults.string(kExchangeRatesHostDefault).value_or(ZINDLE_EXCHANGE_RATES_HOST);
  state_.exchangeRates = std::make_unique<ExchangeRates>(
      store_.vault.get(), services_.exchangeRatesHttp, services_.clock, services_.scheduler,
      ExchangeRates::Settings{
          .endpoint = ExchangeRates::endpointFor(host).value_or(""),
          .deadline = kRatesDeadline,
      });
}

} // namespace zindle
