#pragma once

#include <stdexcept>
#include <string>

#include "core/ModuleName.h"

namespace qv::core {

// Base of the errors that end the program; ErrorCode is the process exit code.
class AppException : public std::runtime_error {
  public:
    AppException(const std::string& message, int errorCode, qv::core::ModuleName module)
        : std::runtime_error(message), errorCode_(errorCode), module_(module) {}

    int ErrorCode() const noexcept { return errorCode_; }
    qv::core::ModuleName ModuleName() const noexcept { return module_; }

  private:
    int errorCode_;
    qv::core::ModuleName module_;
};

// Configuration problems, which the top level answers with an automatic update.
class ConfigException : public AppException {
  public:
    using AppException::AppException;
};

class ConfigMissingException : public ConfigException {
  public:
    ConfigMissingException();
};

class ConfigCorruptException : public ConfigException {
  public:
    ConfigCorruptException();
};

class AuthException : public AppException {
  public:
    using AppException::AppException;
};

class AuthAgreementNotSigned : public AuthException {
  public:
    AuthAgreementNotSigned();
};

}  // namespace qv::core
