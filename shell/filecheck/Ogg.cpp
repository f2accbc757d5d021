// Ogg Vorbis, as libvorbisfile opens it for SDL_mixer 1.2 (Mix_LoadMUS for the tracks,
// Mix_LoadWAV_RW for an effect).

#include "shell/filecheck/Walks.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace shell::filecheck {

namespace {

/// An Ogg page's header before its segment table.
constexpr std::size_t kPageHeader = 27;
/// What libvorbisfile reads at a time, back from the end, to find the last page; longer than the
/// longest page there is.
constexpr std::int64_t kChunk = 65536;

/// A page's header flags.
constexpr unsigned char kContinues = 1; // its first packet began on the page before
constexpr unsigned char kBeginsStream = 2;
constexpr unsigned char kEndsStream = 4;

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

/// The length of the page at the start of `bytes` as its header gives it; 0 where the header is
/// cut short.
std::size_t declaredLength(std::span<const unsigned char> bytes) {
    if (bytes.size() < kPageHeader || bytes.size() < kPageHeader + bytes[26]) {
        return 0;
    }
    std::size_t length = kPageHeader + bytes[26];
    for (std::size_t i = kPageHeader; i < kPageHeader + bytes[26]; ++i) {
        length += bytes[i];
    }
    return length;
}

/// Whether `bytes` begin with a whole page whose checksum holds.
bool wholePage(std::span<const unsigned char> bytes) {
    const std::size_t length = declaredLength(bytes);
    return length != 0 && length <= bytes.size() && hasAt(bytes, 0, "OggS") &&
           oggPageChecksum(bytes.first(length)) == le32(&bytes[22]);
}

/// The file's bytes from some point on, read as far as they are asked for, and at most `budget`
/// bytes in all, shared among the windows given the same one.
class Window {
  public:
    Window(SDL_RWops* stream, std::int64_t from, std::int64_t& budget)
        : stream_(stream), first_(from), budget_(budget) {}

    /// Whether the bytes up to `end` are there: false where the file or the budget ends first.
    bool reaches(std::int64_t end) {
        constexpr std::int64_t kLeastRead = 8192; // a stream's first pages, most often
        while (end > this->end() && !ended_ && budget_ > 0) {
            const std::int64_t wanted = std::min(
                std::max({end - this->end(), kLeastRead, static_cast<std::int64_t>(bytes_.size())}),
                budget_);
            const std::size_t had = bytes_.size();
            int got = 0;
            if (SDL_RWseek(stream_, static_cast<int>(this->end()), RW_SEEK_SET) >= 0) {
                bytes_.resize(had + static_cast<std::size_t>(wanted));
                got = SDL_RWread(stream_, &bytes_[had], 1, static_cast<int>(wanted));
                bytes_.resize(had + static_cast<std::size_t>(std::max(got, 0)));
            }
            budget_ -= std::max(got, 0);
            ended_ = got <= 0;
        }
        return end <= this->end();
    }
    [[nodiscard]] std::int64_t end() const {
        return first_ + static_cast<std::int64_t>(bytes_.size());
    }
    [[nodiscard]] std::span<const unsigned char> from(std::int64_t offset) const {
        return std::span(bytes_).subspan(static_cast<std::size_t>(offset - first_));
    }
    /// Lets go of the bytes before `offset`, which are not asked for again.
    void forget(std::int64_t offset) {
        if (offset - first_ > static_cast<std::int64_t>(bytes_.size() / 2)) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + (offset - first_));
            first_ = offset;
        }
    }

  private:
    SDL_RWops* stream_;
    std::int64_t first_;
    std::vector<unsigned char> bytes_;
    std::int64_t& budget_;
    bool ended_ = false;
};

struct PageAt {
    std::int64_t at;
    std::int64_t length;
};

/// The length of the page at `at` where it is whole with its checksum; 0 where its checksum fails
/// or there is no page, -1 where the file ends inside it.
std::int64_t pageLength(Window& file, std::int64_t at) {
    file.reaches(at + static_cast<std::int64_t>(kPageHeader + 255));
    const auto length = static_cast<std::int64_t>(declaredLength(file.from(at)));
    if (length == 0 || !file.reaches(at + length)) {
        return -1;
    }
    return wholePage(file.from(at)) ? length : 0;
}

