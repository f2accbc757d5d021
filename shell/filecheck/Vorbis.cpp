// The codebooks of a Vorbis setup header, read as libvorbis 1.3.7 unpacks them and checked as it
// builds their decoding tables.

#include "shell/filecheck/Walks.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace shell::filecheck {

namespace {

/// libogg's bit reader: the lowest bit of each byte first; a read past the end fails, and every
/// read after it.
class Bits {
  public:
    explicit Bits(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    /// `count` (0 to 32) bits, or -1 past the end.
    std::int64_t read(int count) {
        const auto wanted = static_cast<std::uint64_t>(count);
        if (failed_ || at_ + wanted > bytes_.size() * 8) {
            failed_ = true;
            return -1;
        }
        const std::uint64_t value = peek(count);
        at_ += wanted;
        return static_cast<std::int64_t>(value);
    }

    /// The next `count` (0 to 32) bits without moving on, zeros past the end.
    [[nodiscard]] std::uint64_t peek(int count) const {
        const std::uint64_t first = at_ / 8;
        std::uint64_t window = 0;
        if (first + 8 <= bytes_.size() && std::endian::native == std::endian::little) {
            std::memcpy(&window, bytes_.data() + first, 8);
        } else {
            for (std::uint64_t byte = first; byte < std::min(first + 8, bytes_.size()); ++byte) {
                window |= std::uint64_t{bytes_[byte]} << (8 * (byte - first));
            }
        }
        return (window >> (at_ % 8)) & ((std::uint64_t{1} << static_cast<unsigned>(count)) - 1);
    }

    /// Moves on `count` bits; past the end, the reader has failed.
    void skip(std::uint64_t count) {
        at_ += count;
        failed_ = failed_ || at_ > bytes_.size() * 8;
    }

    [[nodiscard]] bool failed() const { return failed_; }

    /// Whether `bits` more are there, counting the bytes begun as read, as libvorbis checks a
    /// list's length before it reads it.
    [[nodiscard]] bool holds(std::uint64_t bits) const {
        return (bits + 7) / 8 <= bytes_.size() - (at_ + 7) / 8;
    }

  private:
    std::span<const unsigned char> bytes_;
    std::uint64_t at_ = 0;
    bool failed_ = false;
};

/// The number of bits of `value`, 0 for 0.
int bitsOf(std::int64_t value) {
    return value > 0 ? static_cast<int>(std::bit_width(static_cast<std::uint64_t>(value))) : 0;
}

/// The greatest `values` whose `dim`-th power is at most `entries`: a lattice book's values.
std::int64_t latticeValues(std::int64_t entries, std::int64_t dim) {
    if (entries < 1 || dim == 1) {
        return std::max<std::int64_t>(entries, 0);
    }
    std::int64_t values = 1; // at most the square root of 2^24 from here
    for (;; ++values) {
        std::int64_t power = 1;
        for (std::int64_t i = 0; i < dim && power <= entries; ++i) {
            power *= values + 1;
        }
        if (power > entries) {
            return values;
        }
    }
}

/// The codeword lengths of a book's used entries, as far as libvorbis builds its decoding
/// tables from them: it gives each the lowest free word of its length, and that works out
/// exactly when the words fill the tree (their 2^-length add up to 1), or there is but one, of
/// one bit.
struct Tree {
    std::uint64_t filled = 0; ///< the sum of 2^(32 - length)
    std::uint64_t words = 0;
    std::uint64_t firstLength = 0;

