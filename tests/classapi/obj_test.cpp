#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "telvoran/tool_core.h"

using VideoConsoleCore::NUM_ENSURE;
using VideoConsoleCore::NUM_EXCEPT;
using VideoConsoleCore::NumBaseException;
using VideoConsoleCore::Obj;

namespace {

int anchor = 0;

struct Construction {
    const char* name;
    Obj value;
    Obj::Types type;
    uint64_t size;
    std::string text;
};

TEST(Obj, EveryTypeKeepsItsTypeSizeAndText) {
    static char word[] = "two words";
    const std::vector<Construction> cases = {
        {"nil", Obj(), Obj::TypeNil, 8, "(nil)"},
        {"int", Obj(-42), Obj::TypeInt, 4, "-42"},
        {"unsigned", Obj(42u), Obj::TypeUInt, 4, "42"},
        {"int64 long", Obj(-5000000000L), Obj::TypeInt64, 8, "-5000000000"},
        {"int64 long long", Obj(-5000000000LL), Obj::TypeInt64, 8, "-5000000000"},
        {"uint64 long", Obj(18000000000000000000UL), Obj::TypeUInt64, 8, "18000000000000000000"},
        {"uint64 long long", Obj(18000000000000000000ULL), Obj::TypeUInt64, 8, "18000000000000000000"},
        {"float", Obj(1.5f), Obj::TypeFloat, 4, "1.5"},
        {"double", Obj(2.25), Obj::TypeDouble, 8, "2.25"},
        {"text", Obj("two words"), Obj::TypeString, 8, "two"},
        {"signed text", Obj(reinterpret_cast<signed char*>(word)), Obj::TypeString, 8, "two"},
        {"const signed text", Obj(reinterpret_cast<const signed char*>("x")), Obj::TypeString, 8, "x"},
        {"blank text", Obj("   "), Obj::TypeString, 8, ""},
        {"null text", Obj(static_cast<const char*>(nullptr)), Obj::TypeString, 8, ""},
        {"pointer", Obj(reinterpret_cast<void*>(uintptr_t{0x1'0000'0010})), Obj::TypePointer, 8, "16"},
        {"true", Obj(true), Obj::TypeBool, 1, "true"},
        {"false", Obj(false), Obj::TypeBool, 1, "false"},
    };
    for (const Construction& c : cases) {
        EXPECT_EQ(c.value.GetType(), c.type) << c.name;
        EXPECT_EQ(c.value.GetSize(), c.size) << c.name;
        EXPECT_EQ(c.value.ToStr(), c.text) << c.name;
        const Obj copy(c.value);
        EXPECT_EQ(copy, c.value) << c.name;
    }
}

TEST(Obj, ConversionsReturnThePayloadOfTheirOwnTypeOnly) {
    // Each accessor, and the one type it accepts.
    struct Access {
        const char* name;
        Obj::Types type;
        std::function<void(const Obj&)> read;
    };
    const std::vector<Access> accessors = {
        {"int", Obj::TypeInt, [](const Obj& o) { EXPECT_EQ(static_cast<int>(o), -7); }},
        {"unsigned", Obj::TypeUInt, [](const Obj& o) { EXPECT_EQ(static_cast<unsigned>(o), 7u); }},
        {"int64", Obj::TypeInt64, [](const Obj& o) { EXPECT_EQ(static_cast<std::int64_t>(o), -7); }},
        {"uint64", Obj::TypeUInt64, [](const Obj& o) { EXPECT_EQ(static_cast<std::uint64_t>(o), 7u); }},
        {"float", Obj::TypeFloat, [](const Obj& o) { EXPECT_EQ(static_cast<float>(o), 0.5f); }},
        {"double", Obj::TypeDouble, [](const Obj& o) { EXPECT_EQ(static_cast<double>(o), 3.0); }},
        {"text", Obj::TypeString, [](const Obj& o) { EXPECT_STREQ(o.GetStr(), "t"); }},
        {"pointer", Obj::TypePointer, [](const Obj& o) { EXPECT_EQ(o.GetPtr(), &anchor); }},
        {"bool", Obj::TypeBool, [](const Obj& o) { EXPECT_TRUE(static_cast<bool>(o)); }},
    };
    const std::vector<Obj> values = {Obj(-7),  Obj(7u),  Obj(std::int64_t{-7}), Obj(std::uint64_t{7}),
                                     Obj(0.5f), Obj(3.0), Obj("t"),           Obj(static_cast<void*>(&anchor)),
                                     Obj(true), Obj()};
    for (const Access& access : accessors) {
        for (const Obj& value : values) {
            if (value.GetType() == access.type) {
                access.read(value);
                continue;
            }
            try {
                access.read(value);
                ADD_FAILURE() << access.name << " of type " << value.GetType() << " did not throw";
            } catch (const NumBaseException& error) {
                EXPECT_STREQ(error.what(), "Obj type not match") << access.name;
            }
        }
    }
}

TEST(Obj, EqualityIsByTypeThenTextThenPayloadBytes) {
    struct Pair {
        Obj left;
        Obj right;
        bool equal;
    };
    const std::vector<Pair> pairs = {
        {Obj(5), Obj(5u), false},
        {Obj(1.5f), Obj(1.5f), true},
        {Obj("abc"), Obj("abc"), true},
        {Obj("abc"), Obj("abd"), false},
        {Obj(0.0), Obj(-0.0), false},  // bytewise: the sign bit differs
        {Obj(std::nan("")), Obj(std::nan("")), true},
        {Obj(true), Obj(true), true},
        {Obj(), Obj::NIL, true},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(p.left == p.right, p.equal) << p.left.ToStr() << " " << p.right.ToStr();
        EXPECT_EQ(p.left != p.right, !p.equal) << p.left.ToStr() << " " << p.right.ToStr();
    }
}

TEST(Obj, OrderIsByTypeThenTextThenBytesInMemoryOrder) {
    struct Pair {
        Obj left;
        Obj right;
    };
    // Each left orders strictly before its right.
    const std::vector<Pair> ordered = {
        {Obj("x"), Obj("y")},
        {Obj("x"), Obj("xa")},
        {Obj("\x7f"), Obj("\x80")},  // unsigned bytes
        {Obj(256), Obj(1)},          // least significant byte first
        {Obj(9), Obj(1u)},           // type 1 before type 2
        {Obj(), Obj(-1)},
        {Obj(false), Obj(true)},
        {Obj(-0.0), Obj(0.5)},       // from the low byte on: 0.5 differs first, at its 0xE0
    };
    for (const Pair& p : ordered) {
        EXPECT_TRUE(p.left < p.right) << p.left.ToStr() << " < " << p.right.ToStr();
        EXPECT_FALSE(p.right < p.left) << p.right.ToStr() << " < " << p.left.ToStr();
    }
}

TEST(Obj, ANullTextIsTheEmptyText) {
    // The fields are public: a caller can leave a text value without text.
    Obj nullText;
    nullText.m_type = Obj::TypeString;
    nullText.m_value.text = nullptr;
    EXPECT_TRUE(nullText == Obj(""));
    EXPECT_TRUE(Obj("") == nullText);
    EXPECT_TRUE(nullText != Obj("a"));
    EXPECT_TRUE(nullText < Obj("a"));
    EXPECT_FALSE(Obj("a") < nullText);
    EXPECT_EQ(nullText.ToStr(), "");
    const Obj copy(nullText);
    EXPECT_STREQ(copy.GetStr(), "");
}

TEST(Obj, AssignmentReplacesTheValueAndCopiesOwnTexts) {
    Obj value(4);
    value = Obj(2.0);
    EXPECT_EQ(value.GetSize(), 8u);
    EXPECT_EQ(value, Obj(2.0));

    auto source = std::make_unique<Obj>("kept");
    value = *source;
    const Obj copy(*source);
    EXPECT_NE(value.GetStr(), source->GetStr());
    source.reset();
    EXPECT_STREQ(value.GetStr(), "kept");
    EXPECT_STREQ(copy.GetStr(), "kept");

    const Obj& self = value;
    value = self;
    EXPECT_STREQ(value.GetStr(), "kept");
}

TEST(Obj, TidyMakesATrueNil) {
    Obj text("gone");
    text._Tidy();
    EXPECT_EQ(text, Obj::NIL);
    EXPECT_EQ(text.GetSize(), 8u);
    EXPECT_EQ(text.ToStr(), "(nil)");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.GetRaw()), 8), std::string(8, '\0'));

    Obj number(3);
    number._Tidy();
    EXPECT_EQ(number, Obj(3));
}

TEST(NumErrors, EnsureFormatsAndThrowsOnlyWhenFalse) {
    EXPECT_NO_THROW(NUM_ENSURE(true, "value %d", 7));
    try {
        NUM_ENSURE(false, "value %d of %s", 7, "ten");
        ADD_FAILURE() << "no throw";
    } catch (const NumBaseException& error) {
        EXPECT_STREQ(error.what(), "value 7 of ten");
    }
    // A text that a format expands past 259 characters is cut there.
    const std::string longText(1000, 'z');
    try {
        NUM_EXCEPT("%s%s", longText.c_str(), longText.c_str());
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), std::string(259, 'z'));
    }
}

} // namespace
