// Ogg Vorbis, as libvorbisfile opens it for SDL_mixer 1.2 (Mix_LoadMUS for the tracks,
// Mix_LoadWAV_RW for an effect).

#include "shell/filecheck/Walks.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace shell::filecheck {

namespace {

/// An Ogg page's header before its segment table, and the longest page there is.
constexpr std::size_t kPageHeader = 27;
constexpr std::int64_t kLongestPage = 27 + 255 + 255 * 255;
/// The tail read first: most streams' last page is shorter.
constexpr std::int64_t kShortTail = 4096;

/// The channels and rate of the Vorbis identification header at `packet`, 16 bytes at least.
SoundFormat identifiedFormat(const unsigned char* packet) {
    return SoundFormat{
        .sdlFormat = AUDIO_S16LSB, .channels = packet[11], .rate = le32(&packet[12])};
}

/// The identification header at the start of the first page's first packet: channels and rate.
std::optional<SoundFormat> vorbisFormat(std::span<const unsigned char> page) {
    if (page.size() < kPageHeader || page[4] != 0) {
        return std::nullopt;
    }
    const std::size_t packet = kPageHeader + page[26];
    if (page.size() < packet + 16 || !hasAt(page, packet, "\x01vorbis")) {
        return std::nullopt;
    }
    return identifiedFormat(&page[packet]);
}

/// Where the last page begins among `tail`, the file's last bytes, searched for from the end.
std::optional<std::size_t> lastPage(const std::vector<unsigned char>& tail) {
    constexpr std::string_view kReversedCapture = "SggO";
    const auto found =
        std::search(tail.rbegin(), tail.rend(), kReversedCapture.begin(), kReversedCapture.end());
    if (found == tail.rend()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(tail.rend() - found) - kReversedCapture.size();
}

/// The file's last `bytes` (or all of it, where it is shorter), read after one seek.
std::vector<unsigned char> readTail(SDL_RWops* stream, std::int64_t bytes) {
    std::vector<unsigned char> tail(static_cast<std::size_t>(bytes));
    if (SDL_RWseek(stream, -static_cast<int>(bytes), RW_SEEK_END) < 0 &&
        SDL_RWseek(stream, 0, RW_SEEK_SET) < 0) {
        return {};
    }
    const int got = SDL_RWread(stream, tail.data(), 1, static_cast<int>(tail.size()));
    tail.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return tail;
}

/// A page's header flags for the first and the last page of a stream.
constexpr unsigned char kBeginsStream = 2;
constexpr unsigned char kEndsStream = 4;

/// The samples a page's granule position counts.
std::uint64_t granuleSamples(const unsigned char* page) {
    return le32(page + 6) | (std::uint64_t{le32(page + 10)} << 32U);
}

/// `samples` of `channels` once decoded to 16 bits.
std::uint64_t decodedBytes(std::uint64_t samples, std::uint32_t channels) {
    constexpr std::uint64_t kNoStreamHasMore = std::uint64_t{1} << 48U;
    return samples > kNoStreamHasMore ? UINT64_MAX : samples * channels * 2;
}

/// The checksum of an Ogg page (CRC-32 of polynomial 0x04C11DB7, highest bit first, from 0),
/// its own field read as zeros.
std::uint32_t pageChecksum(const std::vector<unsigned char>& page) {
    static constexpr auto kTable = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n << 24U;
            for (int bit = 0; bit < 8; ++bit) {
                c = (c << 1U) ^ (0x04C11DB7U & (0U - (c >> 31U)));
            }
            table[n] = c;
        }
        return table;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const unsigned char byte = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8U) ^ kTable[((crc >> 24U) ^ byte) & 0xFFU];
    }
    return crc;
}

