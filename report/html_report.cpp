#include "report/html_report.h"

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <unordered_map>

#include "report/wording.h"
#include "song/player.h"
#include "song/song_writer.h"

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
// Pixels a row across and a lane down, and the legend's width in lanes.
constexpr std::uint32_t kRowPixels = 6;
constexpr std::uint32_t kUnitPixels = 4;
constexpr std::uint32_t kLegendUnits = 22;
// A size bar is at most this wide, in pixels.
constexpr std::uint64_t kFullBar = 100;

// The row numbers above a roll: a label every 4 rows, a bold one every 16,
// drawn once for the longest pattern and shown through each roll's width.
constexpr std::uint32_t kRowsALabel = 4;
constexpr std::uint32_t kRowsABeat = 16;
constexpr std::uint32_t kMostRows = 256;
constexpr std::uint32_t kRulerPixels = 11;
constexpr std::uint32_t kRulerBaseline = 9;

// The page is at most ten times the song source, or this, whichever is more;
// a pattern whose drawing would pass that is named, not drawn.
constexpr std::uint64_t kPageSizeFactor = 10;
constexpr std::uint64_t kLeastPageLimit = 64 * 1024;
// What the line of a pattern left undrawn may take, at most.
constexpr std::uint64_t kPatternLineBytes = 400;
// What the page's closing takes.
constexpr std::uint64_t kClosingBytes = 64;

std::uint32_t toneLane(std::uint8_t tone) { return kToneCount - tone; }

// The octave lines lie above each C; the C of an octave is tone index 2 (B-1 is 1).
constexpr std::uint8_t kFirstC = 2;
constexpr std::uint8_t kTonesPerOctave = 12;

// Order positions, patterns and rows, as the page writes them.
std::string num(std::uint64_t value) { return hex(value); }

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Counts what is written to it and keeps none of it.
class CountingBuffer final : public std::streambuf {
public:
    [[nodiscard]] std::uint64_t count() const { return count_; }

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) ++count_;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count_ += static_cast<std::uint64_t>(n);
        return n;
    }

private:
    std::uint64_t count_ = 0;
};

std::uint64_t pageLimit(const Song& song) {
    CountingBuffer counter;
    std::ostream out(&counter);
    writeSong(out, song);
    return std::max(kPageSizeFactor * counter.count(), kLeastPageLimit);
}

// Where the octave lines lie, in pixels from the top, as background layers.
std::string octaveLines(std::string_view colour) {
    std::string layers;
    for (std::uint8_t tone = kFirstC; tone <= kToneCount; tone += kTonesPerOctave) {
        // The line at the top edge of the C's lane.
        const std::uint32_t top = (toneLane(tone)) * kUnitPixels + kUnitPixels;
        layers +=
            "linear-gradient(" + std::string(colour) + " 0 0) 0 " + std::to_string(top) + "px/100% 1px no-repeat,";
    }
    return layers + "repeating-linear-gradient(90deg," + std::string(colour) + " 0 1px,transparent 1px " +
           std::to_string(kRowsABeat * kRowPixels) + "px)";
}

constexpr std::string_view kStyle =
    R"(:root{color-scheme:light dark;--fg:#222;--bg:#fff;--mute:#666;--line:#ccc;--head:#eee;--box:#eef;--boxline:#88a;
