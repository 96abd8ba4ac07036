/*
 * Writes one image as a page of its own. Write reserves object numbers for the page, its content
 * stream, the image XObject and, when there is one, the soft mask. The numbers come first because
 * the page dictionary refers to objects written after it. The image's stream data are copied from
 * their on-disk ranges rather than held in memory.
 */
#include "platform/pdf/PdfImagePage.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/PathText.h"
#include "platform/pdf/PdfSyntaxText.h"

namespace qv::platform {
namespace {

std::string Int(long long value) {
    char text[24];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

std::string Reference(int number) {
    return Int(number) + " 0 R";
}

std::string ColorSpaceOf(const PdfImage& image) {
    switch (image.colorSpace) {
        case PdfImage::ColorSpace::Gray:
            return "/DeviceGray";
        case PdfImage::ColorSpace::Rgb:
            return "/DeviceRGB";
        case PdfImage::ColorSpace::Cmyk:
            return "/DeviceCMYK";
        case PdfImage::ColorSpace::Indexed:
            break;
    }
    // The Indexed hival is the palette's entry count minus one: 256 RGB triples (768 bytes) give
    // 255.
    return "[/Indexed /DeviceRGB " + Int(static_cast<long long>(image.palette.size() / 3) - 1) +
           " " + PdfSyntaxText::HexString(image.palette) + "]";
}

// The dictionary is returned without its closing >>, so callers can append Filter, DecodeParms,
// Decode and SMask entries; WriteStream closes it.
std::string ImageDictionary(const PdfImage& image, const std::string& colorSpace,
                            std::uint64_t length) {
    return "<< /Type /XObject /Subtype /Image /Width " + Int(image.width) + " /Height " +
           Int(image.height) + " /ColorSpace " + colorSpace + " /BitsPerComponent " +
           Int(image.bitsPerComponent) + " /Length " + Int(static_cast<long long>(length));
}

// Copies each range in order, 64 KiB at a time. A short read throws instead of leaving a stream
// shorter than its /Length, and DrawImagePage then rolls the unit back.
void WriteData(PdfMergeWriter& out, const FileData& data, PageFileReader& reader) {
    std::vector<char> chunk(std::size_t{1} << 16);
    for (const auto& range : data.ranges) {
        std::uint64_t done = 0;
        while (done < range.length) {
            auto want = static_cast<std::size_t>(
                std::min<std::uint64_t>(chunk.size(), range.length - done));
            auto got = reader.Read(data.file, range.offset + done, chunk.data(), want);
            if (got != want)
                throw std::runtime_error("page data cut short: " + base::PathText::Of(data.file));
            out.Write(chunk.data(), got);
            done += got;
        }
    }
}

void WriteStream(PdfMergeWriter& out, int number, const std::string& dictionary,
                 const FileData& data, PageFileReader& reader) {
    out.BeginObject(number);
    out.Write(dictionary + " >>\nstream\n");
    WriteData(out, data, reader);
    out.Write("\nendstream");
    out.EndObject();
}

// A number as PDF content streams write it: fixed notation, at most four
// decimals, no trailing zeros, whatever the C locale says.
std::string FormatNumber(double value) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    if (ec != std::errc()) throw std::invalid_argument("number out of range");
    std::string number(text, end);
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
    return number == "-0" ? "0" : number;
}

}  // namespace

void PdfImagePage::Write(PdfMergeWriter& out, const PdfImage& image, PageFileReader& reader) {
    if (image.data.ranges.empty()) throw std::invalid_argument("image without data");
    // Soft masks need PDF 1.4 and 16-bit samples need 1.5. Only the unit's version is raised here;
    // the header takes the highest committed one.
    if (image.softMask) out.RaiseVersion(1, 4);
    if (image.bitsPerComponent == 16) out.RaiseVersion(1, 5);

    const auto width = FormatNumber(image.resolution.WidthInPoints(image.width));
    const auto height = FormatNumber(image.resolution.HeightInPoints(image.height));
    // An image is drawn in the unit square, so this cm matrix scales it to the page's width and
    // height in points, placed at the origin.
    const std::string content = "q\n" + width + " 0 0 " + height + " 0 0 cm\n/Im0 Do\nQ\n";

    const int page = out.NewObject();
    const int contents = out.NewObject();
    const int xobject = out.NewObject();
    // 0 stands for "no mask": NewObject's numbers start at 2, above the root pages node.
    const int mask = image.softMask ? out.NewObject() : 0;

    out.BeginObject(page);
    out.Write("<< /Type /Page /Parent " + Reference(out.UnitPagesNode()) + " /MediaBox [0 0 " +
              width + " " + height + "] /Resources << /XObject << /Im0 " + Reference(xobject) +
              " >> >> /Contents " + Reference(contents) + " >>");
    out.EndObject();

    out.BeginObject(contents);
    out.Write("<< /Length " + Int(static_cast<long long>(content.size())) + " >>\nstream\n" +
              content + "\nendstream");
    out.EndObject();

    auto dictionary = ImageDictionary(image, ColorSpaceOf(image), image.data.Bytes());
    dictionary +=
        image.filter == PdfImage::Filter::Dct ? " /Filter /DCTDecode" : " /Filter /FlateDecode";
    // Predictor 15 declares PNG row filters chosen per row. Colors, BitsPerComponent and Columns
    // must match the data for a reader to undo them.
    if (image.pngPredictor)
        dictionary += " /DecodeParms << /Predictor 15 /Colors " + Int(image.Colors()) +
                      " /BitsPerComponent " + Int(image.bitsPerComponent) + " /Columns " +
                      Int(image.width) + " >>";
    // Swapping each component's decode range turns the inverted samples back.
    if (image.invertedCmyk) dictionary += " /Decode [1 0 1 0 1 0 1 0]";
    if (mask != 0) dictionary += " /SMask " + Reference(mask);
    WriteStream(out, xobject, dictionary, image.data, reader);
    if (mask != 0) {
        auto maskDictionary = ImageDictionary(image, "/DeviceGray", image.softMask->Bytes()) +
                              " /Filter /FlateDecode";
        WriteStream(out, mask, maskDictionary, *image.softMask, reader);
    }
    out.AddPage(page);
}

}  // namespace qv::platform
