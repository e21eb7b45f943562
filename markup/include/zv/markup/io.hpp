// IIO: the request reader. It reads the query string and the body itself (through the host's
// Request that its OnStartPage took), splits url-encoded and multipart bodies, types uploaded
// files by their first bytes, and decodes values in the code page the caller names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zv/markup/export.hpp"
#include "zv/markup/form.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/variant.hpp"

namespace zv::markup {

class ZV_MARKUP_API IIO : public platform::Object, public platform::PageObject {
public:
    // Results of Parse.
    static constexpr int16_t kParsed = 0;  // parsed, or a body of another type left unsplit
    static constexpr int16_t kAlreadyParsed = 1;
    static constexpr int16_t kTooLarge = 2;
    static constexpr int16_t kNotPost = 3;
    static constexpr int16_t kEmptyBody = 4;
    static constexpr int16_t kNoBoundary = 5;
    // The limit of the body read on first use by Form, Count and File.
    static constexpr int32_t kLazyLimit = 10485760;
    // The code that reads values as UTF-8; any other reads them in the system code page.
    static constexpr int32_t kUtf8 = 65001;

    IIO();
    ~IIO() override;

    // Must be created through the host (Server.CreateObject("ZVMarkup.IIO")): these take and
    // release the page's host objects, through which the request is read.
    void OnStartPage(const platform::ScriptingContext& context) override;
    void OnEndPage() override;

    // The body read by Parse as GB2312 text; "" before it is read.
    std::string StreamToString() const;
    // The body read by Parse as a byte array; the empty value before it is read.
    platform::Variant StreamToBinary() const;

    // Reads and splits the body once, reading no more than max_length bytes; see the k* results.
    int16_t Parse(int32_t max_length);

    // The bytes of a URL-encoded text (in the system code page), the empty value for none.
    platform::Variant URLDecode(std::string_view text) const;

    // The "|"-separated list of accepted upload types ("gif|jpg|png|bmp|wbmp" until set).
    void SetAllow(std::string allowed);

    // The query parameter (the query string is split on first use) decoded in the code page.
    std::string QueryString(std::string_view key, int32_t code = 0);
    // The form field decoded in the code page; the body is parsed first with kLazyLimit.
    std::string Form(std::string_view key, int32_t code = 0);
    // The number of uploaded files of that name.
    int16_t Count(std::string_view key);
    // The mark-th uploaded file of that name (0 the first) in request order, or null.
    std::shared_ptr<IForm> File(std::string_view key, int16_t mark = 0);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace zv::markup
