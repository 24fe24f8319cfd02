// The window's drop item: which dragged files it accepts (by suffix, in any
// case), what a drop reports, and its accepting switch.
#include "Source/Application/KYBodyFileDragDrop.h"

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <vector>

namespace {

// The item's handlers as the window calls them.
class DropProbe : public KYBodyFileDragDrop
{
public:
    using KYBodyFileDragDrop::dragEnterEvent;
    using KYBodyFileDragDrop::dragLeaveEvent;
    using KYBodyFileDragDrop::dropEvent;
};

bool accepted_drag(DropProbe& item, const QString& text)
{
    QMimeData data;
    data.setText(text);
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The event starts out refused, so an accepted result can only come from the handler.
    event.setAccepted(false);
    item.dragEnterEvent(&event);
    return event.isAccepted();
}

}  // namespace

TEST(KYBodyFileDragDropTest, SuffixTableHasItsOrderAndSize)
{
    // The size and several positions are pinned, so inserting, removing or moving a suffix fails
    // here and not only changes what is accepted.
    const QStringList& suffixes = KYBodyFileDragDrop::inq_supported_suffixes();
    ASSERT_EQ(suffixes.size(), 33);
    EXPECT_EQ(suffixes.first(), QStringLiteral(".jpg"));
    EXPECT_EQ(suffixes.at(4), QStringLiteral(".png"));
    EXPECT_EQ(suffixes.at(5), QStringLiteral(".ari"));
    EXPECT_EQ(suffixes.at(30), QStringLiteral(".x3f"));
    EXPECT_EQ(suffixes.last(), QStringLiteral(".kyw"));
    for (const QString& s : suffixes)
        EXPECT_EQ(s, s.toLower());
}

TEST(KYBodyFileDragDropTest, DragsAreAcceptedBySuffixInAnyCase)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // Only the end of the text counts, dot included: "a.jpg.zip" is refused for its last suffix
    // and "/x/jpg" for having no dot. Empty text is refused as well.
    const Case cases[] = {
        {"file:///home/a/Photo.JPG", true}, {"file:///home/a/b.jpeg", true},  {"file:///x/scan.TIF", true},
        {"file:///x/raw.Cr2", true},        {"file:///x/work.kyw", true},      {"file:///x/old.KYB", true},
        {"file:///x/anim.gif", false},      {"file:///x/notes.txt", false},    {"file:///x/jpg", false},
        {"file:///x/a.jpg.zip", false},     {"", false},
    };
    // One item serves all the cases, so a refused drag must not affect the next one.
    DropProbe item;
    for (const Case& c : cases)
        EXPECT_EQ(accepted_drag(item, QString::fromLatin1(c.text)), c.accepted) << c.text;
}

TEST(KYBodyFileDragDropTest, DropReportsTheTextUnchanged)
{
    DropProbe item;
    std::vector<QString> drops;
    // The signal arrives directly during dropEvent, so the list can be read straight after the
    // call.
    QObject::connect(&item, &KYBodyFileDragDrop::dropped, [&](QString name) { drops.push_back(name); });
    QMimeData data;
    data.setText(QStringLiteral("file:///home/a/Photo.JPG"));
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    item.dropEvent(&event);
    ASSERT_EQ(drops.size(), 1u);
    // The file scheme and the capital letters are kept. Turning the text into a local path is left
    // to whoever receives the signal.
    EXPECT_EQ(drops[0], QStringLiteral("file:///home/a/Photo.JPG"));
    QDragLeaveEvent leave;
    // Nothing is checked after leaving; the handler only has to cope with the event.
    item.dragLeaveEvent(&leave);
}

TEST(KYBodyFileDragDropTest, AcceptingSwitchesTheDropFlag)
{
    // The accepting property and the Qt Quick item flag have to agree, since it is the flag that
    // makes the window deliver drops to an item.
    KYBodyFileDragDrop item;
    EXPECT_TRUE(item.inq_accepting_drops());
    EXPECT_TRUE(item.flags() & QQuickItem::ItemAcceptsDrops);
    int changes = 0;
    QObject::connect(&item, &KYBodyFileDragDrop::acceptingDropsChanged, [&] { ++changes; });
    // Setting the value already held emits nothing, which keeps QML bindings from being evaluated
    // again without need.
    item.setAcceptingDrops(true);
    EXPECT_EQ(changes, 0);
    // Set by its property name, as QML does, so the name itself is checked along with the setter.
    item.setProperty("acceptingDrops", false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(item.inq_accepting_drops());
    EXPECT_FALSE(item.flags() & QQuickItem::ItemAcceptsDrops);
    item.setAcceptingDrops(false);
    EXPECT_EQ(changes, 1);
    item.setAcceptingDrops(true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(item.flags() & QQuickItem::ItemAcceptsDrops);
}
