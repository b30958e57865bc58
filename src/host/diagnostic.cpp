// Formatting of input diagnostics.
#include "host/diagnostic.h"

// Builds diagnostics in three forms and turns them into one line of text. A line above zero
// selects source:line:column, otherwise a byte offset is shown if there is one, otherwise the
// source alone; further problems held in the diagnostic are not included.
std::string Diagnostic::text() const {
  std::string out = source;
  if (line > 0) {
    out += ":" + std::to_string(line) + ":" + std::to_string(column);
  } else if (byte_offset) {
    out += ": byte " + std::to_string(*byte_offset);
  }
  out += ": " + message;
  return out;
}

Diagnostic diagnostic_at(std::string_view source, int64_t line, int64_t column,
                         std::string message) {
  Diagnostic d;
  d.source = std::string(source);
  d.line = line;
  d.column = column;
  d.message = std::move(message);
  return d;
}

Diagnostic diagnostic_at_byte(std::string_view source, uint64_t offset, std::string message) {
  Diagnostic d;
  d.source = std::string(source);
  d.byte_offset = offset;
  d.message = std::move(message);
  return d;
}

Diagnostic diagnostic_in(std::string_view source, std::string message) {
  Diagnostic d;
  d.source = std::string(source);
  d.message = std::move(message);
  return d;
}

std::pair<int64_t, int64_t> line_and_column(std::string_view text, uint64_t offset) {
  int64_t line = 1;
  int64_t column = 1;
  // An offset past the end counts as the end of the text.
  const size_t end = offset < text.size() ? static_cast<size_t>(offset) : text.size();
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }
