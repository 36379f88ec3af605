#include "song/player_module.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "song/convert.h"
#include "song/player.h"

namespace modbake {
namespace {

// The header, as FastTracker 2 writes it.
constexpr std::string_view kIdText = "Extended Module: ";
constexpr std::uint8_t kNameEnd = 0x1A;  // the byte after the module name
constexpr std::uint16_t kVersion = 0x0104;
constexpr std::uint32_t kOrderTableSize = 256;  // the usual header's, whatever the song's length
constexpr std::uint16_t kChannels = 4;
constexpr std::uint16_t kInstruments = 2;
constexpr std::uint16_t kLinearFrequencies = 1;  // the header's flags
constexpr std::string_view kTrackerName = "modbake-report ";
constexpr std::string_view kNameSuffix = " (player)";
constexpr std::string_view kNameAlone = "player";
constexpr std::size_t kNameKept = kNameSize - kNameSuffix.size();

constexpr std::uint16_t kLowestBpm = 32;
constexpr std::uint16_t kHighestBpm = 255;
constexpr std::uint16_t kUsualBpm = 125;
constexpr std::uint16_t kUsualSpeed = 6;
constexpr std::uint8_t kLowestSpeed = 1;

// A pattern.
constexpr std::uint32_t kPatternHeaderLength = 9;
constexpr std::uint8_t kPacked = 0x80;  // a flag byte, followed by the fields its bits name
constexpr std::uint8_t kHasNote = 0x01;
constexpr std::uint8_t kHasInstrument = 0x02;
constexpr std::uint8_t kHasEffect = 0x08;
constexpr std::uint8_t kHasParameter = 0x10;

// An instrument with samples: its header, 263 bytes as FT2 writes it, each
// sample's 40-byte header, then the samples' data.
constexpr std::uint32_t kInstrumentHeaderSize = 263;
constexpr std::size_t kInstrumentNameSize = 22;
constexpr std::uint32_t kSampleHeaderSize = 40;
constexpr std::size_t kKeymapSize = 96;  // notes C-0 to B-7
// From the envelopes to the end of the header, all 0: no volume or panning
// envelope, no vibrato, no fadeout, so that a key off cuts the note.
constexpr std::size_t kEnvelopesAndRest = kInstrumentHeaderSize - (4 + kInstrumentNameSize + 1 + 2 + 4 + kKeymapSize);
constexpr std::size_t kSampleNameSize = 22;
constexpr std::uint8_t kForwardLoop = 0x01;
constexpr std::uint8_t kFullVolume = 64;
constexpr std::uint8_t kCentre = 128;

// The tone: a square wave of 32 samples a period, looped. Played at note n
// with relative note 0, a sample sounds at 8363 * 2^((n - 49 + finetune /
// 128) / 12) samples a second (C-4 is 49); A-4 (58) at 440 Hz needs
// 440 * 32 = 14080 a second, 12 * log2(14080 / 8363) = 9.0187 semitones
// above C-4: 9 and a finetune of 2.4, of which the 2 kept leave it 0.02%
// flat. Every other note follows by the semitone.
constexpr std::size_t kSquarePeriod = 32;
constexpr std::int8_t kSquareFinetune = 2;
constexpr int kSquareLevel = 40;  // of 127: three voices sound together

// The drums: played at their key, each sample's relative note brings it to
// C-5, 16726 samples a second.
constexpr std::uint8_t kDrumPitch = 61;  // C-5
constexpr std::uint32_t kDrumRate = 16726;

// A tick lasts 2.5 / BPM seconds, and a drum ends before 7/8 of its row, so
// that it is over when the next row begins, whatever the rounding of ticks
// to samples.
constexpr std::uint32_t kTickNumerator = 5;  // 2.5 as 5 / 2
constexpr std::uint32_t kTickDenominator = 2;
constexpr std::uint32_t kRowShareNumerator = 7;
constexpr std::uint32_t kRowShareDenominator = 8;

// The highest pattern number an order entry can name, plus one.
constexpr std::uint32_t kNameablePatterns = kPatternTableSize;

class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value & 0xFF));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value & 0xFFFF));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    void text(std::string_view text, std::size_t size) {
        for (std::size_t k = 0; k < size; ++k) u8(k < text.size() ? static_cast<std::uint8_t>(text[k]) : 0);
    }
    void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    void u16At(std::size_t at, std::uint16_t value) {
        bytes_[at] = static_cast<std::uint8_t>(value & 0xFF);
        bytes_[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }

private:
    std::vector<std::uint8_t>& bytes_;
};

