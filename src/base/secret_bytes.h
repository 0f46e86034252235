// SecretBytes holds key material and revealed values. It cannot be copied, only
// moved or explicitly cloned, and wipes its memory with OPENSSL_cleanse when it is
// released or reassigned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Overwrites `size` bytes at `data` in a way the compiler cannot drop.
void wipeMemory(void* data, std::size_t size);

// An allocator that overwrites every block before giving it back, so a container
// that grows while it holds a secret leaves none of its earlier buffers behind.
template <typename T> struct WipingAllocator {
  using value_type = T;

  WipingAllocator() = default;
  template <typename U> WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* data, std::size_t count) noexcept {
    wipeMemory(data, count * sizeof(T));
    std::allocator<T>().deallocate(data, count);
  }
  template <typename U> friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) {
    return true;
  }
};

// Text that holds revealed content: every buffer it ever had is wiped when it is
// given up. Short texts sit inside the object itself; callers wipe those.
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

} // namespace zindle
