#include "shell/FileCheck.hpp"
#include "shell/Platform.hpp"
#include "shell/SdlHandles.hpp"
#include "shell/filecheck/Bytes.hpp"
#include "shell/filecheck/Walks.hpp"
#include "support/MixerSuite.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void put(Bytes& out, std::uint32_t value, int bytes, bool bigEndian = false) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out.push_back(static_cast<unsigned char>((value >> shift) & 0xFFU));
    }
}
void put(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

/// A WAV file: RIFF, WAVE, optional LIST chunk, fmt and 600 bytes of silence.
Bytes wav(std::uint32_t encoding, std::uint32_t channels, std::uint32_t rate,
          std::uint32_t blockAlign, std::uint32_t bits, bool withList = false) {
    Bytes body;
    put(body, "WAVE");
    if (withList) {
        put(body, "LIST");
        put(body, 4, 4);
        put(body, "INFO");
    }
    put(body, "fmt ");
    put(body, 20, 4);
    put(body, encoding, 2);
    put(body, channels, 2);
    put(body, rate, 4);
    put(body, rate * channels * 2, 4);
    put(body, blockAlign, 2);
    put(body, bits, 2);
    put(body, 2, 2); // the extra bytes: IMA ADPCM's samples per block
    const std::uint32_t perBlock = blockAlign > 4 * channels && channels > 0
                                       ? (blockAlign - 4 * channels) * 2 / channels + 1
                                       : 1;
    put(body, perBlock, 2);
    put(body, "data");
    put(body, 600, 4);
    body.resize(body.size() + 600);
    Bytes file;
    put(file, "RIFF");
    put(file, static_cast<std::uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

/// A 16-bit AIFF of `frames` frames at 44100 Hz.
Bytes aiff(std::uint32_t channels, std::uint32_t frames) {
    Bytes body;
    put(body, "AIFFCOMM");
    put(body, 18, 4, true);
    put(body, channels, 2, true);
    put(body, frames, 4, true);
    put(body, 16, 2, true);
    const unsigned char rate[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    body.insert(body.end(), std::begin(rate), std::end(rate));
    put(body, "SSND");
    put(body, 8 + channels * frames * 2, 4, true);
    body.resize(body.size() + 8 + channels * frames * 2);
    Bytes file;
    put(file, "FORM");
    put(file, static_cast<std::uint32_t>(body.size()), 4, true);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

/// A Creative Voice file: its header, then `blocks`, then the end block.
Bytes voc(const Bytes& blocks) {
    Bytes file;
    put(file, std::string_view("Creative Voice File\x1A", 20));
    put(file, 26, 2);
    put(file, 0x010A, 2);
    put(file, 0x1129, 2);
    file.insert(file.end(), blocks.begin(), blocks.end());
    file.push_back(0);
    return file;
}

/// A text block, which SDL_mixer passes over.
Bytes vocText() {
    Bytes block;
    put(block, 5 | (3U << 8U), 4);
    put(block, "hi");
    block.push_back(0);
    return block;
}

/// A block of 8-bit samples at rate code 0xA6 (11111 Hz), after a text block when `text`.
Bytes vocData(bool text) {
    Bytes blocks = text ? vocText() : Bytes{};
    put(blocks, 1 | (602U << 8U), 4);
    put(blocks, 0xA6, 1);
    put(blocks, 0, 1);
    blocks.resize(blocks.size() + 600, 0x80);
    return blocks;
}

constexpr std::uint32_t kPcm = 1;
constexpr std::uint32_t kImaAdpcm = 0x11;

bool isClassic() {
    return SDL_Linked_Version()->patch < 50;
}

/// The check of `file` as an effect: "" when it passes, else SDL's error text. The stream must be
/// back at its start either way, and a file that passes must load.
std::string effectVerdict(const Bytes& file) {
    const shell::RwPtr stream(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())));
    const bool passes = shell::checkEffectFile(stream.get(), "data/s0.wav");
    const std::string error = passes ? "" : SDL_GetError();
    EXPECT_EQ(SDL_RWtell(stream.get()), 0);
    return error;
}

/// A Vorbis setup header of one codebook with `lengths` (0: an unused entry, in a sparse one), no
/// values.
Bytes vorbisSetup(const std::vector<unsigned>& lengths, bool sparse = true) {
    Bytes out{5, 'v', 'o', 'r', 'b', 'i', 's'};
    unsigned written = 0;
    const auto write = [&](std::uint64_t value, unsigned count) {
        for (unsigned bit = 0; bit < count; ++bit, ++written) {
            if (written % 8 == 0) {
                out.push_back(0);
            }
            out.back() |= static_cast<unsigned char>(((value >> bit) & 1U) << (written % 8));
        }
    };
    write(0, 8); // one book
    write(0x564342, 24);
    write(1, 16);
    write(lengths.size(), 24);
    write(0, 1);
    write(sparse ? 1 : 0, 1);
    for (const unsigned length : lengths) {
        write(length > 0 ? 1 : 0, sparse ? 1 : 0);
        write(length - 1, length > 0 ? 5 : 0);
    }
    write(0, 4);
    return out;
}

/// An Ogg page of stream `serial` holding `packets`, each whole, with its checksum.
Bytes oggPage(std::uint32_t serial, std::uint32_t number, bool begins,
              const std::vector<Bytes>& packets) {
    Bytes page{'O', 'g', 'g', 'S', 0, static_cast<unsigned char>(begins ? 2 : 0)};
    put(page, 0, 4); // the granule position
    put(page, 0, 4);
    put(page, serial, 4);
    put(page, number, 4);
    put(page, 0, 4);
    Bytes lacing;
    Bytes body;
    for (const Bytes& packet : packets) {
        lacing.insert(lacing.end(), packet.size() / 255, 255);
        lacing.push_back(static_cast<unsigned char>(packet.size() % 255));
        body.insert(body.end(), packet.begin(), packet.end());
    }
    page.push_back(static_cast<unsigned char>(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), body.begin(), body.end());
    Bytes sum;
    put(sum, shell::filecheck::oggPageChecksum(page), 4);
    page.erase(page.begin() + 22, page.begin() + 26);
    page.insert(page.begin() + 22, sum.begin(), sum.end());
    return page;
}

class FileCheck : public support::MixerSuite {};

// Ordinary sounds pass and then load, also where the converter works hardest on classic SDL
// 1.2: 8-bit mono at 4000 Hz and 16-bit stereo at 192 kHz.
TEST_F(FileCheck, OrdinaryEffectsPassAndLoad) {
    const std::vector<Bytes> files{
        wav(kPcm, 2, 44100, 4, 16),
        wav(kPcm, 1, 4000, 1, 8),
        wav(kPcm, 2, 192000, 4, 16),
        wav(kPcm, 1, 22050, 2, 16, true),
        wav(kImaAdpcm, 1, 22050, 256, 4),
        wav(kImaAdpcm, 2, 44100, 1024, 4),
        aiff(2, 300),
        aiff(4, 7),
        voc(vocData(false)),
        voc(vocData(true)),
    };
    for (const Bytes& file : files) {
        ASSERT_EQ(effectVerdict(file), "");
        Mix_Chunk* chunk =
            Mix_LoadWAV_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
        EXPECT_NE(chunk, nullptr) << SDL_GetError();
        Mix_FreeChunk(chunk);
    }
    for (const auto& entry : std::filesystem::directory_iterator("data")) {
        if (entry.path().extension() == ".wav") {
            std::ifstream in(entry.path(), std::ios::binary);
            const Bytes file((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            EXPECT_EQ(effectVerdict(file), "") << entry.path();
        }
    }
}

// Each shape that crashes classic SDL 1.2 is refused on every library, in SDL 2's words, also
// behind a LIST chunk; a rate the classic converter cannot reach is refused, and one just under
// it that SDL 2's cannot reach, over SDL 2.
TEST_F(FileCheck, EffectShapesThatCrashAreRefused) {
    const std::string prefix = "Couldn't load data/s0.wav: ";
    EXPECT_EQ(effectVerdict(wav(kPcm, 0, 44100, 4, 16, true)),
              prefix + "Invalid number of channels");
    EXPECT_EQ(effectVerdict(wav(kPcm, 256, 44100, 4, 16)),
              prefix + "Number of channels exceeds limit of 255");
    EXPECT_EQ(effectVerdict(wav(kPcm, 2, 0, 4, 16)), prefix + "Invalid sample rate");
    EXPECT_EQ(effectVerdict(wav(kImaAdpcm, 1, 44100, 0, 4)), prefix + "Invalid block alignment");
    EXPECT_EQ(effectVerdict(wav(kPcm, 2, 1, 4, 16)),
              isClassic() ? prefix + "Source rate is too low" : "");
    EXPECT_EQ(effectVerdict(wav(kPcm, 2, 44100 * 1024, 4, 16)), prefix + "Source rate is too high");
    // Under SDL 2's own bound, its resampler's padding overflows from 4194218 Hz.
    EXPECT_EQ(effectVerdict(wav(kPcm, 2, 4194217, 4, 16)), "");
    EXPECT_EQ(effectVerdict(wav(kPcm, 2, 4194218, 4, 16)),
              isClassic() ? "" : prefix + "Source rate is too high");
}

// Other formats under an effect's name: an AIFF whose frames SDL_mixer would copy past its
// buffer, and Creative Voice blocks that crash it, also behind a text block.
TEST_F(FileCheck, AiffAndVoiceShapesThatCrashAreRefused) {
    const std::string prefix = "Couldn't load data/s0.wav: ";
    EXPECT_EQ(effectVerdict(aiff(3, 1)), prefix + "Unsupported number of AIFF channels");
    EXPECT_EQ(effectVerdict(aiff(3, 8)), ""); // 48 bytes: the mask keeps them all
    Bytes mono;
    put(mono, 8 | (4U << 8U), 4);
    put(mono, 0xD2E6, 2);
    put(mono, 0, 2); // 8-bit, mono
    const Bytes data = vocData(false);
    mono.insert(mono.end(), data.begin(), data.end());
    EXPECT_EQ(effectVerdict(voc(mono)), prefix + "Mono extended VOC blocks are not supported");
    Bytes noChannels = vocText();
    put(noChannels, 9 | (612U << 8U), 4);
    put(noChannels, 22050, 4);
    put(noChannels, 8, 1);
    put(noChannels, 0, 1); // no channels
    noChannels.resize(noChannels.size() + 606);
    EXPECT_EQ(effectVerdict(voc(noChannels)), prefix + "Invalid number of channels");
    // A block without samples makes SDL_mixer read the next one into a buffer it has not grown:
    // a data block of its two header bytes, a silence of no length (whatever its own length
    // says, SDL_mixer reads three bytes of it), a silence at a rate code of its own after a
    // rate that leaves it none.
    const Bytes sound = vocData(false);
    Bytes empty;
    put(empty, 1 | (2U << 8U), 4);
    put(empty, 0xA6, 2);
    empty.insert(empty.end(), sound.begin(), sound.end());
    EXPECT_EQ(effectVerdict(voc(empty)), prefix + "VOC block holds no samples");
    for (const std::uint32_t rate : {0xA6U, 257U}) {
        Bytes silence;
        put(silence, 9 | (612U << 8U), 4);
        put(silence, rate, 4);
        put(silence, 8 | (1U << 8U), 2); // 8-bit mono
        silence.resize(silence.size() + 606, 0x80);
        put(silence, 3, 4); // a length of 0
        put(silence, rate == 257 ? 100 : 0, 2);
        put(silence, 0x83, 1);
        silence.insert(silence.end(), sound.begin(), sound.end());
        EXPECT_EQ(effectVerdict(voc(silence)), prefix + "VOC block holds no samples") << rate;
        silence[4] = 0; // a rate of 256, which the silence's period is divided by
        silence[5] = 1;
        EXPECT_EQ(effectVerdict(voc(silence)),
                  prefix + "VOC silence after a rate of 256 would divide by zero")
            << rate;
    }
}

// What the check does not know goes on to the mixer, which reports it as before.
TEST_F(FileCheck, UnknownOrShortEffectsGoToTheMixer) {
    EXPECT_EQ(effectVerdict(Bytes{'R', 'I', 'F', 'F'}), "");
    EXPECT_EQ(effectVerdict(Bytes(100, 'x')), "");
    Bytes list = wav(kPcm, 0, 44100, 4, 16, true);
    list[16] = 0xFF; // the LIST chunk's length now runs past the end
    list[17] = 0xFF;
    EXPECT_EQ(effectVerdict(list), "");
}

void writeFile(const std::string& path, const Bytes& file) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The limits hold whatever the format: a sound the mixer's int-sized buffer cannot hold once
// converted, channels the classic converter cannot resample (it fails without a word), an Ogg
// stream whose tail would take libvorbisfile minutes to search.
TEST_F(FileCheck, SoundsPastTheLimitsAreRefused) {
    const std::string prefix = "Couldn't load data/s0.wav: ";
    Bytes big = wav(kPcm, 1, 8000, 1, 8);
    big[16] = 16; // the plain layout: fmt's 16 bytes, then data
    big.erase(big.begin() + 36, big.begin() + 40);
    big[40] = 0, big[41] = 0, big[42] = 0, big[43] = 0x10; // data claims 256 MiB
    EXPECT_EQ(effectVerdict(big),
              prefix + "the sound would take more than 2 GiB once converted for the sound device");
    EXPECT_EQ(effectVerdict(wav(kPcm, 3, 22050, 6, 16)),
              isClassic() ? prefix + "3 channels at 22050 Hz cannot be converted to the sound "
                                     "device's 44100 Hz"
                          : "");
    EXPECT_EQ(effectVerdict(wav(kPcm, 3, 44100, 6, 16)), "");
    Bytes ogg = readFile("data/bgm1.ogg");
    EXPECT_EQ(effectVerdict(ogg), "");
    EXPECT_TRUE(shell::checkMusicFile("data/bgm1.ogg"));
    ogg.resize(ogg.size() + 70000);
    EXPECT_EQ(effectVerdict(ogg), prefix + "it ends in more than 64 KiB that are not Ogg pages, "
                                           "which would take minutes to open");
    writeFile("filecheck-track.ogg", ogg);
    EXPECT_FALSE(shell::checkMusicFile("filecheck-track.ogg"));
    ogg.resize(3000); // shorter than the tail looked at first: its pages are found all the same
    writeFile("filecheck-track.ogg", ogg);
    EXPECT_TRUE(shell::checkMusicFile("filecheck-track.ogg"));
    // A stream chained after the first plays in its own format, converted as it plays, and
    // decoded with its own codebooks.
    const Bytes one = readFile("data/bgm1.ogg");
    const Bytes ident(one.begin() + 28, one.begin() + 58);
    const Bytes comments{3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const auto chain = [&](const Bytes& identification, const Bytes& setup) {
        Bytes file = one;
        for (const Bytes& page :
             {oggPage(7, 0, true, {identification}), oggPage(7, 1, false, {comments, setup})}) {
            file.insert(file.end(), page.begin(), page.end());
        }
        writeFile("filecheck-track.ogg", file);
        return shell::checkMusicFile("filecheck-track.ogg");
    };
    EXPECT_TRUE(chain(ident, vorbisSetup({1, 2, 2})));
    EXPECT_FALSE(chain(ident, vorbisSetup({1, 2})));
    EXPECT_NE(std::string(SDL_GetError()).find("a codebook of its Vorbis setup header"),
              std::string::npos);
    Bytes fast = ident;
    fast[15] = 0x80; // 2^31 Hz
    EXPECT_FALSE(chain(fast, vorbisSetup({1, 2, 2})));
    EXPECT_STREQ(SDL_GetError(), "Couldn't load filecheck-track.ogg: Invalid sample rate");
    std::filesystem::remove("filecheck-track.ogg");
}

// libvorbis fails to set up a decoder on a codebook whose words do not fill their tree, and a
// second try decodes with the books after it left empty: SDL_mixer tries again on every buffer
// of a track, and divides by zero.
TEST_F(FileCheck, VorbisCodebooksMustFillTheirTree) {
    using shell::filecheck::vorbisSetupFault;
    const std::vector<unsigned> ends(40, 0); // a run of unused entries longer than a word
    std::vector<unsigned> spread = ends;
    spread.insert(spread.end(), {1, 0, 2, 2});
    spread.insert(spread.end(), ends.begin(), ends.end());
    EXPECT_EQ(vorbisSetupFault(vorbisSetup(spread)), nullptr);
    EXPECT_EQ(vorbisSetupFault(vorbisSetup({1})), nullptr); // one word of one bit
    EXPECT_EQ(vorbisSetupFault(vorbisSetup({0, 0})), nullptr);
    for (const auto& lengths : {std::vector<unsigned>{2}, {1, 2}, {1, 1, 2}, {1, 2, 2, 3}}) {
        EXPECT_NE(vorbisSetupFault(vorbisSetup(lengths)), nullptr) << lengths.size();
    }
    Bytes cut = vorbisSetup({1, 2, 3});
    cut.pop_back(); // libvorbis refuses what is cut short itself
    EXPECT_EQ(vorbisSetupFault(cut), nullptr);
    // A dense book's lengths are read eleven at a time: thirteen that fill the tree, and the same
    // with one word too short or too long at either side of the eleventh. libvorbis wants whole
    // bytes for them, as the rest of a real header gives.
    const auto denseSetup = [](const std::vector<unsigned>& lengths) {
        Bytes setup = vorbisSetup(lengths, false);
        setup.insert(setup.end(), 2, 0);
        return setup;
    };
    const std::vector<unsigned> dense{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12};
    EXPECT_EQ(vorbisSetupFault(denseSetup(dense)), nullptr);
    for (const std::size_t entry : {10U, 11U, 12U}) {
        for (const int change : {-1, 1}) {
            std::vector<unsigned> broken = dense;
            broken[entry] = static_cast<unsigned>(static_cast<int>(broken[entry]) + change);
            EXPECT_NE(vorbisSetupFault(denseSetup(broken)), nullptr) << entry << change;
        }
    }
    EXPECT_EQ(vorbisSetupFault(vorbisSetup(dense, false)), nullptr); // cut short
}

// An effect's buffer is sized by the last pages libvorbisfile finds of the streams it plays:
// one stream after another passes; a page whose checksum fails, which it would skip to the next
// one it finds, does not.
TEST_F(FileCheck, OggEffectsAreWholePagesOfOneFormat) {
    const Bytes ogg = readFile("data/bgm1.ogg");
    Bytes chained = ogg;
    chained.insert(chained.end(), ogg.begin(), ogg.end());
    EXPECT_EQ(effectVerdict(chained), "");
    Bytes broken = ogg;
    broken[broken.size() / 2] ^= 0xFFU;
    EXPECT_EQ(effectVerdict(broken),
              "Couldn't load data/s0.wav: it is not Ogg Vorbis streams of "
              "one format, one after another, in whole pages from its start");
    Bytes other = oggPage(1, 0, true, {Bytes(30, 0x80)}); // not a Vorbis stream's first packet
    other.insert(other.end(), ogg.begin() + 58, ogg.end());
    EXPECT_EQ(effectVerdict(other),
              "Couldn't load data/s0.wav: its first Ogg page does not begin a Vorbis stream");
    other = ogg;
    other[28] = 0x80; // libvorbisfile would skip the page for one further on
    EXPECT_EQ(effectVerdict(other), "Couldn't load data/s0.wav: its first Ogg page is damaged: it "
                                    "is cut short or its checksum fails");
}

// A format the libraries would read but the jukebox does not is refused by its first bytes; so is
// what is not an ordinary file, before anything opens it (the corpus test tries FIFOs).
TEST_F(FileCheck, OtherFormatsAndFilesAreRefused) {
    EXPECT_EQ(effectVerdict(Bytes{'f', 'L', 'a', 'C', 0, 0, 0, 34}),
              "Couldn't load data/s0.wav: a FLAC sound; sounds are read as WAV, AIFF, Ogg Vorbis "
              "or Creative Voice");
    const std::string picture = "filecheck-format.png";
    using namespace std::string_view_literals;
    for (const std::string_view head : {"GIF89a"sv, "/* XPM */"sv, "gimp xcf v011"sv, "P6\n9 9\n"sv,
                                        "II*\0"sv, "P7 332"sv, "\0\0\1\0\1\0"sv}) {
        writeFile(picture, Bytes(head.begin(), head.end()));
        EXPECT_FALSE(shell::checkPictureFile(picture.c_str())) << head;
        EXPECT_NE(std::string(SDL_GetError()).find("; pictures are read as BMP, JPEG or PNG"),
                  std::string::npos);
    }
    std::filesystem::remove(picture);
    EXPECT_TRUE(shell::checkOrdinaryFile("no-such-file.wav"));
    EXPECT_FALSE(shell::checkOrdinaryFile("data"));
    EXPECT_STREQ(SDL_GetError(), "Couldn't load data: a directory, not an ordinary file");
    EXPECT_FALSE(shell::checkPictureFile("data"));
    // An effect's file is opened once, and what it opened is looked at before it is read.
    EXPECT_EQ(shell::openOrdinaryFile("data"), nullptr);
    EXPECT_STREQ(SDL_GetError(), "Couldn't load data: a directory, not an ordinary file");
    EXPECT_EQ(SDL_RWFromFile("no-such-file.wav", "rb"), nullptr);
    const std::string missing = SDL_GetError(); // SDL's own text, which its versions word apart
    EXPECT_EQ(shell::openOrdinaryFile("no-such-file.wav"), nullptr);
    EXPECT_EQ(SDL_GetError(), missing);
    const shell::RwPtr effect = shell::openOrdinaryFile("data/s0.wav");
    std::array<char, 4> magic{};
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(SDL_RWread(effect.get(), magic.data(), 1, 4), 4);
    EXPECT_EQ(std::string_view(magic.data(), 4), "RIFF");
}

class PictureCheck : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove(path_); }

    /// The test asset b.png with `edit` applied, checked as a picture.
    template <typename Edit> std::string verdict(Edit edit) {
        Bytes file = readFile("data/b.png");
        edit(file);
        writeFile(path_, file);
        return shell::checkPictureFile(path_.c_str()) ? "" : SDL_GetError();
    }

    // One file per test: ctest runs the tests side by side, in the same directory.
    std::string path_ = std::string("filecheck-") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
};

/// Gives the chunk at `at` the checksum its type and data call for.
void sealChunk(Bytes& file, std::size_t at) {
    const std::uint32_t length = shell::filecheck::be32(&file[at]);
    const std::uint32_t crc = shell::filecheck::crc32(0xFFFFFFFFU, &file[at + 4], length + 4);
    Bytes sum;
    put(sum, crc ^ 0xFFFFFFFFU, 4, true);
    std::copy(sum.begin(), sum.end(), file.begin() + static_cast<long>(at + 8 + length));
}

// The asset's chunks: IHDR at 8, then IDAT, then IEND. A chunk that runs past the end, a critical
// one whose checksum fails, or a first chunk other than IHDR is refused: libpng would stop at each
// with its own lines on standard error, and read on for ever after an ancillary chunk ahead of the
// picture data that runs past the end.
TEST_F(PictureCheck, DamagedChunksAreRefused) {
    const std::string prefix = "Couldn't load " + path_ + ": PNG ";
    EXPECT_EQ(verdict([](Bytes&) {}), "");
    EXPECT_EQ(verdict([](Bytes& file) { file.resize(file.size() - 12); }), ""); // no IEND
    EXPECT_EQ(verdict([](Bytes& file) { file[9] = 0x10; }),
              prefix + "chunk runs past the end of the file"); // IHDR
    const auto ancillary = [](Bytes& file) {
        Bytes text;
        put(text, 0x10000000, 4, true);
        put(text, "tEXt");
        put(text, "abc");
        file.insert(file.begin() + 33, text.begin(), text.end());
        file.resize(33 + text.size());
    };
    EXPECT_EQ(verdict(ancillary), prefix + "chunk runs past the end of the file");
    EXPECT_EQ(verdict([](Bytes& file) { file[45] ^= 1U; }), // in IDAT's data
              prefix + "chunk does not match its checksum: the file is damaged");
    EXPECT_EQ(verdict([](Bytes& file) { // libpng skips a damaged ancillary chunk: so does the check
                  const Bytes text = {0, 0, 0, 1, 't', 'E', 'X', 't', 'a', 0, 0, 0, 0};
                  file.insert(file.begin() + 33, text.begin(), text.end());
              }),
              "");
    EXPECT_EQ(verdict([](Bytes& file) {
                  file[12] = 'v'; // vHDR, an ancillary chunk, before IHDR
                  sealChunk(file, 8);
              }),
              prefix + "picture does not begin with its header chunk");
    EXPECT_EQ(shell::checkPictureFile("no-such-picture.png"), true);
}

// SDL 1.2 keeps a row's length in 16 bits, and a picture's area bounds its decoding time.
TEST_F(PictureCheck, PicturesPastTheLimitsAreRefused) {
    const auto ofSize = [](std::uint32_t width, std::uint32_t height) {
        return [=](Bytes& file) {
            Bytes size;
            put(size, width, 4, true);
            put(size, height, 4, true);
            std::copy(size.begin(), size.end(), file.begin() + 16);
            sealChunk(file, 8);
        };
    };
    EXPECT_EQ(verdict(ofSize(16383, 4096)), "");
    EXPECT_EQ(verdict(ofSize(16384, 1)), "Couldn't load " + path_ +
                                             ": a picture of 16384 × 1 pixels; pictures are read "
                                             "up to 16383 pixels a side and 67108864 in all");
    EXPECT_NE(verdict(ofSize(9000, 9000)), "");
}

// libjpeg goes over the whole picture at each scan of a progressive JPEG, however few bytes the
// scan holds: a few kilobytes of scans would keep it busy for minutes.
TEST_F(PictureCheck, JpegScansPastTheLimitAreRefused) {
    const auto progressive = [this](std::uint32_t side, int scans) {
        Bytes file = {0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8};
        put(file, side, 2, true);
        put(file, side, 2, true);
        put(file, std::string_view("\1\1\x11\0", 4));
        for (int scan = 0; scan < scans; ++scan) {
            put(file, std::string_view("\xFF\xDA\0\x08\1\1\0\1\x3F\0\0\xFF\0", 13));
        }
        put(file, "\xFF\xD9\xFF\xDA"); // past the end: not a scan
        writeFile(path_, file);
        return shell::checkPictureFile(path_.c_str()) ? "" : std::string(SDL_GetError());
    };
    EXPECT_EQ(progressive(8000, 67), "");
    EXPECT_EQ(progressive(8000, 68),
              "Couldn't load " + path_ +
                  ": a picture of 8000 × 8000 pixels in 68 scans; pictures are read up to "
                  "4294967296 pixels in all their scans");
    EXPECT_EQ(progressive(320, 5000), "");
}

// SDL_image reads a BMP's whole info header whatever the file holds.
TEST_F(PictureCheck, BmpHeadersCutShortAreRefused) {
    const Bytes icon = readFile("data/images/icon.bmp");
    for (const long size : {17L, 26L, 53L}) {
        writeFile(path_, Bytes(icon.begin(), icon.begin() + size));
        EXPECT_FALSE(shell::checkPictureFile(path_.c_str())) << size;
        EXPECT_EQ(SDL_GetError(), "Couldn't load " + path_ + ": BMP header cut short");
    }
    writeFile(path_, icon);
    EXPECT_TRUE(shell::checkPictureFile(path_.c_str()));
}

} // namespace