--loop:#c40;--loopbg:#fed;--diff:#fde8c8;--bar:#68a;--spare:#bbb;--roll:#fafaff;--lost:#a01010;--a:#1764c0;--b:#d08a00;
--n:#d01010;--e:#a040c0;--d1:#222;--d2:#555;--d3:#2a8;--d4:#196;--d5:#a52;--d6:#c73;--d7:#928;--label:#445}
@media (prefers-color-scheme:dark){:root{--fg:#ddd;--bg:#15171c;--mute:#999;--line:#445;--head:#2a2d36;--box:#252a3a;
--boxline:#667;--loop:#f83;--loopbg:#3a2614;--diff:#4a3410;--bar:#7aa6d8;--spare:#666;--roll:#1d2029;--lost:#ff7070;
--a:#5aa0ff;--b:#ffb030;--n:#ff5050;--e:#d080ff;--d1:#eee;--d2:#aaa;--d3:#3c9;--d4:#2b8;--d5:#d75;--d6:#e95;--d7:#c6c;
--label:#bbc}}
body{font:15px/1.4 system-ui,sans-serif;margin:1em auto;max-width:72em;padding:0 1em;color:var(--fg);background:var(--bg);
overflow-wrap:break-word}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid var(--line)}h3{font-size:1em;margin:1.2em 0 .2em}
h1,h2,h3{break-after:avoid}.q{break-inside:avoid}
.v{font-size:1.1em;font-weight:600}
table{border-collapse:collapse}td,th{padding:.1em .6em;text-align:left;vertical-align:top}th{background:var(--head)}
td{font-variant-numeric:tabular-nums}
tr.d td{background:var(--diff)}
.s{overflow-x:auto;max-width:100%;min-width:0}
.strip{display:flex;flex-wrap:wrap;gap:3px}
.strip a{display:inline-block;min-width:2.2em;padding:.1em .2em;border:1px solid var(--boxline);border-radius:3px;
text-align:center;text-decoration:none;color:var(--fg);background:var(--box);font:13px monospace}
.strip i{display:block;font:10px monospace;color:var(--mute)}
.strip a.l{border:2px solid var(--loop);background:var(--loopbg)}.strip a.l i::after{content:" \21bb";color:var(--loop)}
.strip a.m{border-style:dashed;background:none}
.z i{display:inline-block;height:.8em;background:var(--bar)}.z i.x{background:var(--spare)}
.z td:nth-child(2),.z td:nth-child(3),.z th:nth-child(3),.t td:nth-child(3),.t td:nth-child(4){text-align:right}
.w{display:flex;align-items:flex-start}
svg.k{flex:none;margin-top:)";

constexpr std::string_view kStyleEnd = R"(}
.r path{fill:none;stroke-width:.8}.r .a path{stroke:var(--a)}.r .b path{stroke:var(--b);stroke-width:.5}
.r [class^=d] path{stroke-width:2.4}
.r .n path,.r .e path{stroke:var(--n);stroke-dasharray:.25 .2;stroke-width:2.4}.r .e path{stroke:var(--e)}
.r .d1 path{stroke:var(--d1)}.r .d2 path{stroke:var(--d2)}.r .d3 path{stroke:var(--d3)}.r .d4 path{stroke:var(--d4)}
.r .d5 path{stroke:var(--d5)}.r .d6 path{stroke:var(--d6)}.r .d7 path{stroke:var(--d7)}
#k,#u{fill:var(--label)}#k .n{fill:var(--n)}#k .e{fill:var(--e)}#u .b{font-weight:bold}
.lost{color:var(--lost)}
code,.place{font-family:monospace}
@media print{body{max-width:none}.s{overflow:visible}}
)";

void writeStyle(std::ostream& out) {
    // The row lines every 16 rows and the octave lines are the roll's
    // background, so that a pattern costs no bytes for them.
    const std::uint32_t height = kLanes * kUnitPixels;
    out << "<style>" << kStyle << kRulerPixels << "px;width:" << kLegendUnits * kUnitPixels << "px;height:" << height
        << "px}\nsvg.u{display:block;height:" << kRulerPixels << "px}\nsvg.r{display:block;height:" << height
        << "px;background:" << octaveLines("#dde") << ",var(--roll)}\n"
        << "@media (prefers-color-scheme:dark){svg.r{background:" << octaveLines("#334") << ",var(--roll)}}"
        << kStyleEnd << "</style>\n";
}

