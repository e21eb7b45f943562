// The automation value: every kind the system stores in the Application store, reads from a
// recordset or passes as a "value" parameter.
#pragma once

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zv/platform/export.hpp"

namespace zv::platform {

// Base of every component object that a Variant can hold by reference.
class ZV_PLATFORM_API Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();
};
using ObjectPtr = std::shared_ptr<Object>;

using Bytes = std::vector<std::uint8_t>;

// The database null, distinct from the empty value.
struct Null {
    friend bool operator==(Null, Null) = default;
};
inline constexpr Null kDbNull{};

// A local date-time with whole seconds, counted from 1970-01-01 00:00:00 on the local clock.
struct Date {
    int64_t seconds = 0;
    friend auto operator<=>(const Date&, const Date&) = default;
};

enum class VarType {
    kEmpty,
    kNull,
    kBoolean,
    kInteger,
    kLong,
    kDouble,
    kDate,
    kString,
    kBytes,
    kArray,
    kObject
};

class Array;

class ZV_PLATFORM_API Variant {
public:
    Variant() = default;  // empty
    Variant(Null) : value_(Null{}) {}
    Variant(bool b) : value_(b) {}
    Variant(int16_t i) : value_(i) {}
    Variant(int32_t i) : value_(i) {}
    Variant(double d) : value_(d) {}
    Variant(Date d) : value_(d) {}
    Variant(std::string s) : value_(std::move(s)) {}
    Variant(std::string_view s) : value_(std::string(s)) {}
    Variant(const char* s) : value_(std::string(s)) {}
    Variant(Bytes b) : value_(std::move(b)) {}
    Variant(Array a);
    Variant(ObjectPtr o) : value_(std::move(o)) {}
    template <class T>
    requires std::is_base_of_v<Object, T> Variant(std::shared_ptr<T> o)
        : value_(ObjectPtr(std::move(o))) {}

    // A whole number that does not fit 32 bits becomes a double, as the old providers gave it.
    static Variant FromInt64(int64_t v);

    VarType Type() const noexcept { return static_cast<VarType>(value_.index()); }
    bool IsEmpty() const noexcept { return Type() == VarType::kEmpty; }
    bool IsNull() const noexcept { return Type() == VarType::kNull; }
    bool IsString() const noexcept { return Type() == VarType::kString; }
    bool IsArray() const noexcept { return Type() == VarType::kArray; }
    bool IsObject() const noexcept { return Type() == VarType::kObject; }
    // Empty, Boolean, Integer, Long or Double.
    bool IsNumberKind() const noexcept;

    // Typed access; the wrong kind raises the type-mismatch error.
    bool AsBool() const;
    int16_t AsInt16() const;
    int32_t AsInt32() const;
    double AsDouble() const;
    Date AsDate() const;
    const std::string& AsString() const;
    const Bytes& AsBytes() const;
    const Array& AsArray() const;
    Array& MutableArray();  // copies the array first when another Variant shares it
    // The held text for writing in place (its buffer reused); a value of another kind becomes
    // the empty text first.
    std::string& TextBuffer();
    const ObjectPtr& AsObject() const;

    // The held object as T, or null when the value is no object of that class.
    template <class T>
    std::shared_ptr<T> ObjectAs() const {
        if (auto* p = std::get_if<ObjectPtr>(&value_)) return std::dynamic_pointer_cast<T>(*p);
        return nullptr;
    }

    // Same kind and same value; arrays and objects compare by identity.
    friend ZV_PLATFORM_API bool operator==(const Variant& a, const Variant& b);

private:
    std::variant<std::monostate, Null, bool, int16_t, int32_t, double, Date, std::string, Bytes,
                 std::shared_ptr<Array>, ObjectPtr>
        value_;
};

// An n-dimensional array with lower bounds 0, stored with the first index running fastest
// (the layout of the old runtime's safe arrays, so GetRows gives (field, row)).
class ZV_PLATFORM_API Array {
public:
    Array() = default;  // one dimension, no entries (upper bound -1)
    explicit Array(std::vector<Variant> items);
    Array(std::initializer_list<Variant> items);
    // An array of the given upper bounds (each -1 or more), every element empty.
    static Array WithBounds(std::vector<int32_t> upper_bounds);

    int Rank() const noexcept { return static_cast<int>(upper_.size()); }
    // Upper bound of dimension dim, counted from 1 as the old runtime's UBound does.
    int32_t UBound(int dim = 1) const;
    std::size_t Size() const noexcept { return items_.size(); }
    bool Empty() const noexcept { return items_.empty(); }

    const Variant& operator()(int32_t i) const;
    Variant& operator()(int32_t i);
    const Variant& operator()(int32_t i, int32_t j) const;
    Variant& operator()(int32_t i, int32_t j);

    // Appends to a one-dimensional array.
    void Push(Variant v);
    const std::vector<Variant>& Items() const noexcept { return items_; }

private:
    std::size_t Index(int32_t i, int32_t j) const;

    std::vector<int32_t> upper_{-1};
    std::vector<Variant> items_;
};

}  // namespace zv::platform