/// The whole page at the stream's position, into `page`: false where there is none, or it is
/// cut short. Its checksum is not looked at.
bool readPageUnchecked(SDL_RWops* stream, std::vector<unsigned char>& page) {
    page.resize(kPageHeader);
    if (!readExactly(stream, page.data(), static_cast<int>(kPageHeader)) ||
        text(page.data(), 4) != "OggS") {
        return false;
    }
    const std::size_t segments = page[26];
    page.resize(kPageHeader + segments);
    if (!readExactly(stream, page.data() + kPageHeader, static_cast<int>(segments))) {
        return false;
    }
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) {
        body += page[kPageHeader + i];
    }
    page.resize(kPageHeader + segments + body);
    return readExactly(stream, page.data() + kPageHeader + segments, static_cast<int>(body));
}

/// The whole page at the stream's position, into `page`: false where there is none, or it is
/// cut short or its checksum fails.
bool readPage(SDL_RWops* stream, std::vector<unsigned char>& page) {
    return readPageUnchecked(stream, page) && pageChecksum(page) == le32(&page[22]);
}

/// The third packet of the first stream, its setup header, from the pages at the start: empty
/// where they end first. A page whose checksum fails would leave the packet short, and the file
/// refused by libvorbisfile, so checksums are not looked at here.
std::vector<unsigned char> setupPacket(SDL_RWops* stream) {
    std::vector<unsigned char> page;
    std::vector<unsigned char> packet;
    int packets = 0;
    if (SDL_RWseek(stream, 0, RW_SEEK_SET) < 0 || !readPageUnchecked(stream, page)) {
        return {};
    }
    const std::uint32_t serial = le32(&page[14]);
    do {
        if (le32(&page[14]) != serial) {
            continue;
        }
        std::size_t at = kPageHeader + page[26];
        for (std::size_t i = kPageHeader; i < kPageHeader + page[26]; ++i) {
            const unsigned lacing = page[i];
            if (packets == 2) {
                packet.insert(packet.end(), page.begin() + static_cast<std::ptrdiff_t>(at),
                              page.begin() + static_cast<std::ptrdiff_t>(at + lacing));
            }
            at += lacing;
            if (lacing < 255 && ++packets == 3) {
                return packet;
            }
        }
    } while (readPageUnchecked(stream, page));
    return {};
}

/// The formats of the Vorbis streams the file holds after its first, wherever they begin: a
/// chain of streams plays one after another, each converted to the device in its own format, and
/// libogg finds a page inside a damaged one. Every identification header is taken for one.
std::vector<SoundFormat> laterFormats(SDL_RWops* stream) {
    constexpr std::string_view kIdentification("\x01vorbis", 7);
    constexpr std::size_t kFields = 16; // the magic, the version, the channels and the rate
    std::vector<SoundFormat> formats;
    std::vector<unsigned char> buffer(std::size_t{1} << 16U);
    std::size_t kept = 0;
    bool first = true;
    for (int got = SDL_RWseek(stream, 0, RW_SEEK_SET) == 0 ? 1 : 0; got > 0;) {
        got = SDL_RWread(stream, buffer.data() + kept, 1, static_cast<int>(buffer.size() - kept));
        const std::size_t size = kept + static_cast<std::size_t>(got > 0 ? got : 0);
        std::size_t at = 0;
        for (const void* found = nullptr;
             (found = std::memchr(buffer.data() + at, 1, size - at)) != nullptr;) {
            at = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - buffer.data());
            if (size - at < kFields) {
                break;
            }
            if (text(&buffer[at], kIdentification.size()) == kIdentification) {
                if (!first) {
                    formats.push_back(identifiedFormat(&buffer[at]));
                }
                first = false;
            }
            ++at;
        }
        kept = std::min(size - std::min(at, size), kFields - 1);
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(size - kept),
                  buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.begin());
    }
    return formats;
}

} // namespace

