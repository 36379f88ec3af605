// The page that the real modbake-report writes (or, with MODBAKE_REPORT_EXE,
// modbake-report.exe under MODBAKE_RUNNER), checked two ways:
// - its pictures against what a small module holds, written down here from
//   the module itself: every bar, mark, label, order box, speed row and size
//   bar;
// - in a real browser, Debian's chromium, headless: at 390 and 1400 pixels
//   wide neither the document nor any table is wider than its box and no
//   header is cut, every link within the page lands on an element with its
//   id, a roll's row takes at least 12 pixels at 1400, every bar and mark has
//   a tooltip, nothing reaches the console, the dark scheme is used when
//   asked for, and the page prints to PDF. Screenshots and the PDF are kept in the
//   build folder, report-pages/, for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "report/wording.h"
#include "support/player_module_support.h"
#include "support/report_support.h"
#include "support/run_program.h"
#include "support/sample_modules.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Cell;
using fixture::RunResult;
using fixture::XmBuilder;

std::string reportProgram() {
    const char* exe = std::getenv("MODBAKE_REPORT_EXE");
    return exe != nullptr && *exe != '\0' ? exe : MODBAKE_REPORT_BINARY;
}

std::string reportCommand() {
    const char* runner = std::getenv("MODBAKE_RUNNER");
    return (runner != nullptr && *runner != '\0' ? std::string(runner) + " " : "") + reportProgram();
}

bool testingWindowsReport() { return reportProgram().ends_with(".exe"); }

// The page the program under test writes of a module, as it writes it. It
// must be the one made in memory: a Windows build writes the same page, its
// lines ended in CRLF as everything it writes on standard output.
std::string writtenPage(const Bytes& module, const std::string& name = "module.xm") {
    fixture::TempDir dir;
    fixture::writeFile(dir / name, module);
    const RunResult run = fixture::runProgram(
        {"env", "REPORT=" + reportCommand(), "timeout", "120", "sh", "-c", "$REPORT --html '" + name + "'"},
        dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::string page = run.out;
    if (testingWindowsReport()) {
        EXPECT_EQ(std::ranges::count(page, '\r'), std::ranges::count(page, '\n')) << "a line not ended in CRLF";
        std::erase(page, '\r');
    }
    EXPECT_EQ(page, fixture::reportInMemory(module, name).html) << "the page differs from the one made in memory";
    return run.out;
}

// The same with its lines ended in LF, to be read here.
std::string pageOf(const Bytes& module, const std::string& name = "module.xm") {
    std::string page = writtenPage(module, name);
    std::erase(page, '\r');
    return page;
}

// The text from `start` (which must be found, after `from`) to the first
// `end` after it, both excluded.
std::string between(const std::string& text, const std::string& start, const std::string& end, std::size_t from = 0) {
    const std::size_t begin = text.find(start, from);
    if (begin == std::string::npos) return {};
    const std::size_t stop = text.find(end, begin + start.size());
    return text.substr(begin + start.size(),
                       stop == std::string::npos ? std::string::npos : stop - begin - start.size());
}

// Every piece of `text` between `start` and the next `end`, in order.
std::vector<std::string> allBetween(const std::string& text, const std::string& start, const std::string& end) {
    std::vector<std::string> pieces;
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        const std::size_t stop = text.find(end, at + start.size());
        if (stop == std::string::npos) break;
        pieces.push_back(text.substr(at + start.size(), stop - at - start.size()));
    }
    return pieces;
}

// One bar or mark of a roll: its group's class (a, b: the tone channels;
// d1 to d7: the drums; n, e: notes and effects that differ), its path and its
// tooltip.
struct Bar {
    std::string group;
    std::string path;
    std::string title;
};

void PrintTo(const Bar& bar, std::ostream* os) { *os << bar.group << " " << bar.path << " \"" << bar.title << "\""; }

// A bar as expected: its group and path exactly, and what its tooltip must
// say.
struct Expected {
    std::string group;
    std::string path;
    std::vector<std::string> says;
};

// The bars of the roll of pattern `id` ("00"), in the page's order.
std::vector<Bar> barsOf(const std::string& html, const std::string& id) {
    const std::size_t heading = html.find("<h3 id=p" + id + ">");
    if (heading == std::string::npos) return {};
    const std::string roll = between(html, "<svg class=r", "</svg>", heading);
    std::vector<Bar> bars;
    for (const std::string& group : allBetween(roll, "<g class=", "</g>")) {
        const std::string name = group.substr(0, group.find('>'));
        for (const std::string& path : allBetween(group, "<path d=", "</path>")) {
            bars.push_back({name, path.substr(0, path.find('>')), between(path, "<title>", "</title>")});
        }
    }
    return bars;
}

void expectBars(const std::string& html, const std::string& id, const std::vector<Expected>& expected) {
    SCOPED_TRACE("pattern " + id);
    const std::vector<Bar> bars = barsOf(html, id);
    ASSERT_EQ(bars.size(), expected.size()) << ::testing::PrintToString(bars);
    for (std::size_t k = 0; k < bars.size(); ++k) {
        EXPECT_EQ(bars[k].group + " " + bars[k].path, expected[k].group + " " + expected[k].path);
        for (const std::string& part : expected[k].says)
            EXPECT_NE(bars[k].title.find(part), std::string::npos) << "\"" << part << "\" in " << bars[k].title;
    }
}

// A table's rows as the page writes them: each row's class, then its cells
// as they stand in the markup.
std::vector<std::vector<std::string>> tableRows(const std::string& html, const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    const std::string body = between(html, "<table class=" + table + ">", "</table>");
    for (const std::string& row : allBetween(body + "<tr", "<tr", "<tr")) {
        std::vector<std::string> cells = {row.substr(0, row.find('>'))};
        const std::string inside = row.substr(row.find('>') + 1);
        for (std::size_t at = inside.find('<'); at != std::string::npos;) {
            const std::size_t open = inside.find('>', at);
            const std::string tag = inside.substr(at, open - at + 1);
            std::size_t next = inside.find("<t", open);
            if (tag != "<td>" && tag != "<th>") break;
            std::string cell = inside.substr(open + 1, next == std::string::npos ? std::string::npos : next - open - 1);
            while (!cell.empty() && cell.back() == '\n') cell.pop_back();
            cells.push_back(cell);
            at = next;
        }
        rows.push_back(cells);
    }
    return rows;
}

