#include "programs/shared/song_source_file.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "system/paths.h"

namespace modbake {
namespace {

constexpr int kTempNameAttempts = 100;

// Mixed as git mixes its temporary names: the clock, the process and a
// count, finished as splitmix64 finishes, so that names made close together
// differ in every digit. No random device: opening one costs more than the
// whole name is worth.
std::uint64_t temporaryNumber(int attempt) {
    constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15u;
    std::uint64_t value = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    value ^= platform::processId() << 32;
    value += static_cast<std::uint64_t>(attempt + 1) * kGoldenGamma;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

struct Temporary {
    int descriptor = -1;  // -1 when none could be made
    std::string path;
};

// Creates a new temporary file in `directory`, trying other names while one
// is taken.
Temporary createTemporary(const std::string& directory, const platform::OutputTarget& target) {
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, ".modbake-%016llx.tmp",
                      static_cast<unsigned long long>(temporaryNumber(attempt)));
        const std::string candidate = directory + name;
        const platform::CreatedFile created = platform::createExclusive(candidate, target);
        if (created.descriptor >= 0) return {created.descriptor, candidate};
        if (!created.nameTaken) break;
    }
    return {};
}

}  // namespace

SongSourceFile::~SongSourceFile() { discard(); }

std::optional<OutputFailure> SongSourceFile::create(const std::string& targetPath, const std::string& modulePath) {
    target_ = platform::resolveOutputTarget(targetPath);
    if (platform::isTheModule(target_, modulePath)) return OutputFailure::IsTheModule;
    switch (target_.kind) {
        case platform::OutputTarget::Kind::Refused:
            return OutputFailure::CantCreate;
        case platform::OutputTarget::Kind::InPlace:
            descriptor_ = platform::openInPlace(target_.path);
            if (descriptor_ < 0) return OutputFailure::CantWrite;
            break;
        case platform::OutputTarget::Kind::NewFile:
        case platform::OutputTarget::Kind::ReplaceFile:
            Temporary temporary = createTemporary(directoryOf(target_.path), target_);
            if (temporary.descriptor < 0) return OutputFailure::CantCreate;
            descriptor_ = temporary.descriptor;
            tempPath_ = std::move(temporary.path);
            break;
    }
    buffer_ = std::make_unique<DescriptorBuffer>(descriptor_);
    stream_ = std::make_unique<std::ostream>(buffer_.get());
    return std::nullopt;
}

std::optional<OutputFailure> SongSourceFile::commit() {
    stream_->flush();
    const bool written = !buffer_->failed() && stream_->good();
    const bool closed = platform::closeOutput(descriptor_);
    descriptor_ = -1;
    if (!written || !closed) {
        discard();
        return OutputFailure::CantWrite;
    }
    if (!tempPath_.empty()) {
        if (!platform::replaceTarget(tempPath_, target_)) {
            discard();
            return OutputFailure::CantCreate;
        }
        tempPath_.clear();
    }
    return std::nullopt;
}

void SongSourceFile::discard() {
    if (descriptor_ >= 0) platform::closeOutput(descriptor_);
    descriptor_ = -1;
    if (!tempPath_.empty()) platform::removeTemporary(tempPath_);
    tempPath_.clear();
}

}  // namespace modbake
