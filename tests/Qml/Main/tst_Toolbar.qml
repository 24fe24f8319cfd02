import QtQuick 2.15
import QtTest 1.15
import "../../../Qml/Main"

Item {
    width: 600
    height: 200

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    // Stand-ins of the window's state, the session, the controller and the
    // dialogs, recording what the toolbar asks of them.
    QtObject {
        id: mainWindow
        property bool plugin_mode: false
        property bool home_page_visible: false
        property bool in_tutorial: false
        property bool can_undo: false
        property bool can_redo: false
        property var calls: []
        function show_home_page() { calls.push("home page") }
        function return_to_plugin_host() { calls.push("plug-in return") }
    }
    QtObject {
        id: session
        property bool modified: false
        property string filename: ""
        function inq_modified() { return modified }
        function inq_filename() { return filename }
        function close() { mainWindow.calls.push("close") }
        function save_project(name) { mainWindow.calls.push("save " + name) }
    }
    QtObject {
        id: dialogs
        function close_during_markup_dialog_open() { mainWindow.calls.push("close during markup?") }
        function maybe_save_before_close_dialog_open() { mainWindow.calls.push("save before close?") }
        function save_as_file_dialog_open() { mainWindow.calls.push("save as") }
        function export_image_file_dialog_open() { mainWindow.calls.push("export") }
    }
    QtObject {
        id: ky_main
        function undo() { mainWindow.calls.push("undo") }
        function redo() { mainWindow.calls.push("redo") }
    }

    Toolbar {
        id: toolbar
        width: 560
    }

    TestCase {
        name: "Toolbar"
        when: windowShown

        function init() {
            mainWindow.plugin_mode = false
            mainWindow.home_page_visible = false
            mainWindow.in_tutorial = false
            mainWindow.can_undo = false
            mainWindow.can_redo = false
            mainWindow.calls = []
            session.modified = false
            session.filename = ""
            toolbar.inMarkup = false
            toolbar.visible = true
        }

        function button(key) { return toolbar.component_map[key] }
        function press(key) {
            var b = button(key)
            mouseClick(b, b.width / 2, b.height / 2)
            return mainWindow.calls.join(", ")
        }

        function test_height_and_keys() {
            // (10 + 2 × 2) units × 4 px
            compare(toolbar.height_when_visible, 56)
            compare(toolbar.effective_height, 56)
            toolbar.visible = false
            compare(toolbar.effective_height, 0)
            var keys = ["ButtonHome", "ButtonSave", "ButtonExport", "ButtonUndo", "ButtonRedo", "ButtonHelp"]
            for (var i = 0; i < keys.length; ++i)
                verify(button(keys[i]) !== undefined, keys[i])
        }

        function test_save_enabled_data() {
            return [
                { tag: "editing", home: false, markup: false, plugin: false, tutorial: false, enabled: true, reason: "" },
                { tag: "home page", home: true, markup: false, plugin: false, tutorial: false, enabled: false, reason: "" },
                { tag: "markup", home: false, markup: true, plugin: false, tutorial: false, enabled: false, reason: "" },
                { tag: "plug-in", home: false, markup: false, plugin: true, tutorial: false, enabled: false, reason: "disabled in plugin" },
                { tag: "tutorial", home: false, markup: false, plugin: false, tutorial: true, enabled: false, reason: "disabled in tutorials" },
                { tag: "plug-in tutorial", home: false, markup: false, plugin: true, tutorial: true, enabled: false, reason: "disabled in plugin" }
            ]
        }

        function test_save_enabled(data) {
            mainWindow.home_page_visible = data.home
            toolbar.inMarkup = data.markup
            mainWindow.plugin_mode = data.plugin
            mainWindow.in_tutorial = data.tutorial
            compare(toolbar.save_enabled, data.enabled)
            compare(toolbar.save_disabled_text, data.reason)
            compare(button("ButtonSave").disabled, !data.enabled)
            compare(button("ButtonExport").disabled, !data.enabled)
            compare(button("ButtonSave").tt_text, "<center>save project ("
                    + (data.reason !== "" ? data.reason : "ctrl+s") + ")</center>")
        }

        function test_home_data() {
            return [
                { tag: "unmodified", modified: false, markup: false, tutorial: false, plugin: false, calls: "close, home page" },
                { tag: "modified", modified: true, markup: false, tutorial: false, plugin: false, calls: "save before close?" },
                { tag: "modified in markup", modified: true, markup: true, tutorial: false, plugin: false, calls: "close during markup?" },
                // A tutorial's home button closes unasked.
                { tag: "modified tutorial", modified: true, markup: false, tutorial: true, plugin: false, calls: "close, home page" },
                { tag: "plug-in", modified: true, markup: false, tutorial: false, plugin: true, calls: "plug-in return" }
            ]
        }

        function test_home(data) {
            session.modified = data.modified
            toolbar.inMarkup = data.markup
            mainWindow.in_tutorial = data.tutorial
            mainWindow.plugin_mode = data.plugin
            compare(press("ButtonHome"), data.calls)
        }

        function test_save_asks_for_a_name_only_without_one() {
            compare(press("ButtonSave"), "save as")
            mainWindow.calls = []
            session.filename = "/tmp/a.kyw"
            compare(press("ButtonSave"), "save /tmp/a.kyw")
        }

        function test_disabled_buttons_do_nothing() {
            mainWindow.in_tutorial = true
            compare(press("ButtonSave"), "")
            compare(press("ButtonExport"), "")
            compare(press("ButtonUndo"), "")
            mainWindow.can_undo = true
            mainWindow.can_redo = true
            compare(press("ButtonUndo"), "undo")
            compare(press("ButtonRedo"), "undo, redo")
        }

        function test_pictures() {
            var home = "" + button("ButtonHome").main_image_source
            verify(/Resources\/Images\/tool%20bar\/homeClose_a\.svg$|Resources\/Images\/tool bar\/homeClose_a\.svg$/.test(home), home)
            verify(/help-inactive\.svg$/.test("" + button("ButtonHelp").disabled_image_source))
            verify(/un-do_c\.svg$/.test("" + button("ButtonUndo").pressed_image_source))
        }
    }
}
