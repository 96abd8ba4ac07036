/*
 * Writes a merged PDF front to back into one stream, one unit per page file. Objects written
 * between BeginUnit and CommitUnit form a unit, whose pages CommitUnit gathers under an
 * intermediate Pages node below the root. RollBackUnit drops the unit's object numbers and seeks
 * back so later writes overwrite its bytes. Finish writes the root, form, catalog, info,
 * cross-reference table and trailer, then patches the header's version. Write errors are only
 * recorded, and Finish reports them.
 */
#include "platform/pdf/PdfMergeWriter.h"

#include <array>
#include <charconv>
#include <stdexcept>

#include "platform/pdf/PdfSyntaxText.h"

namespace qv::platform {
namespace {

// Object 1 is the root Pages node, which Finish writes. offsets_ starts with two zero entries, so
// NewObject's first number is 2.
constexpr int kRootPagesNode = 1;

std::string Number(std::uint64_t value) {
    std::array<char, 24> text{};
    auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), end);
}

std::string Reference(int number) {
    return Number(static_cast<std::uint64_t>(number)) + " 0 R";
}

std::string ReferenceArray(const std::vector<int>& numbers) {
    std::string text = "[";
    for (int number : numbers) {
        if (text.size() > 1) text += ' ';
        text += Reference(number);
    }
    return text + "]";
}

// A cross-reference line: exactly 20 bytes.
std::string XrefLine(std::uint64_t offset) {
    std::string digits = Number(offset);
    // Offsets are zero-padded to ten digits, so each line is 20 bytes: an offset of 1234 gives
    // "0000001234 00000 n " plus a newline.
    return std::string(10 - std::min<std::size_t>(10, digits.size()), '0') + digits + " 00000 n \n";
}

}  // namespace

PdfMergeWriter::PdfMergeWriter(FILE* out) : out_(out), offsets_(kRootPagesNode + 1, 0) {
    if (std::fgetpos(out_, &startPos_) != 0) failed_ = true;
    // The version is patched in at the end: it is that of the newest input.
    // The binary comment marks the file as binary for transfer programs.
    Write("%PDF-1.3\n%\xbf\xf7\xa2\xfe\n");
}

void PdfMergeWriter::Write(const void* data, std::size_t size) {
    if (size == 0) return;
    if (!failed_ && std::fwrite(data, 1, size, out_) != size) failed_ = true;
    // position_ and end_ advance even after a failure, so offsets stay consistent. end_ keeps the
    // furthest byte ever written, which can lie past the final size when a rolled-back unit was
    // longer than what replaced it.
    position_ += size;
    if (position_ > end_) end_ = position_;
}

// Positions are kept as fpos_t: a long (fseek's) holds 2 GiB on Windows.
void PdfMergeWriter::Seek(const std::fpos_t& at, std::uint64_t offset) {
    if (!failed_ && std::fsetpos(out_, &at) != 0) failed_ = true;
    position_ = offset;
}

void PdfMergeWriter::BeginUnit() {
    if (!failed_ && std::fgetpos(out_, &unitStartPos_) != 0) failed_ = true;
    unitStart_ = position_;
    unitFirst_ = offsets_.size();
    unitNode_ = 0;
    unitMajor_ = 1;
    unitMinor_ = 0;
    unitPages_.clear();
    unitFields_.clear();
    unitFormResources_.clear();
}

int PdfMergeWriter::NewObject() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
}

void PdfMergeWriter::BeginObject(int number) {
    offsets_.at(static_cast<std::size_t>(number)) = position_;
    Write(Number(static_cast<std::uint64_t>(number)) + " 0 obj\n");
}

int PdfMergeWriter::UnitPagesNode() {
    if (unitNode_ == 0) unitNode_ = NewObject();
    return unitNode_;
}

void PdfMergeWriter::RaiseVersion(int major, int minor) {
    if (major > unitMajor_ || (major == unitMajor_ && minor > unitMinor_)) {
        unitMajor_ = major;
        unitMinor_ = minor;
    }
}

