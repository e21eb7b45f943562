// The pager lines that content lists and contents read page by page share.
#pragma once

#include <cstdint>

#include "zv/markup/ixml.hpp"
#include "zv/platform/variant.hpp"

namespace zv::front {

// "下一页|最末页" while pages follow, then "上一页|第一页" while pages precede; link(number, text)
// makes the link element of one page.
template <class Link>
void ExportPager(markup::IXML& tree, int64_t page, int64_t total, Link link) {
    if (page < total) {
        tree.Printf(platform::Variant(link(page + 1, "下一页")));
        tree.Printf(platform::Variant("|"));
        tree.Println(platform::Variant(link(total, "最末页")));
    }
    if (page > 1) {
        tree.Printf(platform::Variant(link(page - 1, "上一页")));
        tree.Printf(platform::Variant("|"));
        tree.Println(platform::Variant(link(1, "第一页")));
    }
}

}  // namespace zv::front
