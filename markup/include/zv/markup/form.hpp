// IForm: one item of a request as the request reader reads it (a query-string value, a form
// field or an uploaded file).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "zv/markup/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::markup {

class ZV_MARKUP_API IForm : public platform::Object {
public:
    static constexpr int16_t kQueryItem = 0;
    static constexpr int16_t kFormField = 1;
    static constexpr int16_t kUploadedFile = 2;

    const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // The raw bytes (a byte array), or the empty value when there are none; set and read as copies.
    platform::Variant Value() const { return value_; }
    void SetValue(const platform::Variant& value) { value_ = value; }
    // For a file, the client's file name as sent (possibly a full client path).
    const std::string& FileName() const noexcept { return file_name_; }
    void SetFileName(std::string file_name) { file_name_ = std::move(file_name); }
    // For a file, its type from the first bytes ("gif", "jpg", ...) or the extension of its name.
    const std::string& FileExt() const noexcept { return file_ext_; }
    void SetFileExt(std::string file_ext) { file_ext_ = std::move(file_ext); }
    int32_t FileSize() const noexcept { return file_size_; }
    void SetFileSize(int32_t file_size) noexcept { file_size_ = file_size; }
    int16_t Width() const noexcept { return width_; }
    void SetWidth(int16_t width) noexcept { width_ = width; }
    int16_t Height() const noexcept { return height_; }
    void SetHeight(int16_t height) noexcept { height_ = height; }
    // 0 a query-string item, 1 a form field, 2 an uploaded file.
    int16_t Types() const noexcept { return types_; }
    void SetTypes(int16_t types) noexcept { types_ = types; }
    // For a file, true when it was not refused (an accepted file, or a file field left empty).
    bool Status() const noexcept { return status_; }
    void SetStatus(bool status) noexcept { status_ = status; }

    // Writes an uploaded file's bytes to the physical path, replacing any file there. Only a
    // file item with bytes and a size above 0 is written; true when the file was written, so
    // that a caller records nothing for a file that is not there.
    bool Save(const std::string& path) const;

private:
    std::string name_;
    platform::Variant value_;
    std::string file_name_;
    std::string file_ext_;
    int32_t file_size_ = 0;
    int16_t width_ = 0;
    int16_t height_ = 0;
    int16_t types_ = 0;
    bool status_ = false;
};

}  // namespace zv::markup
