// The merge's memory does not grow with the page files: page data stays on
// disk until the edition is written, PNG rows are decoded as they stream,
// and page files past a bound are refused with the reason, quickly and
// without being decoded. The live heap is sampled while the merge runs (the
// sanitizers' own count when they run: their quarantine keeps freed memory
// resident, so the resident size would say little).

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/pdf/HandMadeImage.h"
#include "platform/pdf/HandMadePdf.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfImage.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

std::uint64_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The most the live heap grew above its level at the start while work ran,
// sampled every millisecond. (No repair runs in this file's merges: a fork
// beside this thread is not safe under the sanitizers.)
std::uint64_t PeakHeapGrowth(const std::function<void()>& work) {
    const auto start = LiveHeapBytes();
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> peak{start};
    std::thread probe([&] {
        while (!done) {
            auto now = LiveHeapBytes();
            if (now > peak) peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done = true;
    probe.join();
    auto end = LiveHeapBytes();
    if (end > peak) peak = end;
    return peak - start;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void AppendBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void AppendChunk(std::string& png, const char* type, const std::string& data) {
    AppendBigEndian32(png, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    AppendBigEndian32(
        png, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                              static_cast<uInt>(body.size()))));
}

// A PNG of all-zero rows (filter byte included), compressed as it is made:
// rawBytes of them, those of every pass when interlaced.
std::string ZeroPngOf(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                      bool interlaced, std::uint64_t rawBytes) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    AppendBigEndian32(header, width);
    AppendBigEndian32(header, height);
    header += {static_cast<char>(depth), static_cast<char>(colorType), 0, 0,
               static_cast<char>(interlaced ? 1 : 0)};
    AppendChunk(png, "IHDR", header);
    z_stream z{};
    deflateInit(&z, 1);
    std::vector<unsigned char> zeros(1 << 16, 0);
    std::vector<unsigned char> out(1 << 16);
    std::string data;
    for (std::uint64_t left = rawBytes;;) {
        const bool last = left == 0;
        const auto piece = std::min<std::uint64_t>(left, zeros.size());
        left -= piece;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(piece);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            data.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (last) break;
    }
    deflateEnd(&z);
    AppendChunk(png, "IDAT", data);
    AppendChunk(png, "IEND", "");
    return png;
}

std::string ZeroPng(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                    std::uint64_t rowBytes) {
    return ZeroPngOf(width, height, depth, colorType, false, (rowBytes + 1) * height);
}

// The same interlaced, of pixelBytes a pixel.
std::string ZeroInterlacedPng(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                              std::uint64_t pixelBytes) {
    std::uint64_t raw = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint64_t columns = PNG_PASS_COLS(width, pass);
        if (columns > 0) raw += PNG_PASS_ROWS(height, pass) * (1 + columns * pixelBytes);
    }
    return ZeroPngOf(width, height, depth, colorType, true, raw);
}

std::string LittleEndian(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// The start of a GIF: a logical screen and one image of the given size.
std::string GifHeader(std::uint16_t width, std::uint16_t height) {
    return "GIF89a" + LittleEndian(width, 2) + LittleEndian(height, 2) + std::string("\0\0\0", 3) +
           "," + LittleEndian(0, 4) + LittleEndian(width, 2) + LittleEndian(height, 2) +
           std::string("\0\x02", 2);
}

// The headers of a 24-bit BMP of the given size, without its pixels.
std::string BmpHeader(std::uint32_t width, std::uint32_t height) {
    return "BM" + LittleEndian(54, 4) + LittleEndian(0, 4) + LittleEndian(54, 4) +
           LittleEndian(40, 4) + LittleEndian(width, 4) + LittleEndian(height, 4) +
           LittleEndian(1, 2) + LittleEndian(24, 2) + std::string(24, '\0');
}

// A PDF whose page tree lists pages one page object each.
void WritePdfOfPages(const fs::path& path, int pages) {
    std::string kids;
    std::vector<std::string> more;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(i + 4) + " 0 R ";
        more.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>", "null"};
    objects.insert(objects.end(), more.begin(), more.end());
    test::WriteHandMadePdf(path, objects);
}

// A one-page PDF whose page holds an array of that many numbers; with
// objectStreams, qpdf moves it into a compressed object stream (a few
// kilobytes for all of them).
void WritePdfWithLongArray(const fs::path& path, std::size_t elements, bool objectStreams) {
    std::string array = "[";
    for (std::size_t i = 0; i < elements; ++i) array += "1 ";
    array += "]";
    auto plain = objectStreams ? fs::path(path.string() + ".plain") : path;
    test::WriteHandMadePdf(
        plain, test::OnePageObjects(
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Long 4 0 R >>", {array}));
    if (!objectStreams) return;
    auto qpdf = test::RunCommand(
        {"qpdf", "--object-streams=generate", test::ToolPath(plain), test::ToolPath(path)});
    if (qpdf.exitCode != 0) throw std::runtime_error("qpdf failed");
    fs::remove(plain);
}

// A one-page PDF whose cross-reference stream (entries of 6 bytes) holds
// its few entries, then extraBytes of zeros: a few kilobytes compressed.
void WritePdfWithLongXrefStream(const fs::path& path, std::size_t extraBytes) {
    std::string pdf = "%PDF-1.5\n";
    std::string rows("\0\0\0\0\0\xFF", 6);
    for (const auto& object :
         test::OnePageObjects("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>")) {
        std::string row(1, '\1');
        AppendBigEndian32(row, static_cast<std::uint32_t>(pdf.size()));
        rows += row + '\0';
        pdf += std::to_string(rows.size() / 6 - 1) + " 0 obj\n" + object + "\nendobj\n";
    }
    const auto xref = pdf.size();
    rows += std::string("\1", 1);
    AppendBigEndian32(rows, static_cast<std::uint32_t>(xref));
    rows += '\0';
    rows += std::string(extraBytes, '\0');
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string data(size, '\0');
    compress(reinterpret_cast<Bytef*>(data.data()), &size,
             reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()));
    data.resize(size);
    pdf += "4 0 obj\n<< /Type /XRef /Size 5 /W [1 4 1] /Root 1 0 R /Filter /FlateDecode /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    WriteBytes(path, pdf);
}

struct HostileCase {
    const char* name;
    const char* extension;
    std::function<void(const fs::path&)> make;
    const char* reason;
};

TEST(PdfMergeMemoryTest, PageFilesPastABoundAreRefusedWithTheReasonAndTheRestMerged) {
    const HostileCase cases[] = {
        {"PNG of 8192 x 8200 16-bit RGBA pixels, all zero (a 1 MB bomb)", "png",
         [](const fs::path& p) { WriteBytes(p, ZeroPng(8192, 8200, 16, 6, 8192 * 8)); },
         "image of 8,192 \u00d7 8,200 pixels decodes to 513 MiB of samples: more than the 512 MiB "
         "a page image the merge decodes may have"},
        {"PNG claiming 65536 x 65536 pixels", "png",
         [](const fs::path& p) { WriteBytes(p, ZeroPng(65536, 65536, 1, 0, 0)); },
         "image of 65,536 \u00d7 65,536 pixels: more than the 268,435,456 pixels a page image may "
         "have"},
        {"GIF of 12000 x 12000 pixels in a few bytes", "gif",
         [](const fs::path& p) {
             WriteBytes(p, GifHeader(12000, 12000) + "\x02\x02\x44\x01\x00;");
         },
         "image of 12,000 \u00d7 12,000 pixels decodes to 550 MiB of samples: more than the 512 "
         "MiB a page image the merge decodes may have"},
        {"BMP header claiming 16384 x 16384 pixels", "bmp",
         [](const fs::path& p) { WriteBytes(p, BmpHeader(16384, 16384)); },
         "image of 16,384 \u00d7 16,384 pixels decodes to 768 MiB of samples: more than the 512 "
         "MiB a page image the merge decodes may have"},
        {"JPEG whose frame claims 60000 x 60000 pixels", "jpg",
         [](const fs::path& p) {
             auto jpeg = test::ReadFileBytes(test::PdfFixtures() / "rgb.jpg");
             auto frame = jpeg.find("\xFF\xC0");
             if (frame == std::string::npos) throw std::runtime_error("no SOF0 in rgb.jpg");
             jpeg.replace(frame + 5, 4, "\xEA\x60\xEA\x60");  // height, width
             WriteBytes(p, jpeg);
         },
         "image of 60,000 \u00d7 60,000 pixels: more than the 268,435,456 pixels a page image may "
         "have"},
        {"PDF of 10001 pages", "pdf",
         [](const fs::path& p) {
             WritePdfOfPages(p, static_cast<int>(PdfGenerator::kMaxPagesPerFile) + 1);
         },
         "PDF with more than 10000 pages"},
        {"PDF declaring 500001 objects", "pdf",
         [](const fs::path& p) {
             test::WritePdfDeclaringObjects(p, PdfGenerator::kMaxPdfObjects + 1);
         },
         "PDF with more than 500000 objects"},
        {"PDF whose cross-reference stream inflates to 8 MB", "pdf",
         [](const fs::path& p) { WritePdfWithLongXrefStream(p, 8 << 20); },
         "PDF with more than 500000 objects"},
        {"PDF holding an array of 300000 numbers", "pdf",
         [](const fs::path& p) { WritePdfWithLongArray(p, 300000, false); },
         "PDF too large to parse (over 600000 elements, or 262144 in one array or dictionary)"},
        {"PDF holding 700000 numbers in a compressed object stream", "pdf",
         [](const fs::path& p) {
             WritePdfWithLongArray(p, PdfGenerator::kMaxPdfElements + 100000, true);
         },
         "PDF too large to parse (over 600000 elements, or 262144 in one array or dictionary)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto before = test::CopyFixture(dir, "three.pdf", "X_20250308001.pdf").string();
        auto hostile = dir / (std::string("X_20250308002.") + c.extension);
        c.make(hostile);
        auto after = test::CopyFixture(dir, "rgb.jpg", "X_20250308003.jpg").string();
        auto out = (dir / "edition.pdf").string();

        PdfGenerateResult result;
        const auto start = std::chrono::steady_clock::now();
        auto growth = PeakHeapGrowth([&] {
            result = PdfGenerator::GenerateFromFiles({before, hostile.string(), after}, out);
        });
        const auto took = std::chrono::steady_clock::now() - start;

        ASSERT_TRUE(result.Success());
        EXPECT_EQ(result.MergedFiles(), (std::vector<std::string>{before, after}));
        ASSERT_EQ(result.Refused().size(), 1u);
        EXPECT_EQ(result.Refused()[0].path, hostile.string());
        EXPECT_EQ(result.Refused()[0].reason, c.reason);
        EXPECT_EQ(result.TotalPages(), 4);
        EXPECT_EQ(test::QpdfCheck(out), 0);
        EXPECT_TRUE(fs::exists(hostile)) << "a refused page file is kept";
        EXPECT_LT(growth, 64 * kMiB);
        // Not a performance target: only a refusal that decoded the file
        // first would take this long.
        EXPECT_LT(took, std::chrono::seconds(60));
        EXPECT_EQ(test::FolderEntries(dir.Path()).size(), 4u) << "a scratch file was left";
    }
}

// Streams far larger than the memory the merge may take go into the
// edition in pieces: a JPEG (its file is its stream), a PDF page whose
// content stream is as large, and the same page encrypted (its stream
// decrypted on the way). The first two are sparse, so they cost no disk.
TEST(PdfMergeMemoryTest, StreamsLargerThanMemoryAreCopiedInPieces) {
    constexpr std::uint64_t kStreamBytes = 160 * kMiB;
    test::TempDir dir;
    auto before = test::CopyFixture(dir, "three.pdf", "X_20250308001.pdf").string();
    auto jpeg = (dir / "X_20250308002.jpg").string();
    fs::copy_file(test::PdfFixtures() / "rgb.jpg", jpeg);
    const auto jpegHead = test::ReadFileBytes(jpeg);
    fs::resize_file(jpeg, kStreamBytes);
    auto pdf = (dir / "X_20250308003.pdf").string();
    const std::string text = "BT /F1 24 Tf 20 40 Td (Streamed) Tj ET";
    test::WriteHandMadePdf(
        pdf,
        test::OnePageObjects(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources "
            "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
            "/Helvetica >> >> >> /Contents [4 0 R 5 0 R] >>",
            {"<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream"}),
        kStreamBytes);
    auto encrypted = (dir / "X_20250308004.pdf").string();
    ASSERT_EQ(
        test::RunCommand({"qpdf", "--compress-streams=n", "--object-streams=disable", "--encrypt",
                          "", "owner", "256", "--", test::ToolPath(pdf), test::ToolPath(encrypted)})
            .exitCode,
        0);
    const std::vector<std::string> inputs = {before, jpeg, pdf, encrypted};
    auto out = dir / "edition.pdf";

    PdfGenerateResult result;
    auto growth =
        PeakHeapGrowth([&] { result = PdfGenerator::GenerateFromFiles(inputs, out.string()); });

    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.MergedFiles(), inputs);
    EXPECT_TRUE(result.Refused().empty());
    ASSERT_EQ(result.TotalPages(), 6);
    EXPECT_LT(growth, 64 * kMiB) << "a stream held in memory: " << growth / kMiB << " MiB";
    EXPECT_EQ(test::QpdfCheck(out), 0);

    // The JPEG's page draws the whole file; each PDF page its text and the
    // whole of its large stream, in the clear.
    QPDF edition;
    edition.processFile(out.string().c_str());
    auto pages = QPDFPageDocumentHelper(edition).getAllPages();
    ASSERT_EQ(pages.size(), 6u);
    auto rawData = [&](QPDFObjectHandle stream) {
        return test::RunCommand({"qpdf", "--show-object=" + stream.getObjGen().unparse(' '),
                                 "--raw-stream-data", test::ToolPath(out)})
            .output;
    };
    auto image = pages[3].getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
    ASSERT_TRUE(image.isStream());
    EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), 40);
    EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), 20);
    {
        auto raw = rawData(image);
        ASSERT_EQ(raw.size(), kStreamBytes);
        EXPECT_TRUE(raw.compare(0, jpegHead.size(), jpegHead) == 0) << "the JPEG's bytes changed";
        EXPECT_EQ(raw.find_first_not_of('\0', jpegHead.size()), std::string::npos);
    }
    for (std::size_t page : {4u, 5u}) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        auto contents = pages[page].getObjectHandle().getKey("/Contents");
        ASSERT_TRUE(contents.isArray());
        ASSERT_EQ(contents.getArrayNItems(), 2);
        EXPECT_EQ(rawData(contents.getArrayItem(0)), text);
        auto raw = rawData(contents.getArrayItem(1));
        EXPECT_EQ(raw.size(), kStreamBytes);
        EXPECT_EQ(raw.find_first_not_of('\0'), std::string::npos) << "not decrypted";
    }
}

