// IForm: saving an uploaded file.
#include "zv/markup/form.hpp"

#include "zv/shared/file.hpp"

namespace zv::markup {

bool IForm::Save(const std::string& path) const {
    // A refused or empty upload is stored with size 0 and no bytes, so it returns false here and
    // no file is written.
    if (types_ != kUploadedFile || file_size_ <= 0 || value_.Type() != platform::VarType::kBytes)
        return false;
    const platform::Bytes& bytes = value_.AsBytes();
    if (bytes.empty()) return false;
    return shared::WriteBinaryFile(path, bytes, true);
}

}  // namespace zv::markup
