// Variant and Array.
#include "zv/platform/variant.hpp"

#include <limits>
#include <utility>

#include "zv/platform/error.hpp"

namespace zv::platform {

// Implements Variant, a tagged value whose accessors throw a type mismatch rather than convert
// (AsInt32 alone widens an int16), and Array, a flat item vector with zero-based indexes. A
// Variant holds its Array through a shared pointer, and MutableArray clones it while another
// holder exists, so writes belong there. Array keeps the item count equal to the product of its
// extents, each being the upper bound plus one.
Object::~Object() = default;

namespace {
[[noreturn]] void Mismatch() { throw ComError(err::kTypeMismatch, "类型不匹配"); }
}  // namespace

Variant::Variant(Array a) : value_(std::make_shared<Array>(std::move(a))) {}

// 2147483647 stays an int32 while 2147483648 becomes a double, which is exact for every integer
// only up to 2^53.
Variant Variant::FromInt64(int64_t v) {
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(v));
    }
    return Variant(static_cast<double>(v));
}

// Empty and Boolean count as numbers here, yet AsDouble still throws for them; strings don't
// count, whatever they hold.
bool Variant::IsNumberKind() const noexcept {
    switch (Type()) {
        case VarType::kEmpty:
        case VarType::kBoolean:
        case VarType::kInteger:
        case VarType::kLong:
        case VarType::kDouble:
            return true;
        default:
            return false;
    }
}

bool Variant::AsBool() const {
    if (auto* p = std::get_if<bool>(&value_)) return *p;
    Mismatch();
}
int16_t Variant::AsInt16() const {
    if (auto* p = std::get_if<int16_t>(&value_)) return *p;
    Mismatch();
}
int32_t Variant::AsInt32() const {
    if (auto* p = std::get_if<int32_t>(&value_)) return *p;
    if (auto* p = std::get_if<int16_t>(&value_)) return *p;
    Mismatch();
}
double Variant::AsDouble() const {
    if (auto* p = std::get_if<double>(&value_)) return *p;
    Mismatch();
}
Date Variant::AsDate() const {
    if (auto* p = std::get_if<Date>(&value_)) return *p;
    Mismatch();
}
const std::string& Variant::AsString() const {
    if (auto* p = std::get_if<std::string>(&value_)) return *p;
    Mismatch();
}
const Bytes& Variant::AsBytes() const {
    if (auto* p = std::get_if<Bytes>(&value_)) return *p;
    Mismatch();
}
const Array& Variant::AsArray() const {
    if (auto* p = std::get_if<std::shared_ptr<Array>>(&value_)) return **p;
    Mismatch();
}
Array& Variant::MutableArray() {
    auto* p = std::get_if<std::shared_ptr<Array>>(&value_);
    if (p == nullptr) Mismatch();
    // The other holders keep the old array, and this Variant alone sees the coming writes.
    if (p->use_count() > 1) *p = std::make_shared<Array>(**p);
    return **p;
}
// Gives the string for editing in place; a value of another type is discarded and replaced by an
// empty string.
std::string& Variant::TextBuffer() {
    if (auto* p = std::get_if<std::string>(&value_)) return *p;
    return value_.emplace<std::string>();
}
const ObjectPtr& Variant::AsObject() const {
    if (auto* p = std::get_if<ObjectPtr>(&value_)) return *p;
    throw ComError(err::kObjectRequired, "缺少对象");
}

// The type must match as well, so an int16 1 differs from an int32 1. Arrays compare by pointer,
// so separately built ones differ even with equal items.
bool operator==(const Variant& a, const Variant& b) { return a.value_ == b.value_; }

Array::Array(std::vector<Variant> items)
    : upper_{static_cast<int32_t>(items.size()) - 1}, items_(std::move(items)) {}

Array::Array(std::initializer_list<Variant> items) : Array(std::vector<Variant>(items)) {}

Array Array::WithBounds(std::vector<int32_t> upper_bounds) {
    if (upper_bounds.empty()) throw ComError(err::kSubscriptOutOfRange, "下标越界");
    std::size_t n = 1;
    for (int32_t u : upper_bounds) {
        if (u < -1) throw ComError(err::kSubscriptOutOfRange, "下标越界");
        // A bound of -1 means an empty dimension and makes the whole array empty; bounds {2, 3}
        // give 3 * 4 = 12 items.
        n *= static_cast<std::size_t>(u + 1);
    }
    Array a;
    a.upper_ = std::move(upper_bounds);
    a.items_.resize(n);
    return a;
}

int32_t Array::UBound(int dim) const {
    if (dim < 1 || dim > Rank()) throw ComError(err::kSubscriptOutOfRange, "下标越界");
    return upper_[static_cast<std::size_t>(dim - 1)];
}

std::size_t Array::Index(int32_t i, int32_t j) const {
    if (Rank() != 2 || i < 0 || i > upper_[0] || j < 0 || j > upper_[1]) {
        throw ComError(err::kSubscriptOutOfRange, "下标越界");
    }
    // The first index varies fastest: with bounds {2, 3}, item (1, 2) is at 1 + 3 * 2 = 7.
    return static_cast<std::size_t>(i) +
           static_cast<std::size_t>(upper_[0] + 1) * static_cast<std::size_t>(j);
}

const Variant& Array::operator()(int32_t i) const {
    if (Rank() != 1 || i < 0 || i > upper_[0])
        throw ComError(err::kSubscriptOutOfRange, "下标越界");
    return items_[static_cast<std::size_t>(i)];
}
// Reuses the bounds check of the const overload; the cast is valid because *this is not const
// here.
Variant& Array::operator()(int32_t i) { return const_cast<Variant&>(std::as_const(*this)(i)); }
const Variant& Array::operator()(int32_t i, int32_t j) const { return items_[Index(i, j)]; }
Variant& Array::operator()(int32_t i, int32_t j) { return items_[Index(i, j)]; }

void Array::Push(Variant v) {
    if (Rank() != 1) throw ComError(err::kSubscriptOutOfRange, "下标越界");
    items_.push_back(std::move(v));
    // Raised only after push_back succeeds, so a failed allocation leaves bound and item count in
    // step.
    ++upper_[0];
}

}  // namespace zv::platform
