#include "files/source_request.h"

#include "storage/vault.h"

#include <openssl/crypto.h>

namespace zindle {

SecretBytes AppDelegate::sourceAttachment(const std::string& id, const SecretBytes* key) const {
  constexpr const char* kNeedsAuthentication = "보호 파일의 원본 위치를 열려면 인증이 필요해요.";
  const std::optional<Json> card = store_.cards->card(id);
  const Json* flag = card ? member(*card, "protected") : nullptr;
  if (flag && flag->is_boolean() && flag->get<bool>()) {
    if (!key)
      throw Vault::failure(kNeedsAuthentication);
    ProtectedCard opened = store_.cards->readProtected(id, *key);
    if (!opened.attachment)
      throw Vault::failure(kNeedsAuthentication);
    return std::move(*opened.attachment);
  }
  CardStore::AttachmentRead read = store_.cards->readAttachment(id);
  SecretBytes data(read.data);
  OPENSSL_cleanse(read.data.data(), read.data.size());
  return data;
}

void AppDelegate::connectSource(const std::shared_ptr<SourceRequest>& request, bool) {
  // The open panel that proves a picked file by its content comes here.
  request->reply(Json(false), std::nullopt);
}

} // namespace zindle
