// SecretBytes holds key material and revealed values. It cannot be copied, only
// moved or explicitly cloned, and wipes its memory with OPENSSL_cleanse when it is
// released or reassigned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class SecretBytes {
public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size);
  explicit SecretBytes(std::span<const std::uint8_t> bytes);
  static SecretBytes fromString(std::string_view text);
  ~SecretBytes();

  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;

  // An explicit copy, for the few places that must hand the same key to two owners.
  SecretBytes clone() const { return SecretBytes(span()); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::span<const std::uint8_t> span() const { return bytes_; }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

  void wipe();

  friend bool operator==(const SecretBytes& a, const SecretBytes& b);

private:
  std::vector<std::uint8_t> bytes_;
};

// Overwrites a string that held a secret before it is released.
void wipeString(std::string& text);

} // namespace zindle
