// The tagged value of the class interface.
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "telvoran/tool_core.h"

namespace VideoConsoleCore {

namespace {
constexpr const char* kTypeMismatch = "Obj type not match";

char* copyText(const char* text) {
    const char* source = text != nullptr ? text : "";
    const size_t length = std::strlen(source);
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(copy, source, length + 1);
    return copy;
}

// A null text (the fields are public) is the empty text, as everywhere in
// Obj.
int compareTexts(const char* left, const char* right) {
    return std::strcmp(left != nullptr ? left : "", right != nullptr ? right : "");  // as unsigned bytes
}

// Payload bytes in memory order, as unsigned bytes.
int comparePayloads(const Obj& left, const Obj& right) {
    const size_t size = std::min<uint64_t>(left.m_size, sizeof left.m_value);
    return std::memcmp(left.m_value.bytes, right.m_value.bytes, size);
}
} // namespace

Obj::Obj() : m_type(TypeNil), m_value{}, m_size(8) {}

Obj::Obj(int value) : m_type(TypeInt), m_value{}, m_size(4) { m_value.i32 = value; }

Obj::Obj(unsigned int value) : m_type(TypeUInt), m_value{}, m_size(4) { m_value.u32 = value; }

Obj::Obj(float value) : m_type(TypeFloat), m_value{}, m_size(4) { m_value.f32 = value; }

Obj::Obj(double value) : m_type(TypeDouble), m_value{}, m_size(8) { m_value.f64 = value; }

Obj::Obj(std::int64_t value) : m_type(TypeInt64), m_value{}, m_size(8) { m_value.i64 = value; }

Obj::Obj(std::uint64_t value) : m_type(TypeUInt64), m_value{}, m_size(8) { m_value.u64 = value; }

Obj::Obj(bool value) : m_type(TypeBool), m_value{}, m_size(1) { m_value.flag = value; }

Obj::Obj(void* value) : m_type(TypePointer), m_value{}, m_size(8) { m_value.pointer = value; }

Obj::Obj(signed char* text) : Obj(static_cast<const char*>(static_cast<void*>(text))) {}

Obj::Obj(const signed char* text) : Obj(static_cast<const char*>(static_cast<const void*>(text))) {}

Obj::Obj(const char* text) : m_type(TypeString), m_value{}, m_size(8) { m_value.text = copyText(text); }

Obj::Obj(const Obj& other) : m_type(other.m_type), m_value(other.m_value), m_size(other.m_size) {
    if (m_type == TypeString) {
        m_value.text = copyText(other.m_value.text);
    }
}

Obj::~Obj() { _Tidy(); }

Obj& Obj::operator=(const Obj& other) {
    if (this == &other) {
        return *this;
    }
    // The copy is made first, so a failed copy leaves this value as it was.
    char* text = other.m_type == TypeString ? copyText(other.m_value.text) : nullptr;
    _Tidy();
    m_type = other.m_type;
    m_value = other.m_value;
    m_size = other.m_size;
    if (text != nullptr) {
        m_value.text = text;
    }
    return *this;
}

bool Obj::operator==(const Obj& other) const {
    if (m_type != other.m_type) {
        return false;
    }
    if (m_type == TypeString) {
        return compareTexts(m_value.text, other.m_value.text) == 0;
    }
    return comparePayloads(*this, other) == 0;
}

bool Obj::operator!=(const Obj& other) const { return !(*this == other); }

bool Obj::operator<(const Obj& other) const {
    if (m_type != other.m_type) {
        return m_type < other.m_type;
    }
    if (m_type == TypeString) {
        return compareTexts(m_value.text, other.m_value.text) < 0;
    }
    return comparePayloads(*this, other) < 0;
}

Obj::operator int() const {
    NUM_ENSURE(m_type == TypeInt, "%s", kTypeMismatch);
    return m_value.i32;
}

Obj::operator unsigned int() const {
    NUM_ENSURE(m_type == TypeUInt, "%s", kTypeMismatch);
    return m_value.u32;
}

Obj::operator float() const {
    NUM_ENSURE(m_type == TypeFloat, "%s", kTypeMismatch);
    return m_value.f32;
}

Obj::operator double() const {
    NUM_ENSURE(m_type == TypeDouble, "%s", kTypeMismatch);
    return m_value.f64;
}

Obj::operator std::int64_t() const {
    NUM_ENSURE(m_type == TypeInt64, "%s", kTypeMismatch);
    return m_value.i64;
}

Obj::operator std::uint64_t() const {
    NUM_ENSURE(m_type == TypeUInt64, "%s", kTypeMismatch);
    return m_value.u64;
}

Obj::operator bool() const {
    NUM_ENSURE(m_type == TypeBool, "%s", kTypeMismatch);
    return m_value.flag;
}

void* Obj::GetPtr() const {
    NUM_ENSURE(m_type == TypePointer, "%s", kTypeMismatch);
    return m_value.pointer;
}

char* Obj::GetStr() const {
    NUM_ENSURE(m_type == TypeString, "%s", kTypeMismatch);
    return m_value.text;
}

signed char* Obj::GetRaw() { return reinterpret_cast<signed char*>(m_value.bytes); }

std::uint64_t Obj::GetSize() const { return m_size; }

Obj::Types Obj::GetType() const { return m_type; }

void Obj::_Tidy() {
    if (m_type != TypeString) {
        return;
    }
    std::free(m_value.text);
    // A true nil: nothing of the freed text is left to be read.
    m_type = TypeNil;
    m_value = {};
    m_size = 8;
}

std::string Obj::ToStr() const {
    std::ostringstream out;
    switch (m_type) {
    case TypeNil:
        out << "(nil)";
        break;
    case TypeInt:
        out << m_value.i32;
        break;
    case TypeUInt:
        out << m_value.u32;
        break;
    case TypeInt64:
        out << m_value.i64;
        break;
    case TypeUInt64:
        out << m_value.u64;
        break;
    case TypeFloat:
        out << m_value.f32;
        break;
    case TypeDouble:
        out << m_value.f64;
        break;
    case TypeString:
        if (m_value.text != nullptr) {
            out << m_value.text;
        }
        break;
    case TypePointer:
        out << static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m_value.pointer));
        break;
    case TypeBool:
        out << (m_value.flag ? "true" : "false");
        break;
    }
    std::istringstream words(out.str());
    std::string word;
    words >> word;
    return word;
}

} // namespace VideoConsoleCore
