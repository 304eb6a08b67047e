#pragma once
// The error value of every failing Windows call, and the result type that carries it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

namespace lattiro::win {

// An HRESULT-style code. A Win32 error e becomes 0x80070000 | (e & 0xFFFF), so a failure the
// system reported no code for (e = 0) is still a failure: 0x80070000.
class WinError {
  public:
    static constexpr WinError from_win32(std::uint32_t error) {
        return WinError(0x80070000u | (error & 0xFFFFu));
    }
    static constexpr WinError from_hresult(std::uint32_t hresult) { return WinError(hresult); }

    constexpr std::uint32_t code() const { return code_; }

    // The system's message for the code without trailing blanks or line breaks, a blank and
    // "(0x80070005)"; the code alone in that form when the system has no message for it.
    std::string text() const;

    friend constexpr bool operator==(WinError, WinError) = default;

  private:
    constexpr explicit WinError(std::uint32_t code) : code_(code) {}
    std::uint32_t code_;
};

// A value, or the error (by default the WinError of the failed call) that kept it from being produced.
template <class T, class E = WinError>
class Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

    const E& error() const { return std::get<1>(state_); }

    std::optional<T> to_optional() const { return ok() ? std::optional<T>(value()) : std::nullopt; }

  private:
    std::variant<T, E> state_;
};

template <class E>
class Result<void, E> {
  public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const E& error() const { return *error_; }

  private:
    std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace lattiro::win

template <>
struct fmt::formatter<lattiro::win::WinError> : fmt::formatter<std::string> {
    template <class Context>
    auto format(const lattiro::win::WinError& error, Context& ctx) const {
        return fmt::formatter<std::string>::format(error.text(), ctx);
    }
};
