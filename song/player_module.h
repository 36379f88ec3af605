// The player's version of the song as an XM module, to open in a tracker and
// hear beside the original: the order list, the notes, the drums and the
// ticks are the player's; the sounds, a square wave and seven drums made
// here, and their tuning are an approximation of the machine's.
//
// The module's layout: XM 1.04, linear frequencies, four channels.
//
//   channel 1, 2  the two tone channels: a note (instrument 1) where the tone
//                 changes, a key off where it goes silent, and at row 00 the
//                 tone or a key off whatever came before
//   channel 3     the drums: instrument 2 on the drum's key, C-4 to B-4
//   channel 4     the block's speed, Fxx at row 00
//
// Every block numbered below 100 (hex) becomes the pattern of its number, so
// that positions and patterns are numbered as in the original; a number
// below the highest that has no block is stored as the empty block modbake
// writes for a missing pattern. Blocks from 100 up, which no order entry can
// name, are left out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "song/song.h"
#include "xm/layout.h"
#include "xm/module_reader.h"

namespace modbake {

// What the player's version takes from the module's header, read in the same
// pass as the song.
struct PlayerModuleFacts {
    std::array<std::uint8_t, kNameSize> moduleName{};  // as stored
    std::uint16_t defaultBpm = 0;                      // as stored
    std::uint16_t defaultTempo = 0;                    // the default speed, as stored
    std::uint16_t patternCount = 0;                    // patterns 0 to patternCount - 1 are stored
    std::string version;                               // the program's, for the tracker name
};

PlayerModuleFacts playerModuleFacts(const ModuleHeader& header, std::string version);

// The header's BPM where a tracker takes it (32 to 255), else 125; its speed
// where a speed effect could set it (1 to 31), else 6.
std::uint16_t playerModuleBpm(const PlayerModuleFacts& facts);
std::uint16_t playerModuleSpeed(const PlayerModuleFacts& facts);

// The speed written at row 00 of a block's pattern: the speed the assembled
// song plays (assembledTicksPerRow), where it is 1 to 31. Speed 0 is written
// as 1, since F00 stops the song in FT2, and 32 or more (a low byte of 0
// included) as 31, since from F20 up the effect sets the BPM.
std::uint8_t playerModuleSpeedOf(const PatternBlock& block);

// The whole module, written in one pass over the blocks.
std::vector<std::uint8_t> writePlayerModule(const Song& song, const PlayerModuleFacts& facts);

// The name to save it under: the module's file name (its folders and its
// extension dropped) followed by "-player.xm"; "player.xm" for an empty name,
// as for standard input.
std::string playerModuleFileName(std::string_view modulePath);

}  // namespace modbake
