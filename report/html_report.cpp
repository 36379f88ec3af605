#include "report/html_report.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/wording.h"
#include "song/player.h"
#include "xm/layout.h"

namespace modbake::report {
namespace {

// A piano roll in its own units: one a row across, one a lane down. Its lanes,
// from the top: the 47 tones, highest first; a gap; the seven drums; a gap;
// the notes and the effects left out. A lane's number is its centre, since
// the roll's view starts half a lane up.
// The drum and left-out lanes are wider than a tone's, to be told apart.
constexpr std::uint32_t kWideLane = 3;
constexpr std::uint32_t kDrumLane = kToneCount + 1;  // drum d is at kDrumLane + d * kWideLane
constexpr std::uint32_t kNotesLeftOutLane = kDrumLane + (kDrumCount + 1) * kWideLane;
constexpr std::uint32_t kEffectsLeftOutLane = kNotesLeftOutLane + kWideLane;
constexpr std::uint32_t kLanes = kEffectsLeftOutLane + kWideLane - 1;
// A lane down is the unit --u of the page's style, in pixels, less where the
// window is narrow; the legend's width is in lanes. A row across is the
// drawing's font size, which grows with the window: the rolls, their row
// numbers and their lines every 16 rows are measured in it (em).
constexpr std::uint32_t kUnitPixels = 4;
constexpr std::uint32_t kNarrowUnitPixels = 3;
constexpr std::string_view kRowWidth = "clamp(6px,.9vw,24px)";
constexpr std::uint32_t kLegendUnits = 26;
// A size bar is at most this wide, in pixels.
constexpr std::uint64_t kFullBar = 100;

// The row numbers above a roll: a label every 4 rows, a bold one every 16,
// drawn once for the longest pattern and shown through each roll's width.
constexpr std::uint32_t kRowsALabel = 4;
constexpr std::uint32_t kRowsABeat = 16;
constexpr std::uint32_t kMostRows = 256;
constexpr std::uint32_t kRulerPixels = 11;
constexpr std::uint32_t kRulerBaseline = 9;
constexpr std::uint32_t kRulerFontPixels = 9;

// The speed table shows this many positions, the rest folded away.
constexpr std::size_t kSpeedRowsShown = 32;

// The page is at most ten times the song source, or this, whichever is more:
// speed rows and drawings that would pass it are named, not shown.
constexpr std::uint64_t kPageSizeFactor = 10;
constexpr std::uint64_t kLeastPageLimit = std::uint64_t{64} * 1024;

std::uint32_t toneLane(std::uint8_t tone) { return kToneCount - tone; }

// The octave lines lie above each C; the C of an octave is tone index 2 (B-1 is 1).
constexpr std::uint8_t kFirstC = 2;

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Most of a tooltip needs no escape: its plain runs are copied whole.
    while (!text.empty()) {
        const std::size_t special = text.find_first_of("&<>\"");
        out.append(text.substr(0, special));
        if (special == std::string_view::npos) break;
        switch (text[special]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += "&quot;";
        }
        text.remove_prefix(special + 1);
    }
    return out;
}

std::uint64_t pageLimit(const Facts& facts) {
    return std::max(kPageSizeFactor * facts.songSourceBytes, kLeastPageLimit);
}

// Where the octave lines lie, in pixels from the top, as background layers.
std::string octaveLines(std::string_view colour) {
    std::string layers;
    for (std::uint8_t tone = kFirstC; tone <= kToneCount; tone += kNotesPerOctave) {
        // The line at the top edge of the C's lane.
        const std::uint32_t top = toneLane(tone) + 1;
        layers += "linear-gradient(" + std::string(colour) + " 0 0) 0 calc(var(--u)*" + std::to_string(top) +
                  ")/100% 1px no-repeat,";
    }
    return layers + "repeating-linear-gradient(90deg," + std::string(colour) + " 0 1px,transparent 1px " +
           std::to_string(kRowsABeat) + "em)";
}

constexpr std::string_view kStyle =
    R"(:root{color-scheme:light dark;--fg:#222;--bg:#fff;--mute:#666;--line:#ccc;--head:#eee;--box:#eef;--boxline:#88a;
--loop:#c40;--loopbg:#fed;--diff:#fde8c8;--bar:#68a;--spare:#bbb;--roll:#fafaff;--lost:#a01010;--a:#1764c0;--b:#d08a00;
--n:#d01010;--e:#a040c0;--d1:#222;--d2:#555;--d3:#2a8;--d4:#196;--d5:#a52;--d6:#c73;--d7:#928;--label:#445;--link:#1a5fb4;
--here:#f4d03f}
@media (prefers-color-scheme:dark){:root{--fg:#ddd;--bg:#15171c;--mute:#999;--line:#445;--head:#2a2d36;--box:#252a3a;
--boxline:#667;--loop:#f83;--loopbg:#3a2614;--diff:#4a3410;--bar:#7aa6d8;--spare:#666;--roll:#1d2029;--lost:#ff7070;
--a:#5aa0ff;--b:#ffb030;--n:#ff5050;--e:#d080ff;--d1:#eee;--d2:#aaa;--d3:#3c9;--d4:#2b8;--d5:#d75;--d6:#e95;--d7:#c6c;
--label:#bbc;--link:#8ab4f8;--here:#6a5a10}}
a{color:var(--link)}
body{font:15px/1.4 system-ui,sans-serif;margin:1em auto;max-width:72em;padding:0 1em;color:var(--fg);background:var(--bg);
overflow-wrap:break-word}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid var(--line)}h3{font-size:1em;margin:1.2em 0 .2em}
h1,h2,h3{break-after:avoid}.q{break-inside:avoid}
.v{font-size:1.1em;font-weight:600}
table{border-collapse:collapse}td,th{padding:.1em .6em;text-align:left;vertical-align:top}th{background:var(--head)}
td{font-variant-numeric:tabular-nums;overflow-wrap:anywhere}
tr.d td{background:var(--diff)}
.s{overflow-x:auto;max-width:100%;min-width:0}
summary{cursor:pointer;color:var(--mute)}
.strip{display:flex;flex-wrap:wrap;gap:3px}
.strip a{display:inline-block;min-width:2.2em;padding:.1em .2em;border:1px solid var(--boxline);border-radius:3px;
text-align:center;text-decoration:none;color:var(--fg);background:var(--box);font:13px monospace}
.strip i{display:block;font:10px monospace;color:var(--mute)}
.strip a.l{border:2px solid var(--loop);background:var(--loopbg)}.strip a.l i::after{content:" \21bb";color:var(--loop)}
.strip a.m{border-style:dashed;background:none}
.strip a.d{background:var(--diff)}.strip a.j{border-color:var(--lost)}.strip a.j i::before{content:"\2935 ";color:var(--lost)}
.strip a.n{opacity:.5;text-decoration:line-through}
.z i{display:inline-block;height:.8em;background:var(--bar)}.z i.x{background:var(--spare)}
.z td:nth-child(2),.z td:nth-child(3),.z th:nth-child(3),.t td:nth-child(3),.t td:nth-child(4){text-align:right}
@media (max-width:600px){table.t,table.z,.t tbody,.z tbody{display:block}
.t tr,.z tr{display:flex;flex-wrap:wrap;gap:0 .8em;padding:.2em 0;border-top:1px solid var(--line)}
.t tr:first-child,.z tr:first-child{display:none}.t tr.d{background:var(--diff)}
.t td,.z td,.z th{display:block;padding:0;background:none}.t td:empty,.z td:empty,.z th:empty{display:none}
.t td::before,.z td::before,.z th::before{color:var(--mute)}
.t td:nth-child(1)::before{content:"position "}.t td:nth-child(2)::before{content:"pattern "}
.t td:nth-child(3)::before{content:"Speed "}.t td:nth-child(4)::before{content:"BPM "}
.t td:nth-child(5)::before{content:"player's Speed "}.t td:nth-child(6)::before{content:"later in the pattern: "}
.t td:nth-child(7)::before{content:"why: "}.z td:nth-child(2)::before{content:"rows "}
.z td:nth-child(3)::before,.z th:nth-child(3)::before{content:"bytes "}}
.w{display:flex;align-items:flex-start;font-size:)";

constexpr std::string_view kStyleEnd = R"(}
.r path{fill:none;stroke-width:.8}.r .a path{stroke:var(--a)}.r .b path{stroke:var(--b);stroke-width:.5}
.r [class^=d] path{stroke-width:2.4}
.r .n path,.r .e path{stroke:var(--n);stroke-dasharray:.25 .2;stroke-width:2.4}.r .e path{stroke:var(--e)}
.r .d1 path{stroke:var(--d1)}.r .d2 path{stroke:var(--d2)}.r .d3 path{stroke:var(--d3)}.r .d4 path{stroke:var(--d4)}
.r .d5 path{stroke:var(--d5)}.r .d6 path{stroke:var(--d6)}.r .d7 path{stroke:var(--d7)}
#k,#u{fill:var(--label)}#k .n{fill:var(--n)}#k .e{fill:var(--e)}#u .b{font-weight:bold}
.lost{color:var(--lost)}
code,.place{font-family:monospace}.place{font-size:.9em}.fix{font-weight:600}
@media print{body{max-width:none}.s{overflow:visible}}
)";

void writeStyle(std::ostream& out) {
    // The row lines every 16 rows and the octave lines are the roll's
    // background, so that a pattern costs no bytes for them. A row that a
    // place links to is a column of its own, shown when it is the target.
    const std::string height = "calc(var(--u)*" + std::to_string(kLanes) + ")";
    out << "<style>" << kStyle << kRowWidth << "}\n:root{--u:" << kUnitPixels
        << "px}@media (max-width:600px){:root{--u:" << kNarrowUnitPixels
        << "px}}\nsvg.k{flex:none;margin-top:" << kRulerPixels << "px;width:calc(var(--u)*" << kLegendUnits
        << ");height:" << height << "}\nsvg.u{display:block;height:" << kRulerPixels
        << "px}\nsvg.r{display:block;height:" << height << ";background:" << octaveLines("#dde") << ",var(--roll)}\n"
        << "@media (prefers-color-scheme:dark){svg.r{background:" << octaveLines("#334") << ",var(--roll)}}\n"
        << ".r rect{y:-.5px;width:1px;height:" << kLanes << "px;fill:none;pointer-events:none;scroll-margin:4em}"
        << ".r rect:target{fill:var(--here)}" << kStyleEnd << "</style>\n";
}

// The roll's labels and its row numbers, drawn once and used beside and
// above every roll.
void writeSymbols(std::ostream& out) {
    out << "<svg width=\"0\" height=\"0\" style=\"position:absolute\"><symbol id=\"k\" viewBox=\"0 -.5 " << kLegendUnits
        << " " << kLanes << "\" font-size=\"3\" font-family=\"monospace\">";
    for (std::uint8_t tone = kFirstC; tone <= kToneCount; tone += kNotesPerOctave)
        out << "<text x=\"1\" y=\"" << toneLane(tone) + 1 << "\">" << toneName(tone) << "</text>";
    out << "<text x=\"1\" y=\"" << toneLane(kToneCount) + 2 << "\">" << toneName(kToneCount) << "</text>";
    for (std::uint32_t drum = 1; drum <= kDrumCount; ++drum) {
        out << "<text x=\"1\" y=\"" << kDrumLane + drum * kWideLane + 1 << "\">drum " << drum << " "
            << toneName(toneOfNote(keyOfDrum(drum))) << "</text>";
    }
    // Smaller, to fit the legend's width.
    out << "<text class=\"n\" x=\"1\" y=\"" << kNotesLeftOutLane + 1 << "\" font-size=\"2.6\">notes differ</text>"
        << "<text class=\"e\" x=\"1\" y=\"" << kEffectsLeftOutLane + 1
        << "\" font-size=\"2.6\">effects differ</text></symbol>";
    // A label's place is in rows (em, the width of a row), its glyphs in
    // pixels.
    out << "<symbol id=\"u\" font-family=\"monospace\">";
    for (std::uint32_t row = 0; row < kMostRows; row += kRowsALabel) {
        out << "<text x=\"" << row << "em\" y=\"" << kRulerBaseline << "\""
            << (row % kRowsABeat == 0 ? " class=\"b\"" : "") << "><tspan font-size=\"" << kRulerFontPixels << "\">"
            << trackerHex(row) << "</tspan></text>";
    }
    out << "</symbol></svg>\n";
}

void writeVerdictPart(std::ostream& out, const Facts& facts) {
    out << "<div class=q><p class=v>";
    const std::vector<std::string> verdict = verdictSentences(facts);
    for (std::size_t k = 0; k < verdict.size(); ++k) out << (k ? " " : "") << escaped(verdict[k]);
    if (const std::string size = sizeWarningText(facts); !size.empty()) out << "</p>\n<p class=v>" << escaped(size);
    out << "</p>\n<ul><li>" << escaped(trackerLengthText(facts)) << "\n<li>" << escaped(playerLengthText(facts))
        << "\n";
    for (const WalkDifference difference : facts.tracker.libxmpDiffers)
        out << "<li>" << escaped(walkDifferenceText(difference)) << "\n";
    out << "</ul></div>\n<p>" << escaped(numbersNote()) << "</p>\n";
    // A phone's screen shows little of the page at once: its parts are a
    // link away.
    out << "<nav><a href=#differs>What differs</a> \u00b7 <a href=#course>Course</a> \u00b7 <a href=#song>Song</a> "
           "\u00b7 <a href=#order>Order list</a> \u00b7 <a href=#speed>Speed</a> \u00b7 <a href=#size>Size</a> "
           "\u00b7 <a href=#patterns>Patterns</a></nav>\n";
}

void writeSongPart(std::ostream& out, const Facts& facts) {
    const ModuleHeader& header = facts.header;
    const auto row = [&](std::string_view label, const std::string& value) {
        out << "<tr><th>" << label << "<td>" << value << "\n";
    };
    const auto name = [](const std::string& text) { return text.empty() ? std::string("(none)") : escaped(text); };
    out << "<div class=q><h2 id=song>The song</h2>\n<div class=s><table>\n";
    row("Module name", name(facts.moduleName));
    row("Tracker name", name(facts.trackerName));
    row("XM version", versionText(header.version));
    row("Channels", std::to_string(header.channelCount));
    row("Stored patterns", std::to_string(header.patternCount));
    row("Order positions", std::to_string(facts.orders.size()));
    row("Restart position", restartText(facts));
    row("Speed", startSpeedText(facts));
    row("BPM", escaped(bpmsText(facts)));
    out << "</table></div></div>\n";
}

void writeEffectsPart(std::ostream& out, const Facts& facts) {
    const std::vector<std::string> counts = effectCounts(facts.effects);
    if (!counts.empty()) {
        out << "<h3>Effects the player does not play, by name</h3>\n<ul>\n";
        for (const std::string& count : counts) out << "<li>" << escaped(count) << "\n";
        out << "</ul>\n";
    }
    if (const std::string ignored = ignoredVolumesText(facts); !ignored.empty())
        out << "<h3>Ignored by FT2 and the player alike</h3>\n<p>" << escaped(ignored) << "</p>\n";
}

// Consecutive pattern numbers as "03", "10–FFFE", joined by ", ".
class Ranges {
public:
    void add(std::uint32_t index) {
        if (open_ && index == last_ + 1) {
            last_ = index;
            return;
        }
        close();
        open_ = true;
        first_ = last_ = index;
    }
    std::string text() {
        close();
        return text_;
    }

private:
    void close() {
        if (!open_) return;
        text_ += (text_.empty() ? "" : ", ") + trackerHex(first_);
        if (last_ != first_) text_ += "\u2013" + trackerHex(last_);
        open_ = false;
    }
    bool open_ = false;
    std::uint32_t first_ = 0;
    std::uint32_t last_ = 0;
    std::string text_;
};

// Where a place on the page links to: its row in its pattern's drawing, or,
// for a pattern not drawn, the line that stands for it, the pattern's own
// line when the order list plays it, else the line that names the patterns
// never played. Until the drawings are chosen, a place of a pattern that can
// be drawn links to its row, the longest link, so that the page can be
// measured before it is written.
class PlaceLinks {
public:
    explicit PlaceLinks(const Facts& facts) : facts_(facts) {}

