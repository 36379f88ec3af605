/*
 * Writes the song's text either straight into a device or FIFO, or into a temporary file that
 * takes the target's place at the end. The target is checked against the module before the output
 * is opened. Text may be written only after a create() that reported no failure; one commit() then
 * flushes, closes and replaces, in that order. Whatever is still open or unfinished when the
 * object goes is discarded.
 */
#include "programs/shared/song_source_file.h"

namespace modbake {

SongSourceFile::~SongSourceFile() { discard(); }

std::optional<SongSourceFailure> SongSourceFile::create(const std::string& targetPath, const std::string& modulePath,
                                                        const std::optional<platform::FileIdentity>& module) {
    target_ = platform::resolveSongSourceTarget(targetPath);
    const std::optional<bool> isModule = platform::isTheModule(target_, modulePath, module);
    // Where it cannot be told, nothing is risked.
    if (!isModule) return SongSourceFailure::CantCreate;
    if (*isModule) return SongSourceFailure::IsTheModule;
    int descriptor = -1;
    switch (target_.kind) {
        case platform::SongSourceTarget::Kind::Refused:
            return SongSourceFailure::CantCreate;
        case platform::SongSourceTarget::Kind::InPlace:
            inPlace_ = platform::openInPlace(target_);
            if (inPlace_ < 0) return SongSourceFailure::CantWrite;
            descriptor = inPlace_;
            break;
        case platform::SongSourceTarget::Kind::NewFile:
        case platform::SongSourceTarget::Kind::ReplaceFile:
            if (!temporary_.create(target_)) return SongSourceFailure::CantCreate;
            descriptor = temporary_.descriptor();
            break;
    }
    writer_ = std::make_unique<DescriptorWriter>(descriptor);
    return std::nullopt;
}

std::optional<SongSourceFailure> SongSourceFile::commit() {
    const bool written = writer_->flush();
    // The close runs even after a failed flush, as both results are looked at only afterwards.
    const bool closed = inPlace_ >= 0 ? platform::closeOutput(inPlace_) : temporary_.close();
    // Cleared whether or not the close succeeded, so that discard() never closes the same
    // descriptor number twice.
    inPlace_ = -1;
    if (!written || !closed) {
        discard();
        return SongSourceFailure::CantWrite;
    }
    if (target_.kind != platform::SongSourceTarget::Kind::InPlace && !temporary_.replace(target_)) {
        discard();
        return SongSourceFailure::CantCreate;
    }
    return std::nullopt;
}

void SongSourceFile::discard() {
    if (inPlace_ >= 0) platform::closeOutput(inPlace_);
    inPlace_ = -1;
    temporary_.remove();
}

}  // namespace modbake
