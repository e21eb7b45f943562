// IIO: the request reader over the host objects of this library's per-thread state.
#include "zv/markup/io.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

#include "decode.hpp"
#include "multipart.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/shared/host_state.hpp"

namespace zv::markup {

namespace {

platform::Variant BytesOf(std::string_view bytes) {
    // No bytes become the empty value rather than an array of length zero, which is also why
    // IForm::Save tests the type of the value.
    if (bytes.empty()) return {};
    return platform::Variant(platform::Bytes(bytes.begin(), bytes.end()));
}

// A query-string item or a form field: a repeated name adds to its value.
struct Field {
    std::string name;
    int16_t type = IForm::kQueryItem;
    io::RawValue value;
};

}  // namespace

struct IIO::State {
    std::vector<Field> fields;  // types 0 and 1, one per name and type
    // Where each field is in fields, by FieldKey: a repeated name finds its field at once, so
    // that a body of many names is split in time linear in its size.
    std::unordered_map<std::string, std::size_t> field_index;
    std::vector<std::shared_ptr<IForm>> files;  // every uploaded file, in request order
    bool query_read = false;
    bool body_read = false;
    std::string body;
    std::string allowed = "gif|jpg|png|bmp|wbmp";

    // Names match without regard to ASCII letter case, as IEquals compares them.
    static std::string FieldKey(std::string_view name, int16_t type) {
        std::string key = platform::LCase(name);
        // The type is one digit at the end, so a query item and a form field of the same name keep
        // separate entries: "Id" becomes "id0" or "id1".
        key.push_back(static_cast<char>('0' + type));
        return key;
    }

    Field* FindField(std::string_view name, int16_t type) {
        const auto it = field_index.find(FieldKey(name, type));
        // The pointer goes into the vector, so it holds only until the next field is added.
        return it == field_index.end() ? nullptr : &fields[it->second];
    }

    void AddField(std::string name, io::RawValue value, int16_t type) {
        // The index stored is the place the new field is about to take, so a new key must be
        // followed by exactly one push_back. For a known key nothing is inserted and the values
        // are joined: "a=1&A=2" reads as "1, 2" under the first spelling.
        const auto [it, added] = field_index.try_emplace(FieldKey(name, type), fields.size());
        if (!added) {
            Field& f = fields[it->second];
            f.value.Append(", ");
            f.value.Append(value);
            return;
        }
        fields.push_back({std::move(name), type, std::move(value)});
    }

    // Room for more fields at once, so that a body of many names is not rehashed as it grows.
    void Reserve(std::size_t more) {
        fields.reserve(fields.size() + more);
        field_index.reserve(field_index.size() + more);
    }

    void AddPairs(std::string_view text, int16_t type) {
        std::vector<io::Pair> pairs = io::ParsePairs(text);
        Reserve(pairs.size());
        for (io::Pair& pair : pairs) AddField(std::move(pair.name), std::move(pair.value), type);
    }

    void AddFile(io::BodyPart& part) {
        auto file = std::make_shared<IForm>();
        file->SetName(std::move(part.name));
        file->SetTypes(IForm::kUploadedFile);
        // The data is copied here, not moved, because its size is still read below.
        file->SetValue(BytesOf(part.data));
        file->SetFileName(std::move(part.file_name));
        file->SetFileExt(std::move(part.ext));
        file->SetFileSize(static_cast<int32_t>(part.data.size()));
        file->SetWidth(part.width);
        file->SetHeight(part.height);
        file->SetStatus(part.status);
        files.push_back(std::move(file));
    }