    static std::string rowId(std::uint32_t pattern, std::uint32_t row) {
        return "p" + trackerHex(pattern) + "r" + trackerHex(row);
    }
    // A row's target in its drawing: a column, marked when it is the target.
    static std::string rowTarget(std::uint32_t pattern, std::uint32_t row) {
        return "<rect id=" + rowId(pattern, row) + " x=" + std::to_string(row) + " />";
    }

    void setDrawn(std::uint32_t pattern, bool drawn) {
        if (pattern < kPatternTableSize) drawn_[pattern] = drawn;
    }
    [[nodiscard]] bool drawn(std::uint32_t pattern) const { return pattern < kPatternTableSize && drawn_[pattern]; }
    // A place links to its row; the row is a target of its pattern's drawing.
    // Returns the bytes the target adds to the drawing, if it is new there.
    std::uint64_t target(std::uint32_t pattern, std::uint32_t row) {
        if (pattern >= kPatternTableSize || row >= kMostRows || targets_[pattern].test(row)) return 0;
        targets_[pattern].set(row);
        return rowTarget(pattern, row).size();
    }
    [[nodiscard]] bool targeted(std::uint32_t pattern, std::uint32_t row) const {
        return pattern < kPatternTableSize && row < kMostRows && targets_[pattern].test(row);
    }
    [[nodiscard]] std::uint64_t targetsSize(std::uint32_t pattern) const {
        std::uint64_t bytes = 0;
        for (std::uint32_t row = 0; row < kMostRows && pattern < kPatternTableSize; ++row)
            if (targets_[pattern].test(row)) bytes += rowTarget(pattern, row).size();
        return bytes;
    }
    [[nodiscard]] std::string targets(std::uint32_t pattern) const {
        std::string rects;
        for (std::uint32_t row = 0; row < kMostRows && pattern < kPatternTableSize; ++row)
            if (targets_[pattern].test(row)) rects += rowTarget(pattern, row);
        return rects;
    }

