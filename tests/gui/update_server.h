// A local HTTPS update server for the desktop tests: libsoup's SoupServer on
// 127.0.0.1 with a certificate for the update host made at test time, a client that
// trusts it and reaches it through `remote-connectable` (so addresses keep the exact
// host and no port), Ed25519 keys, and archives built at test time.
#pragma once

#include "base/base64.h"
#include "base/crypto.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/soup_http_client.h"
#include "support/temp_dir.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/sysmacros.h>
#include <vector>

namespace zindle::test {

// Builds a throwaway HTTPS endpoint that answers under a fixed host name, plus the signed material
// a test can serve from it. makeCertificate writes the PEM pair that the UpdateServer constructor
// reads, so it has to run on the same folder first. A connection made through remote() resolves
// the host name with the process's default resolver, which useTestResolver must have replaced by
// then. The test fills `routes`, often with output of makeArchive, hex and SigningKey, and later
// reads `requests`. Requests, and the timers behind slow bodies, are served from the GLib main
// loop, so that loop must run while a client waits.
inline constexpr const char* kUpdateHost = "updates.zindle.test";

// A self-signed certificate for `host`, as PEM files in `folder`.
inline void makeCertificate(const std::filesystem::path& folder, const std::string& host) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  // X.509 versions count from zero, so 2 means version 3, the version that may carry the
  // extensions added below.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  // The validity starts an hour in the past, so a small clock difference does not make the
  // certificate not yet valid, and ends one day (86400 seconds) from now.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
  // Issuer and subject are the same name, which together with signing by its own key makes the
  // certificate self-signed.
  X509_set_issuer_name(certificate, name);
  X509V3_CTX context;
  // The extension values below are plain strings, so no configuration database is needed; the
  // context only names this certificate as both issuer and subject.
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  const std::string san = "DNS:" + host;
  // Host name checks look at the subject alternative name, and CA:TRUE lets the certificate serve
  // as its own trust anchor.
  for (const auto& [nid, value] : std::vector<std::pair<int, std::string>>{
           {NID_subject_alt_name, san}, {NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    // X509_add_ext stores a copy, so the extension is still ours to free; -1 appends it at the
    // end.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }
  // The signature covers the names, dates, key and extensions, so signing comes after all of them
  // are set.
  X509_sign(certificate, key, EVP_sha256());
  FILE* out = std::fopen((folder / "cert.pem").c_str(), "w");
  PEM_write_X509(out, certificate);
  std::fclose(out);
  out = std::fopen((folder / "key.pem").c_str(), "w");
  // With no cipher and no passphrase the key is written unencrypted, so the server can load it
  // without a prompt.
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  X509_free(certificate);
  EVP_PKEY_free(key);
}

// An Ed25519 key pair made at test time.
class SigningKey {
public:
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
  ~SigningKey() { EVP_PKEY_free(key_); }
  // The object owns the raw key pointer, and a copy would free it a second time.
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  std::vector<std::uint8_t> publicKey() const {
    // A raw Ed25519 public key is 32 bytes. `length` passes the room available in and receives the
    // size written.
    std::vector<std::uint8_t> raw(32);
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_, raw.data(), &length);
    return raw;
  }
  // Base64 of the signature of `message`.
  std::string sign(std::span<const std::uint8_t> message) const {
    // An Ed25519 signature has a fixed length of 64 bytes, so no first call is needed to ask for
    // the size.
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses a
    // separate digest here. For the same reason the message is signed in one call and not in
    // updates.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(context, signature.data(), &length, message.data(), message.size());
    EVP_MD_CTX_free(context);
    return base64Encode(signature);
  }

private:
  EVP_PKEY* key_;
};

// Writes two lower case digits per byte, high half first: 0xaf gives 10 and 15, so "af". Empty
// input gives an empty string.
inline std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// One entry of a test archive.
struct ArchiveEntry {
  std::string path;
  std::string content; // a regular file's
  // Decides which other fields makeArchive reads: `content` counts only for AE_IFREG and
  // `linkTarget` only for AE_IFLNK.
  mode_t type = AE_IFREG;
  mode_t permissions = 0644;
  std::string linkTarget;
};

// A tar.xz (or zip) archive of `entries`, as bytes.
inline std::string makeArchive(const std::vector<ArchiveEntry>& entries, bool zip = false) {
  archive* a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_add_filter_xz(a);
    archive_write_set_format_pax_restricted(a);
  }
  // The whole archive is written to this fixed buffer of 8 MiB (8 << 20 = 8388608 bytes), so the
  // finished, compressed result has to fit in it.
  std::vector<char> buffer(8 << 20);
  std::size_t used = 0;
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.permissions);
    if (e.type == AE_IFLNK)
      archive_entry_set_symlink(entry, e.linkTarget.c_str());
    if (e.type == AE_IFCHR)
      archive_entry_set_rdev(entry, makedev(1, 3));
    // The entry's header carries the size, so it is set before the header is written and must
    // equal the number of bytes written after it.
    if (e.type == AE_IFREG)
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    archive_write_header(a, entry);
    if (e.type == AE_IFREG)
      archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the compressor and writes the archive's trailer, which still adds to `used`;
  // the bytes are complete only after this.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

// The entries of a release whose `bin/zindle --version` says `line`.
inline std::vector<ArchiveEntry> releaseEntries(const std::string& line) {
  // `line` lands between single quotes in a shell script, so it must not contain a single quote
  // itself. The binary has mode 0755 so that it can be run once unpacked.
  return {
      {"bin/", "", AE_IFDIR, 0755, ""},
      {"bin/zindle", "#!/bin/sh\necho '" + line + "'\n", AE_IFREG, 0755, ""},
      {"share/zindle/web/index.html", "<!doctype html>", AE_IFREG, 0644, ""},
      {"lib/zindle/web-extensions/README", "frame guard", AE_IFREG, 0644, ""},
  };
}

// A resolver that knows one name, the update host, at 127.0.0.1, and nothing else:
// the client then connects to the local server under the update host's own name,
// which its certificate is checked against.
inline GList* resolveTestHost(const gchar* hostname, GResolverNameLookupFlags flags,
                              GError** error) {
  // An IPv6-only lookup fails even for the known host, because the one address on offer is IPv4
  // and so is the listening socket.
  if (g_strcmp0(hostname, kUpdateHost) != 0 || (flags & G_RESOLVER_NAME_LOOKUP_FLAGS_IPV6_ONLY)) {
    g_set_error_literal(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "unknown test host");
    return nullptr;
  }
  // The caller owns the list and its address, and releases both with g_resolver_free_addresses.
  return g_list_append(nullptr, g_inet_address_new_from_string("127.0.0.1"));
}

// GObject needs the parent structure as the first member, so that a pointer to this type is also a
// valid GResolver pointer. The class structure follows the same rule.
struct TestResolver {
  GResolver parent;
};
struct TestResolverClass {
  GResolverClass parent;
};

// The static local registers the type once, on the first call; GLib does not accept a second
// registration under the same name.
inline GType testResolverType() {
  static const GType type = g_type_register_static_simple(
      G_TYPE_RESOLVER, "ZindleTestResolver", sizeof(TestResolverClass),
      [](gpointer klass, gpointer) {
        // Class initialisation overrides the blocking, asynchronous and finish lookups by name,
        // each with and without flags, so whichever one GIO calls ends in resolveTestHost. The
        // lambdas capture nothing, which lets them convert to plain function pointers.
        auto* resolver = static_cast<GResolverClass*>(klass);
        resolver->lookup_by_name = [](GResolver*, const gchar* name, GCancellable*,
                                      GError** error) {
          return resolveTestHost(name, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, error);
        };
        resolver->lookup_by_name_with_flags =
            [](GResolver*, const gchar* name, GResolverNameLookupFlags flags, GCancellable*,
               GError** error) { return resolveTestHost(name, flags, error); };
        const auto async = [](GResolver* self, const gchar* name, GResolverNameLookupFlags flags,
                              GCancellable* cancellable, GAsyncReadyCallback callback,
                              gpointer data) {
          GTask* task = g_task_new(self, cancellable, callback, data);
          GError* error = nullptr;
          GList* found = resolveTestHost(name, flags, &error);
          // A lookup gives either a list or an error, and the task takes ownership of it. The
          // destroy function frees the list if nobody collects the result.
          if (found)
            g_task_return_pointer(task, found,
                                  reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
          else
            g_task_return_error(task, error);
          // This drops only our own reference; the task stays alive until its callback has run.
          g_object_unref(task);
        };
        resolver->lookup_by_name_with_flags_async = async;
        resolver->lookup_by_name_async = [](GResolver* self, const gchar* name,
                                            GCancellable* cancellable, GAsyncReadyCallback callback,
                                            gpointer data) {
          GTask* task = g_task_new(self, cancellable, callback, data);
          GError* error = nullptr;
          GList* found = resolveTestHost(name, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, &error);
          if (found)
            g_task_return_pointer(task, found,
                                  reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
          else
            g_task_return_error(task, error);
          g_object_unref(task);
        };
        // Serves both finish slots, since both asynchronous lookups return a GTask. Propagating
        // hands the list to the caller, or fills `error` and returns null.
        const auto finish = [](GResolver*, GAsyncResult* result, GError** error) {
          return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
        };
        resolver->lookup_by_name_with_flags_finish = finish;
        resolver->lookup_by_name_finish = finish;
      },
      sizeof(TestResolver), nullptr, static_cast<GTypeFlags>(0));
  return type;
}

// Makes the test resolver the process's default.
inline void useTestResolver() {
  GObjectPtr<GResolver> resolver(
      static_cast<GResolver*>(g_object_new(testResolverType(), nullptr)));
  // GLib takes its own reference, so the resolver outlives this local. From here on, lookups
  // through the default resolver fail for other names throughout the process.
  g_resolver_set_default(resolver.get());
}

// The update server. Each path answers as set in `routes`; every request is
// recorded with the names of its headers.
class UpdateServer {
public:
  // An empty `type` or `location` leaves that header out of the response.
  struct Route {
    unsigned status = 200;
    std::string type;
    std::string body;
    std::string location; // for a redirect
    bool chunked = false; // no Content-Length
    // Sent slowly when set: `trickleBytes` of the body every `trickleMilliseconds`,
    // without a Content-Length.
    unsigned trickleMilliseconds = 0;
    std::size_t trickleBytes = 1;
  };
  struct Request {
    std::string path;
    // Header values are not kept, and a header sent twice appears once.
    std::set<std::string> headers; // lower case
    // Stays empty when the client sent no such header.
    std::string userAgent;
  };

  explicit UpdateServer(const std::filesystem::path& folder) {
    GErrorOut error;
    GObjectPtr<GTlsCertificate> certificate(g_tls_certificate_new_from_files(
        (folder / "cert.pem").c_str(), (folder / "key.pem").c_str(), error.receive()));
    EXPECT_TRUE(certificate) << (error ? error.get()->message : "");
    server_.reset(
        SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate.get(), nullptr)));
    // Without a path the handler takes every request. It receives `this` as a raw pointer, so the
    // server object must stay at one address, which the deleted copies ensure.
    soup_server_add_handler(server_.get(), nullptr, handle, this, nullptr);
    GErrorOut listening;
    // Port 0 lets the system pick a free port, so servers running at the same time do not collide.
    EXPECT_TRUE(
        soup_server_listen_local(server_.get(), 0,
                                 static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_HTTPS |
                                                                      SOUP_SERVER_LISTEN_IPV4_ONLY),
                                 listening.receive()))
        << (listening ? listening.get()->message : "");
    // The chosen port is known only once the server listens, so it is read back from the listening
    // address. The caller owns the list and its URIs.
    GSList* uris = soup_server_get_uris(server_.get());
    port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // The update host's own name (so TLS checks the certificate against it) at the
    // server's port.
    remote_.reset(
        G_NETWORK_ADDRESS(g_network_address_new(kUpdateHost, static_cast<guint16>(port_))));
  }