// Many large pages of every kind: the live heap stays at a few pages' worth
// while the edition holds them all, in order, each JPEG byte for byte.
TEST(PdfMergeMemoryTest, LongEditionOfLargePagesMergesInFlatMemory) {
    test::TempDir dir;
    auto make = [&](const std::string& name, const std::vector<std::string>& argv,
                    const std::string& format = "") {
        auto path = dir / name;
        std::vector<std::string> command = {"convert"};
        command.insert(command.end(), argv.begin(), argv.end());
        command.push_back(format + test::ToolPath(path));
        if (test::RunCommand(command).exitCode != 0) throw std::runtime_error("convert failed");
        return path;
    };
    // Noise, so that nothing compresses: each file is as large as its pixels.
    const auto jpeg =
        make("noise.jpg", {"-size", "1200x1600", "xc:gray", "+noise", "Random", "-quality", "95"});
    const auto png =
        make("noise.png", {"-size", "1000x1400", "xc:gray", "+noise", "Random", "-depth", "8"},
             "PNG24:");
    const auto alpha = make("alpha.png",
                            {"-size", "800x800", "xc:gray", "+noise", "Random", "-alpha", "set",
                             "-channel", "A", "-evaluate", "set", "50%", "+channel"},
                            "PNG32:");
    const auto pdf = test::PdfFixtures() / "three.pdf";
    const fs::path pages = dir / "pages";
    fs::create_directory(pages);

    constexpr int kRounds = 20;
    std::vector<std::string> inputs;
    std::uint64_t inputBytes = 0;
    for (int i = 0; i < kRounds; ++i) {
        for (const auto& source : {jpeg, png, alpha, pdf}) {
            auto to = pages / ("X_20250308" + std::to_string(100 + inputs.size()) +
                               source.extension().string());
            fs::copy_file(source, to);
            inputs.push_back(to.string());
            inputBytes += fs::file_size(to);
        }
    }
    const auto out = dir / "edition.pdf";

    PdfGenerateResult result;
    auto growth =
        PeakHeapGrowth([&] { result = PdfGenerator::GenerateFromFiles(inputs, out.string()); });

    ASSERT_TRUE(result.Success());
    EXPECT_EQ(result.MergedFiles(), inputs);
    EXPECT_TRUE(result.Refused().empty());
    ASSERT_EQ(result.TotalPages(), kRounds * 6);
    EXPECT_EQ(test::QpdfCheck(out), 0);
    EXPECT_LT(growth, inputBytes / 5) << "page data held in memory: " << growth / kMiB << " MiB of "
                                      << inputBytes / kMiB << " MiB";
    // Pages in input order: each round is a JPEG, a PNG, an RGBA PNG (sizes
    // in points at 72 dpi) and the three pages of three.pdf.
    auto sizes = test::PdfInfoPageSizes(out);
    auto three = test::PdfInfoPageSizes(pdf);
    ASSERT_EQ(sizes.size(), static_cast<std::size_t>(kRounds * 6));
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        EXPECT_NEAR(sizes[i * 6].width, 1200, 0.5);
        EXPECT_NEAR(sizes[i * 6 + 1].width, 1000, 0.5);
        EXPECT_NEAR(sizes[i * 6 + 2].width, 800, 0.5);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(sizes[i * 6 + 3 + p].width, three[p].width);
    }
    // The JPEGs go in as they are.
    auto images = test::RunCommand({"pdfimages", "-list", test::ToolPath(out)}).output;
    const auto original = test::ReadFileBytes(jpeg);
    int jpegs = 0;
    std::istringstream lines(images);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        fields >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >>
            object;
        if (enc != "jpeg") continue;
        ++jpegs;
        auto raw = test::RunCommand(
            {"qpdf", "--show-object=" + object, "--raw-stream-data", test::ToolPath(out)});
        EXPECT_TRUE(raw.output == original) << "JPEG of object " << object << " changed";
    }
    EXPECT_EQ(jpegs, kRounds);
    EXPECT_EQ(
        test::FolderEntries(dir.Path()),
        (std::vector<std::string>{"alpha.png", "edition.pdf", "noise.jpg", "noise.png", "pages"}))
        << "a scratch file was left";
}

