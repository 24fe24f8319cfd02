import QtQuick 2.15
import "../../JavaScript/ImageUtils.js" as ImageUtils

// The arrow between the tiles of a sequenced tutorial group; faint before
// a tile that is not active yet.
Image {
    property bool next_active: true
    width: dpi.scaled_property("HOME_SCREEN_ARROW_WIDTH")
    height: width
    sourceSize.width: width
    sourceSize.height: height
    source: ImageUtils.image_path("home page/arrow.svg")
    opacity: next_active ? 0.5 : 0.1
}
