// The built-in demo song: chords, bass and arpeggios through the machine's sounds, from a factory
// patch.
#include "cli/demo_song.h"

namespace {

// A raw string in the song-text format, parsed like a user's file. It begins right after the
// parenthesis so that line numbers in "<demo>" diagnostics count from its first comment; it must
// not contain the closing delimiter. Each pattern has 32 rows: at 4 ticks a beat that is 8 beats,
// or 5 seconds at tempo 96, so six patterns make 30 seconds. Sweeps are written out in even steps:
// in `dawn`, Filter1Cut climbs from 13000 to 24500 in 15 steps of about 767. First rows undo
// earlier settings, as `double` sets Osc1Mode back to 0 after `pulse`, so reordering the sequence
// changes the sound.
constexpr std::string_view kDemoSong =
    R"song(# zu tesslo demo: six sections of two bars, each showing another side of the machine.
# It starts from the factory patch Bright Saw Pluck, whose filter follows the keys, made
# quieter for six voices and held, with a gentler filter envelope.
tempo 96
ticks-per-beat 4
tracks 6
patch Bright Saw Pluck
set Osc1Mix=18000 Decay=88 Sustain=80
set Filter1Emph=12000 Filter1Envelope=18000 FilterDecay=90 FilterSustain=70

# ramp wave; the low-pass filter opens over a slow pad
pattern dawn
A-3 v92     | C-4 v92     | E-4 v92     | A-2 v110    |             |             | Attack=66 Release=84 Filter1Cut=13000
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=13767
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=14533
            |             |             |             |             |
            |             |             | off         |             |             | Filter1Cut=15300
            |             |             |             |             |
            |             |             | A-2 v100    |             |             | Filter1Cut=16067
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=16833
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=17600
            |             |             |             |             |
            |             |             | off         |             |             | Filter1Cut=18367
            |             |             |             |             |
F-3 v92     | A-3 v92     | C-4 v92     | F-2 v110    | C-5 v84     |             | Filter1Cut=19133
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=19900
            |             |             |             |             |
            |             |             |             | A-4 v84     |             | Filter1Cut=20667
            |             |             |             |             |
            |             |             | off         |             |             | Filter1Cut=21433
            |             |             |             |             |
            |             |             | F-2 v100    | E-5 v84     |             | Filter1Cut=22200
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=22967
            |             |             |             |             |
            |             |             |             | C-5 v84     |             | Filter1Cut=23733
            |             |             |             |             |
            |             |             | off         |             |             | Filter1Cut=24500
            |             |             |             | off         |
end

# shape and strength sweep the wave; the arpeggio echoes half a tick late
pattern shape
G-3 v90     | C-4 v90     | E-4 v90     | C-3 v110    | C-5 v100    | C-5 v60 d64 | Attack=40 Release=80 Osc1Shape=0
            |             |             |             |             |             | Osc1Strength=0
            |             |             |             | E-5 v80     | E-5 v60 d64 | Osc1Shape=1733
            |             |             |             |             |             | Osc1Strength=1333
            |             |             | C-3 v96     | G-5 v80     | G-5 v60 d64 | Osc1Shape=3467
            |             |             |             |             |             | Osc1Strength=2667
            |             |             |             | E-5 v80     | E-5 v60 d64 | Osc1Shape=5200
            |             |             |             |             |             | Osc1Strength=4000
            |             |             | C-3 v96     | C-6 v100    | C-6 v60 d64 | Osc1Shape=6933
            |             |             |             |             |             | Osc1Strength=5333
            |             |             |             | G-5 v80     | G-5 v60 d64 | Osc1Shape=8667
            |             |             |             |             |             | Osc1Strength=6667
            |             |             | C-3 v96     | E-5 v80     | E-5 v60 d64 | Osc1Shape=10400
            |             |             |             |             |             | Osc1Strength=8000
            |             |             |             | G-5 v80     | G-5 v60 d64 | Osc1Shape=12133
            |             |             |             |             |             | Osc1Strength=9333
G-3 v90     | B-3 v90     | D-4 v90     | G-2 v110    | B-4 v100    | B-4 v60 d64 | Osc1Shape=13867
            |             |             |             |             |             | Osc1Strength=10667
            |             |             |             | D-5 v80     | D-5 v60 d64 | Osc1Shape=15600
            |             |             |             |             |             | Osc1Strength=12000
            |             |             | G-2 v96     | G-5 v80     | G-5 v60 d64 | Osc1Shape=17333
            |             |             |             |             |             | Osc1Strength=13333
            |             |             |             | D-5 v80     | D-5 v60 d64 | Osc1Shape=19067
            |             |             |             |             |             | Osc1Strength=14667
            |             |             | G-2 v96     | B-5 v100    | B-5 v60 d64 | Osc1Shape=20800
            |             |             |             |             |             | Osc1Strength=16000
            |             |             |             | G-5 v80     | G-5 v60 d64 | Osc1Shape=22533
            |             |             |             |             |             | Osc1Strength=17333
            |             |             | G-2 v96     | D-5 v80     | D-5 v60 d64 | Osc1Shape=24267
            |             |             |             |             |             | Osc1Strength=18667
            |             |             |             | B-4 v80     | B-4 v60 d64 | Osc1Shape=26000
            |             |             |             |             |             | Osc1Strength=20000
end

# pulse wave; width tilts the spectrum; a resonant band-pass follows its envelope
pattern pulse
F-3 v96     | A-3 v96     | D-4 v96     | D-3 v110    | D-5 v90     |             | Osc1Mode=1 Osc1Shape=3000 Osc1Strength=6000 Filter1Mode=1 Filter1Cut=17000 Filter1Emph=21000 Filter1Envelope=24000 FilterAttack=20 FilterDecay=76 FilterSustain=20 Osc1Width=32767
            |             |             |             |             |
            |             |             |             | F-5 v90     |             | Osc1Width=31049
            |             |             | D-3 v90     |             | F-5 v70 d32
            |             |             |             | A-5 v90     |             | Osc1Width=29331
            |             |             |             |             |
            |             |             | D-3 v90     | F-5 v90     |             | Osc1Width=27614
            |             |             |             |             | F-5 v70 d32
            |             |             |             | D-6 v90     |             | Osc1Width=25896
            |             |             |             |             |
            |             |             | D-3 v90     | A-5 v90     |             | Osc1Width=24178
            |             |             |             |             | A-5 v70 d32
            |             |             | D-3 v90     | F-5 v90     |             | Osc1Width=22460
            |             |             |             |             |
            |             |             |             | A-5 v90     |             | Osc1Width=20742
            |             |             |             |             | A-5 v70 d32
E-3 v96     | G#3 v96     | B-3 v96     | E-2 v110    | E-5 v90     |             | Osc1Width=19025
            |             |             |             |             |
            |             |             |             | G#5 v90     |             | Osc1Width=17307
            |             |             | E-2 v90     |             | G#5 v70 d32
            |             |             |             | B-5 v90     |             | Osc1Width=15589
            |             |             |             |             |
            |             |             | E-2 v90     | G#5 v90     |             | Osc1Width=13871
            |             |             |             |             | G#5 v70 d32
            |             |             |             | E-6 v90     |             | Osc1Width=12153
            |             |             |             |             |
            |             |             | E-2 v90     | B-5 v90     |             | Osc1Width=10436
            |             |             |             |             | B-5 v70 d32
            |             |             | E-2 v90     | G#5 v90     |             | Osc1Width=8718
            |             |             |             |             |
            |             |             |             | B-5 v90     |             | Osc1Width=7000
            |             |             |             |             | B-5 v70 d32
end

# oscillator 2 an octave up, its double detuned; shift moves the harmonics
pattern double
A-3 v92     | C-4 v92     | E-4 v92     | A-2 v110    | E-5 v96     |             | Osc1Mode=0 Osc1Width=32767 Osc1Shape=6000 Osc1Strength=4000 Filter1Mode=0 Filter1Cut=21000 Filter1Emph=14000 Filter1Envelope=19000 Osc2Mode=0 Osc2Width=26000 Osc2Pitch=32768 Osc2Mix=12000 Osc2Double=30000 Osc2DblPitch=16480 Osc2DblPitchLin=17100 Osc1Shift=0
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |             | Osc1Shift=500
            |             |             |             | D-5 v96     |
            |             |             |             |             |
            |             |             | off         | C-5 v96     |             | Osc1Shift=1000
            |             |             |             |             |
            |             |             | A-2 v92     | B-4 v96     |
            |             |             |             |             |             | Osc1Shift=1500
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             | C-5 v96     |             | Osc1Shift=2000
            |             |             |             |             |
            |             |             | off         |             |
            |             |             |             |             |             | Osc1Shift=2500
F-3 v92     | A-3 v92     | C-4 v92     | F-2 v110    | A-4 v96     |
            |             |             |             |             |
            |             |             |             |             |             | Osc1Shift=3000
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |             | Osc1Shift=3500
            |             |             | off         | C-5 v96     |
            |             |             |             |             |
            |             |             | F-2 v92     | F-5 v96     |             | Osc1Shift=4000
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             | E-5 v96     |             | Osc1Shift=0
            |             |             |             |             |
            |             |             | off         |             |
            |             |             |             | off         |
end

# strummed chords: delayed triggers through a resonant filter envelope, low-pass then high-pass
pattern pluck
F-3 v100    | A-3 v100 d20 | C-4 v100 d40 | F-2 v112    |             |             | Osc2Mix=6000 Osc1Shift=0 Filter1Cut=10000 Filter1Emph=25000 Filter1Envelope=27000 FilterAttack=0 FilterDecay=74 FilterSustain=0 Decay=84 Sustain=40
            |             |             |             |             |
            |             |             |             | A-5 v80 d64 |
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |
F-3 v100    | A-3 v100 d20 | C-4 v100 d40 |             |             |
            |             |             |             |             |
            |             |             |             | C-6 v80 d64 |
            |             |             |             |             |
            |             |             |             | A-5 v80 d64 |
            |             |             |             |             |
F-3 v100    | A-3 v100 d20 | C-4 v100 d40 | off         |             |
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |
G-3 v100 d40 | B-3 v100 d20 | D-4 v100    | G-2 v112    |             |             | Osc1Mode=1 Filter1Mode=2 Filter1Cut=16000 Filter1Emph=22000 Filter1Envelope=12000 Filter1KeyTrack=16384
            |             |             |             |             |
            |             |             |             | B-5 v80 d64 |
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |
G-3 v100 d40 | B-3 v100 d20 | D-4 v100    |             |             |
            |             |             |             |             |
            |             |             |             | D-6 v80 d64 |
            |             |             |             |             |
            |             |             |             | B-5 v80 d64 |
            |             |             |             |             |
G-3 v100 d40 | B-3 v100 d20 | D-4 v100    | off         |             |
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |
end

# a long A minor chord: the filter closes and the notes ring out
pattern close
A-3 v92     | C-4 v92     | E-4 v92     | A-2 v110    | B-4 v80 d64 |             | Filter1Mode=0 Filter1Emph=16000 Filter1Envelope=18000 FilterDecay=96 FilterSustain=60 Attack=70 Decay=92 Sustain=90 Release=84 Osc1Mode=0 Osc2Mix=10000 Osc1Shape=2000 Osc1Strength=0 Filter1Cut=24000
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=22875
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=21750
            |             |             |             |             |
            |             |             |             |             | E-5 v70
            |             |             |             |             |             | Filter1Cut=20625
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=19500
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=18375
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=17250
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |             | Filter1Cut=16125
            |             |             |             |             |
            |             |             |             |             |
off         | off         | off         | off         | off         | off         | Filter1Cut=15000
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |
            |             |             |             |             |
end

sequence dawn shape pulse double pluck close
)song";

}  // namespace

// Returns a view of the constant, with no copy; it stays valid for the whole run of the program,
// so a caller may keep it. The text still has to go through parse_song_text with the machine's
// layout, and its patch line is resolved afterwards by the caller.
std::string_view demo_song_text() { return kDemoSong; }
