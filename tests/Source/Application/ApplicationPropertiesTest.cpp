// The native copy of the interface's properties table, taken from a QML
// object through its properties() method, and the HTML helpers.
#include "Source/Application/ApplicationProperties.h"
#include "Source/Application/KYBodyHTML.h"

#include "tests/Source/Application/PropertiesTestSupport.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QQmlEngine>

// The first assertion stops the test if the table could not be set up, so the instance pointer
// below is read only after a successful set-up.
TEST(ApplicationProperties, CopiesTheTableOfTheQmlObjectOnce)
{
    std::string error;
    ASSERT_TRUE(propertiestest::ensure_properties(&error)) << error;
    const ApplicationProperties* p = ApplicationProperties::instance();
    EXPECT_EQ(p->value("PANEL_WIDTH").toDouble(), 129.12);
    EXPECT_EQ(p->value(QString("NAVIGATOR_SECTION_HEIGHT")).toDouble(), 66.0);
    EXPECT_EQ(p->value("LEFT_UPPER_ARM_COLOR").toString(), "#e88815");
    // An unknown key gives an invalid value, so a caller can tell it from a stored zero.
    EXPECT_FALSE(p->value("NO_SUCH_KEY").isValid());
    EXPECT_EQ(p->color("RIGHT_LOWER_LEG_COLOR"), QColor(0x5b, 0xd1, 0xec));
    EXPECT_EQ(p->color(QString("PICTURE_SECTION_IDENTIFIER_COLOR")), QColor(0x9e, 0x7c, 0x9f));
    EXPECT_EQ(p->color("NAMED_COLOR"), QColor(70, 130, 180));
    EXPECT_FALSE(p->color("NO_SUCH_KEY").isValid());

    // A second object changes nothing: the table is taken once.
    QQmlEngine engine;
    // The second object has a different width, 1 against 129.12, so a replaced table would show in
    // the last check.
    QObject* other = propertiestest::make_properties_object(engine, "{ \"PANEL_WIDTH\": 1 }");
    ASSERT_NE(other, nullptr);
    ApplicationProperties::initialise(other);
    EXPECT_EQ(ApplicationProperties::instance(), p);
    EXPECT_EQ(p->value("PANEL_WIDTH").toDouble(), 129.12);
    delete other;
}

TEST(KYBodyHTML, Fragments)
{
    // Empty attributes leave no gap after the tag name: "<b>", not "<b >".
    EXPECT_EQ(KYBodyHTML::wrap("x", "b", ""), "<b>x</b>");
    EXPECT_EQ(KYBodyHTML::wrap("x", "span", "class=\"c\""), "<span class=\"c\">x</span>");
    // Size 0 means no size attribute at all, not size="0".
    EXPECT_EQ(KYBodyHTML::white("hi", 0), "<font color=\"white\">hi</font>");
    EXPECT_EQ(KYBodyHTML::white("hi", 6), "<font color=\"white\" size=\"6\">hi</font>");
    // The text is put in as markup and not escaped, so fragments can be nested.
    EXPECT_EQ(KYBodyHTML::white(KYBodyHTML::bold("Hint!") + "<br/>" + "Click", 10),
              "<font color=\"white\" size=\"10\"><b>Hint!</b><br/>Click</font>");
}
