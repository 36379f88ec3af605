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
// The plays of a row the walk counts, at most.
constexpr std::uint8_t kMostPlays = 255;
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
        song_.plays.assign(rows, 0);
        song_.rowBound = kWalkRowsPerSongRow * rows;
    }

    TrackerSong walk() {
        std::uint32_t speed = scan_.header.defaultTempo;
        std::uint32_t bpm = scan_.header.defaultBpm != 0 ? scan_.header.defaultBpm : kDefaultBpm;
        std::uint32_t position = 0;
        std::uint32_t row = 0;
        enter(position);
        for (;;) {
            const std::uint64_t at = firstRow_[position] + row;
            if (activeLoops_ == 0) {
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
                if (const RowBpm* set = inRow(patternScan->bpms, row)) {
                    if (set->bpm != bpm) song_.bpmChanged = true;
                    bpm = set->bpm;
                }
                next = followCourse(*patternScan, pattern, position, row);
            }
            ++song_.rows;
            if (song_.plays[at] < kMostPlays) ++song_.plays[at];
            song_.delayedRows += next.plays - 1;
            const std::uint64_t ticks = std::uint64_t{speed} * next.plays;
            song_.ticks += ticks;
            song_.seconds += static_cast<double>(ticks) * kTickSecondsTimesBpm / bpm;
            const Where to = goOn(next, pattern, position, row);
            const bool newPosition = to.position != position || next.change.has_value();
            position = to.position;
            row = to.row;
            if (newPosition) enter(position);
        }
        song_.firstRowOf = std::move(firstRow_);
        return std::move(song_);
    }

