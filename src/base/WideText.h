#pragma once

#include <string>
#include <string_view>

namespace qv::base {

// Windows only: conversion between UTF-8 and the UTF-16 of the wide APIs.
// Ill-formed input becomes U+FFFD.
class WideText {
  public:
    static std::wstring Widen(std::string_view utf8);
    static std::string Narrow(std::wstring_view utf16);
};

}  // namespace qv::base