// The module every picture is checked against. Four channels, orders 00 01
// 00, the restart at position 01. Pattern 00, 16 rows: channel 1 B-1 in row 0,
// key off in row 2, B-1 in row 4, key off in row 6; channel 2 A-5 in row 8;
// channel 3 the seven drum keys C-4 D-4 E-4 F-4 G-4 A-4 B-4 of instrument 2 in
// rows 0 to 6; channel 4 speed 3 in row 4, a volume entry in row 9 and a
// vibrato 447 in row 0C. Pattern 01, 8 rows: channel 1 C-4 in row 0;
// channel 4 a note of instrument 3 in row 3. Pattern 02, stored and never
// played.
XmBuilder pictureModule() {
    XmBuilder xm;
    xm.channels = 4;
    xm.orders = {0, 1, 0};
    xm.restart = 1;
    xm.defaultTempo = 6;
    fixture::PatternSpec first = fixture::rowsOf(16);
    first.set(0, 0, fixture::tone(24)).set(2, 0, fixture::keyOff()).set(4, 0, fixture::tone(24));
    first.set(6, 0, fixture::keyOff()).set(8, 1, fixture::tone(70));
    const std::uint8_t drumKeys[] = {49, 51, 53, 54, 56, 58, 60};
    for (int row = 0; row < 7; ++row) first.set(row, 2, fixture::tone(drumKeys[row], 2));
    first.set(4, 3, fixture::speed(3)).set(9, 3, Cell{0, 0, 0x40, 0, 0}).set(12, 3, Cell{0, 0, 0, 4, 0x47});
    fixture::PatternSpec second = fixture::rowsOf(8);
    second.set(0, 0, fixture::tone(49)).set(3, 3, fixture::tone(45, 3));
    fixture::PatternSpec unplayed = fixture::rowsOf(4);
    unplayed.set(0, 0, fixture::tone(30));
    xm.patterns = {first, second, unplayed};
    return xm;
}

// The roll's lanes, from the top: A-5 (0) down to B-1 (46), a gap, drum d at
// 48 + 3d, a gap, then the notes that differ (72) and the effects (75).
TEST(PagePictures, BarsAndMarksAreWhatTheModuleHolds) {
    const std::string html = pageOf(pictureModule().build());
    const std::string fixVolume = "Fix: Clear the volume column";
    expectBars(html, "00",
               {
                   {"a", "M0,46h2", {"rows 00\u201301, channel 1: B-1"}},
                   {"a", "M4,46h2", {"rows 04\u201305, channel 1: B-1"}},
                   {"b", "M8,0h8", {"rows 08\u20130F, channel 2: A-5"}},
                   {"d1", "M0,51h.8", {"row 00, channel 3: drum 1 (C-4)"}},
                   {"d2", "M1,54h.8", {"row 01, channel 3: drum 2 (D-4)"}},
                   {"d3", "M2,57h.8", {"row 02, channel 3: drum 3 (E-4)"}},
                   {"d4", "M3,60h.8", {"row 03, channel 3: drum 4 (F-4)"}},
                   {"d5", "M4,63h.8", {"row 04, channel 3: drum 5 (G-4)"}},
                   {"d6", "M5,66h.8", {"row 05, channel 3: drum 6 (A-4)"}},
                   {"d7", "M6,69h.8", {"row 06, channel 3: drum 7 (B-4)"}},
                   // A tooltip for each kind: the volume entry in row 9, the
                   // vibrato in row 0C and the speed change in row 4, in the
                   // order of the kinds.
                   {"e", "M9,75h1", {"row 09\n1 volume column entry: channel 4", fixVolume}},
                   {"e", "M12,75h1", {"row 0C\n1 effect", "channel 4, 447", "vibrato", "\nFix: Remove the effect"}},
                   {"e", "M4,75h1", {"row 04\n1 speed change", "channel 4, F03", "Speed 3", "\nFix: "}},
               });
    // Pattern 01 cuts pattern 00's A-5 on channel 2 at its row 0, both after
    // position 00 and at the restart.
    expectBars(html, "01",
               {
                   {"a", "M0,21h8", {"rows 00\u201307, channel 1: C-4"}},
                   {"n", "M3,72h1", {"row 03\n", "instrument 3", "channel 4, G#3"}},
                   {"n", "M0,72h1", {"row 00\n", "tone cut", "channel 2, A-5", "\nFix: Strike the note again"}},
               });
    // Drawn once, though played twice; the unplayed one only named.
    EXPECT_EQ(allBetween(html, "<svg class=r", ">").size(), 2U);
    EXPECT_EQ(html.find("<h3 id=p02>"), std::string::npos);
    EXPECT_NE(html.find("Stored but never in the order list, not drawn: 02."), std::string::npos);
    // Each roll as wide as its rows, a row the drawing's font size (em), and
    // its ruler with it.
    EXPECT_NE(html.find("<svg class=u width=16em><use href=#u /></svg><svg class=r width=16em "), std::string::npos);
    EXPECT_NE(html.find("<svg class=u width=8em><use href=#u /></svg><svg class=r width=8em "), std::string::npos);
}

TEST(PagePictures, LegendAndRowNumbersStandWhereTheLanesAre) {
    const std::string html = pageOf(pictureModule().build());
    const std::string legend = between(html, "<symbol id=\"k\"", "</symbol>");
    // Each label on its lane's baseline, a lane below the lane's top.
    for (const char* label :
         {"y=\"2\">A-5<", "y=\"10\">C-5<", "y=\"22\">C-4<", "y=\"34\">C-3<", "y=\"46\">C-2<", "y=\"52\">drum 1 C-4<",
          "y=\"55\">drum 2 D-4<", "y=\"58\">drum 3 E-4<", "y=\"61\">drum 4 F-4<", "y=\"64\">drum 5 G-4<",
          "y=\"67\">drum 6 A-4<", "y=\"70\">drum 7 B-4<", "y=\"73\" font-size=\"2.6\">notes differ<",
          "y=\"76\" font-size=\"2.6\">effects differ<"})
        EXPECT_NE(legend.find(label), std::string::npos) << label;
    const std::string ruler = between(html, "<symbol id=\"u\"", "</symbol>");
    const std::vector<std::string> labels = allBetween(ruler, "<text ", "</text>");
    ASSERT_EQ(labels.size(), 64U);  // rows 00 to fc, every fourth
    // Each at its row, in rows (em), its glyphs nine pixels high.
    EXPECT_EQ(labels[0], "x=\"0em\" y=\"9\" class=\"b\"><tspan font-size=\"9\">00</tspan>");
    EXPECT_EQ(labels[1], "x=\"4em\" y=\"9\"><tspan font-size=\"9\">04</tspan>");
    EXPECT_EQ(labels[4], "x=\"16em\" y=\"9\" class=\"b\"><tspan font-size=\"9\">10</tspan>");
    EXPECT_EQ(labels[63], "x=\"252em\" y=\"9\"><tspan font-size=\"9\">FC</tspan>");
}

