#include "report/html_report.h"

#include <algorithm>
#include <string_view>

#include "report/wording.h"
#include "song/player.h"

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
// A size bar is at most this wide, in per cent of its cell.
constexpr std::uint64_t kFullBar = 100;

std::uint32_t toneLane(std::uint8_t tone) { return kToneCount - tone; }

// The octave lines lie above each C; the C of an octave is tone index 2 (B-1 is 1).
constexpr std::uint8_t kFirstC = 2;
constexpr std::uint8_t kTonesPerOctave = 12;
// A line every this many rows.
constexpr std::uint32_t kRowsABeat = 16;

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

// Where the octave lines and the legend's labels fall, in pixels from the top.
std::string octaveBackground() {
    std::string layers;
    for (std::uint8_t tone = kFirstC; tone <= kToneCount; tone += kTonesPerOctave) {
        // The line at the top edge of the C's lane.
        const std::uint32_t top = (toneLane(tone)) * kUnitPixels + kUnitPixels;
        if (!layers.empty()) layers += ",";
        layers += "linear-gradient(#ccd 0 0) 0 " + std::to_string(top) + "px/100% 1px no-repeat";
    }
    return layers;
}

constexpr std::string_view kStyle =
    R"(body{font:15px/1.4 system-ui,sans-serif;margin:1em auto;max-width:72em;padding:0 1em;color:#222}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ccc}h3{font-size:1em;margin:1.2em 0 .2em}