    [[nodiscard]] std::string href(std::uint32_t pattern, std::uint32_t row) const {
        if (drawn(pattern)) return "#" + rowId(pattern, row);
        return lineHref(pattern);
    }
    // The line of a pattern, or of the patterns never played.
    [[nodiscard]] std::string lineHref(std::uint32_t pattern) const {
        const BlockFacts* block = pattern < kPatternTableSize ? facts_.blockOf(pattern) : nullptr;
        return block != nullptr && block->played ? "#p" + trackerHex(pattern) : "#never";
    }
    // A place as a link: "<a href=#p00r04>pattern 00 row 04 channel 1</a>".
    [[nodiscard]] std::string link(const Spot& spot) const {
        return "<a href=" + href(spot.pattern, spot.mark.row) + ">" + escaped(spotPlace(spot)) + "</a>";
    }

private:
    const Facts& facts_;
    std::array<bool, kPatternTableSize> drawn_{};
    std::array<std::bitset<kMostRows>, kPatternTableSize> targets_{};
};

// The song-course effect the walk met first at each pattern, row and channel,
// for the tooltip of its mark, which says where it goes.
class CourseAt {
public:
    explicit CourseAt(const Facts& facts) {
        for (const CourseEvent& event : facts.tracker.events)
            first_.emplace(key(event.pattern, event.row, event.channel), &event);
    }
    [[nodiscard]] const CourseEvent* find(std::uint32_t pattern, const Mark& mark) const {
        const auto found = first_.find(key(pattern, mark.row, mark.channel));
        return found != first_.end() ? found->second : nullptr;
    }

private:
    static std::uint64_t key(std::uint64_t pattern, std::uint64_t row, std::uint64_t channel) {
        constexpr unsigned kChannelBits = 16;
        constexpr unsigned kRowBits = 16;
        return (((pattern << kRowBits) | row) << kChannelBits) | channel;
    }
    std::unordered_map<std::uint64_t, const CourseEvent*> first_;
};

// A kind's places after its first ones, each a link, folded away: as many
// as the page names of a kind and has room for, and how many more there are.
struct MorePlaces {
    std::vector<std::string> items;  // "<li><a ...>place</a>: detail"
    std::uint64_t notListed = 0;
    bool pageFull = false;  // the page's size limit, not the number named, left them out
};

// The places the page names of one kind at most, the first eight included.
constexpr std::size_t kPlacesListed = 64;

// The markup that folds a kind's further places, without the places, at
// its longest: each of its two counts as long as a count can be.
constexpr std::uint64_t kCountDigits = 20;
constexpr std::uint64_t kFoldBytes =
    std::string_view("</ul>\n<details><summary> more places</summary><ul class=place>").size() +
    std::string_view(
        "<li>\u2026  places not listed: the page would pass its size limit; each is marked in its "
        "pattern's drawing")
        .size() +
    std::string_view("</ul></details>\n").size() + 2 * kCountDigits;

std::string placeItem(const Spot& spot, const PlaceLinks& links, const Facts& facts) {
    return "<li>" + links.link(spot) + ": " + escaped(spotDetail(spot, facts));
}

// What is at a mark of a pattern's drawing, where the position is not known;
// for a song-course effect, where the tracker goes at the first position the
// walk met it.
std::string markText(const Mark& mark, const BlockFacts& block, const Facts& facts, const CourseAt& courses) {
    if (mark.kind == Difference::SongCourse)
        if (const CourseEvent* event = courses.find(block.index, mark)) return courseMeaning(*event, facts);
    return markDetail(mark, block, facts);
}

std::string kindsPart(const Facts& facts, const PlaceLinks& links, const std::vector<MorePlaces>& more) {
    std::string part = "<h2 id=differs>What differs</h2>\n";
    if (facts.kinds.empty())
        return part + "<p>Nothing: the player plays all that the module holds, as a tracker does.</p>\n";
    part +=
        "<p>" + escaped(rankingNote()) + " Each place links to its row in its pattern's drawing.</p>\n<ul class=k>\n";
    for (std::size_t k = 0; k < facts.kinds.size(); ++k) {
        const KindFacts& kind = facts.kinds[k];
        part += "<li><b>" + escaped(kindTitle(kind.kind, kind.count)) + "</b>; " + escaped(measureText(kind));
        if (!kind.byChannel.empty()) part += " (" + escaped(byChannelText(kind)) + ")";
        part += "<br><span class=fix>Fix: " + escaped(fixLine(kind, facts)) + "</span>\n<ul class=place>";
        for (const Spot& spot : kind.first) part += placeItem(spot, links, facts);
        const MorePlaces* further = k < more.size() ? &more[k] : nullptr;
        if (further != nullptr && (!further->items.empty() || further->notListed != 0)) {
            part += "</ul>\n<details><summary>" +
                    countOf(further->items.size() + further->notListed, "more place", "more places") +
                    "</summary><ul class=place>";
            for (const std::string& item : further->items) part += item;
            if (further->notListed != 0)
                part += "<li>\u2026 " + countOf(further->notListed, "place", "places") + " not listed: " +
                        (further->pageFull ? "the page would pass its size limit"
                                           : "the page names " + std::to_string(kPlacesListed) + " of a kind");
            part += "</ul></details>\n";
        } else {
            if (kind.count > kind.first.size()) part += "<li>\u2026";
            part += "</ul>\n";
        }
    }
    return part + "</ul>\n";
}

// Whether a mark of a block is one of the places its kind names first.
bool namedFirst(const KindFacts& kind, const BlockFacts& block, const Mark& mark) {
    return std::any_of(kind.first.begin(), kind.first.end(), [&](const Spot& spot) {
        return spot.pattern == block.index && spot.mark.row == mark.row && spot.mark.channel == mark.channel;
    });
}

// The places of each kind that its first ones leave out, counted: every mark
// of the kind in the patterns the order list plays.
std::array<std::uint64_t, kDifferenceKinds> furtherPlaceCounts(const Facts& facts) {
    std::array<std::uint64_t, kDifferenceKinds> counts{};
    std::array<const KindFacts*, kDifferenceKinds> kinds{};
    for (const KindFacts& kind : facts.kinds) kinds[static_cast<std::size_t>(kind.kind)] = &kind;
    for (const BlockFacts& block : facts.blocks) {
        if (!block.played) continue;
        for (const Mark& mark : block.marks) {
            const KindFacts* kind = kinds[static_cast<std::size_t>(mark.kind)];
            if (kind != nullptr && !namedFirst(*kind, block, mark)) ++counts[static_cast<std::size_t>(mark.kind)];
        }
    }
    return counts;
}

// Each kind's further places, in the order of the song source, while `spare`
// bytes hold them and the targets they add to the drawings, and at most
// kPlacesListed of a kind with its first ones; the rest counted.
std::vector<MorePlaces> morePlaces(const Facts& facts, const CourseAt& courses, PlaceLinks& links,
                                   std::uint64_t& spare) {
    const std::array<std::uint64_t, kDifferenceKinds> further = furtherPlaceCounts(facts);
    std::vector<MorePlaces> more(facts.kinds.size());
    for (std::size_t k = 0; k < facts.kinds.size(); ++k) {
        const KindFacts& kind = facts.kinds[k];
        MorePlaces& listed = more[k];
        const auto list = [&](const BlockFacts& block, const Mark& mark) {
            if (kind.first.size() + listed.items.size() >= kPlacesListed) return false;
            const Spot spot{block.index, std::nullopt, mark};
            std::string item = "<li>" + links.link(spot) + ": " + escaped(markText(mark, block, facts, courses));
            const bool newTarget = links.drawn(block.index) && !links.targeted(block.index, mark.row);
            const std::uint64_t bytes =
                item.size() + (newTarget ? PlaceLinks::rowTarget(block.index, mark.row).size() : 0);
            if (bytes > spare) {
                listed.pageFull = true;
                return false;
            }
            spare -= bytes;
            if (newTarget) links.target(block.index, mark.row);
            listed.items.push_back(std::move(item));
            return true;
        };
        bool going = true;
        for (const BlockFacts& block : facts.blocks) {
            if (!going) break;
            if (!block.played) continue;
            for (const Mark& mark : block.marks) {
                if (mark.kind != kind.kind || namedFirst(kind, block, mark)) continue;
                going = list(block, mark);
                if (!going) break;
            }
        }
        listed.notListed = further[static_cast<std::size_t>(kind.kind)] - listed.items.size();
    }
    return more;
}

std::string walkPart(const Facts& facts, const PlaceLinks& links) {
    std::string part = "<h2 id=course>The song's course in a tracker</h2>\n";
    const auto& events = facts.tracker.events;
    if (events.empty())
        return part +
               "<p>The tracker plays the order list from start to end, as the player does: no Bxx, Dxx, E6x or EEx "
               "changes its course.</p>\n";
    part += "<p>Each Bxx, Dxx, E6x and EEx that a tracker follows, and what the player does instead.</p>\n<ul>\n";
    for (std::size_t k = 0; k < events.size() && k < kPlacesShown; ++k) {
        const CourseEvent& event = events[k];
        part += "<li><span class=place>" + links.link(Spot{event.pattern, event.position, courseMark(event)}) +
                "</span>: " + escaped(courseMeaning(event, facts)) + "\n";
    }
    if (events.size() > kPlacesShown) part += "<li>\u2026 " + countOf(events.size(), "effect", "effects") + " in all\n";
    return part + "</ul>\n";
}

// modbake's warnings, each place a link: a note out of range to its row, a
// pattern's speed or a missing pattern to the pattern's line.
std::string warningsPart(const Facts& facts, const PlaceLinks& links) {
    std::string part =
        "<h3>modbake's warnings</h3>\n<p>As modbake writes them: ptn and row in hexadecimal, chn counted from 0.</p>\n";
    if (facts.warnings.empty()) return part + "<p>None.</p>\n";
    part += "<ul>\n";
    for (const WarningGroup& group : facts.warnings) {
        part += "<li>" + escaped(warningMeaning(group, facts));
        const std::string places = warningPlaces(group);
        if (!places.empty()) {
            part += "<br><span class=\"place\">";
            std::string named;  // the places as the wording joins them, to find what it says after them
            for (const Warning& warning : group.first) {
                const std::string place = warningPlaces(WarningGroup{group.kind, 1, {warning}});
                const std::string href = group.kind == WarningKind::NoteOutOfRange
                                             ? links.href(warning.pattern, warning.row)
                                             : links.lineHref(warning.pattern);
                const std::string separator = named.empty() ? "" : ", ";
                part.append(separator).append("<a href=").append(href).append(">").append(escaped(place));
                part += "</a>";
                named += separator + place;
            }
            if (places.starts_with(named)) part += escaped(places.substr(named.size()));
            part += "</span>";
        }
        part += "\n";
    }
    return part + "</ul>\n";
}

// Whether a jump or break sends the tracker somewhere other than the next
// position's row 00.
bool jumpsAway(const CourseEvent& event, const Facts& facts) {
    if (event.effect != Course::PositionJump && event.effect != Course::PatternBreak) return false;
    return event.toRow != 0 || event.toPosition != facts.positionAfter(event.position);
}

// The order list as boxes, each marked for what a tracker and the player do
// there: the restart position, a pattern not stored, a pattern where they
// differ, a jump the tracker follows (its tooltip where it goes), a position
// the tracker never reaches.
void writeOrderStrip(std::ostream& out, const Facts& facts) {
    const std::size_t positions = facts.orders.size();
    std::vector<bool> reached(positions, false);
    for (const std::uint32_t position : facts.tracker.entered)
        if (position < positions) reached[position] = true;
    std::vector<std::string> jumps(positions);
    for (const CourseEvent& event : facts.tracker.events) {
        if (event.position >= positions || !jumpsAway(event, facts)) continue;
        jumps[event.position] += (jumps[event.position].empty() ? "" : "\n") + courseMeaning(event, facts);
    }
    bool anyDiffers = false;
    bool anyJump = false;
    bool anyUnreached = false;
    out << "<div class=q><h2 id=order>Order list</h2>\n<div class=\"strip\">";
    for (std::uint32_t position = 0; position < positions; ++position) {
        const std::uint8_t pattern = facts.orders[position];
        const BlockFacts* block = facts.blockOf(pattern);
        const bool differs =
            (block != nullptr && !block->marks.empty()) ||
            (position < facts.speeds.size() && facts.speeds[position].difference != SpeedDifference::None);
        std::string classes;
        const auto add = [&](bool has, const char* name) {
            if (has) classes += (classes.empty() ? "" : " ") + std::string(name);
        };
        add(position == facts.loopPosition, "l");
        add(!facts.isStored(pattern), "m");
        add(differs, "d");
        add(!jumps[position].empty(), "j");
        add(!reached[position], "n");
        anyDiffers = anyDiffers || differs;
        anyJump = anyJump || !jumps[position].empty();
        anyUnreached = anyUnreached || !reached[position];
        out << "<a href=#p" << trackerHex(pattern);
        if (!classes.empty()) out << " class=\"" << classes << "\"";
        if (!jumps[position].empty()) out << " title=\"" << escaped(jumps[position]) << "\"";
        out << "><i>" << trackerHex(position) << "</i>" << trackerHex(pattern) << "</a>";
    }
    out << "</div>\n<p>Each box is an order position, its number small above the pattern it plays. After the last "
           "position the song goes on at the restart position, marked \u21bb. A dashed box names a pattern the module "
           "does not store.";
    if (anyDiffers) out << " A shaded box plays a pattern where a tracker and the player differ.";
    if (anyJump)
        out << " \u2935 marks a position where a tracker jumps or breaks elsewhere; point at it for where it goes.";
    if (anyUnreached) out << " A struck-through box is a position a tracker never reaches: only the player plays it.";
    out << "</p></div>\n";
}

void writeSizePart(std::ostream& out, const Facts& facts) {
    // The heading, kept with its table in print.
    out << "<div class=q><h2 id=size>Size once assembled</h2>\n<div class=s><table "
           "class=z>\n<tr><th>part<th>rows<th>bytes"
           "<th>share<th>\n";
    std::uint64_t largest = facts.orderBytes;
    for (const BlockFacts& block : facts.blocks) largest = std::max(largest, block.bytes);
    const auto bar = [&](std::uint64_t bytes, bool savable) {
        out << "<td><i class=" << (savable ? "x" : "b")
            << " style=width:" << std::max<std::uint64_t>(1, bytes * kFullBar / largest) << "px></i>";
    };
    out << "<tr><td>order list<td>" << facts.orders.size() << "<td>" << facts.orderBytes;
    bar(facts.orderBytes, false);
    out << "<td>\n";
    Ranges unplayed;
    std::uint64_t unplayedCount = 0;
    std::uint64_t unplayedRows = 0;
    std::uint64_t unplayedBytes = 0;
    for (const BlockFacts& block : facts.blocks) {
        if (!block.played) {
            unplayed.add(block.index);
            ++unplayedCount;
            unplayedRows += block.rowCount;
            unplayedBytes += block.bytes;
            continue;
        }
        out << "<tr><td><a href=#p" << trackerHex(block.index) << ">pattern " << trackerHex(block.index) << "</a><td>"
            << block.rowCount << "<td>" << block.bytes;
        bar(block.bytes, block.savable);
        out << "<td>";
        if (block.sameAs) out << "the same as " << trackerHex(*block.sameAs);
        out << "\n";
    }
    if (unplayedCount != 0) {
        out << "<tr><td>never played<td>" << unplayedRows << "<td>" << unplayedBytes;
        bar(unplayedBytes, true);
        out << "<td>" << countOf(unplayedCount, "pattern", "patterns") << ": " << unplayed.text() << "\n";
    }
    out << "<tr><th>total<th><th>" << facts.totalBytes << "<th><th>\n</table></div></div>\n";
    if (const std::string note = refusedSizeNote(facts); !note.empty()) out << "<p>" << note << "</p>\n";
    if (facts.savableBytes != 0)
        out << "<p>Up to " << countOf(facts.savableBytes, "byte", "bytes")
            << " could be saved: the grey bars are patterns stored but never in the order list, and copies of a "
               "pattern that is kept, the same as the player stores it (the same rows, Speed and row bytes).</p>\n";
    else
        out << "<p>Nothing could be saved: every pattern is played and no two are the same.</p>\n";
}

constexpr std::string_view kSpeedTableHead =
    "<div class=s><table class=t>\n<tr><th>position<th>pattern<th>Speed<th>BPM<th>player's Speed<th>later in the "
    "pattern<th>why\n";
constexpr std::string_view kSpeedTableEnd = "\n</table></div>\n";

// The speed table, one row a position, its rows as many as `budget` bytes
// hold; the positions after the first 32 are folded away, and those left out
// named.
std::string speedPart(const Facts& facts, std::uint64_t budget) {
    std::string part =
        "<div class=q><h2 id=speed>Speed and BPM</h2>\n<p>The Speed (ticks a row) and BPM a tracker plays at each "
        "position's "
        "first row, the Speed changes it follows later in the pattern (at the first position that plays it), and the "
        "one Speed the player gives the whole pattern; the player has no BPM. Marked rows differ at the first row."
        "</p>\n";
    part += kSpeedTableHead;
    // What the notes below the table, and the fold, take at most.
    constexpr std::size_t kSpeedNotesBytes = 1024;
    std::array<bool, kPatternTableSize> shown{};
    constexpr std::size_t kSpeedDifferences = 4;
    std::array<bool, kSpeedDifferences> reasons{};
    std::size_t listed = 0;
    for (const PositionSpeed& speed : facts.speeds) {
        // The line ends before the row's first cell, not in its last: a cell
        // left empty stays empty, and unlabelled when the columns stack.
        std::string row = speed.difference != SpeedDifference::None ? "<tr class=d>\n<td>" : "<tr>\n<td>";
        row += trackerHex(speed.position) + "<td>" + trackerHex(speed.pattern) + "<td>" +
               std::to_string(speed.trackerSpeed) + "<td>" + std::to_string(speed.trackerBpm) + "<td>" +
               playerSpeedText(speed.playerSpeed) + "<td>";
        const BlockFacts* block = facts.blockOf(speed.pattern);
        if (block != nullptr && !shown[speed.pattern]) row += escaped(speedChangesShortText(block->speedChanges));
        row += "<td>" + shortSpeedReason(speed.difference);
        const std::string fold =
            listed == kSpeedRowsShown
                ? std::string(kSpeedTableEnd) + "</div>\n<details><summary>Positions " + trackerHex(kSpeedRowsShown) +
                      "\u2013" + trackerHex(facts.speeds.size() - 1) + "</summary>" + std::string(kSpeedTableHead)
                : std::string();
        if (part.size() + fold.size() + row.size() + kSpeedNotesBytes > budget) break;
        part += fold;
        shown[speed.pattern] = true;
        reasons[static_cast<std::size_t>(speed.difference)] = true;
        part += row;
        ++listed;
    }
    part += kSpeedTableEnd;
    part += listed > kSpeedRowsShown ? "</details>\n" : "</div>\n";
    if (listed < facts.speeds.size())
        part += "<p>Positions " + trackerHex(listed) + "\u2013" + trackerHex(facts.speeds.size() - 1) +
                " are not listed: the page would pass its size limit. The text report lists them all.</p>\n";
    std::string why;
    for (const SpeedDifference difference :
         {SpeedDifference::StoredOrderCarry, SpeedDifference::SetAfterFirstRow, SpeedDifference::OutOfRange}) {
        if (reasons[static_cast<std::size_t>(difference)])
            why += "<li>" + shortSpeedReason(difference) + ": " + escaped(speedReason(difference)) + "\n";
    }
    if (!why.empty()) part += "<ul>\n" + why + "</ul>\n";
    return part;
}

std::string rowsText(std::uint32_t first, std::uint32_t rows) {
    return rows == 1 ? "row " + trackerHex(first)
                     : "rows " + trackerHex(first) + "\u2013" + trackerHex(first + rows - 1);
}

// One bar of a roll, with its tooltip.
void writeBar(std::ostream& out, std::uint32_t row, std::uint32_t lane, std::string_view length,
              const std::string& title) {
    out << "<path d=M" << row << "," << lane << "h" << length << "><title>" << title << "</title></path>";
}

void writeRuns(std::ostream& out, const char* group, std::uint32_t channel, const std::vector<ToneRun>& runs) {
    if (runs.empty()) return;
    out << "<g class=" << group << ">";
    for (const ToneRun& run : runs) {
        writeBar(out, run.firstRow, toneLane(run.tone), std::to_string(run.rows),
                 rowsText(run.firstRow, run.rows) + ", " + channelName(channel) + ": " + toneName(run.tone));
    }
    out << "</g>";
}

void writeDrums(std::ostream& out, const std::vector<DrumHit>& drums) {
    for (std::uint32_t drum = 1; drum <= kDrumCount; ++drum) {
        bool open = false;
        for (const DrumHit& hit : drums) {
            if (hit.drum != drum) continue;
            if (!open) out << "<g class=d" << drum << ">";
            open = true;
            writeBar(out, hit.row, kDrumLane + drum * kWideLane, ".8",
                     "row " + trackerHex(hit.row) + ", " + channelName(hit.channel) + ": drum " + std::to_string(drum) +
                         " (" + toneName(toneOfNote(keyOfDrum(drum))) + ")");
        }
        if (open) out << "</g>";
    }
}

// The tooltip of a run of one kind's marks in a lane: the rows, the kind
// with its count there, its entries (channel and what is there), the first
// ones named and the rest counted, and its fix.
std::string marksTitle(std::uint32_t firstRow, std::uint32_t rows, const std::vector<const Mark*>& marks,
                       const BlockFacts& block, const Facts& facts, const CourseAt& courses) {
    const Difference kind = marks.front()->kind;
    // A mark kept for its row stands for the others of its kind there too.
    std::uint64_t count = 0;
    for (const Mark* mark : marks) count += 1u + mark->alike;
    std::string title = rowsText(firstRow, rows) + "\n" + kindTitle(kind, count) + ":";
    for (std::size_t m = 0; m < marks.size() && m < kPlacesShown; ++m) {
        const Mark& mark = *marks[m];
        const std::string detail = markText(mark, block, facts, courses);
        title += (m ? "; " : " ") + (rows > 1 ? "row " + trackerHex(mark.row) + " " : std::string()) +
                 channelName(mark.channel) + (detail.empty() ? "" : ", " + detail);
    }
    const std::uint64_t named = std::min<std::uint64_t>(marks.size(), kPlacesShown);
    if (count > named) title += "; and " + std::to_string(count - named) + " more";
    const auto found = std::find_if(facts.kinds.begin(), facts.kinds.end(),
                                    [&](const KindFacts& listed) { return listed.kind == kind; });
    title += "\nFix: " + (found != facts.kinds.end() ? fixLine(*found, facts) : fixLine(kind));
    return escaped(title);
}

// The rows where the tracker and the player differ, in a lane, a tooltip for
// each kind: a kind's marks at most four rows apart are one mark, a path over
// the rows that have them, with one tooltip for all, so that a pattern busy
// with them stays small.
void writeMarks(std::ostream& out, const char* group, std::uint32_t lane, bool notes, const BlockFacts& block,
                const Facts& facts, const CourseAt& courses) {
    std::array<std::vector<const Mark*>, kDifferenceKinds> byKind;
    for (const Mark& mark : block.marks)  // by row
        if (isEffectKind(mark.kind) != notes) byKind[static_cast<std::size_t>(mark.kind)].push_back(&mark);
    bool open = false;
    for (const std::vector<const Mark*>& marks : byKind) {
        std::vector<const Mark*> run;
        std::string path;
        std::uint32_t firstRow = 0;
        std::uint32_t segmentRow = 0;
        std::uint32_t lastRow = 0;
        const auto endSegment = [&] {
            path += "M" + std::to_string(segmentRow) + "," + std::to_string(lane) + "h" +
                    std::to_string(lastRow - segmentRow + 1);
        };
        const auto close = [&] {
            if (run.empty()) return;
            endSegment();
            if (!open) out << "<g class=" << group << ">";
            open = true;
            out << "<path d=" << path << "><title>"
                << marksTitle(firstRow, lastRow - firstRow + 1, run, block, facts, courses) << "</title></path>";
            run.clear();
            path.clear();
        };
        for (const Mark* mark : marks) {
            if (!run.empty() && mark->row > lastRow + kRowsALabel) close();
            if (run.empty()) {
                firstRow = segmentRow = mark->row;
            } else if (mark->row > lastRow + 1) {
                endSegment();
                segmentRow = mark->row;
            }
            lastRow = mark->row;
            run.push_back(mark);
        }
        close();
    }
    if (open) out << "</g>";
}

// A pattern's drawing, in two parts: up to the roll's own picture, where the
// targets of the rows that places link to go once they are known, and the
// rest.
struct Drawing {
    std::string start;
    std::string rest;

