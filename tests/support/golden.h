// Expected song sources and messages of the whole-song fixtures, stored once
// as files in tests/golden/: NAME.asm, the song source, and NAME.messages,
// what the conversion prints.
//
// With MODBAKE_UPDATE_GOLDEN=1 in the environment, a comparison rewrites the
// file from the current output instead, for a change whose new output has
// been reviewed; the test then passes, and `git diff tests/golden` shows
// what changed.
#pragma once

#include <string>

namespace modbake::fixture {

// The stored text of tests/golden/NAME.
std::string golden(const std::string& name);

// Compares `actual` with tests/golden/NAME, or rewrites it (see above).
// Gives an empty string when they agree, else a short description.
std::string compareWithGolden(const std::string& name, const std::string& actual);

}  // namespace modbake::fixture