TEST(PagePictures, OrderStripSpeedAndSizeAreTheModules) {
    const std::string html = pageOf(pictureModule().build());
    // Position above pattern; the restart position marked, and every
    // position, since each plays a pattern where the two differ.
    EXPECT_EQ(between(html, "<div class=\"strip\">", "</div>"),
              "<a href=#p00 class=\"d\"><i>00</i>00</a><a href=#p01 class=\"l d\"><i>01</i>01</a><a href=#p00 "
              "class=\"d\"><i>02</i>00</a>");
    EXPECT_NE(html.find("<tr><th>Restart position<td>01 (pattern 01)"), std::string::npos);

    // The tracker starts at the header's speed 6; pattern 00 sets 3 in row 4,
    // which the player gives the whole pattern and which then carries on.
    const auto speeds = tableRows(html, "t");
    ASSERT_EQ(speeds.size(), 4U);
    EXPECT_EQ(speeds[0], (std::vector<std::string>{"", "position", "pattern", "Speed", "BPM", "player's Speed",
                                                   "later in the pattern", "why"}));
    EXPECT_EQ(std::vector<std::string>(speeds[1].begin(), speeds[1].begin() + 7),
              (std::vector<std::string>{" class=d", "00", "00", "6", "125", "3", "row 04: 3"}));
    EXPECT_NE(speeds[1][7], "");
    EXPECT_EQ(speeds[2], (std::vector<std::string>{"", "01", "01", "3", "125", "3", "", ""}));
    EXPECT_EQ(speeds[3], (std::vector<std::string>{"", "02", "00", "3", "125", "3", "", ""}));

    // Order list: 3 positions, 2 bytes each and 4; patterns: 2 bytes and 2 a
    // row. The bars are in proportion to the largest, pattern 00's 34 bytes,
    // as 100 pixels.
    const auto sizes = tableRows(html, "z");
    ASSERT_EQ(sizes.size(), 6U);
    const auto cells = [](const std::vector<std::string>& row) {
        return std::vector<std::string>(row.begin() + 1, row.begin() + 5);
    };
    EXPECT_EQ(cells(sizes[1]), (std::vector<std::string>{"order list", "3", "10", "<i class=b style=width:29px></i>"}));
    EXPECT_EQ(cells(sizes[2]), (std::vector<std::string>{"<a href=#p00>pattern 00</a>", "16", "34",
                                                         "<i class=b style=width:100px></i>"}));
    EXPECT_EQ(cells(sizes[3]),
              (std::vector<std::string>{"<a href=#p01>pattern 01</a>", "8", "18", "<i class=b style=width:52px></i>"}));
    EXPECT_EQ(cells(sizes[4]),
              (std::vector<std::string>{"never played", "4", "10", "<i class=x style=width:29px></i>"}));
    EXPECT_EQ(sizes[5][3], "72");
}

// A pattern the player plays like one drawn before, and one that plays
// nothing and differs in nothing, get a line each; the first links to the
// drawing. A pattern that plays nothing but differs is drawn, for its marks.
TEST(PagePictures, RepeatsAndSilentPatternsAreALine) {
    XmBuilder xm;
    xm.orders = {0, 1, 2, 3};
    fixture::PatternSpec tune = fixture::rowsOf(8);
    tune.set(0, 0, fixture::tone(40));
    xm.patterns = {tune, tune, fixture::rowsOf(8), fixture::rowsOf(8)};
    const std::string html = pageOf(xm.build());
    EXPECT_EQ(allBetween(html, "<svg class=r", ">").size(), 2U);
    EXPECT_NE(html.find("<h3 id=p01>Pattern 01</h3><p>8 rows, Speed 6, 18 bytes. The player plays it as "
                        "<a href=#p00>pattern 00</a>, drawn above."),
              std::string::npos);
    // Pattern 01's tone, held to its end, is cut at pattern 02's row 00.
    EXPECT_NE(html.find("<h3 id=p02>Pattern 02</h3><p>8 rows, Speed 6, 18 bytes. The player plays nothing here."),
              std::string::npos);
    expectBars(html, "02", {{"n", "M0,72h1", {"row 00\n", "tone cut", "channel 1, D#3"}}});
    EXPECT_NE(html.find("<h3 id=p03>Pattern 03</h3><p>8 rows, Speed 6, 18 bytes. The player plays nothing here.</p>\n"
                        "</div>"),
              std::string::npos);
}

// Every link within the page names an id that an element of the page has.
void expectEveryLinkLands(const std::string& html) {
    for (const std::string& href : allBetween(html, "<a href=#", ">")) {
        const std::string id = href.substr(0, href.find(' '));
        const bool found = html.find("id=" + id + " ") != std::string::npos ||
                           html.find("id=" + id + ">") != std::string::npos ||
                           html.find("id=\"" + id + "\"") != std::string::npos;
        EXPECT_TRUE(found) << "a link to #" << id << " lands nowhere";
    }
}

// Two same patterns, each with a volume column entry in rows 00 to 0B: the
// first eight places link to their rows in pattern 00's drawing, the other
// sixteen are folded away, pattern 00's linking to its rows, pattern 01's to
// its line, since the player plays it as pattern 00, drawn above.
TEST(PagePictures, PlacesLinkToTheirRows) {
    XmBuilder xm;
    xm.orders = {0, 1};
    fixture::PatternSpec pattern = fixture::rowsOf(16);
    pattern.set(0, 0, Cell{40, 1, 0x40, 0, 0});
    for (int row = 1; row < 12; ++row) pattern.set(row, 0, Cell{0, 0, 0x40, 0, 0});
    xm.patterns = {pattern, pattern};
    const std::string html = pageOf(xm.build());
    const std::string shown = between(html, "Fix: Clear the volume column", "</ul>");
    for (int row = 0; row < 8; ++row) {
        const std::string hex = {'0', static_cast<char>('0' + row)};
        const std::string link = "<li><a href=#p00r" + hex + ">";
        const std::size_t at = shown.find(link);
        ASSERT_NE(at, std::string::npos) << row;
        EXPECT_EQ(between(shown, link, "</a>", at), "position 00 pattern 00 row " + hex + " channel 1");
        EXPECT_NE(html.find("<rect id=p00r" + hex + " x=" + std::to_string(row) + " />"), std::string::npos) << row;
    }
    const std::string folded = between(html, "<details><summary>16 more places</summary>", "</details>");
    ASSERT_FALSE(folded.empty());
    EXPECT_EQ(allBetween(folded, "<li>", ":").size(), 16U);
    EXPECT_NE(folded.find("<a href=#p00r0B>pattern 00 row 0B channel 1</a>"), std::string::npos);
    EXPECT_NE(html.find("<rect id=p00r0B x=11 />"), std::string::npos);
    EXPECT_NE(folded.find("<a href=#p01>pattern 01 row 00 channel 1</a>"), std::string::npos);
    EXPECT_NE(folded.find("<a href=#p01>pattern 01 row 0B channel 1</a>"), std::string::npos);
    // Only the rows linked to are targets.
    EXPECT_EQ(allBetween(html, "<rect id=", ">").size(), 12U);
    expectEveryLinkLands(html);
}