    void add(std::uint64_t length, std::uint64_t count = 1) {
        addSum(count << (32 - length), count, length);
    }
    /// `count` words whose 2^(32 - length) add up to `sum`, the first of them `first` bits long.
    void addSum(std::uint64_t sum, std::uint64_t count, std::uint64_t first) {
        filled += sum;
        firstLength = words == 0 ? first : firstLength;
        words += count;
    }
    [[nodiscard]] bool whole() const {
        return words == 0 || (words == 1 && firstLength == 1) || filled == std::uint64_t{1} << 32U;
    }
};

/// The codeword lengths of a dense book's entries, five bits each, into `tree`: false where the
/// packet ends first. Eleven are taken from each window of bits, each apart from the others.
bool readDenseLengths(Bits& bits, std::int64_t entries, Tree& tree) {
    constexpr std::int64_t kPerWindow = 11;
    std::uint64_t sum = 0;
    const std::uint64_t first = (bits.peek(5) & 31U) + 1;
    for (std::int64_t i = 0; i < entries;) {
        const std::int64_t count = std::min(kPerWindow, entries - i);
        const std::uint64_t window = bits.peek(static_cast<int>(5 * kPerWindow));
        for (std::int64_t k = 0; k < count; ++k) {
            sum += std::uint64_t{1} << (31 - ((window >> (5 * k)) & 31U));
        }
        bits.skip(static_cast<std::uint64_t>(5 * count));
        i += count;
    }
    if (entries > 0) {
        tree.addSum(sum, static_cast<std::uint64_t>(entries), first);
    }
    return !bits.failed();
}

/// The codeword lengths of a sparse book's used entries, into `tree`: false where the packet ends
/// first. Each entry is flagged with a bit, and a used one's length follows: a run of unused
/// entries is a run of zeros, passed over at once. The bits are taken from a window of 57 read at
/// once, so that one entry's read does not wait on the one before's.
bool readSparseLengths(Bits& bits, std::int64_t entries, Tree& tree) {
    constexpr std::uint64_t kWindow = 57;
    std::uint64_t window = bits.peek(kWindow);
    std::uint64_t used = 0;
    for (std::int64_t i = 0; i < entries;) {
        if (used > kWindow - 6) {
            bits.skip(used);
            if (bits.failed()) {
                return false;
            }
            window = bits.peek(kWindow);
            used = 0;
        }
        std::uint64_t rest = window >> used;
        if ((rest & 1U) == 0) {
            const auto zeros = static_cast<std::uint64_t>(
                std::countr_zero(rest | std::uint64_t{1} << (kWindow - used)));
            const auto unused = std::min(zeros, static_cast<std::uint64_t>(entries - i));
            used += unused;
            i += static_cast<std::int64_t>(unused);
            continue;
        }
        rest >>= 1U;
        tree.add((rest & 31U) + 1);
        used += 6;
        ++i;
    }
    bits.skip(used);
    return !bits.failed();
}

enum class Book { Whole, Broken, Unread };

/// One codebook: Unread where libvorbis would not unpack it (and so refuse the file itself).
Book readBook(Bits& bits) {
    if (bits.read(24) != 0x564342) {
        return Book::Unread;
    }
    const std::int64_t dim = bits.read(16);
    const std::int64_t entries = bits.read(24);
    if (entries < 0 || bitsOf(dim) + bitsOf(entries) > 24) {
        return Book::Unread;
    }
    Tree tree;
    const std::int64_t ordered = bits.read(1);
    if (ordered == 0) {
        const bool sparse = bits.read(1) == 1;
        if (!bits.holds(static_cast<std::uint64_t>(entries) * (sparse ? 1 : 5)) ||
            !(sparse ? readSparseLengths(bits, entries, tree)
                     : readDenseLengths(bits, entries, tree))) {
            return Book::Unread;
        }
    } else if (ordered == 1) {
        std::int64_t length = bits.read(5) + 1;
        if (length == 0) {
            return Book::Unread;
        }
        for (std::int64_t i = 0; i < entries; ++length) {
            const std::int64_t count = bits.read(bitsOf(entries - i));
            if (count < 0 || length > 32 || count > entries - i ||
                (count > 0 && ((count - 1) >> (length - 1)) > 1)) {
                return Book::Unread;
            }
            if (count > 0) {
                tree.add(static_cast<std::uint64_t>(length), static_cast<std::uint64_t>(count));
            }
            i += count;
        }
    } else {
        return Book::Unread;
    }
    const std::int64_t map = bits.read(4);
    if (map == 1 || map == 2) {
        bits.read(32);
        bits.read(32);
        const std::int64_t quantum = bits.read(4) + 1;
        if (bits.read(1) < 0) {
            return Book::Unread;
        }
        const std::int64_t values = map == 2  ? entries * dim
                                    : dim > 0 ? latticeValues(entries, dim)
                                              : 0;
        if (!bits.holds(static_cast<std::uint64_t>(values * quantum))) {
            return Book::Unread;
        }
        bits.skip(static_cast<std::uint64_t>(values * quantum));
    } else if (map != 0) {
        return Book::Unread;
    }
    return tree.whole() ? Book::Whole : Book::Broken;
}

} // namespace

const char* vorbisSetupFault(std::span<const unsigned char> setup) {
    if (!hasAt(setup, 0, "\x05vorbis")) {
        return nullptr;
    }
    Bits bits(setup.subspan(7));
    const std::int64_t books = bits.read(8) + 1;
    for (std::int64_t book = 0; book < books; ++book) {
        switch (readBook(bits)) {
        case Book::Whole:
            break;
        case Book::Broken:
            return "a codebook of its Vorbis setup header is damaged: the decoder fails on it, and "
                   "crashes when asked again";
        case Book::Unread:
            return nullptr;
        }
    }
    return nullptr;
}

} // namespace shell::filecheck
