// Modules the end-to-end tests convert, shared with the assembler tests so
// that every song source the tests produce is also assembled and read back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "xm_builder.h"

namespace modbake::fixture {

// Two rows, one note: the smallest ordinary song.
XmBuilder smallModule();

// The three-position, two-pattern song worked out by hand in the design notes.
XmBuilder threePositionSong();

// The four-channel pattern worked out by hand in the design notes.
XmBuilder fourChannelPattern();

// Every module above and a few with edges the player must cope with: 256
// rows, a restart past the end, patterns the module does not store, a tempo
// past a byte, each in packed and unpacked form.
std::vector<std::pair<std::string, Bytes>> endToEndModules();

}  // namespace modbake::fixture