// The roll's labels and its row numbers, drawn once and used beside and
// above every roll.
void writeSymbols(std::ostream& out) {
    out << "<svg width=\"0\" height=\"0\" style=\"position:absolute\"><symbol id=\"k\" viewBox=\"0 -.5 " << kLegendUnits
        << " " << kLanes << "\" font-size=\"3\" font-family=\"monospace\">";
    for (std::uint8_t tone = kFirstC; tone <= kToneCount; tone += kTonesPerOctave)
        out << "<text x=\"1\" y=\"" << toneLane(tone) + 1 << "\">" << toneName(tone) << "</text>";
    out << "<text x=\"1\" y=\"" << toneLane(kToneCount) + 2 << "\">" << toneName(kToneCount) << "</text>";
    for (std::uint32_t drum = 1; drum <= kDrumCount; ++drum) {
        out << "<text x=\"1\" y=\"" << kDrumLane + drum * kWideLane + 1 << "\">drum " << drum << " "
            << toneName(toneOfNote(keyOfDrum(drum))) << "</text>";
    }
    out << "<text class=\"n\" x=\"1\" y=\"" << kNotesLeftOutLane + 1 << "\">notes out</text>"
        << "<text class=\"e\" x=\"1\" y=\"" << kEffectsLeftOutLane + 1 << "\">effects out</text></symbol>";
    out << "<symbol id=\"u\" font-size=\"9\" font-family=\"monospace\">";
    for (std::uint32_t row = 0; row < kMostRows; row += kRowsALabel) {
        out << "<text x=\"" << row * kRowPixels << "\" y=\"" << kRulerBaseline << "\""
            << (row % kRowsABeat == 0 ? " class=\"b\"" : "") << ">" << num(row) << "</text>";
    }
    out << "</symbol></svg>\n";
}

void writeSongPart(std::ostream& out, const Facts& facts) {
    const ModuleHeader& header = facts.scan->header;
    const Song& song = *facts.song;
    const auto row = [&](std::string_view label, const std::string& value) {
        out << "<tr><th>" << label << "<td>" << value << "\n";
    };
    const auto name = [](const std::string& text) { return text.empty() ? std::string("(none)") : escaped(text); };
    out << "<div class=q><h2>The song</h2>\n<div class=s><table>\n";
    row("Module name", name(facts.moduleName));
    row("Tracker name", name(facts.trackerName));
    row("XM version", versionText(header.version));
    row("Channels", std::to_string(header.channelCount));
    row("Stored patterns", std::to_string(header.patternCount));
    row("Order positions", std::to_string(song.orders.size()));
    row("Restart position", num(song.loopPosition) + " (pattern " + num(song.orders[song.loopPosition]) + ")");
    row("Speed", std::to_string(header.defaultTempo) + " ticks a row at the start");
    out << "</table></div></div>\n<h3>modbake's warnings</h3>\n";
    if (facts.warnings.empty())
        out << "<p>None.</p>\n";
    else
        out << "<ul>\n";
    for (const WarningGroup& group : facts.warnings) {
        out << "<li>" << escaped(warningMeaning(group, facts));
        if (const std::string places = warningPlaces(group); !places.empty())
            out << "<br><span class=\"place\">" << places << "</span>";
        out << "\n";
    }
    if (!facts.warnings.empty()) out << "</ul>\n";
}

void writeOrderStrip(std::ostream& out, const Facts& facts) {
    out << "<div class=q><h2>Order list</h2>\n<div class=\"strip\">";
    const Song& song = *facts.song;
    for (std::uint32_t position = 0; position < song.orders.size(); ++position) {
        const std::uint8_t pattern = song.orders[position];
        const bool stored = pattern < facts.scan->patterns.size();
        const bool restart = position == song.loopPosition;
        out << "<a href=#p" << num(pattern);
        if (restart || !stored)
            out << " class=\"" << (restart ? "l" : "") << (restart && !stored ? " " : "") << (stored ? "" : "m")
                << "\"";
        out << "><i>" << num(position) << "</i>" << num(pattern) << "</a>";
    }
    out << "</div>\n<p>Each box is an order position, its number small above the pattern it plays. After the last "
           "position the song goes on at the restart position, marked \u21bb. A dashed box names a pattern the module "
           "does not store.</p></div>\n";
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
        text_ += (text_.empty() ? "" : ", ") + num(first_);
        if (last_ != first_) text_ += "\u2013" + num(last_);
        open_ = false;
    }
    bool open_ = false;
    std::uint32_t first_ = 0;
    std::uint32_t last_ = 0;
    std::string text_;
};

