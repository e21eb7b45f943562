// A stored page's hit kept so that the same request from a visitor who brings nothing of his own
// (no visitor memory, no partner) can be answered without building the page: the kept bytes with
// the values that request gave, and those that change from one visitor or moment to the next
// (the new visitor id, the counts, the time) put in afresh.
#pragma once

#include <memory>

#include "zv/front/export.hpp"
#include "zv/platform/host.hpp"

namespace zv::front {

class ZV_FRONT_API KeptHit {
public:
    KeptHit(const KeptHit&) = delete;
    KeptHit& operator=(const KeptHit&) = delete;
    ~KeptHit();

    // Answers the context's request as the page would for it: a new
    // visitor id with its cookie, the cookie probe, the home page's visit counted, the bytes.
    // False, with nothing sent or counted, when the request brings a visitor memory or anything
    // the page reads for the answer differs from what it read for this hit; the page must then
    // run. The caller checks that the stored page itself is unchanged.
    bool Serve(const platform::ScriptingContext& context) const;

private:
    friend class ICore;
    struct Data;
    explicit KeptHit(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
};

}  // namespace zv::front
