/*
 * Turns the command line into one outcome: a usage text, a version line, a text or HTML report, or
 * the player's version of the song as a module. Arguments are parsed into an Options value first,
 * and the module is read only when they hold no problem and ask for neither help nor version. One
 * pass over the module then yields the song, the header and, for reports, the entry scan. Output
 * is flushed and its stream tested before success is returned, and the caller's printed flag is
 * set once something has been sent to either stream.
 */
#include "programs/modbake-report/report_driver.h"

#include <new>
#include <optional>

#include "programs/shared/messages.h"
#include "programs/shared/read_song.h"
#include "programs/shared/run.h"
#include "report/facts.h"
#include "report/html_report.h"
#include "report/scan.h"
#include "report/text_report.h"
#include "song/player_module.h"
#include "system/binary_output.h"

#ifndef MODBAKE_VERSION
#define MODBAKE_VERSION "unknown"
#endif

namespace modbake {
namespace {

constexpr const char* kStandardInput = "-";

struct Options {
    bool html = false;
    bool xm = false;  // the player's version as a module, rather than a report
    bool help = false;
    bool version = false;
    std::optional<std::string> input;
    std::string problem;  // why the arguments cannot be used
};

// Parsing goes on after a problem, and a later unknown option or extra module overwrites the
// earlier line: "a.xm --foo --bar" complains of --bar. The first module named is kept.
Options parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    // Element 0 is the program's name, so the arguments proper start at 1.
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        const std::string& argument = arguments[k];
        if (!optionsEnded && argument == "--") {
            // From here on everything is a module name, so "-- --html" reads a file called --html.
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--html") {
            options.html = true;
        } else if (!optionsEnded && argument == "--xm") {
            options.xm = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            options.help = true;
        } else if (!optionsEnded && argument == "--version") {
            options.version = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            // The size test lets a lone "-" through to be taken as the input, standard input.
            options.problem = unknownOptionLine(argument);
        } else if (options.input) {
            options.problem = oneModuleAtATimeLine(*options.input, argument);
        } else {
            options.input = argument;
        }
    }
    if (options.html && options.xm && options.problem.empty()) options.problem = htmlAndXmLine();
    // With no arguments at all the problem stays empty, which lets the caller print the usage as a
    // success; "--html" alone is an error.
    if (!options.input && !options.help && !options.version && options.problem.empty() && arguments.size() > 1)
        options.problem = noModuleNamedLine();
    return options;
}

// The player's version of the song, from the song and the header read in the
// same pass.
std::vector<std::uint8_t> playerModuleOf(const ReadSongResult& read) {
    return writePlayerModule(read.song, playerModuleFacts(read.header, MODBAKE_VERSION));
}

// Reads the module, converts it with the entry scan alongside, and writes
// the report, or the player's version of the song.
int writeReport(const Options& options, std::ostream& out, std::ostream& errors, bool& printed) {
    const auto fail = [&](const std::string& line) {
        errors << line << std::flush;
        printed = true;
        return kExitFailure;
    };
    // A module's bytes on a terminal would garble it: refused before the
    // module is read.
    if (options.xm && platform::standardOutputIsTerminal()) return fail(outputIsTerminalLine());
    // The input is set here: the caller has returned already when it is not.
    const std::string& path = *options.input;
    const bool standardInput = path == kStandardInput;
    report::EntryScan scan;
    // The module needs no scan: that is for the reports.
    const ReadSongResult read = readSong(path, standardInput, options.xm ? nullptr : &scan);
    // Standard error that is the module too takes no line: it would spoil it.
    if (read.errorsIntoTheModule) return kExitFailure;
    if (read.inputFailure) return fail(errorLine(*read.inputFailure, path));
    if (read.readError) return fail(errorLine(*read.readError));

    if (options.xm) {
        const std::vector<std::uint8_t> module = playerModuleOf(read);
        platform::writeStandardOutputAsBytes();
        out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
        printed = true;
        // A failed write may show only when the buffer is emptied, so the flush comes before the
        // test.
        out.flush();
        if (!out.good()) return fail(cantWriteModuleLine());
        return kExitSuccess;
    }
    // The scan is complete only after readSong has returned without an error.
    const report::Facts facts = report::gatherFacts(reportedModuleName(path, standardInput), scan.scan(), read.song);
    if (options.html)
        report::writeHtmlReport(out, facts, {playerModuleOf(read), playerModuleFileName(standardInput ? "" : path)});
    else
        report::writeTextReport(out, facts);
    printed = true;
    out.flush();
    if (!out.good()) return fail(cantWriteReportLine());
    return kExitSuccess;
}

}  // namespace

int runModbakeReport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors,
                     bool& printed) {
    const Options options = parseArguments(arguments);
    const auto print = [&](std::ostream& stream, const std::string& text, int status) {
        stream << text << std::flush;
        printed = true;
        if (!stream.good()) {
            // When the error stream itself failed, there is nowhere left to report it, and the
            // status alone tells.
            if (&stream == &out) errors << cantWriteReportLine() << std::flush;
            return kExitFailure;
        }
        return status;
    };
    // A problem outranks help and version: "--help --foo" prints the usage as an error and fails.
    if (!options.problem.empty()) return print(errors, options.problem + reportUsageText(), kExitFailure);
    if (options.help) return print(out, reportUsageText(), kExitSuccess);
    if (options.version) return print(out, reportVersionLine(MODBAKE_VERSION), kExitSuccess);
    if (!options.input) return print(out, reportUsageText(), kExitSuccess);
    try {
        return writeReport(options, out, errors, printed);
    } catch (const std::bad_alloc&) {
        // Making this line may itself run out of memory; that exception leaves this function for
        // the caller to handle.
        errors << errorLine(InputFailure::OutOfMemory, *options.input) << std::flush;
        printed = true;
        return kExitFailure;
    }
}

}  // namespace modbake
