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

void CompanionsController::exchangeRatesCommand(const Json& payload, const ReplyCallback& reply) {
  ExchangeRates* rates = state_.exchangeRates.get();
  if (!rates)
    return reply(std::nullopt, ExchangeRates::failure().description());
  // Only the Boolean true asks for a new table.
  rates->fetch(boolMember(payload, "refresh"), [reply](const ExchangeRates::Result& result) {
    if (const Json* table = std::get_if<Json>(&result))
      reply(*table, std::nullopt);
    else
      reply(std::nullopt, std::get<Failure>(result).description());
  });
}

} // namespace zindle