table{border-collapse:collapse}td,th{padding:.1em .6em;text-align:left;vertical-align:top}th{background:#eee}
td{font-variant-numeric:tabular-nums}
tr.d td{background:#fde8c8}
.strip{display:flex;flex-wrap:wrap;gap:3px}
.strip a{display:inline-block;min-width:2.2em;padding:.2em;border:1px solid #88a;border-radius:3px;text-align:center;
text-decoration:none;color:#223;background:#eef;font:13px monospace}
.strip a.l{border:2px solid #c40;background:#fed}.strip a.l::before{content:"loop \21bb  ";color:#c40}
.strip a.m{border-style:dashed;background:#fff}
.z i{display:inline-block;height:.8em;background:#68a}.z i.x{background:#bbb}
.z td:nth-child(2),.z td:nth-child(3),.z th:nth-child(3),.t td:nth-child(3),.t td:nth-child(4){text-align:right}
.w{display:flex;align-items:flex-start}.s{overflow-x:auto;max-width:100%}
)";

constexpr std::string_view kStyleEnd = R"(}
.r path{fill:none;stroke-width:.8}.r .a{stroke:#1764c0}.r .b{stroke:#d08a00;stroke-width:.5}
.r [class^=d]{stroke-width:2.4}
.r .n,.r .e{stroke:#d01010;stroke-dasharray:.25 .2;stroke-width:2.4}.r .e{stroke:#a040c0}
.r .d1{stroke:#222}.r .d2{stroke:#555}.r .d3{stroke:#2a8}.r .d4{stroke:#196}.r .d5{stroke:#a52}.r .d6{stroke:#c73}.r .d7{stroke:#928}
.lost{color:#a01010}
code,.place{font-family:monospace}
)";

void writeStyle(std::ostream& out) {
    // The row lines every 16 rows and the octave lines are the roll's
    // background, so that a pattern costs no bytes for them.
    const std::uint32_t height = kLanes * kUnitPixels;
    out << "<style>" << kStyle << "svg.k{flex:none;width:" << kLegendUnits * kUnitPixels << "px;height:" << height
        << "px}\nsvg.r{flex:none;height:" << height << "px;background-color:#fafaff;background:" << octaveBackground()
        << ",repeating-linear-gradient(90deg,#dde 0 1px,transparent 1px " << kRowsABeat * kRowPixels << "px)"
        << kStyleEnd << "</style>\n";
}

// The roll's labels, drawn once and used beside every roll.
void writeLegend(std::ostream& out) {
    out << "<svg width=\"0\" height=\"0\" style=\"position:absolute\"><symbol id=\"k\" viewBox=\"0 -.5 " << kLegendUnits
        << " " << kLanes << "\" font-size=\"3\" font-family=\"monospace\" fill=\"#445\">";
    for (std::uint8_t tone = kFirstC; tone <= kToneCount; tone += kTonesPerOctave)
        out << "<text x=\"1\" y=\"" << toneLane(tone) + 1 << "\">" << toneName(tone) << "</text>";
    out << "<text x=\"1\" y=\"" << toneLane(kToneCount) + 2 << "\">" << toneName(kToneCount) << "</text>";
    for (std::uint32_t drum = 1; drum <= kDrumCount; ++drum) {
        out << "<text x=\"1\" y=\"" << kDrumLane + drum * kWideLane + 1 << "\">drum " << drum << " "
            << toneName(toneOfNote(keyOfDrum(drum))) << "</text>";
    }
    out << "<text x=\"1\" y=\"" << kNotesLeftOutLane + 1 << "\" fill=\"#d01010\">notes out</text>"
        << "<text x=\"1\" y=\"" << kEffectsLeftOutLane + 1 << "\" fill=\"#a040c0\">effects out</text>";
    out << "</symbol></svg>\n";
}

void writeSongPart(std::ostream& out, const Facts& facts) {
    const ModuleHeader& header = facts.scan->header;
    const Song& song = *facts.song;
    const auto row = [&](std::string_view label, const std::string& value) {
        out << "<tr><th>" << label << "<td>" << value << "\n";
    };
    const auto name = [](const std::string& text) { return text.empty() ? std::string("(none)") : escaped(text); };
    out << "<h2>The song</h2>\n<table>\n";
    row("Module name", name(facts.moduleName));
    row("Tracker name", name(facts.trackerName));
    row("XM version", versionText(header.version));
    row("Channels", std::to_string(header.channelCount));
    row("Stored patterns", std::to_string(header.patternCount));
    row("Order positions", std::to_string(song.orders.size()));
    row("Loop position", hex(song.loopPosition) + " (pattern " + hex(song.orders[song.loopPosition]) + ")");
    out << "</table>\n<h3>modbake's warnings</h3>\n";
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
    out << "<h2>Order list</h2>\n<div class=\"strip\">";
    const Song& song = *facts.song;
    for (std::uint32_t position = 0; position < song.orders.size(); ++position) {
        const std::uint8_t pattern = song.orders[position];
        const bool stored = pattern < facts.scan->patterns.size();
        out << "<a href=#p" << hex(pattern);
        if (position == song.loopPosition || !stored)
            out << " class=\"" << (position == song.loopPosition ? "l" : "") << (stored ? "" : " m") << "\"";
        out << ">" << hex(pattern) << "</a>";
    }
    out << "</div>\n<p>Each box is an order position and the pattern it plays; the song loops to the marked one. "
           "A dashed box names a pattern the module does not store.</p>\n";
}

void writeSizePart(std::ostream& out, const Facts& facts) {
    out << "<h2>Size once assembled</h2>\n<table class=z>\n<tr><th>part<th>rows<th>bytes<th>share<th>\n";
    std::uint64_t largest = facts.orderBytes;
    for (const BlockFacts& block : facts.blocks) largest = std::max(largest, block.bytes);
    const auto bar = [&](std::uint64_t bytes, bool savable) {
        out << "<td><i class=" << (savable ? "x" : "b")
            << " style=width:" << std::max<std::uint64_t>(1, bytes * kFullBar / largest) << "px></i>";
    };
    out << "<tr><td>order list<td>" << facts.song->orders.size() << "<td>" << facts.orderBytes;
    bar(facts.orderBytes, false);
    out << "<td>\n";
    for (const BlockFacts& block : facts.blocks) {
        out << "<tr><td><a href=#p" << hex(block.index) << ">pattern " << hex(block.index) << "</a><td>"
            << block.rowCount << "<td>" << block.bytes;
        bar(block.bytes, !block.played || block.sameAs);
        out << "<td>";
        if (!block.played) out << "never played";
        if (block.sameAs) out << (block.played ? "" : "; ") << "same as " << hex(*block.sameAs);
        out << "\n";
    }
    out << "<tr><th>total<th><th>" << facts.totalBytes << "<th><th>\n</table>\n";
    if (facts.savableBytes != 0)
        out << "<p>Up to " << facts.savableBytes
            << " bytes could be saved: the grey bars are blocks stored but never in the order list, or the same "
               "as an earlier block (same rows, tempo byte and row bytes).</p>\n";
    else
        out << "<p>Nothing could be saved: every block is played and no two are the same.</p>\n";
}

void writeTempoPart(std::ostream& out, const Facts& facts) {
    out << "<h2>Tempo</h2>\n<p>The tempo, in ticks per row, that a tracker plays at each position's first row and "
           "the one the player gives the whole pattern. Marked rows differ.</p>\n<table class=t>\n"
           "<tr><th>position<th>pattern<th>tracker<th>player<th>why\n";
    for (const PositionTempo& tempo : facts.tempos) {
        const bool differs = tempo.difference != TempoDifference::None;
        out << "<tr" << (differs ? " class=d" : "") << "><td>" << hex(tempo.position) << "<td>" << hex(tempo.pattern)
            << "<td>" << tempo.trackerTempo << "<td>" << playerTempoText(tempo.playerTempo) << "<td>"
            << tempoReason(tempo.difference) << "\n";
    }
    out << "</table>\n";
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

void writeRuns(std::ostream& out, const char* lane, const std::vector<ToneRun>& runs) {
    if (runs.empty()) return;
    out << "<path class=" << lane << " d=\"";
    for (const ToneRun& run : runs) out << "M" << run.firstRow << " " << toneLane(run.tone) << "h" << run.rows;
    out << "\"/>";
}

void writeRowMarks(std::ostream& out, const char* lane, std::uint32_t y, const std::vector<std::uint8_t>& rows,
                   std::uint8_t bit) {
    bool open = false;
    for (std::uint32_t row = 0; row < rows.size(); ++row) {
        if (!(rows[row] & bit)) continue;
        if (!open) out << "<path class=" << lane << " d=\"";
        open = true;
        out << "M" << row << " " << y << "h1";
    }
    if (open) out << "\"/>";
}

void writeRoll(std::ostream& out, const BlockFacts& block) {
    // Attribute values are left unquoted where HTML allows it: a page of many
    // small patterns is mostly this markup.
    const std::uint32_t columns = std::max<std::uint32_t>(block.rowCount, 1);
    out << "<div class=w><svg class=k><use href=#k /></svg><div class=s><svg class=r width=" << columns * kRowPixels
        << " preserveAspectRatio=none viewBox=\"0 -.5 " << columns << " " << kLanes << "\">";
    writeRuns(out, "a", block.tone1);
    writeRuns(out, "b", block.tone2);
    for (std::uint32_t drum = 1; drum <= kDrumCount; ++drum) {
        bool open = false;
        for (const DrumHit& hit : block.drums) {
            if (hit.drum != drum) continue;
            if (!open) out << "<path class=d" << drum << " d=\"";
            open = true;
            out << "M" << hit.row << " " << kDrumLane + drum * kWideLane << "h.8";
        }
        if (open) out << "\"/>";
    }
    if (block.scan != nullptr) {
        writeRowMarks(out, "n", kNotesLeftOutLane, block.scan->rowsLeftOut, kNotesLeftOut);
        writeRowMarks(out, "e", kEffectsLeftOutLane, block.scan->rowsLeftOut, kEffectsLeftOut);
    }
    out << "</svg></div></div>\n";
}

void writePatterns(std::ostream& out, const Facts& facts) {
    out << "<h2>Patterns</h2>\n<p>Each pattern as the player plays it: tone channel 1 in blue and tone channel 2 in "
           "thin orange over the 47 tones, with a line above each C and one every 16 rows; the drums below, one mark "
           "each; and, in dashed red and purple, the rows where the player leaves out notes or effects.</p>\n";
    for (const BlockFacts& block : facts.blocks) {
        out << "<h3 id=p" << hex(block.index) << ">Pattern " << hex(block.index) << "</h3><p>" << block.rowCount
            << " rows, tempo " << playerTempoText(block.playerTempo) << ", " << block.bytes << " bytes";
        if (!block.stored) out << ", not in the module: written empty";
        if (!block.played) out << ", never played";
        if (block.sameAs) out << ", the same as " << hex(*block.sameAs);
        if (block.scan != nullptr) {
            std::string lost;
            for (std::size_t k = 0; k < kLeftOutKinds; ++k) {
                if (block.scan->leftOut[k] == 0) continue;
                lost += (lost.empty() ? "" : ", ") + std::to_string(block.scan->leftOut[k]) + " " +
                        leftOutShortTitle(static_cast<LeftOut>(k));
            }
            if (!lost.empty()) out << "<br><span class=\"lost\">Left out: " << lost << "</span>";
        }
        out << "</p>\n";
        writeRoll(out, block);
    }
}

}  // namespace

void writeHtmlReport(std::ostream& out, const Facts& facts) {
    const std::string title = "modbake-report: " + escaped(facts.source);
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n<title>"
        << title << "</title>\n";
    writeStyle(out);
    out << "</head><body>\n";
    writeLegend(out);
    out << "<h1>" << title << "</h1>\n<p>What the player will play of this module, and what it takes.</p>\n";
    writeSongPart(out, facts);
    writeOrderStrip(out, facts);
    writeSizePart(out, facts);
    writeTempoPart(out, facts);
    writeLeftOutPart(out, facts);
    writePatterns(out, facts);
    out << "</body></html>\n";
}

}  // namespace modbake::report
