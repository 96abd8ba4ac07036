#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <memory>

#include "platform/pdf/PageFileReader.h"
#include "platform/pdf/PdfImage.h"

namespace qv::platform {

// Hands a stream's data to the PDF writer from disk, when the edition is
// written. Throws when the file no longer holds all of it.
class FileDataProvider : public QPDFObjectHandle::StreamDataProvider {
  public:
    FileDataProvider(FileData data, std::shared_ptr<PageFileReader> reader)
        : data_(std::move(data)), reader_(std::move(reader)) {}

    void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override;

  private:
    FileData data_;
    std::shared_ptr<PageFileReader> reader_;
};

}  // namespace qv::platform
