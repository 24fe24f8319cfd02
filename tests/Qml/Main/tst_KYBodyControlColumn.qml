import QtQuick 2.15
import QtTest 1.15
import com.nimbrel.kybody 1.0
import "../../../Qml/Main"

// The control column's section rules over edit sections made here (each
// with the members the column uses) and recording stand-ins.
Item {
    id: top
    width: 600
    height: 700

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 2.0; qmlScaling: 1.0; screen_limit: 10.0 }

    QtObject {
        id: mainWindow
        property bool already_edited: true
        property bool home_page_visible: false
        property bool plugin_mode: false
        property bool in_tutorial: false
        property bool can_undo: false
        property bool can_redo: false
    }
    QtObject {
        id: ky_main
        property var modes: []
        function gotoRightMode(name) { modes.push(name) }
    }

    KYBodyControlColumn {
        id: column
        height: 700
    }

    // A column with only the sections it declares (none added to it, so
    // nothing but the column itself notices them).
    KYBodyControlColumn {
        id: plainColumn
        x: 300
        height: 700
    }

    Component {
        id: sectionComponent
        Rectangle {
            property string core_mode_name: ""
            property bool open: false
            property bool section_on: false
            width: 200
            height: 300
        }
    }

    TestCase {
        name: "KYBodyControlColumn"
        when: windowShown

        property var sections: []

        function initTestCase() {
            var names = ["EDIT_SHAPE", "EDIT_TOOLS", "EDIT_SKIN", "EDIT_FACE"]
            for (var i = 0; i < names.length; ++i)
                sections.push(sectionComponent.createObject(column.edit_section_column, { "core_mode_name": names[i] }))
        }

        function init() {
            for (var i = 0; i < sections.length; ++i) {
                sections[i].open = false
                sections[i].visible = true
            }
            column.close_edit_sections(false)
            ky_main.modes = []
            mainWindow.already_edited = true
            column.section_markup.state = "CLOSED"
        }

        function opened() {
            var names = []
            for (var i = 0; i < sections.length; ++i)
                if (sections[i].open)
                    names.push(sections[i].core_mode_name)
            return names.join(",")
        }

        function test_width_and_keys() {
            compare(column.width, Math.ceil(129.12 * 2))
            compare(column.objectName, "control_column")
            verify(column.component_map["Toolbar"] !== undefined)
            verify(column.component_map["SectionMarkup"] !== undefined)
        }

        // Opened at the controller's request: no mode change goes back.
        function test_open_section_closes_the_others() {
            column.open_section("EDIT_SKIN")
            compare(opened(), "EDIT_SKIN")
            compare(ky_main.modes.length, 0)
            column.open_section("EDIT_TOOLS")
            compare(opened(), "EDIT_TOOLS")
            column.close_sections_except("EDIT_TOOLS")
            compare(opened(), "EDIT_TOOLS")
            column.close_sections_except("EDIT_SHAPE")
            compare(opened(), "")
        }

        // Closing all remembers the open one; it opens again on request.
        function test_close_all_and_reopen_the_last() {
            column.open_section("EDIT_FACE")
            column.close_all_sections()
            compare(opened(), "")
            compare(column.last_section_open, "EDIT_FACE")
            column.open_last_section()
            compare(opened(), "EDIT_FACE")
        }

        // Opening a section is a mode change of the controller, and the
        // list scrolls to show it.
        function test_section_opened_changes_mode_and_scrolls() {
            sections[3].open = true
            compare(opened(), "EDIT_FACE")
            compare(ky_main.modes.join(","), "EDIT_FACE")
            var view = findChild(column, "edit_sections_view")
            var flick = view.flickableItem
            var bottom = sections[3].y + sections[3].height
            verify(flick.contentY + view.viewport.height >= bottom - 1, "scrolled to the section's bottom")
            sections[0].open = true
            compare(opened(), "EDIT_SHAPE")
            compare(flick.contentY, sections[0].y)
            compare(ky_main.modes.join(","), "EDIT_FACE,EDIT_SHAPE")
        }

        // A section of the plain column.
        function declared(name) {
            var list = plainColumn.edit_sections
            for (var i = 0; i < list.length; ++i)
                if (list[i].core_mode_name === name)
                    return list[i]
            return null
        }

        // The column's own sections, opened with the mouse on their
        // headers: each click switches the controller to that section's
        // mode and closes the section open before, as the created ones do.
        function test_clicking_a_declared_section_changes_mode() {
            var shape = declared("EDIT_SHAPE")
            var face = declared("EDIT_FACE")
            var skin = declared("EDIT_SKIN")
            verify(shape && face && skin, "the column declares the shape, face and skin sections")
            plainColumn.open_section("EDIT_SHAPE")
            compare(shape.open, true)
            compare(ky_main.modes.length, 0)
            waitForRendering(plainColumn)
            mouseClick(face.header, 20, face.header.height / 2)
            compare(face.open, true)
            compare(shape.open, false)
            compare(ky_main.modes.join(","), "EDIT_FACE")
            tryCompare(face.body, "height", face.body.children[1].height)
            mouseClick(skin.header, 20, skin.header.height / 2)
            compare(skin.open, true)
            compare(face.open, false)
            compare(ky_main.modes.join(","), "EDIT_FACE,EDIT_SKIN")
            // A click on the open section's header closes it: no mode change.
            mouseClick(skin.header, 20, skin.header.height / 2)
            compare(skin.open, false)
            compare(ky_main.modes.join(","), "EDIT_FACE,EDIT_SKIN")
        }

        function test_all_sections_on() {
            column.all_sections_on()
            for (var i = 0; i < sections.length; ++i)
                compare(sections[i].section_on, true)
        }

        // Markup open: every edit section closes, and they hide unless the
        // picture was edited before; closing markup shows them again.
        function test_markup_and_the_edit_sections_data() {
            return [ { tag: "edited before", edited: true, hidden: false },
                     { tag: "first markup", edited: false, hidden: true } ]
        }

        function test_markup_and_the_edit_sections(data) {
            column.section_markup.already_edited = data.edited
            column.open_section("EDIT_TOOLS")
            column.section_markup.state = "OPEN"
            compare(column.inMarkup, true)
            compare(opened(), "")
            compare(column.editOpen, !data.hidden)
            compare(sections[1].visible, !data.hidden)
            column.section_markup.state = "CLOSED"
            compare(column.editOpen, true)
            compare(sections[1].visible, true)
        }
    }
}
