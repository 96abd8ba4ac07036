#include "platform/pdf/PdfImagePage.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <charconv>
#include <memory>
#include <stdexcept>

#include "platform/pdf/FileDataProvider.h"

namespace qv::platform {
namespace {

using Object = QPDFObjectHandle;

Object ColorSpaceOf(const PdfImage& image) {
    switch (image.colorSpace) {
        case PdfImage::ColorSpace::Gray:
            return Object::newName("/DeviceGray");
        case PdfImage::ColorSpace::Rgb:
            return Object::newName("/DeviceRGB");
        case PdfImage::ColorSpace::Cmyk:
            return Object::newName("/DeviceCMYK");
        case PdfImage::ColorSpace::Indexed:
            break;
    }
    auto indexed = Object::newArray();
    indexed.appendItem(Object::newName("/Indexed"));
    indexed.appendItem(Object::newName("/DeviceRGB"));
    indexed.appendItem(Object::newInteger(static_cast<long long>(image.palette.size() / 3) - 1));
    indexed.appendItem(Object::newString(image.palette));
    return indexed;
}

Object NewImageStream(QPDF& pdf, int width, int height, int bits, Object colorSpace) {
    auto stream = pdf.newStream();
    auto dict = stream.getDict();
    dict.replaceKey("/Type", Object::newName("/XObject"));
    dict.replaceKey("/Subtype", Object::newName("/Image"));
    dict.replaceKey("/Width", Object::newInteger(width));
    dict.replaceKey("/Height", Object::newInteger(height));
    dict.replaceKey("/ColorSpace", colorSpace);
    dict.replaceKey("/BitsPerComponent", Object::newInteger(bits));
    return stream;
}

Object ImageXObject(QPDF& pdf, const PdfImage& image,
                    const std::shared_ptr<PageFileReader>& reader) {
    auto stream =
        NewImageStream(pdf, image.width, image.height, image.bitsPerComponent, ColorSpaceOf(image));
    auto parms = Object::newNull();
    if (image.pngPredictor) {
        parms = Object::newDictionary();
        parms.replaceKey("/Predictor", Object::newInteger(15));
        parms.replaceKey("/Colors", Object::newInteger(image.Colors()));
        parms.replaceKey("/BitsPerComponent", Object::newInteger(image.bitsPerComponent));
        parms.replaceKey("/Columns", Object::newInteger(image.width));
    }
    auto filter =
        Object::newName(image.filter == PdfImage::Filter::Dct ? "/DCTDecode" : "/FlateDecode");
    stream.replaceStreamData(std::make_shared<FileDataProvider>(image.data, reader), filter, parms);

    if (image.invertedCmyk) {
        auto decode = Object::newArray();
        for (int i = 0; i < 4; ++i) {
            decode.appendItem(Object::newInteger(1));
            decode.appendItem(Object::newInteger(0));
        }
        stream.getDict().replaceKey("/Decode", decode);
    }
    if (image.softMask) {
        auto mask = NewImageStream(pdf, image.width, image.height, image.bitsPerComponent,
                                   Object::newName("/DeviceGray"));
        mask.replaceStreamData(std::make_shared<FileDataProvider>(*image.softMask, reader),
                               Object::newName("/FlateDecode"), Object::newNull());
        stream.getDict().replaceKey("/SMask", mask);
    }
    return stream;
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

void PdfImagePage::Append(QPDF& pdf, const PdfImage& image, PDFVersion& minimumVersion,
                          const std::shared_ptr<PageFileReader>& reader) {
    if (image.data.ranges.empty()) throw std::invalid_argument("image without data");
    if (image.softMask) minimumVersion.updateIfGreater(PDFVersion(1, 4));
    if (image.bitsPerComponent == 16) minimumVersion.updateIfGreater(PDFVersion(1, 5));

    auto width = FormatNumber(image.resolution.WidthInPoints(image.width));
    auto height = FormatNumber(image.resolution.HeightInPoints(image.height));
    auto content = pdf.newStream("q\n" + width + " 0 0 " + height + " 0 0 cm\n/Im0 Do\nQ\n");

    auto xobjects = Object::newDictionary();
    xobjects.replaceKey("/Im0", ImageXObject(pdf, image, reader));
    auto resources = Object::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    auto mediaBox = Object::newArray();
    mediaBox.appendItem(Object::newInteger(0));
    mediaBox.appendItem(Object::newInteger(0));
    mediaBox.appendItem(Object::newReal(width));
    mediaBox.appendItem(Object::newReal(height));

    auto page = Object::newDictionary();
    page.replaceKey("/Type", Object::newName("/Page"));
    page.replaceKey("/MediaBox", mediaBox);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", content);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

}  // namespace qv::platform