// A kind's places stop at 64, the first eight and 56 folded; the rest are
// counted.
TEST(PagePictures, FoldedPlacesStopAt64) {
    XmBuilder xm;
    xm.orders = {0};
    fixture::PatternSpec pattern = fixture::rowsOf(100);
    pattern.set(0, 0, Cell{40, 1, 0x40, 0, 0});
    for (int row = 1; row < 100; ++row) pattern.set(row, 0, Cell{0, 0, 0x40, 0, 0});
    xm.patterns = {pattern};
    const std::string html = pageOf(xm.build());
    const std::string folded = between(html, "<details><summary>92 more places</summary>", "</details>");
    ASSERT_FALSE(folded.empty());
    EXPECT_EQ(allBetween(folded, "<li><a ", "</a>").size(), 56U);
    EXPECT_NE(folded.find("<a href=#p00r3F>pattern 00 row 3F channel 1</a>"), std::string::npos);
    EXPECT_EQ(folded.find("row 40 "), std::string::npos);
    EXPECT_TRUE(folded.ends_with("<li>\u2026 36 places not listed: the page names 64 of a kind</ul>")) << folded;
    expectEveryLinkLands(html);
}

// modbake's warnings link their places too: a note out of range to its row,
// a missing pattern to its line.
TEST(PagePictures, WarningsLinkToTheirPlaces) {
    XmBuilder xm;
    xm.orders = {0, 5};
    fixture::PatternSpec pattern = fixture::rowsOf(8);
    pattern.set(0, 0, fixture::tone(40)).set(3, 0, fixture::tone(80));
    xm.patterns = {pattern};
    const std::string html = pageOf(xm.build());
    EXPECT_NE(html.find("<span class=\"place\"><a href=#p00r03>ptn:00 row:03 chn:0 (channel 1)</a></span>"),
              std::string::npos);
    EXPECT_NE(html.find("<rect id=p00r03 x=3 />"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"place\"><a href=#p05>ptn:05</a></span>"), std::string::npos);
    expectEveryLinkLands(html);
}

// After 32 positions the speed table folds away, its heading repeated.
TEST(PagePictures, SpeedTableFoldsAfter32Positions) {
    XmBuilder xm;
    xm.orders.assign(40, 0);
    xm.patterns = {fixture::rowsOf(1)};
    xm.patterns[0].set(0, 0, fixture::tone(40));
    const std::string html = pageOf(xm.build());
    EXPECT_EQ(tableRows(html, "t").size(), 33U);
    const std::string folded = between(html, "<details><summary>Positions 20\u201327</summary>", "</details>");
    EXPECT_EQ(tableRows(folded, "t").size(), 9U);
    EXPECT_EQ(tableRows(folded, "t")[1][1], "20");
}

// The order strip marks the jump a tracker follows, with where it goes, and
// the position it never reaches; the jump's mark in the drawing says so too.
TEST(PagePictures, OrderStripMarksJumpsAndPositionsNeverReached) {
    XmBuilder xm;
    xm.orders = {0, 1, 2};
    fixture::PatternSpec jump = fixture::rowsOf(4);
    jump.set(0, 0, fixture::tone(40)).set(1, 1, Cell{0, 0, 0, 0xB, 2});
    fixture::PatternSpec plain = fixture::rowsOf(4);
    plain.set(0, 0, fixture::tone(42));
    xm.patterns = {jump, plain, plain};
    const std::string html = pageOf(xm.build());
    const std::string strip = between(html, "<div class=\"strip\">", "</div>");
    const std::string first = between(strip, "<a href=#p00", "<i>00</i>");
    EXPECT_NE(first.find(" j"), std::string::npos) << first;
    EXPECT_NE(first.find("title=\"B02 jumps to position 02 row 00"), std::string::npos) << first;
    EXPECT_EQ(between(strip, "<a href=#p01", "<i>01</i>"), " class=\"n\">");
    EXPECT_EQ(between(strip, "<a href=#p02", "<i>02</i>"), ">");
    EXPECT_NE(html.find("\u2935 marks a position where a tracker jumps"), std::string::npos);
    EXPECT_NE(html.find("A struck-through box is a position a tracker never reaches"), std::string::npos);
    expectBars(html, "00",
               {{"a", "M0,30h4", {}}, {"e", "M1,75h1", {"row 01\n", "channel 2, B02 jumps to position 02 row 00"}}});
    expectEveryLinkLands(html);
}

// Names from the module are shown escaped, in the title and the heading
// alike, and so is the file's name.
TEST(PagePictures, NamesAreEscaped) {
    XmBuilder xm;
    xm.patterns = {fixture::rowsOf(2)};
    Bytes module = xm.build();
    const std::string name = "<b>&\"x\"\x1b[31m";
    std::ranges::copy(name, module.begin() + 17);  // the module name's field
    const std::string html = pageOf(module, "a&b.xm");
    const std::string shown = "a&amp;b.xm, module \u201c&lt;b&gt;&amp;&quot;x&quot;?[31m\u201d";
    EXPECT_EQ(between(html, "<title>", "</title>"), "modbake-report: " + shown);
    EXPECT_EQ(between(html, "<h1>", "</h1>"), "modbake-report: " + shown);
    EXPECT_EQ(html.find("<b>&"), std::string::npos);
}