/// The next whole page with its checksum from `at` on, as libogg's sync finds it: none where the
/// file ends first, or inside the first page that would be whole.
std::optional<PageAt> nextPage(Window& file, std::int64_t at) {
    while (file.reaches(at + static_cast<std::int64_t>(kPageHeader))) {
        const auto bytes = file.from(at);
        const auto found = text(bytes.data(), bytes.size()).find("OggS");
        if (found == std::string_view::npos) {
            at = file.end() - 3; // the capture pattern may begin in the last bytes read
            file.forget(at);
            file.reaches(file.end() + 1);
            continue;
        }
        at += static_cast<std::int64_t>(found);
        const std::int64_t length = pageLength(file, at);
        if (length < 0) {
            return std::nullopt; // libogg waits for the rest of it, which never comes
        }
        if (length > 0) {
            return PageAt{at, length};
        }
        ++at;
    }
    return std::nullopt;
}

/// A Vorbis stream's first and third packets, as libogg hands them to libvorbis when it opens the
/// stream at its first page: no format where the first packet is not a Vorbis identification
/// header whole on that page, and no setup header where the stream breaks off before it.
struct Headers {
    bool damaged = false; ///< the first page is cut short, or its checksum fails
    std::uint32_t serial = 0;
    std::optional<SoundFormat> format;
    std::vector<unsigned char> setup;
};

Headers streamHeaders(Window& file, std::int64_t at) {
    Headers found;
    const std::int64_t length = pageLength(file, at);
    if (length <= 0) {
        found.damaged = true;
        return found;
    }
    std::optional<PageAt> page = PageAt{at, length};
    found.serial = le32(&file.from(at)[14]);
    std::int64_t expected = -1; // the next page's sequence number
    int packets = 0;
    bool partial = false; // the last packet goes on onto the next page
    std::vector<unsigned char> packet;
    for (; page; page = nextPage(file, page->at + page->length)) {
        file.forget(page->at);
        const auto bytes = file.from(page->at);
        if (le32(&bytes[14]) != found.serial || bytes[4] != 0) {
            continue; // another stream's, or a page libogg does not take
        }
        const std::int64_t number = le32(&bytes[18]);
        if (expected >= 0 && number != expected) {
            return found; // a page is missing: libogg fails the headers
        }
        expected = number + 1;
        const std::size_t segments = kPageHeader + bytes[26];
        std::size_t body = segments;
        std::size_t segment = kPageHeader;
        if ((bytes[5] & kContinues) != 0 && !partial) {
            // The rest of a packet whose start never came: libogg drops it.
            while (segment < segments && bytes[segment] == 255) {
                body += bytes[segment++];
            }
            body += segment < segments ? bytes[segment++] : 0;
        }
        for (; segment < segments; ++segment) {
            const unsigned lacing = bytes[segment];
            if (packets != 1) { // the comments are not looked at
                packet.insert(packet.end(), bytes.data() + body, bytes.data() + body + lacing);
            }
            body += lacing;
            partial = lacing == 255;
            if (partial) {
                continue;
            }
            if (packets == 0) {
                if (packet.size() < 16 || !hasAt(packet, 0, "\x01vorbis")) {
                    return found;
                }
                found.format = identifiedFormat(packet.data());
                packet.clear();
            } else if (packets == 2) {
                found.setup = std::move(packet);
                return found;
            }
            ++packets;
        }
        if (packets == 0) {
            return found;
        }
    }
    return found;
}

/// The file's last bytes, read after one seek: left as they come, not cleared first.
struct Tail {
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t size = 0;

    [[nodiscard]] std::span<const unsigned char> bytes() const { return {buffer.get(), size}; }
};

/// The file's last `bytes`, or all of it where it is shorter.
Tail readTail(SDL_RWops* stream, std::int64_t bytes) {
    Tail tail{std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(bytes))};
    if (SDL_RWseek(stream, -static_cast<int>(bytes), RW_SEEK_END) < 0 &&
        SDL_RWseek(stream, 0, RW_SEEK_SET) < 0) {
        return tail;
    }
    const int got = SDL_RWread(stream, tail.buffer.get(), 1, static_cast<int>(bytes));
    tail.size = static_cast<std::size_t>(got > 0 ? got : 0);
    return tail;
}

