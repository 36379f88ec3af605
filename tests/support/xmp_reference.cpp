/*
 * Runs modules through libxmp and copies what it loads or plays into plain values that tests can
 * compare. Each public function creates a context of its own and frees it on every return path, so
 * calls share no state. Two of them load from a path and the others from bytes in memory. The
 * calls build on each other: load, then start the player where something is played, then read.
 * libxmp's structures belong to the context, so everything a caller gets is copied out before the
 * module is released. A failed load shows only in the result: a default struct, an empty vector,
 * -1 or a message.
 */
#include "support/xmp_reference.h"

#include <xmp.h>

#include <cstdlib>
#include <vector>

namespace modbake::fixture {
namespace {

constexpr int kNoteShift = 12;  // libxmp counts notes from 12 below XM's C-0
constexpr int kXmKeyOff = 97;
constexpr int kSpeedEffect = 0x0F;
constexpr int kMaxSpeed = 31;

// Turns a libxmp event back into XM numbering: its note 61 becomes 61 - 12 = 49. An event without
// a note leaves the entry's 0, because subtracting the shift there would give -12.
ReferenceEntry fromEvent(const xmp_event& event) {
    ReferenceEntry entry;
    // libxmp keeps an XM key off as its "fade" event, which releases the note
    // the way XM's key off does; both mean note 97 here.
    if (event.note == XMP_KEY_OFF || event.note == XMP_KEY_FADE)
        entry.note = kXmKeyOff;
    else if (event.note != 0)
        entry.note = event.note - kNoteShift;
    entry.instrument = event.ins;
    // Effect F is a speed only up to 0x1F; from 0x20 on it sets the BPM, and setsSpeed stays
    // false. F00 does set the flag, with speed 0, so the flag and not the number tells whether
    // there was a speed.
    if (event.fxt == kSpeedEffect && event.fxp <= kMaxSpeed) {
        entry.setsSpeed = true;
        entry.speed = event.fxp;
    }
    return entry;
}

}  // namespace

ReferenceModule loadWithLibxmp(const std::string& path) {
    ReferenceModule reference;
    xmp_context context = xmp_create_context();
    if (xmp_load_module(context, path.c_str()) != 0) {
        xmp_free_context(context);
        return reference;
    }
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    // Points into memory the context owns, so it must not be used after xmp_release_module.
    const xmp_module& module = *info.mod;
    reference.loaded = true;
    reference.type = module.type;
    reference.channels = module.chn;
    reference.instruments = module.ins;
    reference.samples = module.smp;
    for (int p = 0; p < module.pat; ++p) {
        const xmp_pattern& pattern = *module.xxp[p];
        ReferencePattern converted;
        converted.rows = pattern.rows;
        // Rows outside, channels inside: the entry for (row, channel) ends up at row * channels +
        // channel. libxmp keeps each channel's events in a track, which the pattern names by
        // index.
        for (int row = 0; row < pattern.rows; ++row)
            for (int channel = 0; channel < module.chn; ++channel)
                converted.entries.push_back(fromEvent(module.xxt[pattern.index[channel]]->event[row]));
        reference.patterns.push_back(std::move(converted));
    }
    xmp_release_module(context);
    xmp_free_context(context);
    return reference;
}

ReferenceLength lengthWithLibxmp(const std::vector<std::uint8_t>& module) {
    // The sound itself is not looked at: the lowest rate makes the least of it.
    constexpr int kRate = 8000;
    // Far more ticks than any song here plays before it comes back.
    constexpr std::uint64_t kMaxTicks = std::uint64_t{1} << 24;
    constexpr double kTickSecondsTimesBpm = 2.5;
    ReferenceLength length;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) != 0) {
        xmp_free_context(context);
        return length;
    }
    length.loaded = true;
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    // This estimate comes from loading alone and is there even if the player does not start; the
    // counts below then stay 0.
    length.durationMs = info.seq_data[0].duration;
    if (xmp_start_player(context, kRate, XMP_FORMAT_MONO) == 0) {
        xmp_frame_info frame{};
        // A row begins at its tick 0; a delayed row (EEx) keeps counting
        // its ticks up from there, so it begins once.
        while (length.ticks < kMaxTicks && xmp_play_frame(context) == 0) {
            xmp_get_frame_info(context, &frame);
            // Tested before anything is counted, so the first tick of the repeat is not part of
            // the length.
            if (frame.loop_count > 0) break;
            ++length.ticks;
            // Summed tick by tick because the BPM may change within the song. At 125 BPM a tick
            // adds 2.5 / 125 = 0.02 seconds.
            length.playedSeconds += kTickSecondsTimesBpm / frame.bpm;
            if (frame.frame == 0) ++length.rows;
        }
        xmp_end_player(context);
    }
    xmp_release_module(context);
    xmp_free_context(context);
    return length;
}

