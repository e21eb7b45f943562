// IForm: saving an uploaded file.
#include "zv/markup/form.hpp"

#include <string_view>

#include "zv/platform/fs.hpp"

namespace zv::markup {

bool IForm::Save(const std::string& path) const {
    if (types_ != kUploadedFile || file_size_ <= 0 || value_.Type() != platform::VarType::kBytes) return false;
    const platform::Bytes& bytes = value_.AsBytes();
    if (bytes.empty()) return false;
    return platform::fs::WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace zv::markup
