/*
 * Writes small PDF files, objects numbered from 1 in the order given, with a cross-reference table
 * of each object's starting byte. WriteHandMadePdf streams the objects and can add a stream whose
 * zero bytes are skipped by seeking, so it counts bytes itself. OnePageObjects gives the catalog,
 * page tree and page as objects 1 to 3. WritePdfDeclaringObjects builds a one-page file in memory
 * whose table declares more entries than it has objects.
 */
#include "platform/pdf/HandMadePdf.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qv::test {

namespace fs = std::filesystem;

std::uint64_t WriteHandMadePdf(const fs::path& path, const std::vector<std::string>& objects,
                               std::uint64_t zeroStreamBytes) {
    // A failed open or write shows only at the end: the stream's fail state persists through
    // close.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Counted rather than asked of the stream, so the skipped zero bytes count too.
    std::uint64_t written = 0;
    auto put = [&](const std::string& text) {
        out << text;
        written += text.size();
    };
    std::vector<std::uint64_t> offsets;
    auto begin = [&](std::size_t number) {
        offsets.push_back(written);
        put(std::to_string(number) + " 0 obj\n");
    };

    put("%PDF-1.4\n");
    for (std::size_t i = 0; i < objects.size(); ++i) {
        begin(i + 1);
        put(objects[i] + "\nendobj\n");
    }
    if (zeroStreamBytes > 0) {
        begin(objects.size() + 1);
        put("<< /Length " + std::to_string(zeroStreamBytes) + " >>\nstream\n");
        // Skips the stream's bytes; the next write extends the file and the gap reads as zeros.
        out.seekp(static_cast<std::streamoff>(zeroStreamBytes), std::ios::cur);
        written += zeroStreamBytes;
        put("\nendstream\nendobj\n");
    }

    const auto xref = written;
    put("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
    for (auto offset : offsets) {
        char line[21];
        // Each entry is exactly 20 bytes (10-digit offset, generation, type, space, newline); line
        // holds those and the terminating zero.
        std::snprintf(line, sizeof line, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offset));
        put(line);
    }
    put("trailer << /Root 1 0 R /Size " + std::to_string(offsets.size() + 1) + " >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return written;
}

std::vector<std::string> OnePageObjects(const std::string& page,
                                        const std::vector<std::string>& more) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page};
    objects.insert(objects.end(), more.begin(), more.end());
    return objects;
}

void WritePdfDeclaringObjects(const fs::path& path, std::uint64_t objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::uint64_t> offsets;
    for (const auto& object :
         OnePageObjects("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>")) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + object + "\nendobj\n";
    }
    const auto xref = pdf.size();
    // Declares objects entries from 0; past the free head and three real objects, entries 4 to
    // objects - 1 are free: objects = 10 gives 1 + 3 + 6 lines.
    pdf += "xref\n0 " + std::to_string(objects) + "\n0000000000 65535 f \n";
    for (auto offset : offsets) {
        auto digits = std::to_string(offset);
        pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    for (auto i = offsets.size() + 1; i < objects; ++i) pdf += "0000000000 00000 f \n";
    pdf += "trailer\n<< /Size " + std::to_string(objects) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << pdf;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace qv::test