  // Timers and signal handlers hold raw pointers to the drips, so they are removed before the
  // drips are destroyed.
  ~UpdateServer() {
    for (const auto& drip : drips_)
      drip->stop();
  }
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // The pointer is borrowed and stays valid only as long as this server.
  GSocketConnectable* remote() const { return G_SOCKET_CONNECTABLE(remote_.get()); }

  // Looked up anew for each request, so a test may change an answer between two requests. The
  // match is on the exact path.
  std::map<std::string, Route> routes;
  // In order of arrival, including requests that were answered with 404.
  std::vector<Request> requests;

private:
  // A body sent a piece at a time until it ends or the client goes away.
  struct Drip {
    // An own reference, which keeps the message alive between timer ticks.
    GObjectPtr<SoupServerMessage> message;
    std::string body;
    std::size_t sent = 0;
    std::size_t piece = 1;
    // Zero means that no timer is pending.
    guint source = 0;

    // May be called more than once: the destructor, both signals and the last tick all lead here,
    // and a cleared `source` keeps a timer from being removed twice.
    void stop() {
      if (source)
        g_source_remove(source);
      source = 0;
      if (message)
        g_signal_handlers_disconnect_by_data(message.get(), this);
    }
    static gboolean next(gpointer data) {
      auto& drip = *static_cast<Drip*>(data);
      SoupMessageBody* out = soup_server_message_get_response_body(drip.message.get());
      // The last piece may be shorter: a body of 10 bytes with a piece of 4 goes out as 4, 4 and
      // 2. An empty body gives 0 and is done on the first tick.
      const std::size_t count = std::min(drip.piece, drip.body.size() - drip.sent);
      soup_message_body_append(out, SOUP_MEMORY_COPY, drip.body.data() + drip.sent, count);
      drip.sent += count;
      const bool done = drip.sent == drip.body.size();
      if (done)
        soup_message_body_complete(out);
      // Lets libsoup send what was just appended; the message was paused when the request was
      // handled.
      soup_server_message_unpause(drip.message.get());
      if (!done)
        return G_SOURCE_CONTINUE;
      // The running timer ends through the return value below, so the id is cleared first to keep
      // stop() from removing it as well. stop() then only disconnects the signals.
      drip.source = 0;
      drip.stop();
      return G_SOURCE_REMOVE;
    }
  };

  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer data) {
    auto& self = *static_cast<UpdateServer*>(data);
    Request request{path, {}, ""};
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char*, gpointer names) {
          std::string lower(name);
          // Header names are case-insensitive, so one spelling lets tests look them up whatever
          // the client sent.
          for (char& c : lower)
            c = static_cast<char>(g_ascii_tolower(c));
          static_cast<std::set<std::string>*>(names)->insert(lower);
        },
        &request.headers);
    if (const char* agent = soup_message_headers_get_one(headers, "User-Agent"))
      request.userAgent = agent;
    // Recorded before the route lookup, so a request for an unknown path is seen too.
    self.requests.push_back(request);
    const auto route = self.routes.find(path);
    if (route == self.routes.end()) {
      soup_server_message_set_status(message, 404, nullptr);
      return;
    }
    const Route& r = route->second;
    soup_server_message_set_status(message, r.status, nullptr);
    SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
    if (!r.location.empty())
      soup_message_headers_replace(response, "Location", r.location.c_str());
    if (!r.type.empty())
      soup_message_headers_replace(response, "Content-Type", r.type.c_str());
    if (r.chunked || r.trickleMilliseconds)
      soup_message_headers_set_encoding(response, SOUP_ENCODING_CHUNKED);
    if (r.trickleMilliseconds) {
      // The drip lives on the heap, so its address, held by the timer and the signals, stays the
      // same when the vector grows.
      auto& drip = *self.drips_.emplace_back(std::make_unique<Drip>());
      drip.message.reset(SOUP_SERVER_MESSAGE(g_object_ref(message)));
      drip.body = r.body;
      // A piece of 0 bytes would never reach the end of the body, so at least 1 is sent per tick.
      drip.piece = std::max<std::size_t>(r.trickleBytes, 1);
      const auto gone =
          +[](SoupServerMessage*, gpointer data) { static_cast<Drip*>(data)->stop(); };
      g_signal_connect(message, "finished", G_CALLBACK(gone), &drip);
      g_signal_connect(message, "disconnected", G_CALLBACK(gone), &drip);
      drip.source = g_timeout_add(r.trickleMilliseconds, &Drip::next, &drip);
      // Without the pause libsoup would go on with the response as soon as the handler returns,
      // before the first piece exists.
      soup_server_message_pause(message);
      return;
    }
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    soup_message_body_append(body, SOUP_MEMORY_COPY, r.body.data(), r.body.size());
    soup_message_body_complete(body);
  }

  // One entry per slow response, kept after it ends until the server is destroyed.
  std::vector<std::unique_ptr<Drip>> drips_;
  GObjectPtr<SoupServer> server_;
  GObjectPtr<GNetworkAddress> remote_;
  unsigned port_ = 0;
};

} // namespace zindle::test