std::string knownWalkDifference(const std::vector<std::uint8_t>& module) {
    constexpr std::size_t kPatternCountOffset = 70;  // in the XM header, little-endian
    constexpr int kJump = 0x0B;
    constexpr int kBreak = 0x0D;
    constexpr int kExtended = 0x0E;
    constexpr int kDelay = 0x0E;  // EEx: the high digit of the extended effect
    constexpr int kLastBreakRow = 63;
    constexpr int kDecimal = 10;
    // Both bytes of the count, at offsets 70 and 71, must exist before they are read, so 72 bytes
    // are the least.
    if (module.size() < kPatternCountOffset + 2) return "no header";
    // The count is read from the bytes because song.pat may include the pattern libxmp adds. Bytes
    // 2 and 1 give 2 + 256 = 258.
    const int stored = module[kPatternCountOffset] | module[kPatternCountOffset + 1] << 8;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) != 0) {
        xmp_free_context(context);
        return "libxmp does not load it";
    }
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    const xmp_module& song = *info.mod;
    std::string difference;
    for (int position = 0; position < song.len && difference.empty(); ++position) {
        const int pattern = song.xxo[position];
        const std::string where = "position " + std::to_string(position) + ", pattern " + std::to_string(pattern);
        // libxmp stores an empty pattern of 64 rows of its own just past the
        // stored ones, as FT2 plays it; an order naming one further on it
        // leaves out.
        if (pattern > stored || pattern >= song.pat) {
            // With 4 stored patterns, 4 may still be libxmp's added one, while 5 is reported.
            // Leaving the loop here also keeps the pattern lookup below within song.pat.
            difference = where + " is not stored";
            break;
        }
        // After the last position the song goes on at its restart position, so that pattern is the
        // one a break there lands in. If it does not exist, nextRows is 0 and no break counts as a
        // difference.
        const int next = song.xxo[position + 1 < song.len ? position + 1 : song.rst];
        const int nextRows = next < song.pat ? song.xxp[next]->rows : 0;
        const xmp_pattern& held = *song.xxp[pattern];
        for (int row = 0; row < held.rows && difference.empty(); ++row) {
            // Counted anew for each row, over all its channels. The whole row is looked at even
            // after a find, so a later one in the same row replaces the message.
            int delays = 0;
            for (int channel = 0; channel < song.chn; ++channel) {
                const xmp_event& event = song.xxt[held.index[channel]]->event[row];
                const std::string at = where + ", row " + std::to_string(row) + ": ";
                if (event.fxt == kSpeedEffect && event.fxp == 0) difference = at + "F00";
                // Both go to row 0 where the next pattern is too short for the row.
                const int breakRow = (event.fxp >> 4) * kDecimal + (event.fxp & 0xF);
                if (event.fxt == kBreak && breakRow > kLastBreakRow && breakRow < nextRows)
                    difference = at + "a break past row 63";
                if (event.fxt == kJump && event.fxp >= song.len && song.rst != 0)
                    difference = at + "a jump past the end, with a restart position";
                if (event.fxt == kExtended && event.fxp >> 4 == kDelay && ++delays == 2)
                    difference = at + "two pattern delays";
            }
        }
    }
    xmp_release_module(context);
    xmp_free_context(context);
    return difference;
}

