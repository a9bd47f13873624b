#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tarnwick {

// How library code reports a failure: it returns an Expected, and the front end decides
// what the user sees of it (a message box, a line on stderr, an exit status). Library
// code does not print, show boxes or exit. The exceptions that remain are for faults
// that end a whole request at once (a .bas file that cannot be written, an emulated
// call that cannot go on) and for the command line's usage errors.

// What went wrong, in one line for the user that already names what it is about
// ("/home/ann/KVELLConfig.txt: Permission denied").
struct Error {
    std::string message;
};

// A value, or the error that kept it from being made. Test it before taking the value.
template <typename T, typename E = Error>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    const E& Error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

// Nothing to return: done, or the error.
template <typename E>
class [[nodiscard]] Expected<void, E> {
public:
    Expected() = default;
    Expected(E error) : error_(std::move(error)) {}

    explicit operator bool() const { return !error_.has_value(); }
    const E& Error() const { return *error_; }

private:
    std::optional<E> error_;
};

using Status = Expected<void>;

}  // namespace tarnwick
