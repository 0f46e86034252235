/*
 * Handles page commands by checking the payload, giving the work to a controller and answering
 * through `reply` with either a value or an error text, the other left empty. Copy, import and
 * timer answer before they return. Exchange rates and clipboard text may come later, so their
 * callbacks hold a copy of `reply` rather than a reference to the caller's.
 */
#include "app/inline_commands.h"

#include "base/base64.h"
#include "base/failure.h"
#include "base/secret_bytes.h"
#include "cards/cards_controller.h"
#include "companions/companions_controller.h"
#include "files/files_controller.h"

#include <cmath>
#include <variant>

namespace zindle {
namespace {

constexpr const char* kCopyRefusal = "복사할 내용이 너무 커요.";
constexpr const char* kTimerDeadlineDefault = "timerDeadline";
constexpr const char* kImportRefusal = "파일 크기 또는 형식 오류";

} // namespace

void copyCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  const Json* text = member(payload, "text");
  // The type is tested before get_ref, which throws on a value that is not a string. The size is
  // in bytes: 333,333 Hangul syllables of three bytes make 999,999 and pass, one more is refused.
  if (!text || !text->is_string() ||
      text->get_ref<const std::string&>().size() > kMaxCopiedTextBytes)
    return reply(std::nullopt, std::string(kCopyRefusal));
  reply(app.cards().copyPlainText(text->get_ref<const std::string&>()), std::nullopt);
}

void importFileCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  const Json* name = member(payload, "name");
  const Json* data = member(payload, "data");
  if (!name || !name->is_string() || !data || !data->is_string())
    return reply(std::nullopt, std::string(kImportRefusal));
  // Measured before decoding, so an oversized text costs nothing.
  const std::string& text = data->get_ref<const std::string&>();
  if (text.size() > kMaxImportedBase64Characters)
    return reply(std::nullopt, std::string(kImportRefusal));
  std::optional<Bytes> decoded = base64Decode(text);
  // The limit on the text does not bound the file tightly enough: 27,999,996 characters can decode
  // to 20,999,997 bytes, which pass the first check and are refused here.
  if (!decoded || decoded->size() > kMaxImportedFileBytes) {
    if (decoded)
      wipeMemory(decoded->data(), decoded->size());
    return reply(std::nullopt, std::string(kImportRefusal));
  }
  SecretBytes bytes(*decoded);
  // Wiped once SecretBytes has been built from it and before the reset, because freeing memory
  // does not clear it.
  wipeMemory(decoded->data(), decoded->size());
  decoded.reset();
  // A failure while staging reaches the page as its own text instead of leaving the handler as an
  // exception.
  try {
    reply(
        app.files().stageFile(std::move(bytes), name->get_ref<const std::string&>(), std::nullopt),
        std::nullopt);
  } catch (const std::exception& error) {
    reply(std::nullopt, errorText(error));
  }
}

void timerCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  CompanionsController::CompanionState& companions = app.companionsController().state();
  companions.timerSoundEnabled = boolMember(payload, "sound");
  // With the sound off this is false whatever the payload says.
  companions.timerInAppSoundReady =
      companions.timerSoundEnabled && boolMember(payload, "inAppSoundReady");
  // The deadline stays a double of milliseconds; only a finite number counts.
  const Json* deadline = member(payload, "deadline");
  // Cleared first, so a payload with a missing, non-numeric or infinite deadline ends the earlier
  // countdown instead of leaving it in place.
  companions.timerDeadline.reset();
  if (deadline && deadline->is_number() && std::isfinite(deadline->get<double>()))
    companions.timerDeadline = deadline->get<double>();
  UserDefaults& defaults = app.platform().defaults;
  // The stored default follows the state both ways; without the removal a cancelled deadline would
  // stay in the settings.
  if (companions.timerDeadline)
    defaults.setNumber(kTimerDeadlineDefault, *companions.timerDeadline);
  else
    defaults.remove(kTimerDeadlineDefault);

  std::optional<double> end;
  // Milliseconds become seconds with the fraction kept: 1,500,250 gives 1,500.25. Without a
  // deadline `end` stays empty, and the scheduling is still called.
  if (companions.timerDeadline)
    end = *companions.timerDeadline / 1000;
  app.companionsController().notificationScheduling().timer(end, companions.timerSoundEnabled,
                                                            boolMember(payload, "completed"));
  reply(Json(true), std::nullopt);
}

void exchangeRatesCommand(AppDelegate& app, const Json& payload, const ReplyCallback& reply) {
  ExchangeRates* rates = app.companionsController().state().exchangeRates.get();
  // With no rates object the page still gets an answer, the same kind of failure text as for a
  // fetch.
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

void clipboardCommand(AppDelegate& app, const Json&, const ReplyCallback& reply) {
  app.companionsController().capturableClipboardText(
      [reply](CompanionsController::ClipboardTextResult result) {
        if (const auto* failure = std::get_if<Failure>(&result))
          return reply(std::nullopt, failure->description());
        // The result belongs to this callback, so its text can be moved into the reply.
        reply(Json(std::get<std::string>(std::move(result))), std::nullopt);
      });
}

} // namespace zindle
