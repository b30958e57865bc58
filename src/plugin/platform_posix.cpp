// The platform layer away from Windows: messages go to a replaceable sink.
#include <cstdio>

#include "plugin/platform.h"

namespace {

void write_to_stderr(const char* caption, const char* text) {
  std::fprintf(stderr, "%s\n%s", caption, text);
}

MessageSink current_sink = write_to_stderr;

}  // namespace

void show_message(const char* caption, const char* text) { current_sink(caption, text); }

MessageSink set_message_sink(MessageSink sink) {
  const MessageSink previous = current_sink;
  current_sink = sink != nullptr ? sink : write_to_stderr;
  return previous;
}
