#include "report/facts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "song/numbers.h"
#include "song/player.h"

namespace modbake::report {
namespace {

constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';
constexpr std::uint32_t kPatternNumbers = 256;  // an order entry is a byte

std::vector<ToneRun> toneRuns(std::span<const std::uint8_t> rowBytes) {
    std::vector<ToneRun> runs;
    for (std::uint32_t row = 0; row < rowBytes.size(); ++row) {
        const auto tone = toneOfRowByte(rowBytes[row]);
        if (tone == 0) continue;
        if (!runs.empty() && runs.back().tone == tone && runs.back().firstRow + runs.back().rows == row)
            ++runs.back().rows;
        else
            runs.push_back({row, 1, tone});
    }
    return runs;
}

std::size_t hashBlock(const PatternBlock& block, std::span<const std::uint8_t> tone1,
                      std::span<const std::uint8_t> tone2) {
    const auto text = [](std::span<const std::uint8_t> bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    return std::hash<std::string_view>{}(text(tone1)) ^ (std::hash<std::string_view>{}(text(tone2)) << 1) ^
           (std::size_t{block.rowCount} << 8) ^ block.tempoByte;
}

void findRepeats(const Song& song, std::vector<BlockFacts>& blocks) {
    std::unordered_map<std::size_t, std::vector<std::size_t>> seen;
    for (std::size_t k = 0; k < song.blocks.size(); ++k) {
        const PatternBlock& block = song.blocks[k];
        const auto tone1 = song.tone1(block);
        const auto tone2 = song.tone2(block);
        std::vector<std::size_t>& candidates = seen[hashBlock(block, tone1, tone2)];
        for (const std::size_t earlier : candidates) {
            const PatternBlock& other = song.blocks[earlier];
            if (other.rowCount == block.rowCount && other.tempoByte == block.tempoByte &&
                std::ranges::equal(song.tone1(other), tone1) && std::ranges::equal(song.tone2(other), tone2)) {
                blocks[k].sameAs = other.index;
                break;
            }
        }
        if (!blocks[k].sameAs) candidates.push_back(k);
    }
}

std::vector<PositionTempo> positionTempos(const ModuleScan& scan, const std::vector<BlockFacts>& blocks) {
    std::array<const BlockFacts*, kPatternNumbers> blockOf{};
    for (const BlockFacts& block : blocks)
        if (block.index < kPatternNumbers) blockOf[block.index] = &block;
    std::vector<PositionTempo> tempos;
    std::uint32_t running = scan.header.defaultTempo;
    for (std::uint32_t position = 0; position < scan.orders.size(); ++position) {
        const std::uint8_t pattern = scan.orders[position];
        const PatternScan* patternScan = pattern < scan.patterns.size() ? &scan.patterns[pattern] : nullptr;
        PositionTempo tempo;
        tempo.position = position;
        tempo.pattern = pattern;
        tempo.trackerTempo = patternScan && patternScan->firstRowSpeed ? *patternScan->firstRowSpeed : running;
        if (patternScan && patternScan->lastSpeed) running = *patternScan->lastSpeed;
        if (const BlockFacts* block = blockOf[pattern]) tempo.playerTempo = block->playerTempo;
        if (!tempo.playerTempo)
            tempo.difference = TempoDifference::OutOfRange;
        else if (*tempo.playerTempo == tempo.trackerTempo)
            tempo.difference = TempoDifference::None;
        else if (patternScan && patternScan->speedAfterFirstRow)
            tempo.difference = TempoDifference::SetAfterFirstRow;
        else
            tempo.difference = TempoDifference::StoredOrderCarry;
        tempos.push_back(tempo);
    }
    return tempos;
}

std::vector<WarningGroup> groupWarnings(const std::vector<Warning>& warnings) {
    std::vector<WarningGroup> groups;
    for (const Warning& warning : warnings) {
        auto group = std::ranges::find(groups, warning.kind, &WarningGroup::kind);
        if (group == groups.end()) group = groups.insert(groups.end(), WarningGroup{warning.kind, 0, {}});
        ++group->count;
        if (group->first.size() < kPlacesShown) group->first.push_back(warning);
    }
    return groups;
}

}  // namespace

std::string printableName(std::span<const std::uint8_t> field) {
    std::string name;
    for (const std::uint8_t byte : field) {
        const char c = static_cast<char>(byte);
        if (byte == 0)
            name += ' ';
        else
            name += c >= kFirstPrintable && c <= kLastPrintable ? c : '?';
    }
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

Facts gatherFacts(std::string source, const ModuleScan& scan, const Song& song) {
    Facts facts;
    facts.source = std::move(source);
    facts.scan = &scan;
    facts.song = &song;
    facts.moduleName = printableName(scan.header.moduleName);
    facts.trackerName = printableName(scan.header.trackerName);
    facts.warnings = groupWarnings(song.warnings);
    facts.orderBytes = orderListBytes(song.orders.size());
    facts.totalBytes = facts.orderBytes;

    std::array<bool, kPatternNumbers> played{};
    for (const std::uint8_t pattern : song.orders) played[pattern] = true;
    facts.blocks.reserve(song.blocks.size());
    for (const PatternBlock& block : song.blocks) {
        BlockFacts& shown = facts.blocks.emplace_back();
        shown.index = block.index;
        shown.rowCount = block.rowCount;
        shown.tempoByte = block.tempoByte;
        if (tempoByteFits(block.tempoByte)) shown.playerTempo = tempoOfByte(block.tempoByte);
        shown.bytes = blockBytes(block.rowCount);
        shown.stored = block.index < scan.patterns.size();
        shown.played = block.index < kPatternNumbers && played[block.index];
        const auto tone1 = song.tone1(block);
        const auto tone2 = song.tone2(block);
        shown.tone1 = toneRuns(tone1);
        shown.tone2 = toneRuns(tone2);
        for (std::uint32_t row = 0; row < block.rowCount; ++row)
            if (const std::uint8_t drum = drumOfRow(tone1[row], tone2[row]); drum != 0)
                shown.drums.push_back({row, drum});
        if (shown.stored) shown.scan = &scan.patterns[block.index];
        facts.totalBytes += shown.bytes;
    }
    findRepeats(song, facts.blocks);
    for (const BlockFacts& block : facts.blocks)
        if (!block.played || block.sameAs) facts.savableBytes += block.bytes;
    facts.tempos = positionTempos(scan, facts.blocks);
    return facts;
}

std::string toneName(std::uint8_t toneIndex) {
    static constexpr std::array<const char*, 12> kNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                           "F#", "G-", "G#", "A-", "A#", "B-"};
    constexpr int kNotesPerOctave = 12;
    const int note = noteOfTone(toneIndex) - 1;  // note 1 is C-0
    return std::string(kNames[static_cast<std::size_t>(note % kNotesPerOctave)]) +
           std::to_string(note / kNotesPerOctave);
}

std::string placeText(const Place& place) { return modbake::placeText(place.pattern, place.row, place.channel); }

std::string leftOutTitle(LeftOut kind) {
    switch (kind) {
        case LeftOut::ToneOffToneChannels:
            return "instrument 1 notes on module channels 2 and up (only channels 0 and 1 play tones)";
        case LeftOut::OtherInstrument:
            return "notes of instruments other than 1 and 2, or of no instrument";
        case LeftOut::OffDrumKeys:
            return "instrument 2 notes off the seven drum keys (C-4 D-4 E-4 F-4 G-4 A-4 B-4)";
        case LeftOut::DrumReplaced:
            return "drums replaced by a later channel's drum in the same row (one drum a row)";
        case LeftOut::NoteOutOfRange:
            return "instrument 1 notes out of range (the player plays B-1 to A-5)";
        case LeftOut::KeyOffOffToneChannels:
            return "key offs on module channels 2 and up";
        case LeftOut::VolumeColumn:
            return "volume column entries";
        case LeftOut::OtherEffect:
            return "effects other than F";
        case LeftOut::BpmEffect:
            return "F20 and above (BPM; the player has one speed a pattern)";
        case LeftOut::NoInstrument:
            return "notes without an instrument";
        case LeftOut::RepeatedNote:
            return "repeated notes";
        case LeftOut::DrumOnToneChannel:
            return "drums on channels 1 and 2";
        case LeftOut::SpeedInPattern:
            return "speed changes after row 00";
        case LeftOut::StopEffect:
            return "F00";
        case LeftOut::ToneCutAtPatternStart:
            return "tones cut at the next pattern";
        case LeftOut::SpeedFromStoredOrder:
            return "speeds from the pattern stored before";
        case LeftOut::SongCourse:
            return "Bxx, Dxx, E6x and EEx";
    }
    return {};
}

std::string leftOutShortTitle(LeftOut kind) {
    switch (kind) {
        case LeftOut::ToneOffToneChannels:
            return "tones on channels 2+";
        case LeftOut::OtherInstrument:
            return "other instruments";
        case LeftOut::OffDrumKeys:
            return "off the drum keys";
        case LeftOut::DrumReplaced:
            return "drums replaced";
        case LeftOut::NoteOutOfRange:
            return "out of range";
        case LeftOut::KeyOffOffToneChannels:
            return "key offs on channels 2+";
        case LeftOut::VolumeColumn:
            return "volume column";
        case LeftOut::OtherEffect:
            return "effects";
        case LeftOut::BpmEffect:
            return "BPM";
        case LeftOut::NoInstrument:
            return "no instrument";
        case LeftOut::RepeatedNote:
            return "repeated notes";
        case LeftOut::DrumOnToneChannel:
            return "drums on channels 1 and 2";
        case LeftOut::SpeedInPattern:
            return "speed changes";
        case LeftOut::StopEffect:
            return "F00";
        case LeftOut::ToneCutAtPatternStart:
            return "tones cut";
        case LeftOut::SpeedFromStoredOrder:
            return "speed carried over";
        case LeftOut::SongCourse:
            return "song course";
    }
    return {};
}

}  // namespace modbake::report