// Modules of one behaviour each, and what the page must and must not hold.
struct PageCase {
    const char* name;
    XmBuilder xm;
    std::vector<std::string> says;
    std::vector<std::string> saysNot;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

std::vector<PageCase> pageCases() {
    std::vector<PageCase> cases;
    {
        // Two volume column entries two rows apart are one mark, whose
        // tooltip counts both.
        XmBuilder xm;
        xm.patterns = {fixture::rowsOf(8)};
        xm.patterns[0].set(0, 0, Cell{40, 1, 0x30, 0, 0}).set(2, 0, Cell{42, 1, 0x20, 0, 0});
        cases.push_back({"a_tooltip_counts_its_marks", xm, {"<title>rows 00\u201302\n2 volume column entries:"}, {}});
    }
    {
        // The restart position plays a pattern the module does not store:
        // its box is both.
        XmBuilder xm;
        xm.orders = {0, 5};
        xm.restart = 1;
        xm.patterns = {fixture::rowsOf(8)};
        xm.patterns[0].set(0, 0, fixture::tone(40));
        cases.push_back({"restart_box_on_a_missing_pattern", xm, {"<a href=#p05 class=\"l m"}, {}});
    }
    {
        // 257 patterns: pattern 100 alone lies past what an order entry can
        // name, and is named as one that can never be played.
        XmBuilder xm;
        xm.patterns.assign(257, fixture::rowsOf(1));
        xm.patterns[0].set(0, 0, fixture::tone(40));
        cases.push_back({"pattern_100_alone_can_never_be_played",
                         xm,
                         {"Stored but never in the order list, not drawn: 01\u2013100. Patterns 100 and up can never "
                          "be played: an order entry is one byte."},
                         {}});
    }
    return cases;
}

class PageSays : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageSays, WhatItMustAndNothingItMustNot) {
    const PageCase& c = GetParam();
    const std::string html = pageOf(c.xm.build());
    for (const std::string& said : c.says) EXPECT_NE(html.find(said), std::string::npos) << said;
    for (const std::string& said : c.saysNot) EXPECT_EQ(html.find(said), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Cases, PageSays, ::testing::ValuesIn(pageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A drawing of pattern 01 of its own, as well as pattern 00's.
TEST(PagePictures, AnAlikePatternWithOtherMarksHasItsOwnDrawing) {
    XmBuilder xm;
    xm.orders = {0, 1};
    fixture::PatternSpec tune = fixture::rowsOf(8);
    tune.set(0, 0, fixture::tone(40));
    xm.patterns = {tune, tune};
    xm.patterns[1].set(3, 1, Cell{0, 0, 0, 1, 0x20});
    const std::string html = pageOf(xm.build());
    EXPECT_EQ(allBetween(html, "<svg class=r", ">").size(), 2U);
    expectBars(html, "01", {{"a", "M0,30h8", {}}, {"e", "M3,75h1", {"portamento up"}}});
}

// Where the speed table passes the page's limit, the line under it names
// the first position it leaves out: the one after its last row.
TEST(PageSize, TheSpeedTableNamesTheFirstPositionLeftOut) {
    XmBuilder xm;
    xm.orders.clear();
    for (int position = 0; position < 65535; ++position) xm.orders.push_back(position % 2);
    xm.patterns = {fixture::rowsOf(2), fixture::rowsOf(2)};
    xm.patterns[0].set(1, 0, fixture::speed(3));
    xm.patterns[1].set(1, 0, fixture::speed(9));
    const std::string html = pageOf(xm.build());
    const std::string first = between(html, "<p>Positions ", "\u2013");
    ASSERT_FALSE(first.empty()) << "the speed table is not cut";
    const std::uint32_t left = std::stoul(first, nullptr, 16);
    ASSERT_GT(left, 0U);
    const std::string table = between(html, "<table class=t>", "<p>Positions ");
    EXPECT_NE(table.find("<td>" + report::trackerHex(left - 1) + "<td>"), std::string::npos);
    EXPECT_EQ(table.find("<td>" + report::trackerHex(left) + "<td>"), std::string::npos);
}

// The page is at most ten times the song source, or 64 KB.
std::size_t pageLimit(const Bytes& module) {
    constexpr std::size_t kTimesTheSongSource = 10;
    constexpr std::size_t kSmallestLimit = 64 * 1024;
    return std::max(kSmallestLimit, kTimesTheSongSource * fixture::reportInMemory(module).songSource.size());
}

constexpr std::string_view kPlayerVersionData = "href=\"data:application/octet-stream;base64,";

// The link's data, the player's version in base64; empty when the page has none.
std::string playerVersionData(const std::string& html) { return between(html, std::string(kPlayerVersionData), "\""); }

// 65535 stored patterns of one row, the order list playing one of them: the
// page names the others in one range rather than drawing each, and carries
// the player's version within its size limit.
TEST(PageSize, ManyUnplayedPatternsTakeOneLine) {
    XmBuilder xm;
    xm.orders = {0};
    xm.patterns.assign(65535, fixture::rowsOf(1));
    xm.patterns[0].set(0, 0, fixture::tone(40));
    const Bytes module = xm.build();
    const std::string html = pageOf(module);
    const std::string data = playerVersionData(html);
    EXPECT_FALSE(data.empty()) << "the page carries the player's version";
    EXPECT_LE(html.size(), pageLimit(module));
    EXPECT_LT(html.size() - data.size(), 20U * 1024) << "a page of a few kilobytes besides the player's version";
    EXPECT_NE(html.find("Stored but never in the order list, not drawn: 01\u2013FFFE. Patterns 100 and up can never "
                        "be played: an order entry is one byte."),
              std::string::npos);
    EXPECT_NE(html.find("<td>never played<td>65534<td>262136"), std::string::npos);
}

Bytes fromBase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes bytes;
    std::uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        if (c == '=') break;
        const std::size_t value = digits.find(c);
        if (value == std::string::npos) return {};
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    return bytes;
}

// The page's link saves the player's version, the module --xm writes, under
// the module's name; from standard input, as player.xm.
TEST(PagePlayerVersion, LinkSavesWhatXmWrites) {
    for (const fixture::WholeSong& song : fixture::wholeSongs()) {
        SCOPED_TRACE(song.name);
        const Bytes module = song.xm.build();
        const std::string html = pageOf(module, song.name + ".xm");
        EXPECT_EQ(fromBase64(playerVersionData(html)), fixture::playerModuleInMemory(module));
        EXPECT_NE(html.find("<a download=\"" + song.name + "-player.xm\" href=\"data:"), std::string::npos);
        const std::string piped = fixture::reportInMemory(module, "standard input").html;
        EXPECT_NE(piped.find("<a download=\"player.xm\" href=\"data:"), std::string::npos);
    }
}

// Modules at the page's limits, each as small as it can be for what it has
// the most of: order positions whose speed differs from the player's, one-row
// patterns that each differ in many ways, long patterns dense with tones,
// drums and differences on many channels.
std::vector<std::pair<std::string, XmBuilder>> extremeModules() {
    std::vector<std::pair<std::string, XmBuilder>> modules;
    XmBuilder positions;  // 65535 positions, each where a tracker's speed is not the player's
    positions.orders.clear();
    for (int position = 0; position < 65535; ++position) positions.orders.push_back(position % 2);
    positions.patterns = {fixture::rowsOf(2), fixture::rowsOf(2)};
    positions.patterns[0].set(1, 0, fixture::speed(3));
    positions.patterns[1].set(1, 0, fixture::speed(9));
    modules.emplace_back("differing_positions", positions);

    XmBuilder tiny;  // 256 one-row patterns, each its own, differing in every way a row can
    tiny.channels = 8;
    for (int pattern = 0; pattern < 256; ++pattern) {
        fixture::PatternSpec row = fixture::rowsOf(1);
        row.set(0, 0, fixture::tone(static_cast<std::uint8_t>(24 + pattern % 47)))
            .set(0, 1, Cell{static_cast<std::uint8_t>(80 + pattern % 16), 1, 0x40, 3, 0x20})
            .set(0, 2, fixture::tone(50, 2))
            .set(0, 3, Cell{static_cast<std::uint8_t>(49 + pattern / 47), 2, 0, 0xE, 0x62})
            .set(0, 4, Cell{40, 1, 0x10, 15, 0x80})
            .set(0, 5, Cell{40, 5, 0, 0xB, 0})
            .set(0, 6, Cell{97, 0, 0, 15, 0})
            .set(0, 7, Cell{30, 0, 0, 0xD, 0});
        tiny.patterns.push_back(row);
        tiny.orders.push_back(static_cast<std::uint8_t>(pattern));
    }
    modules.emplace_back("tiny_differing_patterns", tiny);

    XmBuilder dense;  // 64 patterns of 256 rows, a new tone, a drum and differences in every row
    dense.channels = 6;
    for (int pattern = 0; pattern < 64; ++pattern) {
        fixture::PatternSpec rows = fixture::rowsOf(256);
        for (int row = 0; row < 256; ++row) {
            rows.set(row, 0, fixture::tone(static_cast<std::uint8_t>(24 + (row + pattern) % 47)))
                .set(row, 1, fixture::tone(static_cast<std::uint8_t>(70 - (row * 3 + pattern) % 47)))
                .set(row, 2, fixture::tone(static_cast<std::uint8_t>(49 + row % 12), 2))
                .set(row, 3, Cell{40, 1, 0x40, 4, 0x11})
                .set(row, 4, Cell{static_cast<std::uint8_t>(1 + row % 90), 7, 0x20, 0, 0x37})
                .set(row, 5,
                     Cell{0, 0, 0, static_cast<std::uint8_t>(row % 2 ? 15 : 1),
                          static_cast<std::uint8_t>(row % 2 ? 2 + row % 5 : 3)});
        }
        dense.patterns.push_back(rows);
        dense.orders.push_back(static_cast<std::uint8_t>(pattern));
    }
    modules.emplace_back("dense", dense);
    return modules;
}

TEST(PageSize, StaysWithinItsLimitAtTheExtremes) {
    for (const auto& [name, xm] : extremeModules()) {
        const Bytes module = xm.build();
        const std::string html = pageOf(module, name + ".xm");
        EXPECT_LE(html.size(), pageLimit(module)) << name;
        EXPECT_TRUE(html.ends_with("</body></html>\n")) << name;
    }
}

// Where the link would pass the page's limit, the page says so instead.
TEST(PagePlayerVersion, TooLargeALinkIsNamed) {
    for (const auto& [name, xm] : extremeModules()) {
        const Bytes module = xm.build();
        const std::string html = pageOf(module, name + ".xm");
        const bool carried = !playerVersionData(html).empty();
        const bool named =
            html.find("The player's version is too large to carry here: run modbake-report --xm") != std::string::npos;
        EXPECT_NE(carried, named) << name;
    }
}

// Flags that keep a headless chromium from reaching for a network it does
// not have, which would hang it, and from keeping state between runs.
std::vector<std::string> chromiumCommand(const fs::path& profile) {
    std::vector<std::string> command = {"timeout",
                                        "90",
                                        "chromium",
                                        "--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--user-data-dir=" + profile.string()};
    // Its sandbox refuses to run as root.
    if (geteuid() == 0) command.emplace_back("--no-sandbox");
    return command;
}

// Why no chromium can be used here; empty when one can.
std::string whyNoChromium() {
    static const std::string why = [] {
        if (!fixture::onPath("chromium")) return std::string("no chromium on PATH (apt-get install chromium)");
        fixture::TempDir dir;
        fixture::writeFile(dir / "probe.html", std::string("<!DOCTYPE html><p id=x>ok</p>"));
        std::vector<std::string> command = chromiumCommand(dir / "profile");
        command.insert(command.end(), {"--dump-dom", "file://" + (dir / "probe.html").string()});
        const RunResult run = fixture::runProgram(command, dir.path());
        if (run.status != 0 || run.out.find("<p id=\"x\">ok</p>") == std::string::npos)
            return "chromium does not run headless here (a snap's stub cannot run in a container): " +
                   run.err.substr(0, 200);
        return std::string();
    }();
    return why;
}

class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = whyNoChromium();
        if (why.empty()) return;
        // CI installs Debian's chromium: there the test must run.
        if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
            FAIL() << "CI must run the page in a browser, but " << why;
        GTEST_SKIP() << "page test skipped: " << why;
    }
};

