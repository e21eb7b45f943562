// Ticked keys and request values of the member, order and handset pages.
#include "members/selection.hpp"

#include "zv/platform/host.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {

// Turns request text into whole numbers for pages that act on rows, cutting a list at its commas
// and converting each piece, like a single query parameter, with RequestLong.
std::vector<int32_t> SelectedIds(std::string_view posted) {
    std::vector<int32_t> ids;
    std::size_t start = 0;
    // The <= gives the empty piece after a closing comma its own pass; "5,,x,7," yields 5 and 7.
    while (start <= posted.size()) {
        const std::size_t comma = posted.find(',', start);
        const std::string_view element = posted.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (const int32_t id = shared::RequestLong(element); id > 0) ids.push_back(id);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return ids;
}

std::string PostedField(std::string_view name) { return shared::Req().Form().Get(name); }

int32_t QueryNumber(std::string_view name) {
    return shared::RequestLong(shared::Req().QueryString().Get(name));
}

}  // namespace zv::admin