void writeSizePart(std::ostream& out, const Facts& facts) {
    out << "<h2>Size once assembled</h2>\n<div class=s><table class=z>\n<tr><th>part<th>rows<th>bytes<th>share<th>\n";
    std::uint64_t largest = facts.orderBytes;
    for (const BlockFacts& block : facts.blocks) largest = std::max(largest, block.bytes);
    const auto bar = [&](std::uint64_t bytes, bool savable) {
        out << "<td><i class=" << (savable ? "x" : "b")
            << " style=width:" << std::max<std::uint64_t>(1, bytes * kFullBar / largest) << "px></i>";
    };
    out << "<tr><td>order list<td>" << facts.song->orders.size() << "<td>" << facts.orderBytes;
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
        out << "<tr><td><a href=#p" << num(block.index) << ">pattern " << num(block.index) << "</a><td>"
            << block.rowCount << "<td>" << block.bytes;
        bar(block.bytes, block.sameAs.has_value());
        out << "<td>";
        if (block.sameAs) out << "the same as " << num(*block.sameAs);
        out << "\n";
    }
    if (unplayedCount != 0) {
        out << "<tr><td>never played<td>" << unplayedRows << "<td>" << unplayedBytes;
        bar(unplayedBytes, true);
        out << "<td>" << plural(unplayedCount, "pattern", "patterns") << ": " << unplayed.text() << "\n";
    }
    out << "<tr><th>total<th><th>" << facts.totalBytes << "<th><th>\n</table></div>\n";
    if (facts.savableBytes != 0)
        out << "<p>Up to " << facts.savableBytes
            << " bytes could be saved: the grey bars are patterns stored but never in the order list, or the same as "
               "an earlier pattern as the player stores it (the same rows, speed and row bytes).</p>\n";
    else
        out << "<p>Nothing could be saved: every pattern is played and no two are the same.</p>\n";
}

void writeTempoPart(std::ostream& out, const Facts& facts) {
    out << "<h2>Speed</h2>\n<p>The speed, in ticks per row, that a tracker plays at each position's first row and "
           "the one the player gives the whole pattern. Marked rows differ.</p>\n<div class=s><table class=t>\n"
           "<tr><th>position<th>pattern<th>tracker<th>player<th>why\n";
    for (const PositionTempo& tempo : facts.tempos) {
        const bool differs = tempo.difference != TempoDifference::None;
        out << "<tr" << (differs ? " class=d" : "") << "><td>" << num(tempo.position) << "<td>" << num(tempo.pattern)
            << "<td>" << tempo.trackerTempo << "<td>" << playerTempoText(tempo.playerTempo) << "<td>"
            << tempoReason(tempo.difference) << "\n";
    }
    out << "</table></div>\n";
}

void writeLeftOutPart(std::ostream& out, const Facts& facts) {
    out << "<h2>What the player leaves out</h2>\n";
    bool any = false;
    for (std::size_t k = 0; k < kLeftOutKinds; ++k) {
        const LeftOutTally& tally = facts.scan->leftOut[k];
        if (tally.count == 0) continue;
        if (!any) out << "<ul class=\"lost\">\n";
        any = true;
        out << "<li>" << tally.count << " " << escaped(leftOutTitle(static_cast<LeftOut>(k)))
            << "<br><span class=\"place\">";
        for (std::size_t p = 0; p < tally.first.size(); ++p) out << (p ? ", " : "") << placeText(tally.first[p]);
        out << (tally.count > tally.first.size() ? ", ..." : "") << "</span>\n";
    }
    if (any)
        out << "</ul>\n";
    else
        out << "<p>Nothing: the player plays all that the module holds.</p>\n";
}

