/*
 * Turns a module's scan and the song converted from it into the figures, lists and verdict that a
 * report is made of. gatherFacts() first fills one entry for each block, then finds repeated
 * blocks, compares speeds, and measures the song twice: straight down the order list as the player
 * goes, and with jumps, breaks, loops and delays as the tracker goes. What these steps find is
 * then gathered by kind of difference, and the rows each kind touches decide the verdict. The
 * steps share a table from pattern numbers to blocks, so the blocks must stay in place once it is
 * made. The remaining functions put names, notes and effects into words or effect-column form.
 */
#include "report/facts.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "report/wording.h"
#include "song/numbers.h"
#include "song/player.h"

namespace modbake::report {
namespace {

constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';
// Stands for a pattern number without a block; being negative, it can't be mistaken for a block's
// place in the list.
constexpr std::int32_t kNoBlock = -1;

// The tracker's walk stops after this many rows for each row of the song as
// the order list lists it: a walk without pattern loops never plays a row
// twice before it comes back, and loops repeat at most 15 times each.
constexpr std::uint64_t kWalkRowsPerSongRow = 16;
// A tick lasts 2.5 / BPM seconds; a header without a BPM plays at XM's
// default.
constexpr double kTickSecondsTimesBpm = 2.5;
constexpr std::uint32_t kDefaultBpm = 125;
// Dxx's parameter is two decimal digits; rows past 63 break to row 0.
constexpr unsigned kDigitShift = 4;
constexpr unsigned kDigitMask = 0xF;
constexpr unsigned kDecimalBase = 10;
constexpr std::uint32_t kHighestBreakRow = 63;
// How the song-course effects are written in the effect column.
constexpr std::uint8_t kPositionJumpType = 0xB;
constexpr std::uint8_t kPatternBreakType = 0xD;
constexpr std::uint8_t kExtendedType = 0xE;
// The command's digit fills the high half of the parameter byte, which leaves the low half for the
// effect's own value: 0x60 with 2 gives 0x62, written E62.
constexpr std::uint8_t kPatternLoopCommand = 0x60;
constexpr std::uint8_t kPatternDelayCommand = 0xE0;

// Joins neighbouring rows with the same tone into one run. Tones 5, 5, none, 5 on rows 0 to 3 give
// two runs: two rows from row 0, and one row from row 3.
std::vector<ToneRun> toneRuns(std::span<const std::uint8_t> rowBytes) {
    std::vector<ToneRun> runs;
    for (std::uint32_t row = 0; row < rowBytes.size(); ++row) {
        const auto tone = toneOfRowByte(rowBytes[row]);
        if (tone == 0) continue;
        // Rows without a tone leave no trace in the list, so an equal tone is not enough: the last
        // run must also end right before this row.
        if (!runs.empty() && runs.back().tone == tone && runs.back().firstRow + runs.back().rows == row)
            ++runs.back().rows;
        else
            runs.push_back({row, 1, tone});
    }
    return runs;
}

// Only narrows the search in findRepeats(), which compares the bytes themselves; two different
// blocks with one hash do no harm beyond an extra comparison.
std::size_t hashBlock(const PatternBlock& block, std::span<const std::uint8_t> tone1,
                      std::span<const std::uint8_t> tone2) {
    const auto text = [](std::span<const std::uint8_t> bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    // The shift keeps the two channels apart. Without it, equal bytes on both channels would
    // cancel out under the exclusive or, and all such blocks would lean on the row count and tempo
    // byte alone.
    return std::hash<std::string_view>{}(text(tone1)) ^ (std::hash<std::string_view>{}(text(tone2)) << 1) ^
           (std::size_t{block.rowCount} << 8) ^ block.tempoByte;
}

// Groups the blocks with the same rows, tempo byte and row bytes, and keeps
// one copy of each group: the first played one, so that the order list can
// point at it, or the first when none is played. Every other copy names the
// kept one.
void findRepeats(const Song& song, std::vector<BlockFacts>& blocks) {
    std::unordered_map<std::size_t, std::vector<std::size_t>> seen;  // hash: the first block of each group
    std::vector<std::size_t> groupOf(song.blocks.size());
    for (std::size_t k = 0; k < song.blocks.size(); ++k) {
        const PatternBlock& block = song.blocks[k];
        const auto tone1 = song.tone1(block);
        const auto tone2 = song.tone2(block);
        // A list for each hash, not a single block, because different blocks can share a hash;
        // each candidate is the first of its own group.
        std::vector<std::size_t>& candidates = seen[hashBlock(block, tone1, tone2)];
        // A block is its own group until an earlier equal one is found, so a group is named by the
        // lowest place in the list.
        groupOf[k] = k;
        for (const std::size_t first : candidates) {
            const PatternBlock& other = song.blocks[first];
            if (other.rowCount == block.rowCount && other.tempoByte == block.tempoByte &&
                std::ranges::equal(song.tone1(other), tone1) && std::ranges::equal(song.tone2(other), tone2)) {
                groupOf[k] = first;
                break;
            }
        }
        if (groupOf[k] == k) candidates.push_back(k);
    }
    // Indexed by group; only the entries of group names are used. The group's first block comes
    // before its others, so its entry is set before they read it.
    std::vector<std::size_t> kept(song.blocks.size());
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const std::size_t group = groupOf[k];
        if (group == k) kept[group] = k;
        // Gives way only once, from an unplayed copy to the first played one. With equal blocks 0,
        // 2 and 5, of which 2 and 5 are played, block 2 is kept.
        if (blocks[k].played && !blocks[kept[group]].played) kept[group] = k;
    }
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const std::size_t keep = kept[groupOf[k]];
        if (keep != k) blocks[k].sameAs = blocks[keep].index;
        // An unplayed block can go even if it is the kept one of its group; a played one only if
        // another copy stands in for it.
        blocks[k].savable = !blocks[k].played || keep != k;
    }
}

// Where each pattern number's block is, if it has one.
std::array<std::int32_t, kPatternTableSize> blocksByNumber(const std::vector<BlockFacts>& blocks) {
    // Filled with the no-block mark first, since the zeros of a fresh array would point every
    // number at block 0.
    std::array<std::int32_t, kPatternTableSize> blockOf{};
    blockOf.fill(kNoBlock);
    for (std::size_t k = 0; k < blocks.size(); ++k)
        if (blocks[k].index < kPatternTableSize) blockOf[blocks[k].index] = static_cast<std::int32_t>(k);
    return blockOf;
}

// Sets the speed the tracker has at each position's first row beside the one the player takes from
// the block, going straight down the order list without following jumps or breaks.
std::vector<PositionTempo> positionTempos(const ModuleScan& scan, const std::vector<BlockFacts>& blocks,
                                          const std::array<std::int32_t, kPatternTableSize>& blockOf) {
    std::vector<PositionTempo> tempos;
    // What the tracker carries from position to position. A missing pattern has no scan and passes
    // both values on unchanged.
    std::uint32_t running = scan.header.defaultTempo;
    std::uint32_t runningBpm = scan.header.defaultBpm;
    for (std::uint32_t position = 0; position < scan.orders.size(); ++position) {
        const std::uint8_t pattern = scan.orders[position];
        const PatternScan* patternScan = pattern < scan.patterns.size() ? &scan.patterns[pattern] : nullptr;
        PositionTempo tempo;
        tempo.position = position;
        tempo.pattern = pattern;
        tempo.scan = patternScan;
        tempo.trackerTempo = patternScan && patternScan->firstRowSpeed ? *patternScan->firstRowSpeed : running;
        // Updated only after this position's own speed is settled. From speed 6, a pattern that
        // sets 4 on its first row and 3 later starts at 4, and a next pattern without a speed
        // starts at 3.
        if (patternScan && patternScan->lastSpeed) running = *patternScan->lastSpeed;
        const bool bpmAtFirstRow = patternScan && !patternScan->bpms.empty() && patternScan->bpms[0].row == 0;
        tempo.trackerBpm = bpmAtFirstRow ? patternScan->bpms[0].bpm : runningBpm;
        if (patternScan && !patternScan->bpms.empty()) runningBpm = patternScan->bpms.back().bpm;
        if (blockOf[pattern] != kNoBlock) tempo.playerTempo = blocks[blockOf[pattern]].playerTempo;
        // The order of the tests matters: a block without a usable speed has nothing to compare,
        // equal speeds need no reason, and the stored-order case is what remains when the pattern
        // sets no speed after its first row.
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

// Groups stand in the order their kinds first appear. Every warning is counted, but only the first
// few of each kind are kept to be shown.
std::vector<WarningGroup> groupWarnings(const std::vector<Warning>& warnings) {
    std::vector<WarningGroup> groups;
    for (const Warning& warning : warnings) {
        auto group = std::ranges::find(groups, warning.kind, &WarningGroup::kind);
        // The iterator is taken anew from the insertion, because growing the vector can move its
        // groups and leave the old one dangling.
        if (group == groups.end()) group = groups.insert(groups.end(), WarningGroup{warning.kind, 0, {}});
        ++group->count;
        if (group->first.size() < kPlacesShown) group->first.push_back(warning);
    }
    return groups;
}

// The song's length as the order list alone gives it: each listed position plays its whole block
// once.
PlayerSong playerSong(const Song& song, const std::vector<BlockFacts>& blocks,
                      const std::array<std::int32_t, kPatternTableSize>& blockOf) {
    PlayerSong player;
    for (const std::uint8_t pattern : song.orders) {
        if (blockOf[pattern] == kNoBlock) continue;
        const BlockFacts& block = blocks[blockOf[pattern]];
        player.rows += block.rowCount;
        // The rows are already counted here, but without a speed there are no ticks to add, so the
        // tick total covers only the blocks whose speed fits.
        if (!block.playerTempo) {
            player.speedDoesNotFit = true;
            continue;
        }
        // Widened before multiplying, so that the product is made in 64 bits. A block of 64 rows
        // at speed 6 adds 384 ticks.
        player.ticks += std::uint64_t{block.rowCount} * *block.playerTempo;
        if (*block.playerTempo == 0) {
            player.speedZero = true;
            if (std::ranges::find(player.speedZeroPatterns, block.index) == player.speedZeroPatterns.end())
                player.speedZeroPatterns.push_back(block.index);
        }
    }
    return player;
}

// The row a Dxx breaks to: its two hexadecimal digits read as decimal ones.
std::uint32_t breakRow(std::uint8_t parameter) {
    // 0x32 gives row 32. A digit above 9 is not refused: 0x3F gives 3 * 10 + 15, row 45, and
    // followCourse() sends results past row 63 to row 0.
    return (parameter >> kDigitShift) * kDecimalBase + (parameter & kDigitMask);
}

// The song as FT2 walks it. Besides the walk's own facts it gives the order
// positions in the order the walk enters them, for the instruments that
// notes without one are played with.
class TrackerWalk {
public:
    // Lays all positions' rows end to end, so that one number names a row of a position. Patterns
    // of 64 and 32 rows give starts 0 and 64, a total of 96, and a bound of 16 * 96 = 1536 rows.
    TrackerWalk(const ModuleScan& scan, std::uint32_t restart) : scan_(scan), restart_(restart) {
        firstRow_.reserve(scan.orders.size() + 1);
        std::uint64_t rows = 0;
        for (const std::uint8_t pattern : scan.orders) {
            firstRow_.push_back(rows);
            rows += rowsOf(pattern);
        }
        firstRow_.push_back(rows);
        // One flag for each row of each position, not of each pattern, so that a pattern listed
        // twice is not taken for the walk coming back.
        played_.assign(rows, false);
        song_.rowBound = kWalkRowsPerSongRow * rows;
    }

    // Plays row after row until the walk comes back to a row it played, a speed of 0 stops it, or
    // the bound is reached. Call it once, since it moves the result out; entered() is filled by
    // it.
    TrackerSong walk() {
        std::uint32_t speed = scan_.header.defaultTempo;
        std::uint32_t bpm = scan_.header.defaultBpm != 0 ? scan_.header.defaultBpm : kDefaultBpm;
        std::uint32_t position = 0;
        std::uint32_t row = 0;
        // The order list must have at least one position, and the restart position must lie within
        // it: both are used as indexes without a check.
        enter(position);
        for (;;) {
            // While a pattern loop runs, rows repeat by design, so they are neither tested nor
            // flagged; otherwise the first repeat would end the walk as if the song had come back.
            if (activeLoops_ == 0) {
                const std::uint64_t at = firstRow_[position] + row;
                if (played_[at]) {
                    song_.cameBack = true;
                    song_.backPosition = position;
                    song_.backRow = row;
                    break;
                }
                played_[at] = true;
            }
            // Loops on several channels can keep restarting one another, and rows are not tested
            // for coming back meanwhile; this bound is what ends such a walk.
            if (song_.rows >= song_.rowBound) {
                song_.bounded = true;
                break;
            }
            const std::uint8_t pattern = scan_.orders[position];
            const PatternScan* patternScan = pattern < scan_.patterns.size() ? &scan_.patterns[pattern] : nullptr;
            Next next;
            if (patternScan != nullptr) {
                if (const RowSpeed* set = inRow(patternScan->speeds, row)) {
                    // Stops before the row is counted and before its jumps or loops are followed,
                    // so the totals hold only the rows played up to here.
                    if (set->speed == 0) {
                        song_.stoppedAt = Spot{pattern, position, Mark{row, set->channel, LeftOut::StopEffect}};
                        differs(WalkDifference::StopEffect);
                        break;
                    }
                    // Set before the ticks are added, so that the new speed already holds for the
                    // row it stands on, as does the BPM below.
                    speed = set->speed;
                }
                if (const RowBpm* set = inRow(patternScan->bpms, row)) bpm = set->bpm;
                next = followCourse(*patternScan, pattern, position, row);
            }
            // A delayed row counts once here and shows its repeats only in ticks and seconds. At
            // speed 6 and 125 BPM a plain row takes 6 * 2.5 / 125 = 0.12 seconds.
            ++song_.rows;
            const std::uint64_t ticks = std::uint64_t{speed} * next.plays;
            song_.ticks += ticks;
            song_.seconds += static_cast<double>(ticks) * kTickSecondsTimesBpm / bpm;
            const std::uint32_t from = position;
            // A jump or break wins over a pattern loop on the same row; the loop is then dropped
            // when the new position is entered.
            if (next.position) {
                position = *next.position;
                row = next.row;
            } else if (next.loopRow) {
                row = *next.loopRow;
            } else if (++row >= rowsOf(scan_.orders[position])) {
                position = after(position);
                row = 0;
            }
            // A break may aim past the end of a shorter pattern: row 32 of a 16-row pattern
            // becomes row 0. Without this, the row number would run into the next position's
            // flags.
            if (row >= rowsOf(scan_.orders[position])) row = 0;
            // A jump to the position the walk is already on still enters it anew and clears its
            // loops.
            if (position != from || next.position) enter(position);
        }
        return std::move(song_);
    }

    // The order positions in the order the walk entered them.
    [[nodiscard]] const std::vector<std::uint32_t>& entered() const { return entered_; }

private:
    // Where a row sends the walk, and how many times it plays.
    struct Next {
        std::optional<std::uint32_t> position;  // a jump or break: to this position's `row`
        std::uint32_t row = 0;
        std::optional<std::uint32_t> loopRow;  // a pattern loop: to this row of the same position
        std::uint32_t plays = 1;
    };
    // One channel's loop. The start remains after the loop has run out, and is row 0 until an E60
    // sets another.
    struct Loop {
        std::uint32_t start = 0;
        std::uint32_t left = 0;  // repeats still to play; 0 when the loop is not running
    };

    std::uint32_t rowsOf(std::uint8_t pattern) const {
        return pattern < scan_.patterns.size() ? scan_.patterns[pattern].rowCount : kMissingPatternRows;
    }

    std::uint32_t after(std::uint32_t position) const {
        return position + 1 < scan_.orders.size() ? position + 1 : restart_;
    }

    // Needs the settings sorted by row. Where several stand on one row, the first of them is the
    // one found.
    template <typename Setting>
    static const Setting* inRow(const std::vector<Setting>& settings, std::uint32_t row) {
        const auto found = std::ranges::lower_bound(settings, row, {}, &Setting::row);
        return found != settings.end() && found->row == row ? &*found : nullptr;
    }

    // Keeps each difference once, in the order the walk meets them.
    void differs(WalkDifference difference) {
        if (std::ranges::find(song_.libxmpDiffers, difference) == song_.libxmpDiffers.end())
            song_.libxmpDiffers.push_back(difference);
    }

    // A new position: pattern loops are the pattern's own, and a missing
    // pattern is one libxmp plays otherwise.
    void enter(std::uint32_t position) {
        entered_.push_back(position);
        loops_.clear();
        // Must be reset together with the loops: a count left above zero would switch off the test
        // for coming back for good.
        activeLoops_ = 0;
        if (scan_.orders[position] >= scan_.patterns.size()) differs(WalkDifference::MissingPattern);
    }

    // Bxx, Dxx, E6x and EEx of a row, channel by channel as FT2 takes them.
    Next followCourse(const PatternScan& pattern, std::uint8_t patternNumber, std::uint32_t position,
                      std::uint32_t row) {
        // With no effect on the row, this default sends the walk to the next row after one
        // playing.
        Next next;
        const auto first = std::ranges::lower_bound(pattern.course, row, {}, &CourseEntry::row);
        for (auto entry = first; entry != pattern.course.end() && entry->row == row; ++entry) {
            CourseEvent event{position, patternNumber, row, entry->channel, entry->effect, entry->parameter};
            bool followed = true;
            switch (entry->effect) {
                case Course::PositionJump:
                    // A jump past the end of the order list goes to the restart position instead.
                    next.position = entry->parameter < scan_.orders.size() ? entry->parameter : restart_;
                    if (entry->parameter >= scan_.orders.size()) differs(WalkDifference::JumpPastEnd);
                    // Clears the row of a break on an earlier channel. Dxx before Bxx therefore
                    // lands on row 0, while Bxx before Dxx keeps both the jump's position and the
                    // break's row.
                    next.row = 0;
                    event.toPosition = *next.position;
                    break;
                case Course::PatternBreak: {
                    std::uint32_t to = breakRow(entry->parameter);
                    if (to > kHighestBreakRow) {
                        to = 0;
                        differs(WalkDifference::BreakPastRow63);
                    }
                    // Keeps the position of a jump on an earlier channel; alone, a break goes to
                    // the following position, or from the last one to the restart.
                    if (!next.position) next.position = after(position);
                    next.row = to;
                    event.toPosition = *next.position;
                    event.toRow = to;
                    break;
                }
                case Course::PatternLoop: {
                    // E60 marks the start and E6x counts repeats. E60 on row 0 and E62 on row 4
                    // play rows 0 to 4 three times: the first pass sets 2 repeats, the second
                    // leaves 1, and the third ends the loop.
                    Loop& loop = loops_[entry->channel];
                    // An E60 moves nothing by itself, so it is not listed among the events; an EE0
                    // is left out below in the same way.
                    followed = entry->parameter != 0;
                    if (!followed) {
                        loop.start = row;
                    } else if (loop.left == 0) {
                        loop.left = entry->parameter;
                        ++activeLoops_;
                        next.loopRow = loop.start;
                    } else if (--loop.left != 0) {
                        next.loopRow = loop.start;
                    } else {
                        --activeLoops_;
                    }
                    event.toPosition = position;
                    event.toRow = loop.start;
                    break;
                }
                case Course::PatternDelay:
                    followed = entry->parameter != 0;
                    // EE3 plays the row four times. With delays on several channels, the last one
                    // read sets the number.
                    next.plays = entry->parameter + 1u;
                    event.toRow = next.plays;
                    break;
            }
            // Loops can bring the walk past the same effect many times; it is listed only at its
            // first playing that has an outcome.
            if (followed && seen_.insert(key(position, row, entry->channel)).second) song_.events.push_back(event);
        }
        return next;
    }

    // Packs the three numbers into separate bit ranges so that no two places share a key. Position
    // 2, row 3, channel 1 gives 2 * 2^25 + 3 * 2^16 + 1 = 67305473.
    static std::uint64_t key(std::uint32_t position, std::uint32_t row, std::uint32_t channel) {
        constexpr unsigned kRowBits = 9;       // rows 0 to 255
        constexpr unsigned kChannelBits = 16;  // channels 0 to 65535
        return (std::uint64_t{position} << (kRowBits + kChannelBits)) | (std::uint64_t{row} << kChannelBits) | channel;
    }

    const ModuleScan& scan_;
    std::uint32_t restart_;
    std::vector<std::uint64_t> firstRow_;  // each position's first row among all the song's rows
    std::vector<bool> played_;
    std::map<std::uint32_t, Loop> loops_;  // by channel
    std::uint32_t activeLoops_ = 0;
    std::unordered_set<std::uint64_t> seen_;
    // Holds a position once for each time it is entered. The last entry may be the one where the
    // walk found it had come back, with no further row counted.
    std::vector<std::uint32_t> entered_;
    TrackerSong song_;
};

// Gathers each kind's places, counts and the rows of the song it touches.
class KindGathering {
public:
    void add(LeftOut kind, const Spot& spot) {
        count(kind, spot.mark.channel);
        place(kind, spot);
    }
    // A place counted, and one of the first places named, apart: notes
    // without an instrument are counted in the patterns and named where the
    // tracker plays them.
    // A kind of a whole row, such as a pattern's speed, has no channel.
    void count(LeftOut kind, std::optional<std::uint32_t> channel) {
        // The kind's own value is its place in the array, so each kind must be below
        // kLeftOutKinds.
        Gathered& gathered = kinds_[static_cast<std::size_t>(kind)];
        ++gathered.facts.count;
        if (channel) ++gathered.byChannel[*channel];
    }
    void place(LeftOut kind, const Spot& spot) {
        // Places past the limit are dropped without a word; the count goes on separately and stays
        // complete.
        if (wantsPlaces(kind)) kinds_[static_cast<std::size_t>(kind)].facts.first.push_back(spot);
    }
    [[nodiscard]] bool wantsPlaces(LeftOut kind) const {
        return kinds_[static_cast<std::size_t>(kind)].facts.first.size() < kPlacesShown;
    }
    void touch(LeftOut kind, std::uint64_t rows) { kinds_[static_cast<std::size_t>(kind)].facts.rowsTouched += rows; }

    // Leaves out kinds that were never counted, then puts those touching the most rows first, with
    // the count deciding ties and the kinds' own order after that. It moves the facts out, so it
    // comes last.
    std::vector<KindFacts> ranked() {
        std::vector<KindFacts> kinds;
        for (std::size_t k = 0; k < kLeftOutKinds; ++k) {
            Gathered& gathered = kinds_[k];
            if (gathered.facts.count == 0) continue;
            gathered.facts.kind = static_cast<LeftOut>(k);
            for (const auto& [channel, count] : gathered.byChannel)
                gathered.facts.byChannel.push_back({channel, count});
            kinds.push_back(std::move(gathered.facts));
        }
        std::ranges::stable_sort(kinds, [](const KindFacts& a, const KindFacts& b) {
            if (a.rowsTouched != b.rowsTouched) return a.rowsTouched > b.rowsTouched;
            return a.count > b.count;
        });
        return kinds;
    }

private:
    struct Gathered {
        KindFacts facts;
        std::map<std::uint32_t, std::uint64_t> byChannel;
    };
    std::array<Gathered, kLeftOutKinds> kinds_;
};

// A mark the order list gives a block, once however often the pattern is
// played: looked for only among those, from `from` on, which are few.
void addMark(BlockFacts& block, std::size_t from, const Mark& mark) {
    // The marks before `from` come from the pattern's own entries and are not searched. The offset
    // stays valid because marks are only ever appended.
    const auto given = std::span(block.marks).subspan(from);
    if (std::ranges::find(given, mark) == given.end()) block.marks.push_back(mark);
}

// Every kind with its places, from the scan, the player's walk through the
// order list and the tracker's walk.
std::vector<KindFacts> gatherKinds(const ModuleScan& scan, const Song& song, std::vector<BlockFacts>& blocks,
                                   const std::array<std::int32_t, kPatternTableSize>& blockOf,
                                   const std::vector<PositionTempo>& tempos, const TrackerSong& tracker,
                                   const PlayerSong& player, const std::vector<std::uint32_t>& entered) {
    KindGathering kinds;
    // The kinds found in the entries, in reading order.
    for (std::uint32_t pattern = 0; pattern < scan.patterns.size(); ++pattern) {
        for (const Mark& mark : scan.patterns[pattern].marks) {
            // Only counted for now: the instrument such a note plays with depends on what came
            // before it, which is known once the positions are taken in walking order.
            if (mark.kind == LeftOut::NoInstrument)
                kinds.count(mark.kind, mark.channel);
            else
                kinds.add(mark.kind, Spot{pattern, std::nullopt, mark});
        }
    }
    for (const std::uint8_t pattern : song.orders) {
        if (pattern >= scan.patterns.size()) continue;
        // Goes by the order list, not by stored patterns: 5 affected rows in a pattern listed
        // three times touch 15 rows, and a pattern never listed touches none.
        for (std::size_t k = 0; k < kLeftOutKinds; ++k)
            kinds.touch(static_cast<LeftOut>(k), scan.patterns[pattern].rowsWith[k]);
    }

    // Notes without an instrument, with the instrument FT2 plays them with:
    // the channel's last one in the order the tracker plays the positions.
    // A stored pattern's block is the one of its index, since the song has
    // them first, in stored order.
    std::vector<std::uint8_t> instruments(scan.header.channelCount, 0);
    std::vector<bool> resolved(scan.patterns.size(), false);
    for (const std::uint32_t position : entered) {
        const std::uint8_t pattern = scan.orders[position];
        if (pattern >= scan.patterns.size()) continue;
        const PatternScan& patternScan = scan.patterns[pattern];
        // A pattern's marks are read at its first visit, for its block, and
        // at later ones only while places are still named.
        const bool firstVisit = !resolved[pattern];
        if (firstVisit || kinds.wantsPlaces(LeftOut::NoInstrument)) {
            for (const Mark& mark : patternScan.marks) {
                if (mark.kind != LeftOut::NoInstrument) continue;
                Spot spot{pattern, position, mark};
                // An instrument already found within the pattern stands; 0 is filled with the
                // channel's last one from the positions before, and stays 0 if there was none.
                if (spot.mark.instrument == 0) spot.mark.instrument = instruments[mark.channel];
                kinds.place(LeftOut::NoInstrument, spot);
                // The block gets these marks once, with the instruments of the first visit, even
                // if later visits would carry in others.
                if (firstVisit) blocks[pattern].marks.push_back(spot.mark);
            }
        }
        resolved[pattern] = true;
        // Must follow the reading of the marks, which need the instruments as they were before
        // this pattern. It runs at every visit, since a repeated pattern changes them again.
        for (const ChannelInstrument& last : patternScan.lastInstruments) instruments[last.channel] = last.instrument;
    }
    // Those the tracker never plays, as the pattern alone tells.
    for (std::uint32_t pattern = 0; pattern < scan.patterns.size(); ++pattern) {
        if (resolved[pattern]) continue;
        for (const Mark& mark : scan.patterns[pattern].marks)
            if (mark.kind == LeftOut::NoInstrument) blocks[pattern].marks.push_back(mark);
    }

    // Remembers where each block's entry marks end. The marks added from here on depend on the
    // order list and may come up again, so addMark() compares only those.
    std::vector<std::size_t> givenFrom(blocks.size());
    for (std::size_t k = 0; k < blocks.size(); ++k) givenFrom[k] = blocks[k].marks.size();

    // Tones cut at the next pattern's first row, in the player's order: every
    // position, then the restart position.
    for (std::uint32_t position = 0; position < song.orders.size(); ++position) {
        // The last position is followed by the loop position, so a tone cut when the song starts
        // over is found too.
        const std::uint32_t nextPosition = position + 1 < song.orders.size() ? position + 1 : song.loopPosition;
        const std::int32_t from = blockOf[song.orders[position]];
        const std::int32_t to = blockOf[song.orders[nextPosition]];
        if (from == kNoBlock || to == kNoBlock) continue;
        const PatternBlock& fromBlock = song.blocks[static_cast<std::size_t>(from)];
        // Without rows there is no last tone, and the subtraction below would wrap to a huge
        // index.
        if (fromBlock.rowCount == 0) continue;
        const std::uint8_t toPattern = song.orders[nextPosition];
        const PatternScan* toScan = toPattern < scan.patterns.size() ? &scan.patterns[toPattern] : nullptr;
        const std::uint32_t lastRow = fromBlock.rowCount - 1u;
        const std::array<std::uint8_t, kToneChannels> lastTones = {toneOfRowByte(song.tone1(fromBlock)[lastRow]),
                                                                   toneOfRowByte(song.tone2(fromBlock)[lastRow])};
        for (std::uint32_t channel = 0; channel < kToneChannels; ++channel) {
            // A missing next pattern strikes nothing, so a tone still sounding on the last row
            // counts as cut there.
            if (lastTones[channel] == 0 || (toScan != nullptr && toScan->firstRowStrikes[channel])) continue;
            const Mark mark{0, channel, LeftOut::ToneCutAtPatternStart, noteOfTone(lastTones[channel])};
            // Every such passage between positions is counted and touches one row, while the block
            // that follows shows an equal mark only once.
            kinds.add(LeftOut::ToneCutAtPatternStart, Spot{toPattern, nextPosition, mark});
            kinds.touch(LeftOut::ToneCutAtPatternStart, 1);
            addMark(blocks[static_cast<std::size_t>(to)], givenFrom[static_cast<std::size_t>(to)], mark);
        }
    }

    // Speeds the player takes from the pattern stored before.
    for (const PositionTempo& tempo : tempos) {
        if (tempo.difference != TempoDifference::StoredOrderCarry) continue;
        const Mark mark{0, 0, LeftOut::SpeedFromStoredOrder};
        // Counted without a channel, because the speed belongs to the whole pattern; the row and
        // channel 0 in the mark are not the place of an entry.
        kinds.count(LeftOut::SpeedFromStoredOrder, std::nullopt);
        kinds.place(LeftOut::SpeedFromStoredOrder, Spot{tempo.pattern, tempo.position, mark});
        const std::int32_t block = blockOf[tempo.pattern];
        if (block == kNoBlock) continue;
        // The wrong speed lasts for the whole block, so each position adds all its rows: a 64-row
        // block listed twice adds 128, but gets one mark.
        kinds.touch(LeftOut::SpeedFromStoredOrder, blocks[static_cast<std::size_t>(block)].rowCount);
        addMark(blocks[static_cast<std::size_t>(block)], givenFrom[static_cast<std::size_t>(block)], mark);
    }

    // The song-course effects the tracker follows: they touch the rows they
    // skip or repeat, as many as the two songs' lengths differ by, and at
    // least their own.
    for (const CourseEvent& event : tracker.events) {
        const Mark mark = courseMark(event);
        kinds.add(LeftOut::SongCourse, Spot{event.pattern, event.position, mark});
        if (event.pattern < kPatternTableSize && blockOf[event.pattern] != kNoBlock)
            addMark(blocks[static_cast<std::size_t>(blockOf[event.pattern])],
                    givenFrom[static_cast<std::size_t>(blockOf[event.pattern])], mark);
    }
    if (!tracker.events.empty()) {
        // Subtracts the smaller from the larger, since an unsigned difference taken the other way
        // would wrap.
        const std::uint64_t apart =
            tracker.rows > player.rows ? tracker.rows - player.rows : player.rows - tracker.rows;
        // The number of events is the floor because lengths can agree although effects were
        // followed: a pattern delay adds no rows. Totals of 200 and 256 rows with 3 events touch
        // 56; equal totals touch 3, which keeps the verdict from reading as written.
        kinds.touch(LeftOut::SongCourse, std::max<std::uint64_t>(apart, tracker.events.size()));
    }
    return kinds.ranked();
}

// Notes in unplayed blocks don't count; one tone or drum in a played block is enough.
bool playsSomething(const std::vector<BlockFacts>& blocks) {
    return std::ranges::any_of(blocks, [](const BlockFacts& block) {
        return block.played && (!block.tone1.empty() || !block.tone2.empty() || !block.drums.empty());
    });
}

}  // namespace

// Makes a fixed-length name field fit to print: zero bytes become spaces, and bytes outside
// printable ASCII become question marks, one for one.
std::string printableName(std::span<const std::uint8_t> field) {
    std::string name;
    for (const std::uint8_t byte : field) {
        const char c = static_cast<char>(byte);
        if (byte == 0)
            name += ' ';
        else
            name += c >= kFirstPrintable && c <= kLastPrintable ? c : '?';
    }
    // For a name of nothing but spaces the search gives npos, and adding 1 wraps it to 0, so the
    // whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// Keeps pointers to the scan and the song, also within the blocks, so both must outlive the
// result.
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

    std::array<bool, kPatternTableSize> played{};
    for (const std::uint8_t pattern : song.orders) played[pattern] = true;
    facts.blocks.reserve(song.blocks.size());
    for (const PatternBlock& block : song.blocks) {
        BlockFacts& shown = facts.blocks.emplace_back();
        shown.index = block.index;
        shown.rowCount = block.rowCount;
        shown.tempoByte = block.tempoByte;
        // Otherwise left empty, which later steps read as a speed that does not fit rather than as
        // speed 0.
        if (tempoByteFits(block.tempoByte)) shown.playerTempo = tempoOfByte(block.tempoByte);
        shown.bytes = blockBytes(block.rowCount);
        shown.stored = block.index < scan.patterns.size();
        shown.played = block.index < kPatternTableSize && played[block.index];
        const auto tone1 = song.tone1(block);
        const auto tone2 = song.tone2(block);
        shown.tone1 = toneRuns(tone1);
        shown.tone2 = toneRuns(tone2);
        if (shown.stored) shown.scan = &scan.patterns[block.index];
        // The scan has the channel of each row's drum, by row as here.
        const std::span<const RowDrum> drumChannels =
            shown.stored ? std::span<const RowDrum>(shown.scan->drums) : std::span<const RowDrum>();
        // Both lists run by row, so one index moves forward through the scan's drums as the rows
        // go by, with no search for each drum.
        std::size_t next = 0;
        for (std::uint32_t row = 0; row < block.rowCount; ++row) {
            const std::uint8_t drum = drumOfRow(tone1[row], tone2[row]);
            if (drum == 0) continue;
            while (next < drumChannels.size() && drumChannels[next].row < row) ++next;
            // A drum the scan has no entry for, as in a block without a stored pattern, is shown
            // with channel 0.
            const bool known = next < drumChannels.size() && drumChannels[next].row == row;
            shown.drums.push_back({row, drum, known ? drumChannels[next].channel : 0});
        }
        if (shown.stored) {
            // Notes without an instrument are held back for gatherKinds(), which adds them with
            // the instrument filled in; taken here as well, they would appear twice.
            for (const Mark& mark : shown.scan->marks)
                if (mark.kind != LeftOut::NoInstrument) shown.marks.push_back(mark);
        }
        facts.totalBytes += shown.bytes;
    }
    // Needs every block's played flag, and settles which blocks can be saved, so it stands between
    // filling the blocks and adding up their bytes.
    findRepeats(song, facts.blocks);
    for (const BlockFacts& block : facts.blocks)
        if (block.savable) facts.savableBytes += block.bytes;

    const auto blockOf = blocksByNumber(facts.blocks);
    facts.tempos = positionTempos(scan, facts.blocks, blockOf);
    facts.player = playerSong(song, facts.blocks, blockOf);
    TrackerWalk walk(scan, song.loopPosition);
    // Has to run before gatherKinds() below, which takes the positions the walk entered.
    facts.tracker = walk.walk();

    // The header's BPM comes first and has no place; those set in patterns follow in stored order.
    facts.bpms.push_back({std::nullopt, scan.header.defaultBpm});
    for (std::uint32_t pattern = 0; pattern < scan.patterns.size(); ++pattern)
        for (const RowBpm& bpm : scan.patterns[pattern].bpms)
            facts.bpms.push_back({Place{pattern, bpm.row, bpm.channel}, bpm.bpm});

    facts.kinds =
        gatherKinds(scan, song, facts.blocks, blockOf, facts.tempos, facts.tracker, facts.player, walk.entered());
    // Marks were appended by several steps, so they are out of row order until now. The stable
    // sort keeps marks of one row in the order they were added.
    for (BlockFacts& block : facts.blocks) std::ranges::stable_sort(block.marks, {}, &Mark::row);

    // Silence is tested first, because a song that plays nothing may still have kinds that touch
    // rows. A kind that was counted but touches no row does not spoil the last verdict.
    if (!playsSomething(facts.blocks))
        facts.verdict = Verdict::PlaysNothing;
    else if (std::ranges::any_of(facts.kinds, [](const KindFacts& kind) { return kind.rowsTouched > 0; }))
        facts.verdict = Verdict::WithDifferences;
    else
        facts.verdict = Verdict::AsWritten;
    // Comes last, since it is handed the facts and must find them filled, the verdict included.
    facts.verdictSentences = verdictSentences(facts);
    return facts;
}

// The effect column's type and parameter of a song-course effect.
std::vector<SpeedChange> speedChangesAfterFirstRow(const PatternScan& pattern) {
    // Lists the pattern's speed changes past row 0, with a whole swing standing as one change.
    // Both the speeds and the swings must be sorted by row.
    std::vector<SpeedChange> changes;
    std::size_t swing = 0;
    for (const RowSpeed& speed : pattern.speeds) {
        // Passes swings that end at or before this row. The index never goes back, as later speeds
        // stand on later rows.
        while (swing < pattern.swings.size() &&
               pattern.swings[swing].firstRow + pattern.swings[swing].rows <= speed.row)
            ++swing;
        // The pointer leads into the pattern's own swings, so the pattern must outlive what uses
        // it.
        const Swing* in = swing < pattern.swings.size() && pattern.swings[swing].firstRow <= speed.row
                              ? &pattern.swings[swing]
                              : nullptr;
        // Within a swing only its first row is listed, or row 1 if it begins on row 0: a swing
        // over rows 0 to 7 is listed at row 1, and rows 2 to 7 are passed over.
        if (in != nullptr ? speed.row == std::max<std::uint32_t>(in->firstRow, 1) : speed.row != 0)
            changes.push_back({speed.row, speed.speed, in});
    }
    return changes;
}

// Turns a followed effect back into the type and parameter bytes of its column, so that it can
// stand among a block's other marks. A pattern delay of 3 becomes type 0xE with parameter 0xE3.
Mark courseMark(const CourseEvent& event) {
    Mark mark;
    mark.row = event.row;
    mark.channel = event.channel;
    mark.kind = LeftOut::SongCourse;
    switch (event.effect) {
        case Course::PositionJump:
            mark.effectType = kPositionJumpType;
            mark.effectParameter = event.parameter;
            break;
        case Course::PatternBreak:
            mark.effectType = kPatternBreakType;
            mark.effectParameter = event.parameter;
            break;
        case Course::PatternLoop:
            mark.effectType = kExtendedType;
            mark.effectParameter = static_cast<std::uint8_t>(kPatternLoopCommand | event.parameter);
            break;
        case Course::PatternDelay:
            mark.effectType = kExtendedType;
            mark.effectParameter = static_cast<std::uint8_t>(kPatternDelayCommand | event.parameter);
            break;
    }
    return mark;
}

std::string toneName(std::uint8_t toneIndex) { return noteName(noteOfTone(toneIndex)); }

std::string noteName(std::uint8_t note) {
    static constexpr std::array<const char*, 12> kNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                           "F#", "G-", "G#", "A-", "A#", "B-"};
    if (isKeyOff(note)) return "key off";
    if (!isNote(note)) return "---";
    const int fromC0 = note - 1;  // note 1 is C-0
    // Note 58 is 57 above C-0: 57 % 12 = 9 names A-, and 57 / 12 = 4 gives the octave, so A-4.
    return std::string(kNames[static_cast<std::size_t>(fromC0 % kNotesPerOctave)]) +
           std::to_string(fromC0 / kNotesPerOctave);
}

// The namespace is spelled out to reach the outer function; the bare name would find this one and
// stop there.
std::string placeText(const Place& place) { return modbake::placeText(place.pattern, place.row, place.channel); }

std::string leftOutTitle(LeftOut kind) { return kindTitle(kind, 2); }

std::string leftOutShortTitle(LeftOut kind) {
    // Without a default case, a compiler that checks switches over enumerations can point out a
    // kind that has no title here.
    switch (kind) {
        case LeftOut::ToneOffToneChannels:
            return "tones on channels 3+";
        case LeftOut::OtherInstrument:
            return "other instruments";
        case LeftOut::OffDrumKeys:
            return "off the drum keys";
        case LeftOut::DrumReplaced:
            return "drums replaced";
        case LeftOut::NoteOutOfRange:
            return "out of range";
        case LeftOut::KeyOffOffToneChannels:
            return "key offs on channels 3+";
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
            return "jumps, breaks, loops, delays";
    }
    // Reached only by a value that no case names, which gets an empty title.
    return {};
}

}  // namespace modbake::report
