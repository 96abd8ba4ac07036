/*
 * Builds the page files of the hand-made image families. Each writer shapes one PNG, GIF, BMP or
 * JPEG to press on a decoder's bounds, and WriteImagePage picks the writer by the family's name.
 * Most writers send their bytes through a PageWriter, which puts them on disk and counts both
 * their size and their gzip-coded size. The two scan PNGs come from libpng straight to disk, so
 * they are read back through a PageWriter on a scratch file only to be counted. PNG chunks, GIF
 * LZW codes and BMP headers are built by hand from small byte helpers. The JPEG comes from
 * libjpeg, with comment segments spliced in behind its first marker, and every random byte comes
 * from a fixed seed.
 */
#include "ImageInputs.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::bench {
namespace {

namespace fs = std::filesystem;

// The scan PNGs and both GIF headers use this size: 2480 × 3508 = 8,699,840 pixels, or 26,100,720
// bytes as 8-bit RGB.
constexpr std::uint32_t kA4Width = 2480;  // A4 at 300 dpi
constexpr std::uint32_t kA4Height = 3508;
// Sets the size of each 1 MiB piece: the zero run that each deflate piece stands for, the read
// size when counting a scan, and the JPEG comment batch; 32 * kMiB also bounds the GIF codes.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// clang-format off
const std::vector<Family> kImageFamilies = {
    {"image-png-page", "image", true, Entry::Merge, Input::HandMadeImage, "", 1,
     "A4 at 300 dpi, PNG 8-bit RGB of a noisy scan (its data passed through)"},
    {"image-png-interlaced", "image", false, Entry::Merge, Input::HandMadeImage, "", 1,
     "the same scan interlaced (its passes put aside on disk, then encoded again)"},
    {"image-png-data-chunks", "image", false, Entry::Merge, Input::HandMadeImage, "", 1,
     "PNG of 4x1 pixels whose data come in 1,048,576 chunks of one byte"},
    {"image-png-past-rows", "image", false, Entry::Merge, Input::HandMadeImage, "", 1,
     "PNG of 1x1 pixel whose stream inflates to 32 GiB of zeros"},
    {"image-gif-page", "image", true, Entry::Merge, Input::HandMadeImage, "", 1,
     "A4 at 300 dpi, GIF of four colours, one code a pixel"},
    {"image-gif-longest-strings", "image", false, Entry::Merge, Input::HandMadeImage, "", 1,
     "A4 GIF whose 32 MiB of codes all stand for the longest strings"},
    {"image-bmp-no-rows", "image", false, Entry::Merge, Input::HandMadeImage, "", 1,
     "BMP header of 8192x16384 32-bit pixels (at the sample bound), no rows"},
    {"image-bmp-widest-rows", "image", false, Entry::Merge, Input::HandMadeImage, "", 1,
     "1-bit BMP of 16777216x10 pixels (20 MiB), each row 48 MiB decoded"},
    {"image-jpeg-page", "image", true, Entry::Merge, Input::HandMadeImage, "", 1,
     "JPEG of 16x16 pixels behind 512 comment segments of 64 KiB (32 MiB)"},
    {"image-jpeg-tiny-segments", "image", false, Entry::Merge, Input::HandMadeImage, "", 1,
     "JPEG of 16x16 pixels behind 8,388,608 empty comment segments (32 MiB)"},
};
// clang-format on

struct FileCloser {
    // Lets a File close itself however its owner exits, an exception included.
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writes and counts the file's bytes and what gzip makes of them.
class PageWriter {
  public:
    // Opens the file and a level-6 deflate stream with 16 + 15 window bits, which is zlib's gzip
    // wrapper.
    explicit PageWriter(const fs::path& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (!file_) throw std::runtime_error("cannot write " + path.string());
        // The deflate output is only counted, never kept, so wire_ is the size the file would have
        // gzip-coded without the coding ever being stored.
        deflateInit2(&gzip_, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    }
    ~PageWriter() { deflateEnd(&gzip_); }
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Each piece goes to disk and then into the running deflate with no flush; a short fwrite
    // throws before the piece is counted.
    void Write(std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
            throw std::runtime_error("cannot write a page file");
        bytes_ += bytes.size();
        Gzip(bytes, Z_NO_FLUSH);
    }
    // Call this once, after the last Write: it ends the gzip stream so that its trailer is
    // counted, then adds both totals to size rather than setting them.
    void Finish(InputSize& size) {
        Gzip({}, Z_FINISH);
        size.bytes += bytes_;
        size.wireBytes += wire_;
    }

  private:
    // Drains deflate into a 64 KiB scratch buffer and counts each fill. A full buffer may mean
    // more is pending, and when finishing the loop goes on until deflate reports the stream's end,
    // because the trailer can follow the last input.
    void Gzip(std::string_view bytes, int flush) {
        gzip_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        gzip_.avail_in = static_cast<uInt>(bytes.size());
        unsigned char out[1 << 16];
        int status;
        do {
            gzip_.next_out = out;
            gzip_.avail_out = sizeof out;
            status = deflate(&gzip_, flush);
            wire_ += sizeof out - gzip_.avail_out;
        } while (gzip_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }

    File file_;
    // Zero-initialised, so the allocator fields are null and zlib uses its own allocator.
    z_stream gzip_{};
    std::uint64_t bytes_ = 0;
    std::uint64_t wire_ = 0;
};

// Puts the most significant byte first, as PNG stores lengths, sizes and CRCs; 0x00000100 gives 00
// 00 01 00.
std::string BigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Puts the lowest byte first, over the given number of bytes, for GIF and BMP fields;
// LittleEndian(300, 2) gives 2C 01.
std::string LittleEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// The length counts only the data, but the CRC covers type and data together, so the body is
// joined first and hashed before the length goes in front.
std::string PngChunk(std::string_view type, std::string_view data) {
    std::string body = std::string(type) + std::string(data);
    const auto crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return BigEndian32(static_cast<std::uint32_t>(data.size())) + body +
           BigEndian32(static_cast<std::uint32_t>(crc));
}

// The 8-byte PNG signature, then an IHDR chunk whose three trailing zeros ask for the standard
// compression and filter methods and no interlacing.
std::string PngStart(std::uint32_t width, std::uint32_t height, int depth, int colorType) {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           PngChunk("IHDR", BigEndian32(width) + BigEndian32(height) +
                                std::string{static_cast<char>(depth), static_cast<char>(colorType),
                                            0, 0, 0});
}

// A scan's pixels: paper grey with noise, so that the data hardly compress.
void WriteScanPng(const fs::path& path, bool interlaced) {
    // libpng writes straight to this file, not through a PageWriter, so WriteImagePage counts the
    // result afterwards.
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot write " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the structs are freed, the failure becomes an
    // exception, and the file still closes through its deleter.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write " + path.string());
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, kA4Width, kA4Height, 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Sets deflate to its fastest level; noise that hardly compresses leaves higher levels little
    // to gain.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // The fixed seed makes every run write the same pixels, and each sample falls in 200..239.
    std::mt19937 random(7);
    // The whole image sits in memory at once, 26,100,720 bytes, because png_write_image takes
    // every row together and makes the Adam7 passes itself when the image is interlaced.
    std::vector<unsigned char> pixels(std::size_t{kA4Width} * kA4Height * 3);
    for (auto& sample : pixels) sample = static_cast<unsigned char>(200 + random() % 40);
    std::vector<png_bytep> rows(kA4Height);
    for (std::uint32_t y = 0; y < kA4Height; ++y)
        rows[y] = pixels.data() + std::size_t{kA4Width} * 3 * y;
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

// Rows of 4 grey pixels in a stream of exactly 2^20 bytes (empty stored
// blocks, then the rows in a stored block), one byte a chunk.
void WritePngDataChunks(PageWriter& out) {
    // Worked out in full: the 2-byte header plus 209,712 empty blocks of 5 bytes (1,048,560
    // bytes), plus a 5-byte block header, 5 row bytes and the 4-byte Adler-32, comes to exactly
    // 1,048,576 bytes.
    constexpr std::size_t kStream = std::size_t{1} << 20;
    // One row: a filter-type byte of 0, then 4 grey samples of 8 bits.
    const std::string rows(5, '\0');
    std::string stream("\x78\x01", 2);
    // The 11 is the fixed part: 2 header bytes, the 5-byte header of the data block and the 4-byte
    // checksum. The rows' 5 bytes come off too, and the rest is split into 5-byte pieces.
    for (std::size_t i = (kStream - 11 - rows.size()) / 5; i > 0; --i)
        stream += std::string("\0\0\0\xFF\xFF", 5);
    stream += std::string("\x01\x05\x00\xFA\xFF", 5) + rows;
    // The checksum covers only the inflated data, so it is the Adler-32 of the rows alone; the
    // empty blocks add nothing to it.
    stream += BigEndian32(static_cast<std::uint32_t>(
        adler32(1, reinterpret_cast<const Bytef*>(rows.data()), static_cast<uInt>(rows.size()))));
    out.Write(PngStart(4, 1, 8, 0));
    // Each stream byte gets its own 13-byte IDAT chunk (length, type, byte, CRC), so 2^20 chunks
    // make 13 MiB on disk.
    for (char byte : stream) out.Write(PngChunk("IDAT", std::string_view(&byte, 1)));
    out.Write(PngChunk("IEND", ""));
}

// One grey pixel, then zeros for 32 GiB: one fully flushed piece of deflate
// data for 1 MiB of zeros, repeated, then an empty final block.
void WritePngPastRows(PageWriter& out) {
    constexpr std::uint64_t kInflated = std::uint64_t{32} << 30;
    z_stream z{};
    deflateInit(&z, 9);
    const std::string zeros(kMiB, '\0');
    // Deflates 1 MiB of zeros and ends with a full flush. The flush empties the pending output and
    // resets the history, so the second call's bytes stand alone and can be repeated; the 1 MiB
    // out buffer is trimmed to what was used.
    auto flushed = [&z, &zeros] {
        std::string data(kMiB, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = static_cast<uInt>(zeros.size());
        z.next_out = reinterpret_cast<Bytef*>(data.data());
        z.avail_out = static_cast<uInt>(data.size());
        deflate(&z, Z_FULL_FLUSH);
        data.resize(data.size() - z.avail_out);
        return data;
    };
    const auto first = flushed();  // the zlib header in front
    const auto piece = flushed();
    deflateEnd(&z);
    out.Write(PngStart(1, 1, 8, 0));
    std::string stream = first;
    // The count starts at kMiB because first already stands for one MiB: 32,768 MiB in all means
    // 32,767 copies of piece. The whole stream is built in memory, since the chunk's length and
    // CRC wrap around it.
    for (std::uint64_t done = kMiB; done < kInflated; done += kMiB) stream += piece;
    stream += std::string("\x03\x00", 2);
    // Adler-32 of n zeros: 1, and n modulo 65521.
    stream += BigEndian32(static_cast<std::uint32_t>((kInflated % 65521) << 16 | 1));
    out.Write(PngChunk("IDAT", stream));
    out.Write(PngChunk("IEND", ""));
}

// LZW codes packed as a decoder reads them, in data blocks.
class GifCodes {
  public:
    // With minimum code size 2, codes 0-3 are colours, 4 clears and 5 ends the data, so new
    // entries start at 6 and codes start 3 bits wide.
    static constexpr int kClear = 4;  // minimum code size 2

    // Packs the code's bits lowest first at the current width and sends whole bytes on, then keeps
    // a decoder's table in step. A clear resets the width and the next entry; otherwise each code
    // after the first makes an entry, and the width grows when the next entry reaches 2^width. For
    // example, after a clear the codes 0, 6 and 7 move avail_ from 6 to 8, so the fourth code goes
    // out in 4 bits.
    void Add(int code) {
        bits_ |= static_cast<std::uint64_t>(code) << count_;
        count_ += codeSize_;
        while (count_ >= 8) {
            Byte(static_cast<char>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
        if (code == kClear) {
            codeSize_ = 3;
            avail_ = kClear + 2;
            oldCode_ = -1;
            return;
        }
        if (oldCode_ >= 0) ++avail_;
        // avail_ <= 0x0FFF holds the width at 12 bits: at 0x1000 the mask test passes but the
        // width stays, while avail_ keeps counting.
        if ((avail_ & ((1 << codeSize_) - 1)) == 0 && avail_ <= 0x0FFF) ++codeSize_;
        oldCode_ = code;
    }
    // Counts data bytes so far, including the part-filled block but not the length bytes.
    std::uint64_t Bytes() const noexcept { return written_ + block_.size(); }
    // Call this once, last. It pushes out a part-filled byte, closes the last block, then appends
    // the empty block that ends the data and the GIF trailer; data_ is moved out, so nothing
    // remains in the object.
    std::string Finish() {
        if (count_ > 0) Byte(static_cast<char>(bits_ & 0xFF));
        Flush();
        std::string data = std::move(data_);
        data += std::string("\0;", 2);
        return data;
    }

  private:
    // A sub-block holds at most 255 bytes behind its length byte, so a full block is written at
    // once.
    void Byte(char byte) {
        block_.push_back(byte);
        if (block_.size() == 255) Flush();
    }
    void Flush() {
        if (block_.empty()) return;
        // The char conversion puts the length byte in front; sizes here run from 1 to 255, because
        // an empty block returns early.
        data_ += static_cast<char>(block_.size()) + block_;
        written_ += block_.size();
        block_.clear();
    }

    // Holds the bits not yet making a whole byte, lowest first; count_ is how many there are.
    std::uint64_t bits_ = 0;
    int count_ = 0;
    int codeSize_ = 3;
    // The next table entry a decoder would make; with codeSize_ and oldCode_ it follows the table
    // as Add explains.
    int avail_ = kClear + 2;
    int oldCode_ = -1;
    std::string block_;
    std::string data_;
    // Counts data bytes already in data_, without their length bytes.
    std::uint64_t written_ = 0;
};

// A screen descriptor with its colour table, then an image descriptor over the whole screen at
// 0,0, and the minimum code size of 2 that kClear rests on.
std::string GifStart(std::uint32_t width, std::uint32_t height) {
    // Four colours: paper, ink, red, blue.
    return "GIF89a" + LittleEndian(width, 2) + LittleEndian(height, 2) +
           std::string("\x81\0\0", 3) +
           std::string("\xEE\xEE\xE0\x10\x10\x10\xFF\0\0\0\0\xFF", 12) + "," + LittleEndian(0, 4) +
           LittleEndian(width, 2) + LittleEndian(height, 2) + std::string("\0\x02", 2);
}

void WriteGifPage(PageWriter& out) {
    GifCodes codes;
    std::mt19937 random(7);
    // A clear before each pixel code makes each pixel cost 6 bits: 8,699,840 pixels give
    // 52,199,040 bits, about 6.2 MiB of codes. One pixel in 8 is ink (1) and the rest are paper
    // (0).
    for (std::uint64_t i = 0; i < std::uint64_t{kA4Width} * kA4Height; ++i) {
        codes.Add(GifCodes::kClear);  // keeps the codes 3 bits long
        codes.Add(random() % 8 == 0 ? 1 : 0);
    }
    out.Write(GifStart(kA4Width, kA4Height) + codes.Finish());
}

void WriteGifLongestStrings(PageWriter& out) {
    GifCodes codes;
    // Rounds repeat until the data bytes reach 32 MiB, and the last round may pass that mark.
    while (codes.Bytes() < 32 * kMiB) {
        codes.Add(GifCodes::kClear);
        codes.Add(0);
        // Each new code names the entry being made, so a decoder builds it from the previous
        // string plus that string's first byte. Code 6 is two zeros and code n is n−4 zeros, so
        // the table fills up to 0x0FFF with its 4,091 zeros.
        for (int code = GifCodes::kClear + 2; code <= 0x0FFF; ++code) codes.Add(code);
        // With the table full and the width held at 12, each repeat of 0x0FFF costs 12 bits yet
        // stands for 4,091 zeros.
        for (int i = 0; i < 4000; ++i) codes.Add(0x0FFF);
    }
    out.Write(GifStart(kA4Width, kA4Height) + codes.Finish());
}

// A BMP's headers: rows of that many bits a pixel follow at 54, or for
// fewer than 16 bits behind a palette of two entries, black and white.
std::string BmpHeaders(std::uint32_t width, std::uint32_t height, std::uint16_t bits) {
    const std::string palette = bits < 16 ? std::string("\0\0\0\0\xFF\xFF\xFF\0", 8) : "";
    const auto offset = static_cast<std::uint32_t>(54 + palette.size());
    // Each row is padded to whole 4-byte words, (width*bits + 31)/32 words. For example,
    // 16,777,216 pixels at 1 bit give 2,097,152 bytes a row and 20 MiB for 10 rows; 8192 pixels at
    // 32 bits give 32 KiB a row and 512 MiB for 16,384 rows.
    const std::uint64_t rows = (std::uint64_t{width} * bits + 31) / 32 * 4 * height;
    // The declared file size counts the rows whether or not any follow.
    return "BM" + LittleEndian(static_cast<std::uint32_t>(offset + rows), 4) + LittleEndian(0, 4) +
           LittleEndian(offset, 4) + LittleEndian(40, 4) + LittleEndian(width, 4) +
           LittleEndian(height, 4) + LittleEndian(1, 2) + LittleEndian(bits, 2) +
           std::string(24, '\0') + palette;
}

void WriteBmpNoRows(PageWriter& out) {
    // Headers alone: they declare 512 MiB of rows (8192 × 16384 × 4 bytes), and none follow.
    out.Write(BmpHeaders(8192, 16384, 32));
}

// Rows as wide as the row bound allows without alpha, all black.
void WriteBmpWidestRows(PageWriter& out) {
    // kWidth/8 bytes is a full row with no padding, since 16,777,216 is a multiple of 32. The one
    // 2 MiB row is written 10 times.
    constexpr std::uint32_t kWidth = 16777216, kHeight = 10;
    out.Write(BmpHeaders(kWidth, kHeight, 1));
    const std::string row(kWidth / 8, '\0');
    for (std::uint32_t y = 0; y < kHeight; ++y) out.Write(row);
}

// A 16 x 16 grey JPEG as libjpeg writes it, that many comment segments of
// commentBytes each put in behind its start-of-image marker.
void WriteJpegBehind(PageWriter& out, std::uint64_t segments, std::uint16_t commentBytes) {
    // libjpeg makes the small image in memory; its first two bytes are the start-of-image marker
    // that the comments go behind.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // jpeg_mem_dest allocates buffer and sets length as compression ends; the buffer is copied
    // into a string and released with free below.
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(16, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const std::string jpeg(reinterpret_cast<const char*>(buffer), length);
    std::free(buffer);

    out.Write(jpeg.substr(0, 2));
    // The length field counts its own 2 bytes, so 65,533 comment bytes give 65,535, the most 16
    // bits hold, and 0 gives 2, a 4-byte segment.
    const auto segmentLength = static_cast<std::uint16_t>(commentBytes + 2);
    const std::string segment = std::string{'\xFF', '\xFE', static_cast<char>(segmentLength >> 8),
                                            static_cast<char>(segmentLength)} +
                                std::string(commentBytes, 'c');
    // Segments gather into batches of about 1 MiB before each Write, which avoids both 8,388,608
    // tiny writes and one 32 MiB string.
    std::string batch;
    for (std::uint64_t i = 0; i < segments; ++i) {
        batch += segment;
        if (batch.size() >= kMiB) {
            out.Write(batch);
            batch.clear();
        }
    }
    // Writes the leftover batch, which may be empty, then the rest of the image from after the
    // marker.
    out.Write(batch);
    out.Write(jpeg.substr(2));
}

}  // namespace

const std::vector<Family>& ImageFamilies() {
    return kImageFamilies;
}

fs::path WriteImagePage(const Family& family, const fs::path& pages, InputSize& size) {
    const std::string_view name = family.name;
    // Takes the text between "image-" and the next dash: "image-jpeg-page" finds its dash at 10
    // and gives "jpeg", so the file is p001.jpeg.
    const auto extension = name.substr(6, name.find('-', 6) - 6);  // after "image-"
    const fs::path path = pages / ("p001." + std::string(extension));
    // The scan PNGs are counted by reading the finished file back through a PageWriter on a
    // scratch file, which is then removed.
    if (name == "image-png-page" || name == "image-png-interlaced") {
        WriteScanPng(path, name == "image-png-interlaced");
        std::ifstream in(path, std::ios::binary);
        PageWriter counted(pages / "gzip-count");
        std::string piece(kMiB, '\0');
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
            counted.Write(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
        counted.Finish(size);
        fs::remove(pages / "gzip-count");
        return path;
    }
    PageWriter out(path);
    // At most one name matches, and every other family's file gets its size added by the Finish
    // below.
    if (name == "image-png-data-chunks") WritePngDataChunks(out);
    if (name == "image-png-past-rows") WritePngPastRows(out);
    if (name == "image-gif-page") WriteGifPage(out);
    if (name == "image-gif-longest-strings") WriteGifLongestStrings(out);
    if (name == "image-bmp-no-rows") WriteBmpNoRows(out);
    if (name == "image-bmp-widest-rows") WriteBmpWidestRows(out);
    // 512 × (4 + 65,533) gives 33,554,944 bytes of comments; the tiny case gives 8,388,608 × 4 =
    // 32 MiB.
    if (name == "image-jpeg-page") WriteJpegBehind(out, 512, 65533);
    if (name == "image-jpeg-tiny-segments") WriteJpegBehind(out, 8 * kMiB, 0);
    out.Finish(size);
    return path;
}

}  // namespace qv::bench
