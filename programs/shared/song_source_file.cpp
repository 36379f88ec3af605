#include "programs/shared/song_source_file.h"

namespace modbake {

SongSourceFile::~SongSourceFile() { discard(); }

std::optional<OutputFailure> SongSourceFile::create(const std::string& targetPath, const std::string& modulePath,
                                                    const std::optional<platform::FileIdentity>& module) {
    target_ = platform::resolveOutputTarget(targetPath);
    const std::optional<bool> isModule = platform::isTheModule(target_, modulePath, module);
    // Where it cannot be told, nothing is risked.
    if (!isModule) return OutputFailure::CantCreate;
    if (*isModule) return OutputFailure::IsTheModule;
    int descriptor = -1;
    switch (target_.kind) {
        case platform::OutputTarget::Kind::Refused:
            return OutputFailure::CantCreate;
        case platform::OutputTarget::Kind::InPlace:
            inPlace_ = platform::openInPlace(target_);
            if (inPlace_ < 0) return OutputFailure::CantWrite;
            descriptor = inPlace_;
            break;
        case platform::OutputTarget::Kind::NewFile:
        case platform::OutputTarget::Kind::ReplaceFile:
            if (!temporary_.create(target_)) return OutputFailure::CantCreate;
            descriptor = temporary_.descriptor();
            break;
    }
    writer_ = std::make_unique<DescriptorWriter>(descriptor);
    return std::nullopt;
}

std::optional<OutputFailure> SongSourceFile::commit() {
    const bool written = writer_->flush();
    const bool closed = inPlace_ >= 0 ? platform::closeOutput(inPlace_) : temporary_.close();
    inPlace_ = -1;
    if (!written || !closed) {
        discard();
        return OutputFailure::CantWrite;
    }
    if (target_.kind != platform::OutputTarget::Kind::InPlace && !temporary_.replace(target_)) {
        discard();
        return OutputFailure::CantCreate;
    }
    return std::nullopt;
}

void SongSourceFile::discard() {
    if (inPlace_ >= 0) platform::closeOutput(inPlace_);
    inPlace_ = -1;
    temporary_.remove();
}

}  // namespace modbake
