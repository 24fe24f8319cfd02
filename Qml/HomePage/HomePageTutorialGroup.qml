import QtQuick 2.15
import "../../JavaScript/ImageUtils.js" as ImageUtils

// A tutorial group as a section: its title, description and one tile per
// tutorial. In a sequenced group arrows join the tiles and a tile from the
// third on opens only once the previous tutorial's session was opened;
// other groups keep every tile active.
HomePageSection {
    id: groupSection
    property var group: null
    property int refresh: 0
    readonly property int tutorial_count: group ? group.inq_no_tutorials() : 0
    readonly property bool sequenced: group ? group.inq_sequenced() : false
    signal tutorialClicked(string tutorial_id)

    title: group ? group.inq_title() : ""
    body_height: description.height + tiles.height + dpi.scaled_property("HOME_SCREEN_ITEM_VSPACE")

    function tutorial(i) { return group && i >= 0 && i < tutorial_count ? group.inq_tutorial(i) : null }
    function tile_active(i) {
        if (!sequenced || i < 2)
            return true
        var previous = tutorial(i - 1)
        return previous !== null && previous.inq_progress() !== null && previous.inq_progress().inq_session_opened()
    }
    // The tile of the tutorial, or null.
    function inq_tile(tutorial_id) {
        for (var i = 0; i < repeater.count; ++i) {
            var t = repeater.itemAt(i)
            if (t && t.tile.tutorial_id === tutorial_id)
                return t.tile
        }
        return null
    }

    Text {
        id: description
        x: dpi.scaled_property("HOME_SCREEN_HSPACE_BEFORE_TEXT")
        width: groupSection.width - 2 * x
        wrapMode: Text.WordWrap
        text: groupSection.group ? groupSection.group.inq_description() : ""
        font.family: "Verdana"
        font.letterSpacing: 0.5
        font.pixelSize: Math.max(1, dpi.scaled_property("HOME_SCREEN_TEXT_SIZE"))
        color: properties.get("HOME_SCREEN_TEXT_COLOR")
    }
    Flow {
        id: tiles
        x: dpi.scaled_property("HOME_SCREEN_HSPACE_BEFORE_TEXT")
        anchors.top: description.bottom
        width: groupSection.width - 2 * x
        spacing: groupSection.sequenced ? 0 : 1.5 * dpi.scaled_property("HOME_SCREEN_ARROW_WIDTH")
        Repeater {
            id: repeater
            model: groupSection.tutorial_count
            Row {
                property alias tile: tileItem
                readonly property var tutorial: { groupSection.refresh; return groupSection.tutorial(index) }
                HomePageArrow {
                    visible: groupSection.sequenced && index > 0
                    anchors.verticalCenter: parent.verticalCenter
                    next_active: tileItem.activated
                }
                HomePageItem {
                    id: tileItem
                    objectName: "tile_tutorial_" + tutorial_id
                    tutorial_id: parent.tutorial ? parent.tutorial.inq_id() : ""
                    item_name: parent.tutorial ? parent.tutorial.inq_title() : ""
                    video_duration: parent.tutorial ? parent.tutorial.inq_video_duration() : 0
                    tutorial_progress: parent.tutorial ? parent.tutorial.inq_progress() : null
                    is_new: parent.tutorial ? parent.tutorial.inq_is_new() && parent.tutorial.inq_progress() !== null
                                              && !parent.tutorial.inq_progress().inq_started() : false
                    activated: { groupSection.refresh; return groupSection.tile_active(index) }
                    source: ImageUtils.image_path("home page/tutorial.svg")
                    onClicked: groupSection.tutorialClicked(tutorial_id)
                }
            }
        }
    }
}
