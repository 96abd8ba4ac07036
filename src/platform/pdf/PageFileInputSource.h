#pragma once

#include <qpdf/InputSource.hh>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/pdf/PageFileReader.h"

namespace qv::platform {

// A PDF page file as qpdf's input: read through the merge's PageFileReader,
// both while the file is parsed and when the copied pages' streams are
// written, so the edition holds neither the file's bytes nor its handle.
// The file must stay unchanged until the edition is written.
class PageFileInputSource : public InputSource {
  public:
    PageFileInputSource(std::filesystem::path path, std::shared_ptr<PageFileReader> reader);

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return position_; }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { position_ = 0; }
    size_t read(char* buffer, size_t length) override;
    void unreadCh(char ch) override;

  private:
    std::filesystem::path path_;
    std::string name_;
    std::shared_ptr<PageFileReader> reader_;
    qpdf_offset_t size_ = 0;
    qpdf_offset_t position_ = 0;
};

}  // namespace qv::platform