    [[nodiscard]] bool empty() const { return start.empty(); }
    [[nodiscard]] std::uint64_t size() const { return start.size() + rest.size(); }
};

Drawing drawRoll(const BlockFacts& block, const Facts& facts, const CourseAt& courses) {
    // Attribute values are left unquoted where HTML allows it: a page of many
    // small patterns is mostly this markup. Widths are in rows (em).
    const std::uint32_t columns = std::max<std::uint32_t>(block.rowCount, 1);
    std::ostringstream start;
    start << "<div class=w><svg class=k><use href=#k /></svg><div class=s><svg class=u width=" << columns
          << "em><use href=#u /></svg><svg class=r width=" << columns << "em preserveAspectRatio=none viewBox=\"0 -.5 "
          << columns << " " << kLanes << "\">";
    std::ostringstream rest;
    writeRuns(rest, "a", 0, block.tone1);
    writeRuns(rest, "b", 1, block.tone2);
    writeDrums(rest, block.drums);
    writeMarks(rest, "n", kNotesLeftOutLane, true, block, facts, courses);
    writeMarks(rest, "e", kEffectsLeftOutLane, false, block, facts, courses);
    rest << "</svg></div></div>";
    return {start.str(), rest.str()};
}

// "Differs: repeated notes (3), F00 (1)", from the pattern's marks.
std::string differsSummary(const BlockFacts& block) {
    std::array<std::uint64_t, kDifferenceKinds> counts{};
    for (const Mark& mark : block.marks) counts[static_cast<std::size_t>(mark.kind)] += 1u + mark.alike;
    std::string kinds;
    for (std::size_t k = 0; k < kDifferenceKinds; ++k) {
        if (counts[k] == 0) continue;
        kinds += (kinds.empty() ? "" : ", ") + kindShortName(static_cast<Difference>(k)) + " (" +
                 std::to_string(counts[k]) + ")";
    }
    return kinds.empty() ? kinds : "<br><span class=\"lost\">Differs: " + escaped(kinds) + "</span>";
}

// "40 rows, speed 5, 130 bytes"
std::string blockLine(const BlockFacts& block) {
    return countOf(block.rowCount, "row", "rows") + ", Speed " + playerSpeedText(block.playerSpeed) + ", " +
           countOf(block.bytes, "byte", "bytes");
}

bool playsNothing(const BlockFacts& block) { return block.tone1.empty() && block.tone2.empty() && block.drums.empty(); }

// One played pattern on the page: its line, always there, and what is added
// when the page has room: what differs in it and its drawing.
struct PatternPart {
    std::uint32_t pattern = 0;
    std::string line;     // its heading and what it is
    std::string differs;  // what differs in it, in a few words
    Drawing drawing;      // its roll; empty for a pattern that is not drawn
    bool drawn = false;   // chosen to be drawn
};

constexpr std::string_view kNotDrawn = "<p>Not drawn: the page would pass its size limit.</p>";

// Each pattern the order list plays, as a part: drawn once; a later pattern
// the player plays the same, with the same marks, and a pattern that plays
// nothing and differs in nothing get a line instead.
std::vector<PatternPart> patternParts(const Facts& facts, const CourseAt& courses) {
    std::vector<PatternPart> parts;
    // The first of each set of same patterns, by the pattern all of them are the same as.
    std::unordered_map<std::uint32_t, const BlockFacts*> first;
    for (const BlockFacts& block : facts.blocks) {
        if (!block.played) continue;
        PatternPart& part = parts.emplace_back();
        part.pattern = block.index;
        part.line = "<div class=q><h3 id=p" + trackerHex(block.index) + ">Pattern " + trackerHex(block.index) +
                    "</h3><p>" + blockLine(block);
        if (!block.stored) part.line += ", not in the module: the player gets it empty";
        part.differs = differsSummary(block);
        const std::uint32_t same = block.sameAs.value_or(block.index);
        const auto earlier = first.find(same);
        const bool silent = playsNothing(block);
        if (silent) part.line += ". The player plays nothing here.";
        if (silent && block.marks.empty()) continue;
        if (earlier != first.end() && earlier->second->marks == block.marks) {
            part.line += (silent ? " " : ". ") + std::string("The player plays it as <a href=#p") +
                         trackerHex(earlier->second->index) + ">pattern " + trackerHex(earlier->second->index) +
                         "</a>, drawn above.";
        } else {
            part.drawing = drawRoll(block, facts, courses);
            first.emplace(same, &block);
        }
    }
    return parts;
}

// What a part takes without its additions, and what they add, the targets
// of its rows included.
std::uint64_t leastSize(const PatternPart& part) {
    return part.line.size() + std::string_view("</p>").size() + (part.drawing.empty() ? 0 : kNotDrawn.size()) +
           std::string_view("</div>\n").size();
}
std::uint64_t addedSize(const PatternPart& part, const PlaceLinks& links) {
    if (part.drawing.empty()) return part.differs.size() + 1;
    return part.differs.size() + part.drawing.size() + links.targetsSize(part.pattern) + 1 - kNotDrawn.size();
}

// Which parts are drawn, in the order of the patterns, while `spare` bytes
// hold what each adds; what differs in a part is shown with its drawing.
void chooseDrawings(std::vector<PatternPart>& parts, PlaceLinks& links, std::uint64_t& spare) {
    for (PatternPart& part : parts) {
        const std::uint64_t added = addedSize(part, links);
        part.drawn = added <= spare;
        if (part.drawn) spare -= added;
        links.setDrawn(part.pattern, part.drawn && !part.drawing.empty());
    }
}

// The patterns never played, listed in ranges; empty when every pattern is.
std::string unplayedPart(const Facts& facts) {
    Ranges unplayed;
    bool anyUnplayed = false;
    bool unplayable = false;
    for (const BlockFacts& block : facts.blocks) {
        if (block.played) continue;
        unplayed.add(block.index);
        anyUnplayed = true;
        unplayable = unplayable || block.index >= kPatternTableSize;
    }
    if (!anyUnplayed) return {};
    std::string line = "<p id=never>Stored but never in the order list, not drawn: " + unplayed.text() + ".";
    if (unplayable)
        line +=
            " Patterns " + trackerHex(kPatternTableSize) + " and up can never be played: an order entry is one byte.";
    return line + "</p>\n";
}

constexpr std::string_view kPatternsIntro =
    "<h2 id=patterns>Patterns</h2>\n<p>Each pattern the order list plays, as the player plays it: tone channel 1 in "
    "blue "
    "and tone channel 2 in thin orange over the 47 tones, with a line above each C and one every 16 rows; the "
    "drums below, one mark each; and, in dashed red and purple, the rows where a tracker's notes or effects and "
    "the player's differ. Row numbers run along the top. Point at a bar or a mark for its rows, channel and "
    "note, and at a red or purple one for what differs and how to fix it; a place above marks its row.</p>\n";

// The patterns' part of the page: every played pattern's line, with what
// differs and its drawing where chosen; then the patterns never played.
std::string patternsPart(const std::vector<PatternPart>& parts, const PlaceLinks& links, const std::string& unplayed) {
    std::string page(kPatternsIntro);
    for (const PatternPart& part : parts) {
        page += part.line;
        if (part.drawn) {
            page += part.differs + "</p>\n";
            if (!part.drawing.empty()) page += part.drawing.start + links.targets(part.pattern) + part.drawing.rest;
        } else {
            page += "</p>";
            if (!part.drawing.empty()) page += kNotDrawn;
        }
        page += "</div>\n";
    }
    return page + unplayed;
}

// The places the page always names, as targets of their rows.
void targetFirstPlaces(const Facts& facts, PlaceLinks& links) {
    for (const KindFacts& kind : facts.kinds)
        for (const Spot& spot : kind.first) links.target(spot.pattern, spot.mark.row);
    const auto& events = facts.tracker.events;
    for (std::size_t k = 0; k < events.size() && k < kPlacesShown; ++k) links.target(events[k].pattern, events[k].row);
    for (const WarningGroup& group : facts.warnings)
        if (group.kind == WarningKind::NoteOutOfRange)
            for (const Warning& warning : group.first) links.target(warning.pattern, warning.row);
}

// The link that saves the player's version, its bytes in the page as base64.
std::string playerVersionLink(const PlayerVersion& version) {
    constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    constexpr std::size_t kGroupBytes = 3;
    constexpr unsigned kDigitBits = 6;
    constexpr unsigned kDigitMask = 0x3F;
    std::string link = "<p>Hear what the player plays: <a download=\"" + escaped(version.fileName) +
                       "\" href=\"data:application/octet-stream;base64,";
    const std::vector<std::uint8_t>& bytes = version.module;
    link.reserve(link.size() + (bytes.size() + kGroupBytes - 1) / kGroupBytes * 4 + 512);
    for (std::size_t at = 0; at < bytes.size(); at += kGroupBytes) {
        const std::size_t count = std::min(kGroupBytes, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < kGroupBytes; ++k) group = group << 8 | (k < count ? bytes[at + k] : 0U);
        for (std::size_t digit = 0; digit <= kGroupBytes; ++digit)
            link += digit <= count ? kDigits[(group >> (kDigitBits * (kGroupBytes - digit))) & kDigitMask] : '=';
    }
    link +=
        "\">the player's version</a> of the song as an XM module, to open in your tracker beside the original: "
        "the order, the notes, the drums and the ticks are the player's; the sounds and their tuning are an "
        "approximation.</p>\n";
    return link;
}

constexpr std::string_view kPlayerVersionTooLarge =
    "<p>The player's version is too large to carry here: run modbake-report --xm</p>\n";

}  // namespace

