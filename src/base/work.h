// Work is one queued unit of work: a callable taking nothing and returning nothing
// that may own move-only values (keys, buffers), which std::function cannot hold.
#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace zindle {

class Work {
public:
  Work() = default;

  template <typename F>
  requires(!std::same_as<std::decay_t<F>, Work> && std::invocable<std::decay_t<F>&>) Work(F&& f)
      : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(f))) {}

  Work(Work&&) noexcept = default;
  Work& operator=(Work&&) noexcept = default;

  explicit operator bool() const { return impl_ != nullptr; }
  void operator()() { impl_->call(); }

private:
  struct Concept {
    virtual ~Concept() = default;
    virtual void call() = 0;
  };
  template <typename F> struct Model final : Concept {
    explicit Model(F&& f) : f(std::move(f)) {}
    explicit Model(const F& f) : f(f) {}
    void call() override { f(); }
    F f;
  };

  std::unique_ptr<Concept> impl_;
};

} // namespace zindle