// Measured by the browser in a copy of the page, which a test-side frame of
// the width under test holds, and sent to the frame's page: whether the
// document is wider than its window, the tables wider than their boxes and
// the headers cut, the links within the page that land on no element with
// their id (or on one not laid out), the fewest pixels a row of any roll
// takes, the bars and marks with and without a tooltip, whether every roll
// has a size, the colour each kind of bar is drawn in, whether printing keeps
// each roll and each table with its heading, the dark scheme, the page's
// background and what a roll's octave and row lines are drawn with.
constexpr const char* kMeasuringScript = R"(<script>
addEventListener('load', () => {
  const root = document.documentElement;
  const bars = [...document.querySelectorAll('svg.r path')];
  const untitled = bars.filter((p) => !p.querySelector(':scope > title') || p.textContent === '').length;
  const rolls = [...document.querySelectorAll('svg.r')];
  const laidOut = rolls.every((s) => s.getBoundingClientRect().height > 0);
  const rowPixels = Math.min(...rolls.map((s) => s.getBoundingClientRect().width / s.viewBox.baseVal.width));
  const colours = {};
  for (const p of bars) colours[p.parentNode.getAttribute('class')] = getComputedStyle(p).stroke;
  const kinds = Object.keys(colours).sort().map((k) => k + '=' + colours[k]).join(';');
  const keptWithHeading = (s) => {
    const box = s.closest('.q');
    return box !== null && getComputedStyle(box).breakInside === 'avoid' && box.querySelector('h2,h3') !== null;
  };
  const kept = rolls.every(keptWithHeading);
  const tables = [...document.querySelectorAll('table')];
  // A table folded away is the rest of one kept with its heading.
  const tablesKept = tables.every((t) => t.closest('details') !== null || keptWithHeading(t));
  for (const d of document.querySelectorAll('details')) d.open = true;
  const wideTables = tables.filter((t) => t.getBoundingClientRect().width > t.parentNode.clientWidth + 0.5 ||
    t.scrollWidth > t.clientWidth + 0.5).length;
  const cut = [...document.querySelectorAll('th')].filter((h) => h.scrollWidth > h.clientWidth + 0.5).length;
  const links = [...document.querySelectorAll('a[href^="#"]')];
  const lost = links.filter((a) => {
    const target = document.getElementById(decodeURIComponent(a.getAttribute('href').slice(1)));
    if (target === null) return true;
    const box = target.getBoundingClientRect();
    return box.width === 0 && box.height === 0;
  }).map((a) => a.getAttribute('href'));
  const places = document.querySelectorAll('.place a').length;
  parent.postMessage('wide=' + (root.scrollWidth > root.clientWidth) + ' width=' + window.innerWidth +
    ' wide-tables=' + wideTables + ' cut-headers=' + cut + ' links=' + links.length + ' place-links=' + places +
    ' lost-links=' + (lost.length + (lost.length ? ':' + lost.slice(0, 5).join(',') : '')) +
    ' row-pixels=' + (rolls.length ? rowPixels.toFixed(2) : 'none') +
    ' bars=' + bars.length + ' untitled=' + untitled + ' laid-out=' + laidOut + ' kept-in-print=' + kept +
    ' tables-kept-in-print=' + tablesKept + ' dark=' + matchMedia('(prefers-color-scheme: dark)').matches +
    ' background=' + getComputedStyle(document.body).backgroundColor.replaceAll(' ', '') +
    ' roll-lines=' + (rolls.length ? getComputedStyle(rolls[0]).backgroundImage.replaceAll(' ', '') : 'none') +
    ' colours=' + kinds.replaceAll(' ', ''), '*');
});
</script>)";

