// IForm: a plain record whose Save writes only an accepted upload and says whether it did.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "testing.hpp"
#include "zv/markup/form.hpp"
#include "zv/platform/fs.hpp"

namespace zv::markup {
namespace {

using platform::Bytes;
using platform::Variant;

// Checks the upload record on its own, with no request reader behind it. Upload builds an item
// that meets what Save asks for: the uploaded-file type, a value of bytes, a size above zero and a
// true status. The tests then take these away and look at the file on disk as well as at the
// result, because a refused Save must leave an existing file untouched.
std::shared_ptr<IForm> Upload(const Bytes& bytes) {
    auto f = std::make_shared<IForm>();
    f->SetTypes(IForm::kUploadedFile);
    f->SetValue(Variant(bytes));
    f->SetFileSize(static_cast<int32_t>(bytes.size()));
    f->SetStatus(true);
    return f;
}

TEST(Form, NewItemIsEmpty) {
    const IForm f;
    EXPECT_EQ(f.Types(), 0);
    EXPECT_EQ(f.FileSize(), 0);
    EXPECT_EQ(f.Width(), 0);
    EXPECT_EQ(f.Height(), 0);
    EXPECT_FALSE(f.Status());
    EXPECT_TRUE(f.Value().IsEmpty());
    EXPECT_EQ(f.Name(), "");
}

TEST(Form, SaveWritesAnAcceptedFileWholeAndReportsIt) {
    zv::testing::TempDir dir;
    const std::string path = dir / "a.gif";
    dir.Write("a.gif", "old");
    // A NUL, a high byte and a CR LF would expose a write that stops at the NUL or translates line
    // ends.
    const Bytes bytes{'G', 'I', 'F', 0, 0xFF, '\r', '\n'};
    EXPECT_TRUE(Upload(bytes)->Save(path));
    // The length 7 keeps the NUL in the expected text; without it the string would end after
    // "GIF".
    EXPECT_EQ(platform::fs::ReadFile(path), std::string("GIF\0\xFF\r\n", 7));
    // A folder that is not there: the write fails and says so.
    EXPECT_FALSE(Upload(bytes)->Save(dir / "missing/a.gif"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(Form, SaveWritesNothingForItemsThatAreNoFile) {
    zv::testing::TempDir dir;
    const std::string path = dir / "x.gif";
    dir.Write("x.gif", "kept");

    IForm refused;
    refused.SetTypes(IForm::kUploadedFile);  // status false, no bytes
    IForm field;
    field.SetTypes(IForm::kFormField);
    field.SetValue(Variant(Bytes{'a'}));
    field.SetFileSize(1);
    // This item and the next each differ from an accepted upload in one property.
    const auto no_size = Upload(Bytes{'a', 'b'});
    no_size->SetFileSize(0);
    const auto text_value = Upload(Bytes{'a'});
    text_value->SetValue(Variant("a"));

    for (const IForm* f : {&refused, &field, no_size.get(), text_value.get()}) {
        EXPECT_FALSE(f->Save(path));
        EXPECT_EQ(platform::fs::ReadFile(path), "kept");
    }
}

TEST(Form, ValueIsACopy) {
    Bytes bytes{1, 2};
    IForm f;
    f.SetValue(Variant(bytes));
    bytes.push_back(3);
    EXPECT_EQ(f.Value().AsBytes().size(), 2u);
}

}  // namespace
}  // namespace zv::markup
