#include "text/flags.h"

#include <gtest/gtest.h>

namespace {

TEST(Flags, ReadingFlagTexts)
{
    // A flag is read trimmed and in either case: a CHAR column or a padded parameter
    // gives " S" or "S "; one letter S or N and nothing else counts.
    struct Case {
        const char16_t *text;
        std::optional<bool> flag;
    };
    const Case cases[] = {
        {u"S", true}, {u"s", true}, {u"N", false}, {u"n", false},
        {u" S", true}, {u"S ", true}, {u"\tn\r\n", false}, {u"  N  ", false},
        {u"", std::nullopt}, {u" ", std::nullopt}, {u"SI", std::nullopt}, {u"NO", std::nullopt},
        {u"S S", std::nullopt}, {u"SN", std::nullopt}, {u"Y", std::nullopt}, {u"1", std::nullopt},
        {u"T", std::nullopt}, {u"\u00D1", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(text::parseFlag(c.text), c.flag);
        EXPECT_EQ(text::isYes(c.text), c.flag == true);
        EXPECT_EQ(text::isNo(c.text), c.flag == false);
    }
    EXPECT_FALSE(text::isYes(QString()));
    EXPECT_FALSE(text::isNo(QString()));
}

TEST(Flags, WritingFlags)
{
    EXPECT_EQ(text::flag(true), u"S");
    EXPECT_EQ(text::flag(false), u"N");
    EXPECT_TRUE(text::isYes(text::flag(true)));
    EXPECT_FALSE(text::isYes(text::flag(false)));
}

} // namespace
