#pragma once
#include <expected>
#include <string>
#include <utility>

namespace valix {

// A failure, carrying the French message meant for the user.
struct error {
  std::string message;
};

// The result of an operation that can fail.
template <class T>
using result = std::expected<T, error>;

// Shorthand for returning a failure: `return fail("fichier WAV invalide");`
inline std::unexpected<error> fail(std::string message) {
  return std::unexpected<error>(error{std::move(message)});
}

// An operation that gives nothing but may fail.
using status = result<void>;

// The refusal of values too large to compute with: a setting, or a file's samples, that would
// overflow the rendering.
inline constexpr const char* overflowMessage =
    "rendu impossible : valeurs trop grandes (réglage ou fichier hors limites)";

}  // namespace valix
