#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// Writes a merged PDF as its page files arrive: each page file's objects go
// to the output at once, and only their offsets and the page list stay in
// memory. A page file is one unit: begun, written, then committed or rolled
// back to where it began. The page tree (one node per page file under the
// root), catalogue, form, document information and cross-reference table
// follow at the end.
class PdfMergeWriter {
  public:
    // out is positioned at its start and stays owned by the caller.
    explicit PdfMergeWriter(FILE* out);

    void BeginUnit();
    // A new object number of the unit.
    int NewObject();
    // Starts object number's text ("n 0 obj") at the current position.
    void BeginObject(int number);
    void EndObject() { Write("\nendobj\n"); }
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    void Write(const void* data, std::size_t size);
    // The unit's page-tree node, which its pages name as their /Parent.
    int UnitPagesNode();
    void AddPage(int number) { unitPages_.push_back(number); }
    void AddField(int number) { unitFields_.push_back(number); }
    // Whether the merged form has its default resources (/DR) yet.
    bool HasFormResources() const noexcept { return !formResources_.empty(); }
    // The merged form's default resources, as PDF text, if the unit is kept
    // and none came before.
    void SetFormResources(std::string text) { unitFormResources_ = std::move(text); }
    // The output declares at least this version if the unit is kept.
    void RaiseVersion(int major, int minor);
    // Ends the unit: writes its page-tree node and keeps its pages.
    void CommitUnit();
    // Forgets the unit: what follows overwrites it.
    void RollBackUnit();

    int TotalPages() const noexcept { return totalPages_; }
    // The furthest byte ever written, rolled-back units included.
    std::uint64_t End() const noexcept { return end_; }
    // True once a write to the output failed: the output is lost, and every
    // later write is skipped.
    bool Failed() const noexcept { return failed_; }
    // Writes the root of the page tree, catalogue, /Info with creator as
    // its Creator entry, cross-reference table and trailer, and gives the
    // size of the output file in bytes (what lies past it is left over from
    // a unit rolled back). Throws when a write failed.
    std::uint64_t Finish(const std::string& creator, const std::string& id);

  private:
    void Seek(const std::fpos_t& at, std::uint64_t offset);

    FILE* out_;
    std::uint64_t position_ = 0;
    std::uint64_t end_ = 0;  // the furthest byte ever written
    bool failed_ = false;
    int major_ = 1;
    int minor_ = 3;
    // Offset of each object, by number (0 is the free entry).
    std::vector<std::uint64_t> offsets_;
    std::vector<int> nodes_;   // the page files' page-tree nodes
    std::vector<int> fields_;  // top-level form fields
    int totalPages_ = 0;

    std::fpos_t startPos_{};
    std::fpos_t unitStartPos_{};
    std::uint64_t unitStart_ = 0;
    std::size_t unitFirst_ = 0;
    int unitNode_ = 0;
    int unitMajor_ = 1;
    int unitMinor_ = 0;
    std::vector<int> unitPages_;
    std::vector<int> unitFields_;
    std::string formResources_;
    std::string unitFormResources_;
};

}  // namespace qv::platform