// The page is put together within its size limit: first the parts that are
// always there, the places the page names first with their links, then as
// many rows of the speed table as fit, then what differs in each pattern and
// its drawing while there is room, then the link to the player's version,
// below the verdict, where the page still has room for it, and last the
// further places of each kind.
void writeHtmlReport(std::ostream& out, const Facts& facts, const PlayerVersion& playerVersion) {
    const std::string title =
        "modbake-report: " + escaped(facts.source) +
        (facts.moduleName.empty() ? "" : ", module \u201c" + escaped(facts.moduleName) + "\u201d");
    std::ostringstream top;
    top << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n<title>"
        << title << "</title>\n";
    writeStyle(top);
    top << "</head><body>\n";
    writeSymbols(top);
    top << "<h1>" << title << "</h1>\n";
    writeVerdictPart(top, facts);
    std::ostringstream middle;
    writeEffectsPart(middle, facts);
    std::ostringstream song;
    writeSongPart(song, facts);
    writeOrderStrip(song, facts);
    std::ostringstream tail;
    writeSizePart(tail, facts);
    constexpr std::string_view kEnd = "</body></html>\n";

    const CourseAt courses(facts);
    std::vector<PatternPart> parts = patternParts(facts, courses);
    PlaceLinks links(facts);
    // Until the drawings are chosen, each drawable pattern counts as drawn.
    for (const PatternPart& part : parts) links.setDrawn(part.pattern, !part.drawing.empty());
    targetFirstPlaces(facts, links);
    const std::string unplayed = unplayedPart(facts);
    std::uint64_t used = top.str().size() + middle.str().size() + song.str().size() + tail.str().size() +
                         kindsPart(facts, links, {}).size() + walkPart(facts, links).size() +
                         warningsPart(facts, links).size() + kPatternsIntro.size() + unplayed.size() + kEnd.size() +
                         facts.kinds.size() * kFoldBytes;
    for (const PatternPart& part : parts) used += leastSize(part);
    used += kPlayerVersionTooLarge.size();  // the least the player's version takes
    const std::uint64_t limit = pageLimit(facts);
    const std::string speeds = speedPart(facts, limit > used ? limit - used : 0);
    used += speeds.size();
    std::uint64_t spare = limit > used ? limit - used : 0;
    chooseDrawings(parts, links, spare);
    const std::string link = playerVersionLink(playerVersion);
    const bool linkFits = link.size() - kPlayerVersionTooLarge.size() <= spare;
    if (linkFits) spare -= link.size() - kPlayerVersionTooLarge.size();
    const std::string_view carried = linkFits ? std::string_view(link) : kPlayerVersionTooLarge;
    const std::vector<MorePlaces> more = morePlaces(facts, courses, links, spare);
    out << top.str() << carried << kindsPart(facts, links, more) << middle.str() << walkPart(facts, links) << song.str()
        << speeds << warningsPart(facts, links) << tail.str() << patternsPart(parts, links, unplayed) << kEnd;
}

}  // namespace modbake::report
