// An HTTPS server on 127.0.0.1 for desktop tests: libsoup's SoupServer on a port the
// system chooses, with a certificate for 127.0.0.1 that libcrypto makes when the
// server starts. certificateFile() is what a client is told to trust. Every request
// is written down (path, query, Accept header) and answered by `respond`.
#pragma once

#include "platform/linux/glib_ptr.h"

#include <libsoup/soup.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zindle::test {

// The constructor does all the setup and reports no error itself: an early return leaves port_ at
// 0, so check ready() before using host(). Requests are handled on the main loop, which the test
// must keep running while it waits. `respond` is looked up for each request, so it can be replaced
// between them; while it is empty, the answer is 404.
class HttpsServer {
public:
  struct Request {
    std::string path;
    std::string query;
    std::string accept;
    bool cookie = false;
  };
  using Responder = std::function<void(SoupServerMessage*, const std::string& path)>;

  explicit HttpsServer(const std::filesystem::path& folder)
      : certificateFile_(folder / "server-ca.pem") {
    std::string certificate, key;
    makeCertificate(certificate, key);
    std::ofstream(certificateFile_) << certificate;
    GErrorOut error;
    // GIO takes the certificate and its private key from one PEM text, hence the joined string; -1
    // means it ends at the null byte. The file written above holds the certificate alone, since a
    // client needs no key to trust it.
    GObjectPtr<GTlsCertificate> tls(
        g_tls_certificate_new_from_pem((certificate + key).c_str(), -1, error.receive()));
    if (!tls)
      return;
    server_.reset(soup_server_new("tls-certificate", tls.get(), nullptr));
    soup_server_add_handler(server_.get(), nullptr, &HttpsServer::handle, this, nullptr);
    // Port 0 asks the system for a free port. IPv4 only, because the certificate names no IPv6
    // address.
    if (!soup_server_listen_local(server_.get(), 0,
                                  static_cast<SoupServerListenOptions>(
                                      SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY),
                                  error.receive()))
      return;
    // The chosen port is known only after listening, so it is read back from the server's address.
    // The caller owns both the list and its entries.
    GSList* uris = soup_server_get_uris(server_.get());
    if (uris)
      port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~HttpsServer() {
    // The server is null when the certificate could not be loaded.
    if (server_)
      soup_server_disconnect(server_.get());
  }
  // The handler is registered with this object's address, which a copy would not share.
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  bool ready() const { return port_ > 0; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& certificateFile() const { return certificateFile_; }

  Responder respond;
  std::vector<Request> requests;

private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<HttpsServer*>(data);
    GUri* uri = soup_server_message_get_uri(message);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    const char* accept = soup_message_headers_get_one(headers, "Accept");
    // Recorded before the answer, so a request whose responder pauses it still counts. A missing
    // query or Accept header becomes an empty string; for cookies only their presence is kept.
    self->requests.push_back({path ? path : "", g_uri_get_query(uri) ? g_uri_get_query(uri) : "",
                              accept ? accept : "",
                              soup_message_headers_get_one(headers, "Cookie") != nullptr});
    if (self->respond)
      self->respond(message, path ? path : "");
    else
      soup_server_message_set_status(message, 404, nullptr);
  }

  static std::string pem(const std::function<int(BIO*)>& write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own buffer, so the text is copied before the BIO is
    // freed.
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return text;
  }

  // A self-signed P-256 certificate for 127.0.0.1, valid for a day.
  static void makeCertificate(std::string& certificate, std::string& key) {
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting an hour back keeps the certificate from being not yet valid at the moment it is
    // first checked.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, pkey);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    // The address is listed as an IP entry because clients match it there, not in the common name.
    // CA:TRUE and keyCertSign let the same certificate act as its own authority.
    const std::pair<int, const char*> extensions[] = {
        {NID_subject_alt_name, "IP:127.0.0.1"},
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_key_usage, "critical,digitalSignature,keyCertSign"},
        {NID_ext_key_usage, "serverAuth"},
    };
    for (const auto& [nid, value] : extensions) {
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      // X509_add_ext stores a copy, so the extension is still ours to free.
      X509_add_ext(cert, extension, -1);
      X509_EXTENSION_free(extension);
    }
    // The signature covers every field set above, so signing comes last.
    X509_sign(cert, pkey, EVP_sha256());
    certificate = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
    key = pem([&](BIO* bio) {
      return PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    });
    X509_free(cert);
    EVP_PKEY_free(pkey);
  }

  std::filesystem::path certificateFile_;
  GObjectPtr<SoupServer> server_;
  int port_ = 0;
};

} // namespace zindle::test
