// Conversion speed in memory, and large modules written to files for timing
// the whole command (see bench/README.md).
//
//   modbake_bench                       run the benchmarks
//   modbake_bench --write DIR           write the modules of bench/README.md
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>

#include "bench_modules.h"
#include "song/convert.h"
#include "song/song_writer.h"
#include "xm/module_reader.h"

namespace {

// Counts what is written and keeps none of it.
class NullBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
};

void convert(const std::vector<std::uint8_t>& bytes) {
    NullBuffer sink;
    std::ostream out(&sink);
    modbake::writeSong(out, modbake::convertModule(modbake::ByteView(bytes.data(), bytes.size())).song);
}

// The 256 x 256 x 32 module, its entries stored in each form.
void BM_FullModule(benchmark::State& state, modbake::bench::EntryForm form) {
    const auto bytes = modbake::bench::makeModule(256, 256, 32, form);
    for (auto _ : state) convert(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
using modbake::bench::EntryForm;
BENCHMARK_CAPTURE(BM_FullModule, Unpacked, EntryForm::Unpacked)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullModule, Packed, EntryForm::Packed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullModule, OneFlagByte, EntryForm::PackedAllButVolume)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullModule, RandomFlagBytes, EntryForm::RandomFlags)->Unit(benchmark::kMillisecond);

void BM_OneRowPatterns(benchmark::State& state) {
    const auto bytes = modbake::bench::makeModule(static_cast<std::uint32_t>(state.range(0)), 1, 4);
    for (auto _ : state) convert(bytes);
}
BENCHMARK(BM_OneRowPatterns)->Arg(4096)->Arg(65535)->Unit(benchmark::kMillisecond);

// The 256 x 256 x 32 module with every field of every entry set.
void BM_DenseModule(benchmark::State& state, bool packed) {
    const auto bytes = modbake::bench::makeDenseModule(256, 256, 32, packed);
    for (auto _ : state) convert(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK_CAPTURE(BM_DenseModule, Unpacked, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DenseModule, Packed, true)->Unit(benchmark::kMillisecond);

// 1000 patterns of 256 rows, one byte of data each, with 2 to 65535
// channels: once a pattern's data have ended its rows are known to be empty,
// so the time should follow the rows written, not rows x channels.
void BM_WideModule(benchmark::State& state) {
    const auto bytes = modbake::bench::makeWideModule(1000, 256, static_cast<std::uint16_t>(state.range(0)));
    for (auto _ : state) convert(bytes);
    state.counters["entries"] = static_cast<double>(1000 * 256 * state.range(0));
}
BENCHMARK(BM_WideModule)->Arg(2)->Arg(256)->Arg(65535)->Unit(benchmark::kMillisecond);

int writeModules(const std::string& directory) {
    using modbake::bench::makeDenseModule;
    using modbake::bench::makeModule;
    using modbake::bench::makeWideModule;
    using Make = std::vector<std::uint8_t> (*)();
    const struct {
        const char* name;
        Make make;
    } modules[] = {{"full.xm", [] { return makeModule(256, 256, 32, EntryForm::Unpacked); }},
                   {"packed.xm", [] { return makeModule(256, 256, 32, EntryForm::Packed); }},
                   {"oneflag.xm", [] { return makeModule(256, 256, 32, EntryForm::PackedAllButVolume); }},
                   {"dense.xm", [] { return makeDenseModule(256, 256, 32, false); }},
                   {"densepacked.xm", [] { return makeDenseModule(256, 256, 32, true); }},
                   {"rows4096.xm", [] { return makeModule(4096, 1, 4); }},
                   {"rows65535.xm", [] { return makeModule(65535, 1, 4); }},
                   {"wide.xm", [] { return makeWideModule(1000, 256, 65535); }}};
    for (const auto& m : modules) {
        const auto bytes = m.make();
        std::ofstream file(directory + "/" + m.name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return writeModules(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
