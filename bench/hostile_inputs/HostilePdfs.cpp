/*
 * Builds the merge families' PDF page files by writing PDF syntax as text, object by object. Each
 * *Objects function returns a list whose index i holds the body of object i + 1. Placeholders keep
 * a slot whose body needs numbers not yet assigned. WritePdf numbers the objects, records each
 * byte offset and ends the file with a classic cross-reference table and trailer. The
 * object-stream chain needs compressed objects and a cross-reference stream, so
 * WriteObjectStreamChain assembles its own bytes. WritePdfPages makes each source file once in the
 * shared folder, then hard-links it into the task folder once per page.
 */
#include "HostilePdfs.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace qv::bench {
namespace {

namespace fs = std::filesystem;

// Object i + 1 is objects[i]; object 1 is the catalog.
void WritePdf(const fs::path& path, const std::vector<std::string>& objects) {
    // Binary mode keeps every '\n' one byte, so the running count in at equals the true file
    // offset each cross-reference entry must give.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::uint64_t at = 0;
    auto put = [&](const std::string& text) {
        out << text;
        at += text.size();
    };
    std::vector<std::uint64_t> offsets;
    put("%PDF-1.4\n");
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the "N 0 obj" line, which is where the table must point.
        offsets.push_back(at);
        put(std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n");
    }
    const auto xref = at;
    // One subsection starting at object 0, whose entry heads the free list; the listed objects
    // follow in number order.
    put("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (auto offset : offsets) {
        // Each entry is exactly 20 bytes: ten offset digits, a space, five generation digits, " n"
        // and a space-newline ending; 24 leaves room for the terminating NUL.
        char line[24];
        std::snprintf(line, sizeof line, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offset));
        put(line);
    }
    put("trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    // A failed write sets the stream's state and keeps it, so one check after the last put covers
    // every write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// /Length counts the data alone; the newlines around it belong to the stream and endstream
// keywords. For example, "abc" gives /Length 3.
std::string Stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Numbers(3) gives "[1 1 1 ]": count elements, each two bytes of text.
std::string Numbers(std::size_t count) {
    std::string array = "[";
    for (std::size_t i = 0; i < count; ++i) array += "1 ";
    return array + "]";
}

// A news page: 25 fonts with widths, 60 links, text in every font.
std::vector<std::string> NewsPageObjects() {
    // Object 3, the page, starts empty because its dictionary lists fonts, contents and
    // annotations whose numbers are known only once they are added.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
    std::string fonts;
    std::string content = "BT 11 TL 36 806 Td\n";
    // Fonts take objects 4 to 28; number is read before push_back, so it is the number the font
    // object then receives.
    for (int f = 0; f < 25; ++f) {
        const int number = static_cast<int>(objects.size()) + 1;
        fonts += "/F" + std::to_string(f) + " " + std::to_string(number) + " 0 R ";
        std::string widths = "[";
        // Widths run from 400 to 699 and vary with both character and font.
        for (int c = 0; c < 256; ++c) widths += std::to_string(400 + (c * 37 + f) % 300) + " ";
        objects.push_back(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 "
            "/LastChar 255 /Widths " +
            widths + "] >>");
        // The ' operator moves down by the leading of 11 set above and shows the string, giving
        // one line per font.
        content += "/F" + std::to_string(f) + " 9 Tf (Line in font " + std::to_string(f) +
                   " of the page) '\n";
    }
    content += "ET\n";
    // With 25 fonts the content stream is object 29 and the link annotations are objects 30 to 89.
    const int contents = static_cast<int>(objects.size()) + 1;
    objects.push_back(Stream(content));
    std::string annots;
    for (int i = 0; i < 60; ++i) {
        annots += std::to_string(objects.size() + 1) + " 0 R ";
        // Link i spans i*12 to i*12+10 vertically, so link 59 sits at 708 to 718, inside the
        // 842-high page.
        objects.push_back("<< /Type /Annot /Subtype /Link /Rect [36 " + std::to_string(i * 12) +
                          " 200 " + std::to_string(i * 12 + 10) +
                          "] /A << /S /URI /URI (https://example.org/a" + std::to_string(i) +
                          ") >> >>");
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << " +
                 fonts + ">> >> /Contents " + std::to_string(contents) + " 0 R /Annots [" + annots +
                 "] >>";
    return objects;
}

// A one-page file whose page refers to arrays of these many numbers.
std::vector<std::string> ArraysObjects(const std::vector<std::size_t>& sizes) {
    std::string refs;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
    for (auto size : sizes) {
        refs += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back(Numbers(size));
    }
    // The page lists every array under /Long, so reading the page reaches all of them; three sizes
    // give arrays 4, 5 and 6.
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Long [" + refs + "] >>";
    return objects;
}

std::vector<std::string> ManyPagesObjects(std::size_t pages, const char* fieldName) {
    std::string kids;
    std::string fields;
    // Object 3 is the /AcroForm dictionary; without a field name it stays an unreferenced empty
    // dictionary, so pages start at object 4 either way.
    std::vector<std::string> objects = {fieldName != nullptr
                                            ? "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"
                                            : "<< /Type /Catalog /Pages 2 0 R >>",
                                        "", "<< >>"};
    for (std::size_t i = 0; i < pages; ++i) {
        // With fields each page takes two objects, the page at 4 + 2i and its widget right after;
        // without fields, pages are 4, 5, 6 and so on.
        const auto page = objects.size() + 1;
        kids += std::to_string(page) + " 0 R ";
        if (fieldName == nullptr) {
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
            continue;
        }
        fields += std::to_string(page + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" +
                          std::to_string(page + 1) + " 0 R] >>");
        // Every widget gets the same /T, so all fields share one name; /P points back to its page.
        objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + std::string(fieldName) +
                          ") /Rect [10 10 150 40] /P " + std::to_string(page) + " 0 R >>");
    }
    // The page tree is flat: one /Pages node whose /Kids lists every page, with /Count equal to
    // pages.
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    if (fieldName != nullptr) objects[2] = "<< /Fields [" + fields + "] >>";
    return objects;
}

std::vector<std::string> ChainObjects(std::size_t links) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Chain 4 0 R >>"};
    for (std::size_t i = 0; i < links; ++i)
        objects.push_back(i + 1 < links ? "[" + std::to_string(i + 5) + " 0 R]" : "[]");
    return objects;
}

std::vector<std::string> DeepTreeObjects(std::size_t levels) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    // The node at level k is object k + 2 and points to object k + 3, so the last node's kid is
    // the page, object levels + 2 (5002 for 5000 levels); every node claims /Count 1.
    for (std::size_t level = 0; level < levels; ++level)
        objects.push_back("<< /Type /Pages /Kids [" + std::to_string(level + 3) +
                          " 0 R] /Count 1 >>");
    // The page has no /Parent; it is reached only by descending the kids.
    objects.push_back("<< /Type /Page /MediaBox [0 0 200 100] >>");
    return objects;
}

