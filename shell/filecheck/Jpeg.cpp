// JPEG, as libjpeg-turbo reads it for SDL_image 1.2.

#include "shell/filecheck/Walks.hpp"

#include <array>
#include <span>

namespace shell::filecheck {

namespace {

/// The start-of-frame markers, which carry the picture's size; C4, C8 and CC are others.
bool startsFrame(unsigned marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

/// The scans from here to the picture's end (FF D9). Inside a scan's data every FF byte is
/// followed by 00 or a restart marker, so each FF DA is the start of a scan.
std::uint32_t countScans(SDL_RWops* stream) {
    std::array<unsigned char, 16384> block{};
    std::uint32_t scans = 0;
    bool afterFF = false;
    for (int got = 0;
         (got = SDL_RWread(stream, block.data(), 1, static_cast<int>(block.size()))) > 0;) {
        for (const unsigned char byte : std::span(block.data(), static_cast<std::size_t>(got))) {
            if (afterFF && byte == 0xD9) {
                return scans;
            }
            scans += afterFF && byte == 0xDA ? 1U : 0U;
            afterFF = byte == 0xFF;
        }
    }
    return scans;
}

} // namespace

/// The markers walked from the start to the frame's header, by their lengths.
Finding walkJpeg(SDL_RWops* stream, Head) {
    SDL_RWseek(stream, 2, RW_SEEK_SET);
    std::array<unsigned char, 9> segment{};
    for (int markers = 0; markers < 1024; ++markers) {
        if (!readExactly(stream, segment.data(), 4)) {
            return {};
        }
        if (segment[0] != 0xFF) {
            return {}; // libjpeg reports what is not a marker itself
        }
        if (segment[1] == 0xFF) {
            SDL_RWseek(stream, -3, RW_SEEK_CUR); // padding before a marker
            continue;
        }
        const std::uint32_t length = be16(&segment[2]);
        if (startsFrame(segment[1])) {
            if (!readExactly(stream, &segment[4], 5)) {
                return {};
            }
            // A progressive picture is decoded over again at each of its scans, however few
            // bytes a scan holds.
            const bool whole = length >= 7 && skip(stream, length - 7);
            return picture(
                PictureSize{be16(&segment[7]), be16(&segment[5]), whole ? countScans(stream) : 1});
        }
        if (segment[1] == 0xDA || length < 2 || !skip(stream, length - 2)) {
            return {}; // the scan, without a frame before it: libjpeg refuses it
        }
    }
    return {};
}

} // namespace shell::filecheck