std::string moduleNameOf(const std::array<std::uint8_t, kNameSize>& stored) {
    std::string name(stored.begin(), stored.end());
    const auto trim = [&name] {
        while (!name.empty() && (name.back() == '\0' || name.back() == ' ')) name.pop_back();
    };
    trim();
    if (name.empty()) return std::string(kNameAlone);
    if (name.size() > kNameKept) name.resize(kNameKept);
    // Cut inside, it may end in a blank, which the suffix's own blank would double.
    trim();
    return name + std::string(kNameSuffix);
}

// One pattern's packed entries.
class PatternWriter {
public:
    explicit PatternWriter(ByteWriter& out) : out_(out) {}

    void empty() { out_.u8(kPacked); }
    void note(std::uint8_t note, std::uint8_t instrument) {
        out_.u8(kPacked | kHasNote | kHasInstrument);
        out_.u8(note);
        out_.u8(instrument);
    }
    void keyOff() {
        out_.u8(kPacked | kHasNote);
        out_.u8(player::kKeyOff);
    }
    void speed(std::uint8_t speed) {
        out_.u8(kPacked | kHasEffect | kHasParameter);
        out_.u8(player::kTempoEffect);
        out_.u8(speed);
    }

    // A tone channel's entry: the tone where it begins or changes, a key off
    // where it ends, and at row 00 either of them, since a tone would carry
    // over from the pattern a tracker played before.
    void tone(std::uint32_t row, std::uint8_t tone, std::uint8_t before) {
        if (row != 0 && tone == before)
            empty();
        else if (tone == 0)
            keyOff();
        else
            note(noteOfTone(tone), player::kToneInstrument);
    }

private:
    ByteWriter& out_;
};

void writePattern(ByteWriter& out, std::uint16_t rowCount, std::span<const std::uint8_t> tone1,
                  std::span<const std::uint8_t> tone2, std::uint8_t speed) {
    out.u32(kPatternHeaderLength);
    out.u8(0);  // packing type
    out.u16(rowCount);
    const std::size_t sizeAt = out.size();
    out.u16(0);  // the data's size, known once they are written
    const std::size_t dataStart = out.size();
    PatternWriter entries(out);
    std::uint8_t before1 = 0;
    std::uint8_t before2 = 0;
    for (std::uint32_t row = 0; row < rowCount; ++row) {
        // A block written for a missing pattern has no row bytes: all silent.
        const std::uint8_t byte1 = row < tone1.size() ? tone1[row] : 0;
        const std::uint8_t byte2 = row < tone2.size() ? tone2[row] : 0;
        const std::uint8_t tone1Now = toneOfRowByte(byte1);
        const std::uint8_t tone2Now = toneOfRowByte(byte2);
        entries.tone(row, tone1Now, before1);
        entries.tone(row, tone2Now, before2);
        const std::uint8_t drum = drumOfRow(byte1, byte2);
        if (drum != 0)
            entries.note(keyOfDrum(drum), player::kDrumInstrument);
        else
            entries.empty();
        if (row == 0)
            entries.speed(speed);
        else
            entries.empty();
        before1 = tone1Now;
        before2 = tone2Now;
    }
    // At most 256 rows of four entries of three bytes: the field's 16 bits hold it.
    out.u16At(sizeAt, static_cast<std::uint16_t>(out.size() - dataStart));
}

