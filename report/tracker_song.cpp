#include "report/tracker_song.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "song/convert.h"
#include "song/song.h"
#include "xm/effects.h"

namespace modbake::report {
namespace {

// The tracker's walk stops after this many rows for each row of the song as
// the order list lists it: a walk without pattern loops never plays a row
// twice before it comes back, and loops repeat at most 15 times each.
constexpr std::uint64_t kWalkRowsPerSongRow = 16;
// A tick lasts 2.5 / BPM seconds; a header without a BPM plays at XM's
// default.
constexpr double kTickSecondsTimesBpm = 2.5;
constexpr std::uint32_t kDefaultBpm = 125;
// Dxx breaks to row 0 past this row.
constexpr std::uint32_t kHighestBreakRow = 63;

// The song as FT2 walks it.
class TrackerWalk {
public:
    TrackerWalk(const ModuleScan& scan, std::uint32_t restart) : scan_(scan), restart_(restart) {
        firstRow_.reserve(scan.orders.size() + 1);
        std::uint64_t rows = 0;
        for (const std::uint8_t pattern : scan.orders) {
            firstRow_.push_back(rows);
            rows += rowsOf(pattern);
        }
        firstRow_.push_back(rows);
        played_.assign(rows, false);
        song_.rowBound = kWalkRowsPerSongRow * rows;
    }

    TrackerSong walk() {
        std::uint32_t speed = scan_.header.defaultTempo;
        std::uint32_t bpm = scan_.header.defaultBpm != 0 ? scan_.header.defaultBpm : kDefaultBpm;
        std::uint32_t position = 0;
        std::uint32_t row = 0;
        enter(position);
        for (;;) {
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
            if (song_.rows >= song_.rowBound) {
                song_.bounded = true;
                break;
            }
            const std::uint8_t pattern = scan_.orders[position];
            const PatternScan* patternScan = pattern < scan_.patterns.size() ? &scan_.patterns[pattern] : nullptr;
            Next next;
            if (patternScan != nullptr) {
                if (const RowSpeed* set = inRow(patternScan->speeds, row)) {
                    if (set->speed == 0) {
                        song_.stoppedAt = Spot{pattern, position, Mark{row, set->channel, Difference::StopEffect}};
                        differs(WalkDifference::StopEffect);
                        break;
                    }
                    speed = set->speed;
                }
                if (const RowBpm* set = inRow(patternScan->bpms, row)) bpm = set->bpm;
                next = followCourse(*patternScan, pattern, position, row);
            }
            ++song_.rows;
            const std::uint64_t ticks = std::uint64_t{speed} * next.plays;
            song_.ticks += ticks;
            song_.seconds += static_cast<double>(ticks) * kTickSecondsTimesBpm / bpm;
            const std::uint32_t from = position;
            if (next.position) {
                position = *next.position;
                row = next.row;
            } else if (next.loopRow) {
                row = *next.loopRow;
            } else if (++row >= rowsOf(scan_.orders[position])) {
                position = after(position);
                row = 0;
            }
            if (row >= rowsOf(scan_.orders[position])) row = 0;
            if (position != from || next.position) enter(position);
        }
        return std::move(song_);
    }

private:
    // Where a row sends the walk, and how many times it plays.
    struct Next {
        std::optional<std::uint32_t> position;  // a jump or break: to this position's `row`
        std::uint32_t row = 0;
        std::optional<std::uint32_t> loopRow;  // a pattern loop: to this row of the same position
        std::uint32_t plays = 1;
    };
    struct Loop {
        std::uint32_t start = 0;
        std::uint32_t left = 0;  // repeats still to play; 0 when the loop is not running
    };

    std::uint32_t rowsOf(std::uint8_t pattern) const {
        return pattern < scan_.patterns.size() ? scan_.patterns[pattern].rowCount : kMissingPatternRows;
    }

    std::uint32_t after(std::uint32_t position) const { return positionAfter(position, scan_.orders.size(), restart_); }

    template <typename Setting>
    static const Setting* inRow(const std::vector<Setting>& settings, std::uint32_t row) {
        const auto found = std::lower_bound(settings.begin(), settings.end(), row,
                                            [](const Setting& setting, std::uint32_t at) { return setting.row < at; });
        return found != settings.end() && found->row == row ? &*found : nullptr;
    }

    void differs(WalkDifference difference) {
        if (std::find(song_.libxmpDiffers.begin(), song_.libxmpDiffers.end(), difference) == song_.libxmpDiffers.end())
            song_.libxmpDiffers.push_back(difference);
    }

    // A new position: pattern loops are the pattern's own, and a missing
    // pattern is one libxmp plays otherwise.
    void enter(std::uint32_t position) {
        song_.entered.push_back(position);
        loops_.clear();
        activeLoops_ = 0;
        if (scan_.orders[position] >= scan_.patterns.size()) differs(WalkDifference::MissingPattern);
    }

    // Bxx, Dxx, E6x and EEx of a row, channel by channel as FT2 takes them.
    Next followCourse(const PatternScan& pattern, std::uint8_t patternNumber, std::uint32_t position,
                      std::uint32_t row) {
        Next next;
        const auto first = std::lower_bound(pattern.course.begin(), pattern.course.end(), row,
                                            [](const CourseEntry& entry, std::uint32_t at) { return entry.row < at; });
        for (auto entry = first; entry != pattern.course.end() && entry->row == row; ++entry) {
            CourseEvent event{position, patternNumber, row, entry->channel, entry->effect, entry->parameter};
            bool followed = true;
            switch (entry->effect) {
                case Course::PositionJump:
                    next.position = entry->parameter < scan_.orders.size() ? entry->parameter : restart_;
                    if (entry->parameter >= scan_.orders.size()) differs(WalkDifference::JumpPastEnd);
                    next.row = 0;
                    event.toPosition = *next.position;
                    break;
                case Course::PatternBreak: {
                    std::uint32_t to = effect::breakRowOf(entry->parameter);
                    if (to > kHighestBreakRow) {
                        to = 0;
                        differs(WalkDifference::BreakPastRow63);
                    }
                    if (!next.position) next.position = after(position);
                    next.row = to;
                    event.toPosition = *next.position;
                    event.toRow = to;
                    break;
                }
                case Course::PatternLoop: {
                    Loop& loop = loops_[entry->channel];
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
                    next.plays = entry->parameter + 1u;
                    event.toRow = next.plays;
                    break;
            }
            if (followed && seen_.insert(key(position, row, entry->channel)).second) song_.events.push_back(event);
        }
        return next;
    }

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
    TrackerSong song_;
};

}  // namespace

TrackerSong walkTrackerSong(const ModuleScan& scan, std::uint32_t restart) { return TrackerWalk(scan, restart).walk(); }

Mark courseMark(const CourseEvent& event) {
    Mark mark;
    mark.row = event.row;
    mark.channel = event.channel;
    mark.kind = Difference::SongCourse;
    switch (event.effect) {
        case Course::PositionJump:
            mark.effectType = effect::kPositionJump;
            mark.effectParameter = event.parameter;
            break;
        case Course::PatternBreak:
            mark.effectType = effect::kPatternBreak;
            mark.effectParameter = event.parameter;
            break;
        case Course::PatternLoop:
            mark.effectType = effect::kExtended;
            mark.effectParameter = effect::extendedParameter(effect::kPatternLoop, event.parameter);
            break;
        case Course::PatternDelay:
            mark.effectType = effect::kExtended;
            mark.effectParameter = effect::extendedParameter(effect::kPatternDelay, event.parameter);
            break;
    }
    return mark;
}

}  // namespace modbake::report
