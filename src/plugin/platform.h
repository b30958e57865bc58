// What the machine asks of the operating system: one modal message, for the About command.
#pragma once

// Shows a modal message with an OK button and returns when it is closed. On Windows it
// is a message box without owner window; elsewhere it goes to the message sink.
void show_message(const char* caption, const char* text);

// Elsewhere than on Windows, where the message goes instead of a box. The default
// writes caption and text to standard error; tests put their own in its place.
using MessageSink = void (*)(const char* caption, const char* text);
MessageSink set_message_sink(MessageSink sink);  // answers the sink it replaces