    std::string Value(std::string_view key, int16_t type, int32_t code) {
        const Field* f = FindField(key, type);
        // An absent name and an empty value both read as "", so callers cannot tell them apart.
        return f == nullptr ? std::string() : io::DecodeBytes(f->value, code);
    }
};

IIO::IIO() : state_(std::make_unique<State>()) {}
// State is complete only in this source file, and the unique_ptr needs the complete type to delete
// it.
IIO::~IIO() = default;

void IIO::OnStartPage(const platform::ScriptingContext& context) { shared::TakeHost(context); }

void IIO::OnEndPage() { shared::ReleaseHost(); }

std::string IIO::StreamToString() const {
    if (!state_->body_read) return {};
    return platform::FromCodePage(state_->body, platform::kCodePageGb);
}

platform::Variant IIO::StreamToBinary() const {
    if (!state_->body_read) return {};
    return BytesOf(state_->body);
}

int16_t IIO::Parse(int32_t max_length) {
    State& s = *state_;
    if (s.body_read) return kAlreadyParsed;
    platform::Request& request = shared::Req();
    const int32_t total = request.TotalBytes();
    // This and the next two refusals leave body_read false, so a later call, for example with a
    // higher limit, can still read the body.
    if (total > max_length) return kTooLarge;
    if (request.ServerVariables("REQUEST_METHOD") != "POST") return kNotPost;
    if (total == 0) return kEmptyBody;

    // Set before reading, so the body is never requested twice. It stays set when no boundary is
    // found, and the stream methods then still return the raw body.
    s.body_read = true;
    s.body = io::ReadBody(total, [&request](int32_t want) {
        int32_t count = want;
        const platform::Bytes piece = request.BinaryRead(count);
        // The length of the piece, not count, decides how much arrived. An empty piece ends
        // ReadBody early, so the body may be shorter than total.
        return std::string(piece.begin(), piece.end());
    });

    // The accepted types are applied here, so SetAllow has no effect on files once the body is
    // split.
    io::SplitBody split = io::Split(request.ServerVariables("CONTENT_TYPE"), s.body, s.allowed);
    if (split.no_boundary) return kNoBoundary;
    s.Reserve(split.pairs.size() + split.parts.size());
    for (io::Pair& pair : split.pairs)
        s.AddField(std::move(pair.name), std::move(pair.value), IForm::kFormField);
    for (io::BodyPart& part : split.parts) {
        if (part.is_file) {
            s.AddFile(part);
        } else {
            // A multipart field is not URL-encoded, so its bytes are taken as they are, with no
            // named characters, and wait for the code page given to Form.
            io::RawValue value;
            value.bytes = std::move(part.data);
            s.AddField(std::move(part.name), std::move(value), IForm::kFormField);
        }
    }
    return kParsed;
}

platform::Variant IIO::URLDecode(std::string_view text) const {
    const io::RawValue value = io::UrlDecode(text);
    if (value.Empty()) return {};
    return BytesOf(io::AnsiBytes(value));
}

void IIO::SetAllow(std::string allowed) { state_->allowed = std::move(allowed); }

std::string IIO::QueryString(std::string_view key, int32_t code) {
    State& s = *state_;
    if (!s.query_read) {
        // The query string is split once, whatever code is asked for; values stay undecoded, so
        // each call may name another code.
        s.query_read = true;
        s.AddPairs(shared::Req().ServerVariables("QUERY_STRING"), IForm::kQueryItem);
    }
    return s.Value(key, IForm::kQueryItem, code);
}

std::string IIO::Form(std::string_view key, int32_t code) {
    // If Parse refuses the request, the lookup below finds nothing and gives "", and the next call
    // tries again.
    if (!state_->body_read) Parse(kLazyLimit);
    return state_->Value(key, IForm::kFormField, code);
}

int16_t IIO::Count(std::string_view key) {
    if (!state_->body_read) Parse(kLazyLimit);
    // Refused and empty uploads are counted too, since AddFile keeps an entry for each file part;
    // their status tells them apart.
    const auto n = std::count_if(state_->files.begin(), state_->files.end(),
                                 [&](const auto& f) { return platform::IEquals(f->Name(), key); });
    // The count is capped at 32767 instead of wrapping to a negative number.
    return static_cast<int16_t>(std::min<std::ptrdiff_t>(n, std::numeric_limits<int16_t>::max()));
}

std::shared_ptr<IForm> IIO::File(std::string_view key, int16_t mark) {
    if (!state_->body_read) Parse(kLazyLimit);
    if (mark < 0) return nullptr;
    int16_t seen = 0;
    for (const auto& f : state_->files) {
        if (!platform::IEquals(f->Name(), key)) continue;
        // Only files of this name advance seen: with files a, b, a, mark 1 for "a" gives the
        // third. It stops at mark, so it cannot overflow.
        if (seen == mark) return f;
        ++seen;
    }
    return nullptr;
}

}  // namespace zv::markup
