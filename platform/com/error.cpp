// Numbered errors and the page-ending signal.
#include "zv/platform/error.hpp"

namespace zv::platform {

ComError::ComError(int32_t number, std::string description, std::string source)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

const char* ResponseEnded::what() const noexcept { return "response ended"; }

}  // namespace zv::platform
