// What the satellite pages (messages, orders, publishing) share: links on their own line, the
// registration prompt, and the request reader made through the host.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "zv/front/core.hpp"
#include "zv/markup/io.hpp"
#include "zv/platform/variant.hpp"

namespace zv::front::satellite {

// The page's ICore, or the "object required" error when Core was not set.
ICore& CoreOf(const std::shared_ptr<ICore>& core);
// A link made by ICore.CreateA and written with a line break after it.
void LinkLine(ICore& core, std::string_view href, std::string_view title,
              std::string_view image = {});
// "只有注册用户才能…" with the links to register and log in, which alone carry the return address.
void ShowRegisterPrompt(ICore& core, std::string_view line);
// The request reader, created through the host so that it reads this page's request.
std::shared_ptr<markup::IIO> CreateReader();
// The Trim of a form value the reader decodes as UTF-8.
std::string TypedField(markup::IIO& reader, std::string_view name);
// The query parameter as a whole number: 0 when it is no number or lies beyond 32 bits, so that a
// visitor's malformed link gives the page's own answer rather than an error page.
int32_t QueryNumber(std::string_view key);
// The query parameter's text.
std::string QueryText(std::string_view key);
// True when the request is a POST.
bool IsPost();

}  // namespace zv::front::satellite
