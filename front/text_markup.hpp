// The markup of administrators' and partners' texts as a front page may carry it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv::front {

// The markup read as a browser reads it and written back well-formed, without script elements,
// inline svg and math, base elements, event-handler attributes and inline documents (srcdoc), and
// without any value that names a javascript:, vbscript: or data: address; an address attribute
// keeps only the addresses a handset link may follow (ClassifyAddress). The carried placeholders
// (each as it stands in a text and URL-encoded) are taken out of addresses that lead to another
// host and out of forms that post there, so that the page's end never fills them in.
std::string SafeTextMarkup(std::string_view markup, std::string_view site_base,
                           const std::vector<std::string>& carried_placeholders);

}  // namespace zv::front