/// Where the last page begins among `tail`, the file's last bytes, searched for from the end.
std::optional<std::size_t> lastPage(std::span<const unsigned char> tail) {
    constexpr std::string_view kReversedCapture = "SggO";
    const auto found =
        std::search(tail.rbegin(), tail.rend(), kReversedCapture.begin(), kReversedCapture.end());
    if (found == tail.rend()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(tail.rend() - found) - kReversedCapture.size();
}

/// Whether libvorbisfile takes the file for the one stream `serial`: it does when the last page
/// it finds in the last 64 KiB, `tail`, is of that stream. Every page it could find there is, and
/// the last one, at `last`, is whole with its checksum.
bool oneStream(std::span<const unsigned char> tail, std::size_t last, std::uint32_t serial) {
    const std::string_view bytes = text(tail.data(), tail.size());
    for (std::size_t at = bytes.find("OggS"); at != std::string_view::npos;
         at = bytes.find("OggS", at + 1)) {
        if (at + kPageHeader <= tail.size() && le32(&tail[at + 14]) != serial) {
            return false;
        }
    }
    const auto page = tail.subspan(last);
    return declaredLength(page) == page.size() && wholePage(page);
}

/// The samples a page's granule position counts.
std::uint64_t granuleSamples(const unsigned char* page) {
    return le32(page + 6) | (std::uint64_t{le32(page + 10)} << 32U);
}

/// `samples` of `channels` once decoded to 16 bits.
std::uint64_t decodedBytes(std::uint64_t samples, std::uint32_t channels) {
    constexpr std::uint64_t kNoStreamHasMore = std::uint64_t{1} << 48U;
    return samples > kNoStreamHasMore ? UINT64_MAX : samples * channels * 2;
}

/// The whole page at the stream's position, into `page`: false where there is none, or it is
/// cut short or its checksum fails.
bool readPage(SDL_RWops* stream, std::vector<unsigned char>& page) {
    page.resize(kPageHeader);
    if (!readExactly(stream, page.data(), static_cast<int>(kPageHeader)) ||
        text(page.data(), 4) != "OggS") {
        return false;
    }
    const std::size_t header = kPageHeader + page[26];
    page.resize(header);
    if (!readExactly(stream, page.data() + kPageHeader, static_cast<int>(header - kPageHeader))) {
        return false;
    }
    page.resize(declaredLength(page));
    return readExactly(stream, page.data() + header, static_cast<int>(page.size() - header)) &&
           wholePage(page);
}

/// More stream beginnings than a file is taken to have.
constexpr std::size_t kMostBeginnings = 65536;

struct Later {
    std::vector<SoundFormat> formats;
    std::vector<std::int64_t> beginnings;
};

/// What the file holds after its first stream, wherever it begins: a chain of streams plays one
/// after another, each converted to the device in its own format and decoded with its own
/// codebooks, and libogg finds a page inside a damaged one. Every identification header is taken
/// for one, and every page that says it begins a stream.
Later laterStreams(SDL_RWops* stream) {
    constexpr std::string_view kIdentification("\x01vorbis", 7);
    constexpr std::size_t kFields = 16; // the magic, the version, the channels and the rate
    Later later;
    std::vector<unsigned char> buffer(std::size_t{1} << 16U);
    std::size_t kept = 0;
    std::int64_t first = 0; // the file's offset of the buffer's start
    bool firstHeader = true;
    for (int got = SDL_RWseek(stream, 0, RW_SEEK_SET) == 0 ? 1 : 0; got > 0;) {
        got = SDL_RWread(stream, buffer.data() + kept, 1, static_cast<int>(buffer.size() - kept));
        const std::size_t size = kept + static_cast<std::size_t>(got > 0 ? got : 0);
        const std::size_t end = got <= 0 ? size : size - std::min(size, kFields - 1);
        for (std::size_t at = 0; at < end; ++at) {
            const void* found = std::memchr(&buffer[at], 1, end - at);
            if (found == nullptr) {
                break;
            }
            at = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - buffer.data());
            if (size - at >= kFields &&
                text(&buffer[at], kIdentification.size()) == kIdentification) {
                if (!firstHeader) {
                    later.formats.push_back(identifiedFormat(&buffer[at]));
                }
                firstHeader = false;
            }
        }
        const std::string_view bytes = text(buffer.data(), size);
        for (std::size_t at = bytes.find("OggS"); at < end; at = bytes.find("OggS", at + 1)) {
            if (first + static_cast<std::int64_t>(at) > 0 && at + 5 < size &&
                (buffer[at + 5] & kBeginsStream) != 0 &&
                later.beginnings.size() <= kMostBeginnings) {
                later.beginnings.push_back(first + static_cast<std::int64_t>(at));
            }
        }
        kept = size - std::min(end, size);
        first += static_cast<std::int64_t>(size - kept);
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(size - kept),
                  buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.begin());
    }
    return later;
}

} // namespace