struct Sample {
    std::string_view name;
    std::vector<std::int8_t> data;
    bool looped = false;
    std::int8_t finetune = 0;
    std::int8_t relativeNote = 0;
};

void writeInstrument(ByteWriter& out, std::string_view name, const std::array<std::uint8_t, kKeymapSize>& keymap,
                     const std::vector<Sample>& samples) {
    out.u32(kInstrumentHeaderSize);
    out.text(name, kInstrumentNameSize);
    out.u8(0);  // type
    out.u16(static_cast<std::uint16_t>(samples.size()));
    out.u32(kSampleHeaderSize);
    for (const std::uint8_t sample : keymap) out.u8(sample);
    out.zeros(kEnvelopesAndRest);
    for (const Sample& sample : samples) {
        const auto length = static_cast<std::uint32_t>(sample.data.size());
        out.u32(length);
        out.u32(0);                           // loop start
        out.u32(sample.looped ? length : 0);  // loop length
        out.u8(kFullVolume);
        out.u8(static_cast<std::uint8_t>(sample.finetune));
        out.u8(sample.looped ? kForwardLoop : 0);  // 8-bit
        out.u8(kCentre);
        out.u8(static_cast<std::uint8_t>(sample.relativeNote));
        out.u8(0);
        out.text(sample.name, kSampleNameSize);
    }
    // Each sample's data as the difference to the sample before.
    for (const Sample& sample : samples) {
        std::int8_t before = 0;
        for (const std::int8_t value : sample.data) {
            out.u8(static_cast<std::uint8_t>(value - before));
            before = value;
        }
    }
}

Sample squareWave() {
    Sample square;
    square.name = "square";
    square.looped = true;
    square.finetune = kSquareFinetune;
    for (std::size_t k = 0; k < kSquarePeriod; ++k)
        square.data.push_back(static_cast<std::int8_t>(k < kSquarePeriod / 2 ? kSquareLevel : -kSquareLevel));
    return square;
}

// The drums are made with integers alone, so that every build of the program
// writes the same bytes.
class Noise {
public:
    // -128 to 127, evenly: Marsaglia's xorshift32, whose shifts these are.
    int next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<int>(state_ >> 24) - 128;
    }

private:
    std::uint32_t state_ = 0x2545F491;
};

// How one drum sounds: noise through a one-pole filter (its colour), a
// triangle wave whose pitch falls (its body), and how long it lasts.
struct DrumSound {
    std::string_view name;
    std::uint32_t milliseconds;
    int noiseLevel;          // of 256
    int lowPass;             // the filter's share of each new value, of 256: lower is darker
    bool highPass;           // keep what the low pass takes away: a hiss
    int toneLevel;           // of 256
    std::uint32_t toneFrom;  // the body's pitch at the start and at the end, in Hz
    std::uint32_t toneTo;
};

constexpr std::array<DrumSound, kDrumCount> kDrumSounds = {{
    {"kick", 110, 40, 32, false, 230, 160, 45},
    {"snare", 90, 200, 160, false, 90, 190, 170},
    {"closed hat", 25, 230, 200, true, 0, 0, 0},
    {"open hat", 110, 200, 200, true, 0, 0, 0},
    {"tom", 80, 70, 24, false, 190, 130, 90},
    {"click", 4, 120, 256, false, 200, 1200, 800},
    {"crash", 160, 220, 256, false, 0, 0, 0},
}};

constexpr int kSampleMax = 127;
constexpr int kLevelScale = 256;
// A triangle's phase: one period is kPhaseSteps.
constexpr std::uint32_t kPhaseSteps = 1U << 16;