private:
    // Where a row sends the walk, and how many times it plays.
    struct Next {
        // Bxx and Dxx of the row, as FT2 takes them channel by channel: the
        // position a jump goes to, and the row a break goes to (a jump after
        // a break sets it back to 0). One course change however many
        // channels hold them, named at the last.
        std::optional<std::uint32_t> jump;
        std::optional<std::uint32_t> breakRow;
        std::optional<CourseEntry> change;
        std::optional<std::uint32_t> loopRow;      // a pattern loop: to this row of the same position
        std::optional<std::uint32_t> loopChannel;  // a loop after the break, whose row the break takes
        std::uint32_t plays = 1;
    };
    struct Loop {
        std::uint32_t start = 0;
        std::uint32_t left = 0;  // repeats still to play; 0 when the loop is not running
    };
    // A position and a row of it.
    struct Where {
        std::uint32_t position = 0;
        std::uint32_t row = 0;
        bool operator==(const Where&) const = default;
    };
    // The kinds of event the walk names once for a row.
    enum EventKind : std::uint32_t { kCourseChange, kLoop, kDelay };

    std::uint32_t rowsOf(std::uint8_t pattern) const {
        return pattern < scan_.patterns.size() ? scan_.patterns[pattern].rowCount : kMissingPatternRows;
    }

    std::uint32_t after(std::uint32_t position) const { return positionAfter(position, scan_.orders.size(), restart_); }

    // A row of a position, or row 0 where its pattern has no such row.
    std::uint32_t rowIn(std::uint32_t position, std::uint32_t row) const {
        return row < rowsOf(scan_.orders[position]) ? row : 0;
    }

    // Where the walk goes after a row, as a position (in `pattern`) and a
    // row. Without a course change: the loop's start, the next row, or at
    // the pattern's end the next position at the row a pattern loop left
    // (FT2 starts the next pattern at the row the last loop jumped back to).
    // A course change that lands where the walk would go without it is
    // followed but is no difference.
    Where goOn(const Next& next, std::uint8_t pattern, std::uint32_t position, std::uint32_t row) {
        Where natural{position, row + 1};
        if (next.loopRow) {
            natural.row = *next.loopRow;
        } else if (row + 1 >= rowsOf(pattern)) {
            natural.position = after(position);
            natural.row = rowIn(natural.position, carry_);
        }
        if (!next.change) {
            if (natural.position != position) carry_ = 0;
            return natural;
        }
        Where to{next.jump.value_or(after(position)), next.breakRow.value_or(0)};
        const std::uint32_t asked = to.row;
        to.row = rowIn(to.position, to.row);
        carry_ = 0;
        if (to != natural) {
            const CourseEntry& entry = *next.change;
            CourseEvent event{position,        pattern,     row,    entry.channel, entry.effect,
                              entry.parameter, to.position, to.row, std::nullopt,  std::nullopt};
            if (asked != to.row) event.missingRow = asked;
            event.loopChannel = next.loopChannel;
            named(event, kCourseChange);
        }
        return to;
    }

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
    // pattern is one libxmp and libopenmpt play otherwise.
    void enter(std::uint32_t position) {
        song_.entered.push_back(position);
        loops_.clear();
        activeLoops_ = 0;
        const std::uint8_t pattern = scan_.orders[position];
        if (pattern > scan_.patterns.size())
            differs(WalkDifference::MissingPattern);
        else if (pattern == scan_.patterns.size())
            differs(WalkDifference::PatternAfterStored);
    }

    // An event, once for each pattern, row and kind, where the walk first
    // met it: a pattern counts once however many positions play it.
    void named(const CourseEvent& event, EventKind kind) {
        if (seen_.insert(key(event.pattern, event.row, kind)).second) song_.events.push_back(event);
    }

    // Bxx, Dxx, E6x and EEx of a row, channel by channel as FT2 takes them.
    Next followCourse(const PatternScan& pattern, std::uint8_t patternNumber, std::uint32_t position,
                      std::uint32_t row) {
        Next next;
        std::optional<CourseEvent> loopEvent;
        std::optional<CourseEvent> delayEvent;
        const auto first = std::lower_bound(pattern.course.begin(), pattern.course.end(), row,
                                            [](const CourseEntry& entry, std::uint32_t at) { return entry.row < at; });
        for (auto entry = first; entry != pattern.course.end() && entry->row == row; ++entry) {
            CourseEvent event{position, patternNumber, row,         entry->channel, entry->effect, entry->parameter, 0,
                              0,        std::nullopt,  std::nullopt};
            switch (entry->effect) {
                case Course::PositionJump:
                    next.jump = entry->parameter < scan_.orders.size() ? entry->parameter : restart_;
                    if (entry->parameter >= scan_.orders.size()) differs(WalkDifference::JumpPastEnd);
                    if (next.breakRow) next.breakRow = 0;
                    next.loopChannel.reset();
                    next.change = *entry;
                    break;
                case Course::PatternBreak: {
                    std::uint32_t to = effect::breakRowOf(entry->parameter);
                    if (to > kHighestBreakRow) {
                        to = 0;
                        differs(WalkDifference::BreakPastRow63);
                    }
                    next.breakRow = to;
                    next.loopChannel.reset();
                    next.change = *entry;
                    break;
                }
                case Course::PatternLoop: {
                    Loop& loop = loops_[entry->channel];
                    if (entry->parameter == 0) {
                        loop.start = row;
                        break;
                    }
                    bool jumpsBack = true;
                    if (loop.left == 0) {
                        loop.left = entry->parameter;
                        ++activeLoops_;
                    } else if (--loop.left == 0) {
                        --activeLoops_;
                        jumpsBack = false;
                    }
                    if (jumpsBack) {
                        next.loopRow = loop.start;
                        carry_ = loop.start;
                        // FT2 takes the break all the same, but to the
                        // loop's row: a loop after a Dxx replaces its row
                        // (a Dxx after the loop keeps its own).
                        if (next.breakRow) {
                            next.breakRow = loop.start;
                            next.loopChannel = entry->channel;
                        }
                    }
                    event.toPosition = position;
                    event.toRow = loop.start;
                    // A loop written alike on several channels is one loop.
                    if (!loopEvent || loopEvent->toRow != event.toRow || loopEvent->parameter != event.parameter)
                        loopEvent = event;
                    break;
                }
                case Course::PatternDelay:
                    // FT2 takes the row's last delay.
                    next.plays = entry->parameter + 1u;
                    event.toRow = next.plays;
                    delayEvent = entry->parameter != 0 ? std::optional<CourseEvent>(event) : std::nullopt;
                    break;
            }
        }
        // A break or jump in the loop's row takes the tracker elsewhere: the
        // loop plays nothing again.
        if (loopEvent && !next.change) named(*loopEvent, kLoop);
        if (delayEvent) named(*delayEvent, kDelay);
        return next;
    }

    static std::uint64_t key(std::uint32_t pattern, std::uint32_t row, EventKind kind) {
        constexpr unsigned kRowBits = 9;   // rows 0 to 255
        constexpr unsigned kKindBits = 2;  // the three kinds
        return (std::uint64_t{pattern} << (kRowBits + kKindBits)) | (std::uint64_t{row} << kKindBits) | kind;
    }

    const ModuleScan& scan_;
    std::uint32_t restart_;
    std::vector<std::uint64_t> firstRow_;  // each position's first row among all the song's rows
    std::vector<bool> played_;
    std::map<std::uint32_t, Loop> loops_;  // by channel
    std::uint32_t activeLoops_ = 0;
    std::uint32_t carry_ = 0;  // the row the next pattern starts at, which a pattern loop leaves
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