void PutBigEndian(std::string& out, std::uint64_t value, int bytes) {
    // Writes the low bytes of value, most significant first: 0x0102 in 5 bytes gives 00 00 00 01
    // 02. Bits above the byte count are dropped.
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
}

// A page whose dictionary reaches the first of links object streams; each
// stream's /Length is an object compressed in the next one, so reading the
// first reads them all, the PDF library going one call deeper for each.
void WriteObjectStreamChain(const fs::path& path, int links) {
    std::string pdf = "%PDF-1.5\n";
    // Numbers run up to 4 + 2*links, the cross-reference stream; offsets[n] stays 0 for object 0
    // and the compressed objects.
    std::vector<std::uint64_t> offsets(static_cast<std::size_t>(4 + 2 * links + 1), 0);
    auto add = [&](int number, const std::string& body) {
        offsets[static_cast<std::size_t>(number)] = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /X 5 0 R >>");
    // Stream 4 + 2i holds object 5 + 2i: the length of stream 4 + 2(i - 1).
    std::vector<std::string> data;
    // The starting value becomes object 5, the one page 3's /X refers to, since no stream comes
    // before stream 4.
    std::size_t previous = 42;
    for (int i = 0; i < links; ++i) {
        // Each stream holds the pair "number 0", then the integer at offset 0 after /First. For
        // example, i = 0 gives "5 0 42", and i = 1 gives "7 0 6", 6 being data[0]'s size.
        data.push_back(std::to_string(5 + 2 * i) + " 0 " + std::to_string(previous));
        previous = data.back().size();
    }
    for (int i = 0; i < links; ++i) {
        // /First skips the digits of the number plus " 0 ", landing on the integer: 4 for "5 0
        // 42", 5 for "11 0 ...".
        const auto first = std::to_string(5 + 2 * i).size() + 3;
        // Every stream but the last takes its length from object 7 + 2i inside the next stream.
        // Resolving stream 4 thus needs stream 6, which needs stream 8, down to the last, whose
        // length is direct.
        const auto length = i + 1 < links
                                ? std::to_string(5 + 2 * (i + 1)) + " 0 R"
                                : std::to_string(data[static_cast<std::size_t>(i)].size());
        add(4 + 2 * i, "<< /Type /ObjStm /N 1 /First " + std::to_string(first) + " /Length " +
                           length + " >>\nstream\n" + data[static_cast<std::size_t>(i)] +
                           "\nendstream");
    }
    // With 25000 links, size is 50005 and the cross-reference stream is object 50004.
    const int size = 4 + 2 * links + 1;  // the cross-reference stream is the last
    const auto xref = pdf.size();
    std::string rows;
    for (int n = 0; n < size; ++n) {
        // Rows follow W [1 5 1]: a type byte, five bytes of field two, one byte of field three.
        // Odd numbers from 5 are type 2, compressed in stream n - 1.
        if (n >= 5 && (n - 5) % 2 == 0) {
            rows += '\2';
            PutBigEndian(rows, static_cast<std::uint64_t>(n - 1), 5);
        } else if (n == size - 1) {
            rows += '\1';
            PutBigEndian(rows, xref, 5);
        } else if (offsets[static_cast<std::size_t>(n)] != 0) {
            rows += '\1';
            PutBigEndian(rows, offsets[static_cast<std::size_t>(n)], 5);
        } else {
            // Object 0 gets type 0 with zero fields.
            rows += std::string(6, '\0');
        }
        // The third field is the generation for type 1 and the index within the stream for type 2;
        // it is 0 in both cases here.
        rows += '\0';
    }
    // compressBound gives the worst-case output size; compress sets packed to the bytes actually
    // written, and z is cut to that.
    uLongf packed = compressBound(static_cast<uLong>(rows.size()));
    std::string z(packed, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &packed,
             reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()));
    z.resize(packed);
    // The trailer keys /Size and /Root sit in the stream dictionary, and startxref points at this
    // object.
    pdf += std::to_string(size - 1) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
           " /W [1 5 1] /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(z.size()) +
           " >>\nstream\n" + z + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
}

