// Request bodies in memory or in a temporary file.
#include "request_body.hpp"

#include <utility>

namespace zv::server {

bool SpoolBody::value_type::Expect(uint64_t length) {
    if (file || length <= memory_limit) return true;
    file = platform::BodyFile::Create(spool_folder);
    return file != nullptr;
}

bool SpoolBody::value_type::Append(std::string_view bytes) {
    if (!file && memory.size() + bytes.size() > memory_limit) {
        // A body of unknown length (chunked) outgrew the memory: what came so far moves over.
        file = platform::BodyFile::Create(spool_folder);
        if (!file || !file->Append(memory)) return false;
        std::string().swap(memory);
    }
    if (file) return file->Append(bytes);
    memory.append(bytes);
    return true;
}

bool IsBodyStoreError(const boost::beast::error_code& ec) {
    return ec == boost::beast::error_code(ENOSPC, boost::system::generic_category());
}

void MoveBodyInto(SpoolBody::value_type& body, platform::HttpRequest& request) {
    if (body.file) {
        request.body_file = std::move(body.file);
    } else {
        request.body = std::move(body.memory);
    }
}

}  // namespace zv::server
