// The page in a real browser: Debian's chromium, headless. Each page must
// load with nothing in the console, and its SVG must hold one bar for each
// run of one tone and one mark for each drum of the song. A screenshot of
// each is kept in the build folder, report-pages/NAME.png, for a person to
// look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "report/facts.h"
#include "report/html_report.h"
#include "report/scan.h"
#include "support/run_program.h"
#include "support/sample_modules.h"

namespace modbake {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::RunResult;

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

class Page : public ::testing::Test {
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

// What the page must draw: the song's tone runs, the rows they cover and its drums.
struct Drawn {
    std::size_t runs = 0;
    std::size_t runRows = 0;
    std::size_t drums = 0;
};

struct PageOf {
    std::string html;
    Drawn drawn;
};

PageOf pageOf(const Bytes& module, const std::string& name) {
    report::EntryScan scan;
    const SongResult converted = convertModule(ByteView(module.data(), module.size()), &scan);
    EXPECT_FALSE(converted.error) << name;
    const report::Facts facts = report::gatherFacts(name, scan.scan(), converted.song);
    PageOf page;
    std::ostringstream html;
    report::writeHtmlReport(html, facts);
    page.html = html.str();
    for (const report::BlockFacts& block : facts.blocks) {
        for (const auto* runs : {&block.tone1, &block.tone2}) {
            page.drawn.runs += runs->size();
            for (const report::ToneRun& run : *runs) page.drawn.runRows += run.rows;
        }
        page.drawn.drums += block.drums.size();
    }
    return page;
}

// Counted by the browser from what it laid out: the bars of the tone paths,
// their total length in rows, the drum marks, and whether every roll has a size.
constexpr const char* kCountingScript = R"(<script>
const paths = (s) => [...document.querySelectorAll(s)];
const marks = (s) => paths(s).reduce((n, p) => n + (p.getAttribute('d').match(/M/g) || []).length, 0);
const length = (s) => paths(s).reduce((n, p) => n + p.getTotalLength(), 0);
const laidOut = paths('svg.r').every((svg) => svg.getBoundingClientRect().height > 0);
document.body.setAttribute('data-counted', 'runs=' + marks('svg.r path.a, svg.r path.b') +
  ' rows=' + Math.round(length('svg.r path.a, svg.r path.b')) + ' drums=' + marks('svg.r path[class^=d]') +
  ' laid-out=' + laidOut);
</script>)";

void checkInBrowser(const std::string& name, const Bytes& module) {
    SCOPED_TRACE(name);
    const PageOf page = pageOf(module, name + ".xm");
    fixture::TempDir dir;
    fixture::writeFile(dir / "page.html", page.html);

    // The page as it is: loads with nothing in the console; a screenshot.
    const fs::path shots = fs::path(MODBAKE_BUILD_DIR) / "report-pages";
    fs::create_directories(shots);
    std::vector<std::string> load = chromiumCommand(dir / "profile");
    load.insert(load.end(),
                {"--enable-logging=stderr", "--v=0", "--hide-scrollbars", "--window-size=1000,2600",
                 "--screenshot=" + (shots / (name + ".png")).string(), "file://" + (dir / "page.html").string()});
    const RunResult loaded = fixture::runProgram(load, dir.path());
    EXPECT_EQ(loaded.status, 0) << loaded.err.substr(0, 500);
    // Chromium logs each console message as a line with ":CONSOLE(line)]".
    const std::size_t message = loaded.err.find(":CONSOLE(");
    EXPECT_EQ(message, std::string::npos) << loaded.err.substr(message, loaded.err.find('\n', message) - message);
    EXPECT_TRUE(fs::exists(shots / (name + ".png")));

    // A copy with a counting script, for what the browser drew.
    std::string counted = page.html;
    counted.insert(counted.rfind("</body>"), kCountingScript);
    fixture::writeFile(dir / "counted.html", counted);
    std::vector<std::string> dump = chromiumCommand(dir / "profile");
    dump.insert(dump.end(), {"--dump-dom", "file://" + (dir / "counted.html").string()});
    const RunResult dumped = fixture::runProgram(dump, dir.path());
    ASSERT_EQ(dumped.status, 0) << dumped.err.substr(0, 500);
    const std::string expected = "data-counted=\"runs=" + std::to_string(page.drawn.runs) +
                                 " rows=" + std::to_string(page.drawn.runRows) +
                                 " drums=" + std::to_string(page.drawn.drums) + " laid-out=true\"";
    EXPECT_NE(dumped.out.find(expected), std::string::npos)
        << "expected " << expected << "; the browser counted "
        << dumped.out.substr(std::min(dumped.out.find("data-counted"), dumped.out.size()), 80);
}

TEST_F(Page, OfEachWholeSongLoadsAndDrawsEveryRunAndDrum) {
    for (const fixture::WholeSong& song : fixture::wholeSongs()) checkInBrowser(song.name, song.xm.build());
}

TEST_F(Page, OfTheExample) {
    checkInBrowser("example", fixture::readBytes(fs::path(MODBAKE_SOURCE_DIR) / "examples" / "example.xm"));
}

TEST_F(Page, CorpusModuleLoadsAndDrawsEveryRunAndDrum) {
    const auto modules = fixture::corpusModules();
    ASSERT_FALSE(modules.empty()) << "run the corpus fixture first";
    // The largest, for the most patterns and rows.
    const auto largest = std::ranges::max_element(
        modules, [](const fs::path& a, const fs::path& b) { return fs::file_size(a) < fs::file_size(b); });
    checkInBrowser("corpus_" + largest->stem().string(), fixture::readBytes(*largest));
}

}  // namespace
}  // namespace modbake