std::string rowsText(std::uint32_t first, std::uint32_t rows) {
    return rows == 1 ? "row " + num(first) : "rows " + num(first) + "\u2013" + num(first + rows - 1);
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
                 rowsText(run.firstRow, run.rows) + ", channel " + std::to_string(channel) + ": " + toneName(run.tone));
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
                     "row " + num(hit.row) + ": drum " + std::to_string(drum) + " (" +
                         toneName(toneOfNote(keyOfDrum(drum))) + ")");
        }
        if (open) out << "</g>";
    }
}

// The rows where something is left out, one mark for each run of such rows.
void writeLeftOutMarks(std::ostream& out, const char* group, std::uint32_t lane, const std::vector<std::uint8_t>& rows,
                       std::uint8_t bit, std::string_view what) {
    bool open = false;
    for (std::uint32_t row = 0; row < rows.size(); ++row) {
        if (!(rows[row] & bit)) continue;
        std::uint32_t end = row + 1;
        while (end < rows.size() && (rows[end] & bit)) ++end;
        if (!open) out << "<g class=" << group << ">";
        open = true;
        writeBar(out, row, lane, std::to_string(end - row), rowsText(row, end - row) + ": " + std::string(what));
        row = end - 1;
    }
    if (open) out << "</g>";
}

void writeRoll(std::ostream& out, const BlockFacts& block) {
    // Attribute values are left unquoted where HTML allows it: a page of many
    // small patterns is mostly this markup.
    const std::uint32_t columns = std::max<std::uint32_t>(block.rowCount, 1);
    const std::uint32_t width = columns * kRowPixels;
    out << "<div class=w><svg class=k><use href=#k /></svg><div class=s><svg class=u width=" << width
        << "><use href=#u /></svg><svg class=r width=" << width << " preserveAspectRatio=none viewBox=\"0 -.5 "
        << columns << " " << kLanes << "\">";
    writeRuns(out, "a", 1, block.tone1);
    writeRuns(out, "b", 2, block.tone2);
    writeDrums(out, block.drums);
    if (block.scan != nullptr) {
        writeLeftOutMarks(out, "n", kNotesLeftOutLane, block.scan->rowsLeftOut, kNotesLeftOut, "notes left out");
        writeLeftOutMarks(out, "e", kEffectsLeftOutLane, block.scan->rowsLeftOut, kEffectsLeftOut, "effects left out");
    }
    out << "</svg></div></div>";
}

std::string leftOutSummary(const BlockFacts& block) {
    if (block.scan == nullptr) return {};
    std::string lost;
    for (std::size_t k = 0; k < kLeftOutKinds; ++k) {
        if (block.scan->leftOut[k] == 0) continue;
        lost += (lost.empty() ? "" : ", ") + std::to_string(block.scan->leftOut[k]) + " " +
                leftOutShortTitle(static_cast<LeftOut>(k));
    }
    return lost.empty() ? lost : "<br><span class=\"lost\">Left out: " + lost + "</span>";
}

// "40 rows, speed 5, 130 bytes"
std::string blockLine(const BlockFacts& block) {
    return plural(block.rowCount, "row", "rows") + ", speed " + playerTempoText(block.playerTempo) + ", " +
           plural(block.bytes, "byte", "bytes");
}

bool playsNothing(const BlockFacts& block) { return block.tone1.empty() && block.tone2.empty() && block.drums.empty(); }

