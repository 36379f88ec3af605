// Modules the end-to-end tests convert, shared with the assembler tests so
// that every song source the tests produce is also assembled and read back.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/xm_builder.h"

namespace modbake::fixture {

// Two rows, one note: the smallest ordinary song.
XmBuilder smallModule();

// The three-position, two-pattern song worked out by hand in the design notes.
XmBuilder threePositionSong();

// The four-channel pattern worked out by hand in the design notes.
XmBuilder fourChannelPattern();

// A song worked out whole: its expected song source and messages are stored
// in tests/golden/NAME.asm and NAME.messages (see golden.h).
struct WholeSong {
    std::string name;
    XmBuilder xm;
};

inline void PrintTo(const WholeSong& song, std::ostream* os) { *os << song.name; }

// Every module above and a few with edges the player must cope with: 256
// rows, a restart past the end, patterns the module does not store, a tempo
// past a byte.
std::vector<WholeSong> wholeSongs();

// Every whole song, in packed and in unpacked form, named NAME_packed and
// NAME_unpacked.
std::vector<std::pair<std::string, Bytes>> endToEndModules();

// A small module with all the parts the converter reads, followed by bytes
// it does not read (where a tracker keeps its instruments): every cut of it
// before those bytes must fail cleanly.
Bytes sweepModule(Packing packing);
inline constexpr std::size_t kSweepTrailingBytes = 40;

// The inputs the fuzzer starts from, by name: every whole song in both forms,
// the sweep's module, and the old layouts of versions 1.02 and 1.03.
std::vector<std::pair<std::string, Bytes>> fuzzSeeds();

}  // namespace modbake::fixture
