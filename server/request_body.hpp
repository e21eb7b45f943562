// The body of a request as the listener receives it: in memory while it is small, in an unnamed
// temporary file once it is not, so that bodies in flight hold a bounded amount of memory.
#pragma once

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zv/platform/host.hpp"

namespace zv::server {

// A Beast body type (parsing only).
struct SpoolBody {
    struct value_type {  // NOLINT(readability-identifier-naming): Beast's Body concept names it
        // Set before the body arrives: the most kept in memory, and where larger bodies go.
        std::size_t memory_limit = 64 * 1024;
        std::string spool_folder;

        std::string memory;
        std::unique_ptr<platform::BodyFile> file;

        // Adds received bytes, moving to the file when the memory limit would be passed;
        // false when the file cannot be made or written.
        bool Append(std::string_view bytes);
        // For a body of known length: straight to the file when it will not fit in memory.
        bool Expect(uint64_t length);
    };

    class reader {  // NOLINT(readability-identifier-naming): Beast's Body concept names it
    public:
        template <bool IsRequest, class Fields>
        reader(boost::beast::http::header<IsRequest, Fields>&, value_type& body) : body_(body) {}

        // Beast's reader concept names init, put and finish.
        // NOLINTNEXTLINE(readability-identifier-naming)
        void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& ec) {
            ec = {};
            if (length && !body_.Expect(*length)) ec = NoSpace();
        }

        template <class ConstBufferSequence>
        // NOLINTNEXTLINE(readability-identifier-naming): see init
        std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec) {
            ec = {};
            std::size_t taken = 0;
            for (const auto b : boost::beast::buffers_range_ref(buffers)) {
                if (!body_.Append(std::string_view(static_cast<const char*>(b.data()), b.size()))) {
                    ec = NoSpace();
                    return taken;
                }
                taken += b.size();
            }
            return taken;
        }

        // NOLINTNEXTLINE(readability-identifier-naming): see init
        void finish(boost::beast::error_code& ec) { ec = {}; }

    private:
        static boost::beast::error_code NoSpace() {
            return boost::beast::error_code(ENOSPC, boost::system::generic_category());
        }
        value_type& body_;
    };
};

// Whether a read failed because the body could not be stored.
bool IsBodyStoreError(const boost::beast::error_code& ec);

// Hands the received body to the request: the memory, or the file.
void MoveBodyInto(SpoolBody::value_type& body, platform::HttpRequest& request);

}  // namespace zv::server