Finding walkOgg(SDL_RWops* stream, Head head) {
    std::array<unsigned char, kPageHeader + 255 + 16> first{};
    std::span<const unsigned char> page = head;
    if (head.size() >= kPageHeader && head.size() < kPageHeader + head[26] + 16 &&
        SDL_RWseek(stream, 0, RW_SEEK_SET) == 0) {
        const int got = SDL_RWread(stream, first.data(), 1, static_cast<int>(first.size()));
        page = std::span<const unsigned char>(first.data(),
                                              static_cast<std::size_t>(got > 0 ? got : 0));
    }
    auto format = vorbisFormat(page);
    if (!format) {
        // libvorbisfile would look on for a Vorbis stream among the pages after it.
        return refusal("its first Ogg page does not begin a Vorbis stream");
    }
    if (const char* fault = vorbisSetupFault(setupPacket(stream))) {
        return refusal(fault);
    }
    // To find the stream's length libvorbisfile looks for its last page backwards from the end,
    // reading all of the rest again for each step back: a tail of anything else (the zeros a
    // download leaves) costs it time that grows with the square of its length.
    std::vector<unsigned char> tail = readTail(stream, kShortTail);
    auto at = lastPage(tail);
    if (!at && static_cast<std::int64_t>(tail.size()) == kShortTail) {
        tail = readTail(stream, kLongestPage);
        at = lastPage(tail);
    }
    if (!at) {
        return refusal("it ends in more than 64 KiB that are not Ogg pages, which would take "
                       "minutes to open");
    }
    // The last page's granule position counts the stream's samples.
    if (*at + 14 <= tail.size()) {
        format->decodedBytes = decodedBytes(granuleSamples(&tail[*at]), format->channels);
    }
    Finding found = sound(format);
    found.laterSounds = laterFormats(stream);
    return found;
}

/// An effect is decoded whole into a buffer sized by the last pages that libvorbisfile finds of
/// the streams it plays: so that they are the last pages here too, the file is whole, unbroken
/// pages from its start, of one stream after another (chained), each in the first one's format.
Finding walkOggEffect(SDL_RWops* stream, Head head) {
    Finding found = walkOgg(stream, head);
    if (found.fault != nullptr) {
        return found;
    }
    const Finding mixed{"it is not Ogg Vorbis streams of one format, one after another, in whole "
                        "pages from its start"};
    const std::int64_t end = streamEnd(stream);
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    std::vector<unsigned char> page;
    std::int64_t at = 0;
    std::uint32_t serial = 0;
    std::uint64_t linksBefore = 0; // the samples of the streams before this one
    std::uint64_t samples = 0;
    bool ended = true; // the stream before ended, so that a new one may begin
    while (readPage(stream, page)) {
        const bool begins = (page[5] & kBeginsStream) != 0;
        if (page[4] != 0 || begins != ended) {
            return mixed;
        }
        if (begins) {
            const auto format = vorbisFormat(page);
            if (!format || format->channels != found.sound->channels ||
                format->rate != found.sound->rate) {
                return mixed;
            }
            linksBefore = linksBefore > UINT64_MAX - samples ? UINT64_MAX : linksBefore + samples;
            serial = le32(&page[14]);
        } else if (le32(&page[14]) != serial) {
            return mixed;
        }
        samples = granuleSamples(page.data());
        ended = (page[5] & kEndsStream) != 0;
        at += static_cast<std::int64_t>(page.size());
    }
    const std::uint64_t all =
        linksBefore > UINT64_MAX - samples ? UINT64_MAX : linksBefore + samples;
    found.sound->decodedBytes = decodedBytes(all, found.sound->channels);
    // libvorbisfile skips what is not a whole page with its checksum, to the next one it finds.
    SDL_RWseek(stream, static_cast<int>(at), RW_SEEK_SET);
    std::array<unsigned char, 4096> rest{};
    std::size_t kept = 0;
    for (std::int64_t left = end - at; left > 0;) {
        const int got = SDL_RWread(stream, rest.data() + kept, 1,
                                   static_cast<int>(std::min<std::int64_t>(
                                       left, static_cast<std::int64_t>(rest.size() - kept))));
        if (got <= 0) {
            break;
        }
        left -= got;
        const std::string_view bytes = text(rest.data(), kept + static_cast<std::size_t>(got));
        if (bytes.find("OggS") != std::string_view::npos) {
            return mixed;
        }
        // A capture pattern may straddle two reads.
        kept = std::min<std::size_t>(3, bytes.size());
        std::copy(bytes.end() - static_cast<long>(kept), bytes.end(), rest.begin());
    }
    return found;
}

} // namespace shell::filecheck