int peakOfRendering(const std::string& path, double seconds) {
    constexpr int kRate = 44100;
    xmp_context context = xmp_create_context();
    // Stays -1 unless the module loads and the player starts, which tells a failure from a silent
    // song's 0.
    int peak = -1;
    if (xmp_load_module(context, path.c_str()) == 0 && xmp_start_player(context, kRate, 0) == 0) {
        peak = 0;
        // Format 0 is 16-bit stereo, so 4096 values are 2048 frames, and the loop below advances
        // by half the buffer's size. Whole buffers are rendered, so the peak may come from
        // slightly past the requested time.
        std::vector<std::int16_t> buffer(4096);
        const long frames = static_cast<long>(seconds * kRate);
        for (long done = 0; done < frames; done += static_cast<long>(buffer.size() / 2)) {
            if (xmp_play_buffer(context, buffer.data(), static_cast<int>(buffer.size() * 2), 0) != 0) break;
            // Widened to int because the absolute value of -32768 does not fit 16 bits.
            for (const std::int16_t sample : buffer) peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        xmp_end_player(context);
        xmp_release_module(context);
    }
    xmp_free_context(context);
    return peak;
}

PlayedSong playWithLibxmp(const std::vector<std::uint8_t>& module) {
    constexpr int kRate = 8000;  // the sound is not looked at
    constexpr std::uint64_t kMaxTicks = std::uint64_t{1} << 24;
    PlayedSong played;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) != 0) {
        xmp_free_context(context);
        return played;
    }
    played.loaded = true;
    if (xmp_start_player(context, kRate, XMP_FORMAT_MONO) == 0) {
        xmp_frame_info frame{};
        while (played.ticks < kMaxTicks && xmp_play_frame(context) == 0) {
            xmp_get_frame_info(context, &frame);
            if (frame.loop_count > 0) {
                // The frame that shows the loop is already at the position returned to. It is
                // neither counted as a tick nor recorded as a row.
                played.loopsTo = frame.pos;
                break;
            }
            ++played.ticks;
            // Comes after the tick count: every tick counts, but only a row's first one is
            // recorded.
            if (frame.frame != 0) continue;
            PlayedRow row;
            row.position = frame.pos;
            row.pattern = frame.pattern;
            row.row = frame.row;
            row.speed = frame.speed;
            for (int channel = 0; channel < PlayedRow::kChannels; ++channel) {
                const xmp_channel_info& info = frame.channel_info[channel];
                // libxmp's base note counts from 0 at the C an octave
                // below XM's C-0, which is 1.
                row.note[channel] = info.note - kNoteShift + 1;
                // libxmp counts instruments from 0, so its 0 is XM's instrument 1.
                row.instrument[channel] = info.instrument + 1;
                row.volume[channel] = info.volume;
            }
            played.rows.push_back(row);
        }
        xmp_end_player(context);
    }
    xmp_release_module(context);
    xmp_free_context(context);
    return played;
}

std::vector<std::int16_t> renderWithLibxmp(const std::vector<std::uint8_t>& module, int rate, double seconds) {
    std::vector<std::int16_t> rendered;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) == 0) {
        if (xmp_start_player(context, rate, XMP_FORMAT_MONO) == 0) {
            // Interpolation is a setting of the running player, so it is set after the start and
            // before the first sample is rendered.
            xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
            // The length depends only on time and rate: 0.5 seconds at 8000 make 4000 samples,
            // passed on as 8000 bytes. It is set only once the player has started, so a failed
            // start also returns an empty vector.
            rendered.resize(static_cast<std::size_t>(seconds * rate));
            xmp_play_buffer(context, rendered.data(), static_cast<int>(rendered.size() * sizeof(std::int16_t)), 0);
            xmp_end_player(context);
        }
        xmp_release_module(context);
    }
    xmp_free_context(context);
    return rendered;
}

}  // namespace modbake::fixture
