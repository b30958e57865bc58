// Plays a byte stream as the host's calls on one fresh machine and checks every answer.
#include "fuzz/machine_session.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "fuzz/byte_stream.h"
#include "fuzz/output_bound.h"
#include "params/value_display.h"
#include "plugin/entry_points.h"
#include "plugin/machine.h"
#include "plugin/machine_test_view.h"
#include "plugin/parameter_table.h"
#include "plugin/platform.h"

namespace {

constexpr int32_t kMaxRenderCount = 4096;
constexpr int32_t kMaxSampleRate = 768000;
constexpr int32_t kLeastHostSampleRate = 8000;
constexpr int32_t kMaxSamplesPerTick = 1000000;
constexpr int32_t kConstantTextLimit = 64;  // the longest constant text is far shorter
// Between calls the store holds one block per oscillator record; a build adds one more
// only for its own duration.
constexpr int32_t kTablesBetweenCalls = 2;
constexpr int32_t kQueueCapacity = 2;

// Installed as the message sink while a command runs, so the text a command sends goes nowhere.
void no_message(const char*, const char*) {}

// One session owns one machine from play to destruction. The stream is decoded strictly front to
// back, each action is followed by check_machine, and the first fault ends the run. Copying is
// deleted because the machine holds a pointer to timing_ and a copy would destroy base_ a second
// time.
class Session {
 public:
  Session(const uint8_t* data, std::size_t size, SessionScope scope)
      : in_(data, size), host_ranges_(scope == SessionScope::kHostRanges) {}
  // Covers every way out of play, early faults included; base_ is still null when creation failed.
  // Members outlive the destructor body, so timing_ is still valid while destroy runs.
  ~Session() {
    if (base_ != nullptr) base_->destroy(1);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string play() {
    base_ = CreateMachine();
    if (base_ == nullptr) return {};  // no memory: the host learns it as null, nothing to check
    // An unchecked downcast: it relies on CreateMachine handing out a Machine. view() dereferences
    // machine_, so no check may run before this line.
    machine_ = static_cast<Machine*>(base_);
    // The machine keeps this pointer, so later writes to timing_ reach it without being handed
    // over again.
    base_->timing = &timing_;
    for (int32_t i = 0; i < kGlobalParamCount; ++i) write(i, parameter(i).default_value);
    clear_rows();

    // The reads from here to initialise are the stream's header, and reordering them changes what
    // every stored input means. The track count is a byte modulo kMaxTracks + 1, so with 16 tracks
    // the byte 20 gives 3.
    base_->set_track_count(in_.in_range(0, kMaxTracks, 1));
    read_timing();
    base_->initialise(0);
    if (std::string fault = check_machine("initialise"); !fault.empty()) return fault;
    // check_machine passes over a null table, so this is where the first initialise is held to
    // having built both.
    if (view().settings().osc1_settings.table == nullptr ||
        view().settings().osc2_settings.table == nullptr) {
      return "initialise left an oscillator without a table";
    }

    // Ends because step always takes at least the opcode byte. An action cut short by the end of
    // the input still runs, with zeros for its missing operands.
    for (int action = 0; !in_.empty(); ++action) {
      std::string fault = step();
      // The empty name leaves out the "after" prefix, since the action number added below already
      // tells where the fault arose.
      if (fault.empty()) fault = check_machine("");
      if (!fault.empty()) {
        std::ostringstream where;
        where << "action " << action << ": " << fault;
        return where.str();
      }
    }
    return {};
  }

 private:
  std::string step() {
    // With 12 actions the byte 14 selects number 2, kWriteTrackRow. Adding or reordering actions
    // therefore gives existing inputs another meaning.
    const auto action =
        static_cast<HostAction>(in_.byte() % static_cast<uint8_t>(HostAction::kActionCount));
    switch (action) {
      case HostAction::kWriteGlobalBlock:
        // The host scope goes field by field through write, which can fold each value into its
        // range; the full scope puts raw bytes straight into the block.
        if (host_ranges_) {
          for (int32_t i = 0; i < kGlobalParamCount; ++i)
            write(i, static_cast<int32_t>(in_.number(param_width(i))));
        } else {
          for (std::size_t i = 0; i < kGlobalParamsSize; ++i) base_->global_values[i] = in_.byte();
        }
        return {};
      case HostAction::kWriteParameter: write_parameter(); return {};
      case HostAction::kWriteTrackRow: write_track_row(); return {};
      case HostAction::kTick:
        base_->tick();
        // With the bit clear, the blocks keep their contents and the next tick meets the same
        // values and rows again.
        if (in_.byte() & 1) {
          for (int32_t i = 0; i < kGlobalParamCount; ++i) write(i, parameter(i).no_value);
          clear_rows();
        }
        return {};
      case HostAction::kRender: return render(in_.in_range(0, kMaxRenderCount, 2), 1);
      case HostAction::kRenderRepeated: {
        // Read in its own statement because C++ leaves the order of argument evaluation open; two
        // reads inside one call could swap count and repeats between compilers.
        const int32_t count = in_.in_range(0, kMaxRenderCount, 2);
        return render(count, in_.in_range(1, 64, 1));
      }
      case HostAction::kSetTrackCount:
        // The cast lets negative counts through in both scopes: four bytes of 255 arrive as -1.
        base_->set_track_count(static_cast<int32_t>(in_.number(4)));
        return {};
      case HostAction::kStop: base_->stop(); return {};
      case HostAction::kInitialise:
        read_timing();
        base_->initialise(0);
        // Checked here as well as in play, so that a fault names initialise.
        return check_machine("initialise");
      case HostAction::kSetTickLength:
        timing_.samples_per_tick = in_.in_range(1, kMaxSamplesPerTick, 3);
        return {};
      case HostAction::kDescribeValue: return describe();
      case HostAction::kRunCommand: {
        const MessageSink previous = set_message_sink(no_message);
        base_->run_command(static_cast<int32_t>(in_.number(4)));
        set_message_sink(previous);
        return {};
      }
      case HostAction::kActionCount: break;
    }
    return {};
  }

  void read_timing() {
    // Three bytes are needed because both upper limits exceed 65535, the most two bytes can hold.
    timing_.sample_rate = in_.in_range(host_ranges_ ? kLeastHostSampleRate : 1, kMaxSampleRate, 3);
    timing_.samples_per_tick = in_.in_range(1, kMaxSamplesPerTick, 3);
  }

  // In the host scope a value outside the parameter's range folds back into it.
  void write(int32_t index, int32_t value) {
    const Parameter& p = parameter(index);
    // The no-value is exempt, as it may lie outside the range and folding would turn it into an
    // ordinary value.
    if (host_ranges_ && value != p.no_value && (value < p.min_value || value > p.max_value)) {
      const int32_t span = p.max_value - p.min_value + 1;
      // The remainder of a negative number is negative in C++, hence the added span and second
      // modulo. For a range 1..10 the value 0 gives -1, then 9, and lands on 10; the value 25
      // gives 4 and lands on 5.
      value = p.min_value + ((value - p.min_value) % span + span) % span;
    }
    write_field(p, base_->global_values + param_offset(index), value);
  }

  void clear_rows() {
    // Clears the rows of all kMaxTracks tracks, not just those in the current track count, so a
    // later, larger count finds no stale notes.
    for (int32_t t = 0; t < kMaxTracks; ++t) {
      uint8_t* row = base_->track_values + kTrackParamsSize * static_cast<std::size_t>(t);
      row[0] = 0;
      row[1] = 255;
      row[2] = 0;
    }
  }

  void write_parameter() {
    const int32_t index = in_.in_range(0, kGlobalParamCount - 1, 1);
    const Parameter& p = parameter(index);
    // Form and value are read whichever form is chosen, so this action takes the same number of
    // bytes each time and the actions after it stay aligned.
    const uint8_t form = in_.byte() % 4;
    const uint32_t raw = in_.number(2);
    int32_t value = p.no_value;
    switch (form) {
      case 1:
        value = p.min_value +
                static_cast<int32_t>(raw % static_cast<uint32_t>(p.max_value - p.min_value + 1));
        break;
      // In the host scope write still folds this value into the range.
      case 2: value = static_cast<int32_t>(raw); break;  // anything the field can hold
      case 3: value = (raw & 1) ? p.max_value : p.min_value; break;
      default: break;
    }
    write(index, value);
  }

  void write_track_row() {
    const int32_t track = in_.in_range(0, kMaxTracks - 1, 1);
    uint8_t* row = base_->track_values + kTrackParamsSize * static_cast<std::size_t>(track);
    const uint8_t form = in_.byte() % 3;
    const uint8_t a = in_.byte(), b = in_.byte(), c = in_.byte();
    // In the host scope form 0 falls through to the last branch and becomes a note end, so raw
    // bytes never reach a row there.
    if (form == 0 && !host_ranges_) {
      row[0] = a;
      row[1] = b;
      row[2] = c;
    } else if (form == 1) {
      // The octave goes in the high four bits and the semitone in the low four. For a = 123 the
      // octave is 3 and the semitone 12 % 12 + 1 = 1, giving 0x31. The semitone is at least 1, so
      // a note never equals the 0 of a cleared row.
      row[0] =
          static_cast<uint8_t>((a % 10) << 4 | (a / 10 % 12 + 1));  // octave 0..9, semitone 1..12
      row[1] = b % 129;
      row[2] = c % 128;
    } else {
      row[0] = 255;
      row[1] = 255;
      row[2] = 0;
    }
  }

  std::string render(int32_t count, int32_t repeats) {
    for (int32_t r = 0; r < repeats; ++r) {
      // A block that no longer fits the budget is skipped without a fault, though a smaller one
      // may still run later. A count of 0 costs nothing and is tested even when the budget is
      // spent.
      if (samples_left_ < count) return {};
      samples_left_ -= count;
      if (count == 0) {
        // Nothing may be written for a count of 0.
        float untouched = 1234.5f;
        if (base_->render(&untouched, 0, 0)) return "render answered true for count 0";
        if (untouched != 1234.5f) return "render wrote to the buffer for count 0";
      } else {
        // Exactly count floats, so that the address sanitizer sees any write past them, and
        // NaN in each, so that a sample render leaves unwritten fails the check.
        std::vector<float> out(static_cast<std::size_t>(count),
                               std::numeric_limits<float>::quiet_NaN());
        const bool answer = base_->render(out.data(), count, 0);
        std::string fault = check_rendered_block(out.data(), count, answer, machine_output_bound());
        if (!fault.empty()) return "render of " + std::to_string(count) + ": " + fault;
      }
      // Checked after each repeat, because a later block could hide a filter state that was out of
      // bounds at the end of this one.
      if (std::string fault = check_machine("render"); !fault.empty()) return fault;
    }
    return {};
  }

  std::string describe() {
    const uint8_t form = in_.byte();
    uint32_t index = in_.number(4);
    auto value = static_cast<int32_t>(in_.number(4));
    if ((form & 1) == 0) index %= kParamCount + 8;  // mostly real indexes, some just past
    // The remainder keeps its sign, so negative values are still tried: -1 stays -1.
    if ((form & 2) == 0) value %= 65536;            // mostly what a field can hold
    return check_value_text(index, base_->describe_value(index, value));
  }

  // The bookkeeping every call must leave in order, and every voice's filter states within
  // the bounds the filter promises at the end of each block.
  std::string check_machine(const char* after) {
    std::ostringstream fault;
    const MachineTestView machine = view();
    const int32_t tables = machine.table_store().size();
    const int32_t waiting = machine.rebuild_queue().size();
    if (tables < 0 || tables > kTablesBetweenCalls)
      fault << "table store holds " << tables << " blocks";
    if (waiting < 0 || waiting > kQueueCapacity)
      fault << "rebuild queue holds " << waiting << " entries";
    for (const OscillatorSettings* record :
         {&machine.settings().osc1_settings, &machine.settings().osc2_settings}) {
      // A null table is no fault here; a table that is set must be one the store still holds.
      if (record->table == nullptr) continue;
      bool stored = false;
      for (int32_t i = 0; i < tables; ++i)
        stored = stored || machine.table_store().at(i) == record->table;
      if (!stored) fault << "an oscillator plays a table the store does not hold";
    }
    for (int32_t v = 0; v < kMaxTracks; ++v) {
      const MultimodeFilter& filter = machine.voice(v).filter();
      const double bound = MultimodeFilter::kStateBound;
      // Written as a negated <= so that NaN fails too, since every ordered comparison with NaN is
      // false.
      if (!(std::fabs(filter.band()) <= bound) || !(std::fabs(filter.low()) <= bound) ||
          !std::isfinite(filter.prev_input())) {
        fault << "voice " << v << " filter state band " << filter.band() << " low " << filter.low()
              << " input " << filter.prev_input();
        break;
      }
    }
    const std::string text = fault.str();
    if (text.empty() || *after == '\0') return text;
    return std::string("after ") + after + ": " + text;
  }

  ByteStream in_;
  bool host_ranges_;
  // The rate and tick length given here last only until read_timing replaces them, ahead of the
  // first initialise.
  TimingInfo timing_{0, 0, 44100, 5512};
  MachineBase* base_ = nullptr;
  Machine* machine_ = nullptr;

  MachineTestView view() const { return MachineTestView(*machine_); }
  // Shared by all renders of the session; a new initialise does not refill it.
  int64_t samples_left_ = kSessionSampleBudget;
};

}  // namespace

std::string play_machine_session(const uint8_t* data, std::size_t size, SessionScope scope) {
  Session session(data, size, scope);
  return session.play();
}

std::string check_rendered_block(const float* out, int32_t count, bool answer, double bound) {
  bool all_zero = true;
  for (int32_t i = 0; i < count; ++i) {
    const float s = out[i];
    std::ostringstream fault;
    // Must come before the bound test: NaN compares false with everything, so fabs(s) > bound
    // would let it pass.
    if (!std::isfinite(s)) {
      fault << "sample " << i << " is not finite (" << s << ")";
    } else if (std::fpclassify(s) == FP_SUBNORMAL) {
      fault << "sample " << i << " is subnormal (" << s << ")";
    } else if (std::fabs(s) > bound) {
      fault << "sample " << i << " is " << s << ", beyond the bound " << bound;
    }
    if (!fault.str().empty()) return fault.str();
    all_zero = all_zero && s == 0.0f;
  }
  // The rule runs one way: true with an all-zero block is accepted. Negative zero counts as zero,
  // and so does an empty block.
  if (!answer && !all_zero) return "answered false for a block that is not all zeros";
  return {};
}

std::string check_value_text(uint32_t index, const char* text) {
  if (index >= static_cast<uint32_t>(kGlobalParamCount)) {
    if (text != nullptr) return "describe_value(" + std::to_string(index) + ") answered a text";
    return {};
  }
  if (text == nullptr) return "describe_value(" + std::to_string(index) + ") answered null";
  // The address tells the shared buffer from a constant text. A text in the buffer must start at
  // its first byte, and the search for its NUL stays within kValueTextSize.
  if (text >= value_text && text < value_text + kValueTextSize) {
    if (text != value_text) return "describe_value answered a pointer inside the text buffer";
    if (std::memchr(value_text, '\0', kValueTextSize) == nullptr) {
      return "describe_value(" + std::to_string(index) + ") left the text buffer without its NUL";
    }
    return {};
  }
  // A constant text: the address sanitizer reports any read past its end.
  if (strnlen(text, kConstantTextLimit) == kConstantTextLimit) {
    return "describe_value(" + std::to_string(index) + ") answered an unterminated constant";
  }
  return {};
}