struct Measured {
    bool wide = true;
    std::string width;
    std::size_t wideTables = 0;
    std::size_t cutHeaders = 0;
    std::size_t links = 0;       // links within the page
    std::size_t placeLinks = 0;  // of them, the places'
    std::string lostLinks;       // "0", or how many land nowhere and the first of them
    std::string rowPixels;       // the fewest pixels a row of a roll takes, or "none"
    std::size_t bars = 0;
    std::size_t untitled = 0;
    bool laidOut = false;
    bool keptInPrint = false;        // every roll in one unbroken box with its heading
    bool tablesKeptInPrint = false;  // every table too, but the rest of one folded away
    bool dark = false;
    std::string background;
    std::string rollLines;  // the first roll's background layers, or "none"
    std::string colours;    // "a=rgb(23,100,192);b=..."
};

std::string field(const std::string& line, const std::string& name) {
    const std::size_t at = line.find(name + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + name.size() + 1;
    return line.substr(start, line.find_first_of(" \"", start) - start);
}

Measured measure(const fs::path& dir, const std::string& html, int width, bool dark) {
    std::string probe = html;
    probe.insert(probe.rfind("</body>"), kMeasuringScript);
    fixture::writeFile(dir / "probe.html", probe);
    fixture::writeFile(
        dir / "frame.html",
        "<!DOCTYPE html><html><body style=\"margin:0\"><iframe src=\"probe.html\" style=\"border:0;width:" +
            std::to_string(width) +
            "px;height:900px\"></iframe><script>addEventListener('message', (e) => "
            "document.body.setAttribute('data-measured', e.data));</script></body></html>");
    std::vector<std::string> dump = chromiumCommand(dir / "profile");
    if (dark) dump.emplace_back("--force-dark-mode");
    dump.insert(dump.end(), {"--enable-logging=stderr", "--v=0", "--window-size=1500,1000",
                             "--virtual-time-budget=20000", "--dump-dom", "file://" + (dir / "frame.html").string()});
    const RunResult run = fixture::runProgram(dump, dir);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 500);
    // Chromium logs each console message as a line with ":CONSOLE:line]" (or,
    // in older versions, ":CONSOLE(line)]").
    const std::size_t message = run.err.find(":CONSOLE");
    EXPECT_EQ(message, std::string::npos) << run.err.substr(message, run.err.find('\n', message) - message);
    const std::string line = between(run.out, "data-measured=\"", "\"");
    EXPECT_FALSE(line.empty()) << "the frame got no measure: " << run.out.substr(0, 300);
    Measured measured;
    measured.wide = field(line, "wide") != "false";
    measured.width = field(line, "width");
    measured.wideTables = std::stoul("0" + field(line, "wide-tables"));
    measured.cutHeaders = std::stoul("0" + field(line, "cut-headers"));
    measured.links = std::stoul("0" + field(line, "links"));
    measured.placeLinks = std::stoul("0" + field(line, "place-links"));
    measured.lostLinks = field(line, "lost-links");
    measured.rowPixels = field(line, "row-pixels");
    measured.bars = std::stoul("0" + field(line, "bars"));
    measured.untitled = std::stoul("0" + field(line, "untitled"));
    measured.laidOut = field(line, "laid-out") == "true";
    measured.keptInPrint = field(line, "kept-in-print") == "true";
    measured.tablesKeptInPrint = field(line, "tables-kept-in-print") == "true";
    measured.dark = field(line, "dark") == "true";
    measured.background = field(line, "background");
    measured.rollLines = field(line, "roll-lines");
    measured.colours = field(line, "colours");
    return measured;
}