std::uint32_t oggPageChecksum(std::span<const unsigned char> page) {
    static constexpr auto kTables = [] {
        std::array<std::array<std::uint32_t, 256>, 8> tables{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n << 24U;
            for (int bit = 0; bit < 8; ++bit) {
                c = (c << 1U) ^ (0x04C11DB7U & (0U - (c >> 31U)));
            }
            tables[0][n] = c;
        }
        for (std::size_t t = 1; t < 8; ++t) {
            for (std::size_t n = 0; n < 256; ++n) {
                const std::uint32_t c = tables[t - 1][n];
                tables[t][n] = (c << 8U) ^ tables[0][c >> 24U];
            }
        }
        return tables;
    }();
    const auto step = [](std::uint32_t crc, unsigned char byte) {
        return (crc << 8U) ^ kTables[0][((crc >> 24U) ^ byte) & 0xFFU];
    };
    std::uint32_t crc = 0;
    std::size_t i = 0;
    for (; i < 26; ++i) {
        crc = step(crc, i >= 22 ? 0 : page[i]);
    }
    for (; i + 8 <= page.size(); i += 8) {
        const std::uint32_t high = crc ^ be32(&page[i]);
        crc = kTables[7][high >> 24U] ^ kTables[6][(high >> 16U) & 0xFFU] ^
              kTables[5][(high >> 8U) & 0xFFU] ^ kTables[4][high & 0xFFU] ^
              kTables[3][page[i + 4]] ^ kTables[2][page[i + 5]] ^ kTables[1][page[i + 6]] ^
              kTables[0][page[i + 7]];
    }
    for (; i < page.size(); ++i) {
        crc = step(crc, page[i]);
    }
    return crc;
}

Finding walkOgg(SDL_RWops* stream, Head /*head*/) {
    std::int64_t unbounded = INT64_MAX;
    Window file(stream, 0, unbounded);
    const Headers first = streamHeaders(file, 0);
    if (!first.format) {
        // libvorbisfile would look on for a Vorbis stream among the pages after it.
        return refusal(first.damaged
                           ? "its first Ogg page is damaged: it is cut short or its checksum fails"
                           : "its first Ogg page does not begin a Vorbis stream");
    }
    if (const char* fault = vorbisSetupFault(first.setup)) {
        return refusal(fault);
    }
    // To find the stream's length libvorbisfile looks for its last page backwards from the end,
    // reading all of the rest again for each step back: a tail of anything else (the zeros a
    // download leaves) costs it time that grows with the square of its length.
    const Tail read = readTail(stream, kChunk);
    const std::span<const unsigned char> tail = read.bytes();
    const auto last = lastPage(tail);
    if (!last) {
        return refusal("it ends in more than 64 KiB that are not Ogg pages, which would take "
                       "minutes to open");
    }
    Finding found = sound(first.format);
    // The last page's granule position counts the stream's samples.
    if (*last + 14 <= tail.size()) {
        found.sound->decodedBytes =
            decodedBytes(granuleSamples(&tail[*last]), first.format->channels);
    }
    if (oneStream(tail, *last, first.serial)) {
        return found;
    }
    Later later = laterStreams(stream);
    found.laterSounds = std::move(later.formats);
    // Each stream's first pages are read on from where it begins; a file that says it begins
    // streams all over would have them read over and over.
    std::int64_t budget = later.beginnings.size() > kMostBeginnings
                              ? 0
                              : 4 * streamEnd(stream) + (std::int64_t{1} << 20U);
    for (const std::int64_t beginning : later.beginnings) {
        if (budget <= 0) {
            break;
        }
        Window from(stream, beginning, budget);
        if (const char* fault = vorbisSetupFault(streamHeaders(from, beginning).setup)) {
            return refusal(fault);
        }
    }
    if (budget <= 0) {
        return refusal("it says it begins more Ogg streams than can be opened in a few seconds");
    }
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