// A file already under name is reused whatever its content, so a changed generator takes effect
// only once the old file is removed.
fs::path Shared(const fs::path& shared, const std::string& name,
                std::vector<std::string> (*make)()) {
    const auto path = shared / name;
    if (!fs::exists(path)) {
        fs::create_directories(shared);
        // make is a plain function pointer; the captureless lambdas in WritePdfPages convert to
        // it.
        WritePdf(path, make());
    }
    return path;
}

}  // namespace

std::vector<fs::path> WritePdfPages(PdfPages kind, std::int64_t count, const fs::path& folder,
                                    const fs::path& shared) {
    fs::path source;
    switch (kind) {
        case PdfPages::NewsPage:
            source = Shared(shared, "news-page.pdf", [] { return NewsPageObjects(); });
            break;
        case PdfPages::NearElementBound:
            // 600,000 elements less a few hundred, no array past its own bound.
            source = Shared(shared, "near-element-bound.pdf", [] {
                return ArraysObjects({199900, 199900, 199900});
            });
            break;
        case PdfPages::LongArrays:
            source = Shared(shared, "long-arrays.pdf", [] {
                return ArraysObjects({250000, 250000});
            });
            break;
        case PdfPages::ManyPages:
            source =
                Shared(shared, "10000-pages.pdf", [] { return ManyPagesObjects(10000, nullptr); });
            break;
        case PdfPages::ReferenceChain:
            source = Shared(shared, "reference-chain.pdf", [] { return ChainObjects(60000); });
            break;
        case PdfPages::DeepPageTree:
            source = Shared(shared, "deep-page-tree.pdf", [] { return DeepTreeObjects(5000); });
            break;
        case PdfPages::ObjectStreamChain:
            // This case does not go through Shared because WriteObjectStreamChain writes bytes,
            // not a list of objects.
            source = shared / "object-stream-chain.pdf";
            if (!fs::exists(source)) {
                fs::create_directories(shared);
                WriteObjectStreamChain(source, 25000);
            }
            break;
        case PdfPages::SharedFieldName:
            source =
                Shared(shared, "8000-fields.pdf", [] { return ManyPagesObjects(8000, "answer"); });
            break;
    }
    std::vector<fs::path> files;
    // Names are p001.pdf, p002.pdf and so on; past 999 the number widens, as in p1000.pdf. A count
    // of zero or less yields no files.
    for (std::int64_t i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03lld.pdf", static_cast<long long>(i));
        // Each page a file of its own, as downloaded, without copying the bytes.
        fs::remove(folder / name);
        // create_hard_link fails if the target exists, hence the remove just before. All page
        // files share one set of bytes, so a change through any link shows in all.
        fs::create_hard_link(source, folder / name);
        files.push_back(folder / name);
    }
    return files;
}

}  // namespace qv::bench
