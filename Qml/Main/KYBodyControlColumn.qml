import QtQuick 2.15
import QtQuick.Controls 1.4
import "../Controls"
import "../Markup"
import "../Edit"

// The column between the picture views: the toolbar, the markup section and
// below them the scrolled list of edit sections. Opening an edit section
// closes the others and switches the controller to its mode.
Rectangle {
    id: root
    objectName: "control_column"
    width: dpi.scaled_property("PANEL_WIDTH")
    radius: 6
    color: properties.get("CANVAS_BORDER_COLOR")

    property bool liteMode: false
    readonly property bool inMarkup: sectionMarkup.state === "OPEN"
    readonly property bool markupOpen: sectionMarkup.open
    property bool editOpen: true
    readonly property real markup_bottom: topColumn.y + sectionMarkup.y + sectionMarkup.height
    property string last_section_open: ""
    property alias toolbar: toolbar
    property alias navigator: navigator
    property alias section_markup: sectionMarkup
    // The column the edit sections are placed in, in their order.
    property alias edit_section_column: editColumn

    // The edit sections in their order (shape, tools, skin, face,
    // constraints, picture); each has `core_mode_name`, `open`,
    // `section_on` and `visible`.
    readonly property var edit_sections: editColumn.children

    readonly property var component_map: ({ "Toolbar": toolbar, "SectionMarkup": sectionMarkup })

    // The toolbar's help button.
    signal helpRequested()

    function _sections() {
        var list = []
        for (var i = 0; i < edit_sections.length; ++i)
            if (edit_sections[i].core_mode_name !== undefined)
                list.push(edit_sections[i])
        return list
    }

    function close_all_sections() {
        var sections = _sections()
        for (var i = 0; i < sections.length; ++i) {
            if (sections[i].open)
                last_section_open = sections[i].core_mode_name
            sections[i].open = false
        }
    }

    function open_last_section() {
        if (last_section_open !== "")
            open_section(last_section_open)
    }

    function all_sections_on() {
        var sections = _sections()
        for (var i = 0; i < sections.length; ++i)
            sections[i].section_on = true
    }

    function set_scroll_position_to_top() {
        scrollView.flickableItem.contentY = 0
    }

    // Hides (true) or shows every edit section.
    function close_edit_sections(flag) {
        editOpen = !flag
        var sections = _sections()
        for (var i = 0; i < sections.length; ++i)
            sections[i].visible = !flag
    }

    function close_sections_except(name) {
        var sections = _sections()
        for (var i = 0; i < sections.length; ++i)
            if (sections[i].core_mode_name !== name)
                sections[i].open = false
    }

    // Opens a section without a mode change (the controller asked for it).
    function open_section(name) {
        _opening_from_core = true
        var sections = _sections()
        for (var i = 0; i < sections.length; ++i)
            if (sections[i].core_mode_name === name)
                sections[i].open = true
        close_sections_except(name)
        _opening_from_core = false
    }

    // A section opened by the user reports itself through its `open`.
    property bool _opening_from_core: false
    property var _watched_sections: []
    function _watch(section) {
        section.openChanged.connect(function() {
            if (section.open && !root._opening_from_core)
                root.section_opened(section)
        })
    }
    function _watch_sections() {
        var sections = _sections()
        for (var i = 0; i < sections.length; ++i) {
            if (_watched_sections.indexOf(sections[i]) < 0) {
                _watched_sections.push(sections[i])
                _watch(sections[i])
            }
        }
    }

    // An edit section has opened: the others close, the list scrolls to
    // it and the controller changes mode (an undoable step).
    function section_opened(section) {
        close_sections_except(section.core_mode_name)
        var flick = scrollView.flickableItem
        var top = section.y
        var bottom = section.y + section.height
        if (top < flick.contentY)
            flick.contentY = top
        else if (bottom > flick.contentY + scrollView.viewport.height)
            flick.contentY = Math.max(0, bottom - scrollView.viewport.height)
        ky_main.gotoRightMode(section.core_mode_name)
    }

    function set_navigator_receive_mouse_events(flag) {
        navigator.set_navigator_receive_mouse_events(flag)
    }

    Column {
        id: topColumn
        width: root.width
        spacing: 3 * dpi.scaled_property("SECTION_GAP_HEIGHT")

        Toolbar {
            id: toolbar
            width: root.width
            inMarkup: root.inMarkup
            onHelpRequested: root.helpRequested()
        }

        // Always open; lite mode from the column.
        Navigator {
            id: navigator
            width: root.width
            liteMode: root.liteMode
        }

        SectionMarkup {
            id: sectionMarkup
            width: root.width
            liteMode: root.liteMode
            onStateChanged: {
                if (state === "OPEN") {
                    root.close_edit_sections(!already_edited)
                    root.close_all_sections()
                } else {
                    root.close_edit_sections(false)
                }
            }
        }
    }

    ScrollView {
        id: scrollView
        objectName: "edit_sections_view"
        anchors.top: topColumn.bottom
        anchors.topMargin: 3 * dpi.scaled_property("SECTION_GAP_HEIGHT")
        anchors.bottom: parent.bottom
        width: root.width
        horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
        verticalScrollBarPolicy: Qt.ScrollBarAsNeeded
        flickableItem.interactive: false
        visible: root.editOpen && mainWindow.already_edited
        style: KYBodyScrollViewStyle {}

        Column {
            id: editColumn
            width: scrollView.viewport.width
            spacing: dpi.scaled_property("SECTION_GAP_HEIGHT")
            // The sections declared below are in place before the change
            // handler is connected: they are watched once the column is
            // complete, sections added later as they come.
            onChildrenChanged: root._watch_sections()
            Component.onCompleted: root._watch_sections()

            SectionShape {
                liteMode: root.liteMode
                inMarkup: root.inMarkup
            }
            SectionTools {
                liteMode: root.liteMode
                inMarkup: root.inMarkup
            }
            SectionSkin {
                liteMode: root.liteMode
                inMarkup: root.inMarkup
            }
            SectionFace {
                liteMode: root.liteMode
                inMarkup: root.inMarkup
            }
            SectionConstraints {
                liteMode: root.liteMode
                inMarkup: root.inMarkup
            }
            SectionPicture {
                liteMode: root.liteMode
                inMarkup: root.inMarkup
            }
        }
    }
}
