// A problem found in an input, with the place it was found, and the answer of a parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct Diagnostic {
  std::string source;                   // the file name, or a name such as "<demo>" or "--set"
  int64_t line = 0;                     // 1-based; 0 when the input has no lines
  int64_t column = 0;                   // 1-based byte column in the line
  std::optional<uint64_t> byte_offset;  // for binary inputs such as MIDI files
  std::string message;                  // what is wrong and what was expected
  // Further problems found in the same input after this one, in the order found.
  std::vector<Diagnostic> also;

  // "song.txt:12:7: message", "song.mid: byte 1234: message" or "source: message".
  std::string text() const;
};

Diagnostic diagnostic_at(std::string_view source, int64_t line, int64_t column,
                         std::string message);
Diagnostic diagnostic_at_byte(std::string_view source, uint64_t offset, std::string message);
Diagnostic diagnostic_in(std::string_view source, std::string message);

// A piece of the input as messages show it: 'Osc1Pitch', 'C#9'.
std::string in_quotes(std::string_view text);

// The line and column of a byte offset into a text.
std::pair<int64_t, int64_t> line_and_column(std::string_view text, uint64_t offset);

// Either a value or the diagnostic that stopped it.
template <typename T>
class Outcome {
 public:
  Outcome(T value) : state_(std::move(value)) {}
  Outcome(Diagnostic error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const Diagnostic& error() const { return std::get<Diagnostic>(state_); }

 private:
  std::variant<T, Diagnostic> state_;
};
