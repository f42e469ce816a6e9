#include "text/flags.h"

#include <gtest/gtest.h>

namespace {

TEST(Flags, ReadingFlagTexts)
{
    struct Case {
        const char16_t *text;
        std::optional<bool> flag;
    };
    const Case cases[] = {
        {u"S", true}, {u"s", true}, {u"N", false}, {u"n", false},
        {u"", std::nullopt}, {u"SI", std::nullopt}, {u" S", std::nullopt},
        {u"S ", std::nullopt}, {u"Y", std::nullopt}, {u"1", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(text::parseFlag(c.text), c.flag);
        EXPECT_EQ(text::isYes(c.text), c.flag == true);
    }
    EXPECT_FALSE(text::isYes(QString()));
}

TEST(Flags, WritingFlags)
{
    EXPECT_EQ(text::flag(true), u"S");
    EXPECT_EQ(text::flag(false), u"N");
    EXPECT_TRUE(text::isYes(text::flag(true)));
    EXPECT_FALSE(text::isYes(text::flag(false)));
}

} // namespace