void PdfMergeWriter::CommitUnit() {
    if (unitPages_.empty()) throw std::logic_error("a page file unit without pages");
    BeginObject(UnitPagesNode());
    Write("<< /Type /Pages /Parent " + Reference(kRootPagesNode) + " /Kids " +
          ReferenceArray(unitPages_) + " /Count " + Number(unitPages_.size()) + " >>");
    EndObject();
    // Every number reserved in this unit must have been written: a zero offset would give a
    // cross-reference entry pointing at the header.
    for (std::size_t i = unitFirst_; i < offsets_.size(); ++i)
        if (offsets_[i] == 0) throw std::logic_error("an object reserved but not written");
    if (unitMajor_ > major_ || (unitMajor_ == major_ && unitMinor_ > minor_)) {
        major_ = unitMajor_;
        minor_ = unitMinor_;
    }
    nodes_.push_back(unitNode_);
    fields_.insert(fields_.end(), unitFields_.begin(), unitFields_.end());
    // Only the first unit that brings form resources sets them.
    if (formResources_.empty()) formResources_ = std::move(unitFormResources_);
    totalPages_ += static_cast<int>(unitPages_.size());
    BeginUnit();
}

void PdfMergeWriter::RollBackUnit() {
    // Shrinking offsets_ lets the next unit reuse these object numbers. The file keeps its length;
    // Merge truncates it when End exceeds Finish's size.
    offsets_.resize(unitFirst_);
    Seek(unitStartPos_, unitStart_);
    BeginUnit();
}

std::uint64_t PdfMergeWriter::Finish(const std::string& creator, const std::string& id) {
    BeginObject(kRootPagesNode);
    Write("<< /Type /Pages /Kids " + ReferenceArray(nodes_) + " /Count " +
          Number(static_cast<std::uint64_t>(totalPages_)) + " >>");
    EndObject();
    int form = 0;
    if (!fields_.empty()) {
        form = NewObject();
        BeginObject(form);
        Write("<< /Fields " + ReferenceArray(fields_) +
              (formResources_.empty() ? std::string() : " /DR " + formResources_) + " >>");
        EndObject();
    }
    const int catalog = NewObject();
    BeginObject(catalog);
    Write("<< /Type /Catalog /Pages " + Reference(kRootPagesNode) +
          (form != 0 ? " /AcroForm " + Reference(form) : std::string()) + " >>");
    EndObject();
    const int info = NewObject();
    BeginObject(info);
    Write("<< /Creator " + PdfSyntaxText::String(creator) + " >>");
    EndObject();

    const std::uint64_t xref = position_;
    // Entry 0 heads the free list, and entries from 1 follow in number order. The lines are
    // written in batches of at least 64 KiB.
    Write("xref\n0 " + Number(offsets_.size()) + "\n0000000000 65535 f \n");
    std::string lines;
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
        lines += XrefLine(offsets_[i]);
        if (lines.size() >= 1 << 16) {
            Write(lines);
            lines.clear();
        }
    }
    Write(lines);
    const std::string hexId = PdfSyntaxText::HexString(id);
    Write("trailer\n<< /Size " + Number(offsets_.size()) + " /Root " + Reference(catalog) +
          " /Info " + Reference(info) + " /ID [" + hexId + " " + hexId + "] >>\nstartxref\n" +
          Number(xref) + "\n%%EOF\n");
    const std::uint64_t size = position_;
    // Seeking back overwrites the "1.3" of the header; a version with one-digit parts has the same
    // width.
    Seek(startPos_, 0);
    Write("%PDF-" + Number(static_cast<std::uint64_t>(major_)) + "." +
          Number(static_cast<std::uint64_t>(minor_)));
    // Flushing brings buffered write errors to light before the single failure check.
    if (!failed_ && std::fflush(out_) != 0) failed_ = true;
    if (failed_) throw std::runtime_error("the merged PDF could not be written");
    return size;
}

}  // namespace qv::platform