// The patterns the order list plays, each drawn once: a later pattern the
// player plays the same, with the same rows left out, and a pattern that
// plays nothing get a line instead. Patterns never played are listed.
void writePatterns(std::string& page, const Facts& facts, std::uint64_t limit) {
    std::ostringstream intro;
    intro << "<h2>Patterns</h2>\n<p>Each pattern the order list plays, as the player plays it: tone channel 1 in blue "
             "and tone channel 2 in thin orange over the 47 tones, with a line above each C and one every 16 rows; "
             "the drums below, one mark each; and, in dashed red and purple, the rows where the player leaves out "
             "notes or effects. Point at a bar or a mark for its row, channel and note.</p>\n";
    page += intro.str();

    std::size_t linesToCome = 0;
    for (const BlockFacts& block : facts.blocks) linesToCome += block.played ? 1 : 0;
    // The first drawing of each set of same patterns, by the pattern all of them are the same as.
    std::unordered_map<std::uint32_t, const BlockFacts*> drawn;
    Ranges unplayed;
    bool anyUnplayed = false;
    bool unplayable = false;
    constexpr std::uint32_t kPatternNumbers = 256;  // an order entry is one byte
    for (const BlockFacts& block : facts.blocks) {
        if (!block.played) {
            unplayed.add(block.index);
            anyUnplayed = true;
            unplayable = unplayable || block.index >= kPatternNumbers;
            continue;
        }
        --linesToCome;
        std::ostringstream part;
        part << "<div class=q><h3 id=p" << num(block.index) << ">Pattern " << num(block.index) << "</h3><p>"
             << blockLine(block);
        if (!block.stored) part << ", not in the module: the player gets it empty";
        const std::uint32_t same = block.sameAs.value_or(block.index);
        const auto earlier = drawn.find(same);
        if (playsNothing(block)) {
            part << ". The player plays nothing here." << leftOutSummary(block) << "</p></div>\n";
        } else if (earlier != drawn.end() && earlier->second->scan != nullptr && block.scan != nullptr &&
                   earlier->second->scan->rowsLeftOut == block.scan->rowsLeftOut) {
            part << ". The player plays it as <a href=#p" << num(earlier->second->index) << ">pattern "
                 << num(earlier->second->index) << "</a>, drawn above." << leftOutSummary(block) << "</p></div>\n";
        } else {
            part << leftOutSummary(block) << "</p>\n";
            std::ostringstream roll;
            writeRoll(roll, block);
            const std::string drawing = roll.str();
            if (page.size() + part.str().size() + drawing.size() + linesToCome * kPatternLineBytes + kClosingBytes <=
                limit) {
                part << drawing << "</div>\n";
                drawn.emplace(same, &block);
            } else {
                part << "<p>Not drawn: the page would pass its size limit.</p></div>\n";
            }
        }
        page += part.str();
    }
    if (anyUnplayed) {
        page += "<p>Stored but never in the order list, not drawn: " + unplayed.text() + ".";
        if (unplayable)
            page += " Patterns " + num(kPatternNumbers) + " and up can never be played: an order entry is one byte.";
        page += "</p>\n";
    }
}

}  // namespace

void writeHtmlReport(std::ostream& out, const Facts& facts) {
    const std::string title = "modbake-report: " + escaped(facts.source);
    std::ostringstream head;
    head << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n<title>"
         << title << "</title>\n";
    writeStyle(head);
    head << "</head><body>\n";
    writeSymbols(head);
    head << "<h1>" << title
         << "</h1>\n<p>What the player will play of this module, and what it takes. Order "
            "positions, patterns and rows are numbered in hexadecimal, as trackers show them; channels are counted "
            "from 1.</p>\n";
    writeSongPart(head, facts);
    writeOrderStrip(head, facts);
    writeLeftOutPart(head, facts);
    writeTempoPart(head, facts);
    writeSizePart(head, facts);
    std::string page = head.str();
    writePatterns(page, facts, pageLimit(*facts.song));
    page += "</body></html>\n";
    out << page;
}

}  // namespace modbake::report