// Merges the one image page in dir and expects it whole, in a few rows of
// memory, leaving nothing beside the page and the edition.
void ExpectMergedInAFewRows(const test::TempDir& dir, const fs::path& page, double width,
                            double height) {
    const auto out = (dir / "edition.pdf").string();
    PdfGenerateResult result;
    const auto growth =
        PeakHeapGrowth([&] { result = PdfGenerator::GenerateFromFiles({page.string()}, out); });

    ASSERT_TRUE(result.Success());
    EXPECT_TRUE(result.Refused().empty());
    EXPECT_EQ(test::QpdfCheck(out), 0);
    const auto sizes = test::PdfInfoPageSizes(out);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].width, width);
    EXPECT_EQ(sizes[0].height, height);
    EXPECT_LT(growth, 32 * kMiB) << "the image was decoded whole: " << growth / kMiB << " MiB";
    EXPECT_EQ(test::FolderEntries(dir.Path()),
              (std::vector<std::string>{page.filename().string(), "edition.pdf"}))
        << "a scratch or spool file was left";
}

// A broadsheet page scanned at 300 dpi (33 million pixels) with an alpha
// channel: decoded row by row, so it passes in a few rows of memory. The
// same interlaced has its passes put aside on disk, not decoded whole.
TEST(PdfMergeMemoryTest, BroadsheetScanIsDecodedAsItStreams) {
    constexpr std::uint32_t kWidth = 4960, kHeight = 6600;
    struct Case {
        const char* name;
        std::string png;
    };
    const Case cases[] = {
        {"RGBA", ZeroPng(kWidth, kHeight, 8, 6, kWidth * 4)},
        {"RGBA, interlaced", ZeroInterlacedPng(kWidth, kHeight, 8, 6, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        auto page = dir / "X_20250308001.png";
        WriteBytes(page, c.png);
        ExpectMergedInAFewRows(dir, page, kWidth, kHeight);
    }
}

// A BMP of 144 million pixels (432 MB of samples), stored bottom up: read
// from the file a block of rows at a time, last row first, and encoded as
// the rows come, so it passes in a few rows of memory. The file is sparse:
// its rows are all zeros, the palette's first colour.
TEST(PdfMergeMemoryTest, LargeBmpIsReadRowByRow) {
    test::TempDir dir;
    constexpr std::int32_t kSide = 12000;
    test::BmpFile bmp;
    bmp.width = kSide;
    bmp.height = kSide;
    bmp.bits = 8;
    for (int i = 0; i < 256; ++i) bmp.palette += std::string{'\x40', '\x20', '\x10', '\0'};
    const auto page = dir / "X_20250308001.bmp";
    const auto headers = bmp.Headers();
    WriteBytes(page, headers);
    fs::resize_file(page, headers.size() + std::uint64_t{kSide} * kSide);
    ExpectMergedInAFewRows(dir, page, kSide, kSide);
}

// A GIF of the same size, one colour in the longest strings, plain and
// interlaced: its rows encoded as they are drawn, an interlaced frame's
// spooled to disk first, so it too passes in a few rows of memory.
TEST(PdfMergeMemoryTest, BroadsheetGifIsDecodedAsItStreams) {
    constexpr std::uint16_t kWidth = 4960, kHeight = 6600;
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        test::TempDir dir;
        test::GifParts gif;
        gif.screenWidth = gif.width = kWidth;
        gif.screenHeight = gif.height = kHeight;
        gif.globalPalette = std::string("\xFF\0\0\0\0\xFF", 6);
        gif.interlaced = interlaced;
        gif.codes = test::LongestGifStrings(20000);
        auto page = dir.Write("X_20250308001.gif", test::HandMadeGif(gif));
        ExpectMergedInAFewRows(dir, page, kWidth, kHeight);
    }
}

}  // namespace
}  // namespace qv::platform