// A triangle wave from its phase, -128 to 128.
int triangle(std::uint32_t phase) {
    const auto at = static_cast<int>(phase % kPhaseSteps);
    constexpr int kHalf = static_cast<int>(kPhaseSteps / 2);
    constexpr int kQuarter = static_cast<int>(kPhaseSteps / 4);
    constexpr int kPeak = 128;
    const int rising = at < kHalf ? at : static_cast<int>(kPhaseSteps) - at;  // 0 to kHalf
    return (rising - kQuarter) * kPeak / kQuarter;
}

Sample drumSample(const DrumSound& sound, std::uint8_t key, std::uint32_t mostSamples) {
    Sample drum;
    drum.name = sound.name;
    drum.relativeNote = static_cast<std::int8_t>(kDrumPitch - key);
    const std::uint32_t length = std::min(sound.milliseconds * kDrumRate / 1000, mostSamples);
    Noise noise;
    int filtered = 0;
    std::uint32_t phase = 0;
    for (std::uint32_t k = 0; k < length; ++k) {
        const int white = noise.next();
        filtered += (white - filtered) * sound.lowPass / kLevelScale;
        const int coloured = sound.highPass ? white - filtered : filtered;
        // The body's pitch slides from `toneFrom` to `toneTo` over the drum.
        const std::int64_t from = sound.toneFrom;
        const std::int64_t hz = from + (std::int64_t{sound.toneTo} - from) * k / length;
        phase += static_cast<std::uint32_t>(hz * kPhaseSteps / kDrumRate);
        const int mixed = (coloured * sound.noiseLevel + triangle(phase) * sound.toneLevel) / kLevelScale;
        // Falls away as the square of the time left, to 0 at the end.
        const auto left = static_cast<std::int64_t>(length - k);
        const std::int64_t value = mixed * left * left / (std::int64_t{length} * length);
        drum.data.push_back(static_cast<std::int8_t>(std::clamp<std::int64_t>(value, -kSampleMax, kSampleMax)));
    }
    return drum;
}

// The most samples a drum may last: 7/8 of a row at the fastest speed any
// played block has, at the module's BPM.
std::uint32_t mostDrumSamples(const Song& song, std::uint16_t bpm) {
    std::array<const PatternBlock*, kNameablePatterns> blockOf{};
    for (const PatternBlock& block : song.blocks)
        if (block.index < kNameablePatterns) blockOf[block.index] = &block;
    std::uint32_t fastest = player::kMaxTempo;
    for (const std::uint8_t pattern : song.orders)
        if (blockOf[pattern] != nullptr)
            fastest = std::min<std::uint32_t>(fastest, playerModuleSpeedOf(*blockOf[pattern]));
    const std::uint64_t rowSamples =
        std::uint64_t{fastest} * kTickNumerator * kDrumRate / (std::uint64_t{kTickDenominator} * bpm);
    return static_cast<std::uint32_t>(rowSamples * kRowShareNumerator / kRowShareDenominator);
}

void writeInstruments(ByteWriter& out, const Song& song, std::uint16_t bpm) {
    std::array<std::uint8_t, kKeymapSize> allFirst{};
    writeInstrument(out, "tone (square wave)", allFirst, {squareWave()});

    std::array<std::uint8_t, kKeymapSize> drumKeys{};
    std::vector<Sample> drums;
    const std::uint32_t most = mostDrumSamples(song, bpm);
    for (std::uint32_t drum = 1; drum <= kDrumCount; ++drum) {
        const std::uint8_t key = keyOfDrum(drum);
        drumKeys[key - 1] = static_cast<std::uint8_t>(drum - 1);  // the keymap starts at C-0, note 1
        drums.push_back(drumSample(kDrumSounds[drum - 1], key, most));
    }
    writeInstrument(out, "drums (C-4 to B-4)", drumKeys, drums);
}

}  // namespace

PlayerModuleFacts playerModuleFacts(const ModuleHeader& header, std::string version) {
    return {.moduleName = header.moduleName,
            .defaultBpm = header.defaultBpm,
            .defaultTempo = header.defaultTempo,
            .patternCount = header.patternCount,
            .version = std::move(version)};
}