// Loads the page in the browser at both widths, dark at 390 pixels, light at
// 1400; with `keep`, keeps a screenshot of each scheme and prints it. Returns
// what it measured at 1400 pixels.
Measured checkInBrowser(const std::string& page, const std::string& html, bool keep = true) {
    SCOPED_TRACE(page);
    // The Windows build's pages kept beside the Linux build's.
    const std::string name = (testingWindowsReport() ? "windows-" : "") + page;
    fixture::TempDir dir;
    fixture::writeFile(dir / "page.html", html);
    const fs::path kept = fs::path(MODBAKE_BUILD_DIR) / "report-pages";
    fs::create_directories(kept);

    const Measured narrow = measure(dir.path(), html, 390, true);
    EXPECT_EQ(narrow.width, "390");
    EXPECT_FALSE(narrow.wide) << "the document scrolls sideways at 390 pixels";
    EXPECT_TRUE(narrow.dark);
    EXPECT_EQ(narrow.background, "rgb(21,23,28)") << "the dark scheme's background";
    const Measured wide = measure(dir.path(), html, 1400, false);
    EXPECT_EQ(wide.width, "1400");
    EXPECT_FALSE(wide.wide) << "the document scrolls sideways at 1400 pixels";
    EXPECT_FALSE(wide.dark);
    EXPECT_EQ(wide.background, "rgb(255,255,255)");
    // A roll's octave and row lines in the scheme's own colour: #334 dark,
    // #dde light.
    if (wide.rollLines != "none") {
        constexpr const char* kDarkLines = "rgb(51,51,68)";
        constexpr const char* kLightLines = "rgb(221,221,238)";
        EXPECT_NE(narrow.rollLines.find(kDarkLines), std::string::npos) << narrow.rollLines.substr(0, 200);
        EXPECT_EQ(narrow.rollLines.find(kLightLines), std::string::npos) << "light lines in the dark scheme";
        EXPECT_NE(wide.rollLines.find(kLightLines), std::string::npos) << wide.rollLines.substr(0, 200);
        EXPECT_EQ(wide.rollLines.find(kDarkLines), std::string::npos) << "dark lines in the light scheme";
    }
    // A roll's rows grow with the window: at 1400 pixels at least 12 each.
    if (wide.rowPixels != "none") {
        EXPECT_GE(std::stod(wide.rowPixels), 12.0) << "pixels a row at 1400 pixels";
    }
    for (const Measured* at : {&narrow, &wide}) {
        SCOPED_TRACE("at " + at->width + " pixels");
        EXPECT_EQ(at->wideTables, 0U) << "tables wider than their boxes";
        EXPECT_EQ(at->cutHeaders, 0U) << "table headers cut";
        EXPECT_EQ(at->lostLinks, "0") << "links that land on no element with their id";
        EXPECT_EQ(at->untitled, 0U) << "bars and marks without a tooltip";
        EXPECT_TRUE(at->laidOut);
        EXPECT_TRUE(at->keptInPrint) << "a roll that printing may part from its heading";
        EXPECT_TRUE(at->tablesKeptInPrint) << "a table that printing may part from its heading";
        EXPECT_EQ(at->bars, wide.bars);
        EXPECT_EQ(at->links, wide.links);
    }

    if (!keep) return wide;

    // The page itself: a screenshot of each scheme and a print.
    for (const bool dark : {false, true}) {
        std::vector<std::string> load = chromiumCommand(dir / "profile");
        if (dark) load.emplace_back("--force-dark-mode");
        const fs::path shot = kept / (name + (dark ? "-dark.png" : ".png"));
        fs::remove(shot);
        load.insert(load.end(), {"--hide-scrollbars", "--window-size=1000,2600", "--screenshot=" + shot.string(),
                                 "file://" + (dir / "page.html").string()});
        const RunResult loaded = fixture::runProgram(load, dir.path());
        EXPECT_EQ(loaded.status, 0) << loaded.err.substr(0, 500);
        EXPECT_TRUE(fs::exists(shot));
    }
    const fs::path pdf = kept / (name + ".pdf");
    fs::remove(pdf);
    std::vector<std::string> print = chromiumCommand(dir / "profile");
    print.insert(print.end(), {"--no-pdf-header-footer", "--print-to-pdf=" + pdf.string(),
                               "file://" + (dir / "page.html").string()});
    const RunResult printed = fixture::runProgram(print, dir.path());
    EXPECT_EQ(printed.status, 0) << printed.err.substr(0, 500);
    EXPECT_TRUE(fs::exists(pdf) && fixture::readFile(pdf).starts_with("%PDF-")) << "no PDF printed";
    return wide;
}

// Each kind of bar in its own colour, as the page's legend says.
TEST_F(Browser, PicturesAreDrawnInTheirColours) {
    const Measured measured = checkInBrowser("pictures", writtenPage(pictureModule().build()));
    EXPECT_EQ(measured.bars, 16U);
    EXPECT_EQ(measured.colours,
              "a=rgb(23,100,192);b=rgb(208,138,0);d1=rgb(34,34,34);d2=rgb(85,85,85);d3=rgb(34,170,136);"
              "d4=rgb(17,153,102);d5=rgb(170,85,34);d6=rgb(204,119,51);d7=rgb(153,34,136);e=rgb(160,64,192);"
              "n=rgb(208,16,16)");
}

TEST_F(Browser, EachWholeSong) {
    for (const fixture::WholeSong& song : fixture::wholeSongs())
        checkInBrowser(song.name, writtenPage(song.xm.build(), song.name + ".xm"), false);
}

TEST_F(Browser, TheExample) {
    checkInBrowser("example", writtenPage(fixture::readBytes(fs::path(MODBAKE_SOURCE_DIR) / "examples" / "example.xm"),
                                          "example.xm"));
}

TEST_F(Browser, CorpusLargestModule) {
    const auto modules = fixture::corpusModules();
    ASSERT_FALSE(modules.empty()) << "run the corpus fixture first";
    // The largest, for the most patterns and rows.
    const auto largest = std::ranges::max_element(
        modules, [](const fs::path& a, const fs::path& b) { return fs::file_size(a) < fs::file_size(b); });
    checkInBrowser("corpus_" + largest->stem().string(), writtenPage(fixture::readBytes(*largest), "tune.xm"));
}

}  // namespace
}  // namespace modbake
