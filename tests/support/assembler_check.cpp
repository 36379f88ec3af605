/*
 * Checks a written song by assembling it and walking the binary. assemble wraps the source in a
 * file that sets the origin, runs pasmo and collects the binary and the labels. checkAssembled
 * then follows addresses through that binary, from the order list to the blocks, and compares each
 * byte with the Song it is given. It stops at the first difference and returns it as text.
 */
#include "support/assembler_check.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "song/convert.h"
#include "support/run_program.h"
#include "xm/module_reader.h"

namespace modbake::fixture {
namespace {

// Has to match the digits the song writer puts in its labels, since the results are used to look
// them up: 5 gives 05, 256 gives 100.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%2.2x", value);
    return text;
}

// pasmo's symbol file: one "name EQU 0ABCDH" line per label.
std::map<std::string, std::uint32_t> readSymbols(const std::filesystem::path& path) {
    std::map<std::string, std::uint32_t> symbols;
    std::ifstream file(path);
    std::string name;
    std::string equ;
    std::string value;
    // Reads three words at a time, whatever the line ends.
    while (file >> name >> equ >> value) {
        if (equ != "EQU" || value.size() < 2) continue;
        // Drops the closing H before parsing: 08000H becomes 08000, which is 32768.
        symbols[name] = static_cast<std::uint32_t>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
    }
    return symbols;
}

}  // namespace

Assembly assemble(const std::filesystem::path& songSource) {
    const std::filesystem::path directory = songSource.parent_path();
    // The wrapper lies beside the song source and pasmo runs in that directory, so bare file names
    // are enough.
    writeFile(directory / "wrapper.asm",
              "\torg " + std::to_string(kSongOrigin) + "\n\tinclude \"" + songSource.filename().string() + "\"\n");
    // Outputs of an earlier run are removed, so that a file found afterwards comes from this one.
    std::filesystem::remove(directory / "song.bin");
    std::filesystem::remove(directory / "song.sym");
    const RunResult run = runProgram({"pasmo", "wrapper.asm", "song.bin", "song.sym"}, directory);
    Assembly assembly;
    assembly.status = run.status;
    assembly.messages = run.out + run.err;
    if (std::filesystem::exists(directory / "song.bin")) assembly.binary = readFile(directory / "song.bin");
    if (std::filesystem::exists(directory / "song.sym")) assembly.symbols = readSymbols(directory / "song.sym");
    return assembly;
}

Song expectedSong(const Bytes& bytes) {
    SongResult result = convertModule(ByteView(bytes.data(), bytes.size()));
    return result.error ? Song{} : std::move(result.song);
}

std::string checkAssembled(const std::filesystem::path& songSource, const Song& expected) {
    const Assembly assembly = assemble(songSource);
    if (assembly.status != 0) return "pasmo failed: " + assembly.messages;
    const std::string& binary = assembly.binary;
    const auto& symbols = assembly.symbols;
    const auto byteAt = [&](std::uint32_t address) -> int {
        // An address below the origin wraps to a huge offset and so fails the bound below, like
        // one past the end.
        const std::uint32_t offset = address - kSongOrigin;
        // The cast keeps a stored 0xff at 255, apart from the -1 that means no such byte.
        return offset < binary.size() ? static_cast<std::uint8_t>(binary[offset]) : -1;
    };
    // Low byte first: 02 80 reads as 0x8002. If either byte is missing the result is negative, so
    // it cannot pass for the terminator.
    const auto wordAt = [&](std::uint32_t address) { return byteAt(address) | byteAt(address + 1) << 8; };

    std::ostringstream problems;
    if (!symbols.contains("module") || symbols.at("module") != kSongOrigin) return "module is not at the origin";
    // The order list: a word per position naming its block, then 0 and the loop.
    std::uint32_t address = kSongOrigin;
    // Leaves address just past the last order word, where the terminator is expected.
    for (std::size_t k = 0; k < expected.orders.size(); ++k, address += 2) {
        const std::string label = ".p" + hex(expected.orders[k]);
        if (!symbols.contains(label)) return "no label " + label;
        if (static_cast<std::uint32_t>(wordAt(address)) != symbols.at(label))
            return "order word " + std::to_string(k) + " does not point at " + label;
    }
    if (wordAt(address) != 0) return "no terminator after the order list";
    // Two bytes a position: loop position 1 gives 32770.
    const std::uint32_t loopAddress = kSongOrigin + 2 * expected.loopPosition;
    if (static_cast<std::uint32_t>(wordAt(address + 2)) != loopAddress || symbols.at(".loop") != loopAddress)
        return "the loop word does not point at the restart position";

    // Every block, at its label, as the player reads it. Counts and tempo
    // bytes wider than a byte keep their low byte, as the assembler stores them.
    for (const PatternBlock& block : expected.blocks) {
        const std::string label = ".p" + hex(block.index);
        if (!symbols.contains(label)) return "no label " + label;
        std::uint32_t at = symbols.at(label);
        if (byteAt(at) != (block.rowCount & 0xFF)) return label + ": wrong row count";
        if (byteAt(at + 1) != static_cast<int>(block.tempoByte & 0xFF)) return label + ": wrong tempo byte";
        at += 2;
        // Counts with the full row count, not the stored byte: a block of 256 rows stores 0 but
        // still has 256 values in each list.
        for (std::uint32_t row = 0; row < block.rowCount; ++row)
            if (byteAt(at + row) != expected.tone1(block)[row])
                return label + ": tone channel 1 differs at row " + hex(row);
        // The second list follows the first directly: with 64 rows they start 2 and 66 bytes into
        // the block.
        at += block.rowCount;
        for (std::uint32_t row = 0; row < block.rowCount; ++row)
            if (byteAt(at + row) != expected.tone2(block)[row])
                return label + ": tone channel 2 differs at row " + hex(row);
    }
    return "";
}

}  // namespace modbake::fixture