std::uint16_t playerModuleBpm(const PlayerModuleFacts& facts) {
    return facts.defaultBpm >= kLowestBpm && facts.defaultBpm <= kHighestBpm ? facts.defaultBpm : kUsualBpm;
}

std::uint16_t playerModuleSpeed(const PlayerModuleFacts& facts) {
    return facts.defaultTempo >= kLowestSpeed && facts.defaultTempo <= player::kMaxTempo ? facts.defaultTempo
                                                                                         : kUsualSpeed;
}

std::uint8_t playerModuleSpeedOf(const PatternBlock& block) {
    return static_cast<std::uint8_t>(
        std::clamp<std::uint32_t>(assembledTicksPerRow(block.tempoByte), kLowestSpeed, player::kMaxTempo));
}

std::vector<std::uint8_t> writePlayerModule(const Song& song, const PlayerModuleFacts& facts) {
    // Which block each nameable pattern number has, and how many patterns
    // the module stores: up to the highest of them.
    std::array<const PatternBlock*, kNameablePatterns> blockOf{};
    std::uint32_t patterns = 0;
    for (const PatternBlock& block : song.blocks) {
        if (block.index >= kNameablePatterns) continue;
        blockOf[block.index] = &block;
        patterns = std::max(patterns, block.index + 1);
    }
    // A number below that without a block is a pattern the original does not
    // store and the order list does not name: it gets the block modbake
    // writes for a missing one, empty, at the speed after the last stored
    // pattern.
    std::uint32_t fillerTempoByte = tempoByteOf(facts.defaultTempo);
    for (const PatternBlock& block : song.blocks)
        if (facts.patternCount > 0 && block.index == facts.patternCount - 1u) fillerTempoByte = block.tempoByte;
    const PatternBlock filler{.rowCount = kMissingPatternRows, .tempoByte = fillerTempoByte};

    std::vector<std::uint8_t> bytes;
    ByteWriter out(bytes);
    const std::uint16_t bpm = playerModuleBpm(facts);
    const auto songLength = static_cast<std::uint16_t>(song.orders.size());
    const std::uint32_t orderTableSize = std::max<std::uint32_t>(kOrderTableSize, songLength);
    out.text(kIdText, kIdText.size());
    out.text(moduleNameOf(facts.moduleName), kNameSize);
    out.u8(kNameEnd);
    out.text(std::string(kTrackerName) + facts.version, kNameSize);
    out.u16(kVersion);
    out.u32(kFixedHeaderSize + orderTableSize);
    out.u16(songLength);
    out.u16(static_cast<std::uint16_t>(song.loopPosition));
    out.u16(kChannels);
    out.u16(static_cast<std::uint16_t>(patterns));
    out.u16(kInstruments);
    out.u16(kLinearFrequencies);
    out.u16(playerModuleSpeed(facts));
    out.u16(bpm);
    for (const std::uint8_t pattern : song.orders) out.u8(pattern);
    out.zeros(orderTableSize - songLength);

    for (std::uint32_t pattern = 0; pattern < patterns; ++pattern) {
        const PatternBlock* block = blockOf[pattern];
        if (block == nullptr)
            writePattern(out, filler.rowCount, {}, {}, playerModuleSpeedOf(filler));
        else
            writePattern(out, block->rowCount, song.tone1(*block), song.tone2(*block), playerModuleSpeedOf(*block));
    }
    writeInstruments(out, song, bpm);
    return bytes;
}

std::string playerModuleFileName(std::string_view modulePath) {
    const std::size_t folder = modulePath.find_last_of("/\\");
    std::string_view name = folder == std::string_view::npos ? modulePath : modulePath.substr(folder + 1);
    // A leading dot begins a hidden file's name, not an extension.
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    if (name.empty()) return std::string(kNameAlone) + ".xm";
    return std::string(name) + "-player.xm";
}

}  // namespace modbake
