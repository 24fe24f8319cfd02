import QtQuick 2.15
import QtTest 1.15
import QtQuick.Dialogs 1.3
import com.nimbrel.kybody 1.0

// The window's start-up and closing over recording stand-ins of the
// controller, the session and the hub: a start-up file never costs an
// autosave unasked, plug-in mode leaves the autosave alone.
TestCase {
    id: test
    name: "MainWindowStartup"
    when: windowShown

    QtObject {
        id: ky_main
        property bool plugin: false
        property bool command_line_file: true
        property var calls: []
        function inqPluginMode() { return plugin }
        function inqCommandLineFile() { return command_line_file }
        function loadCommandLineFile() { calls.push("load start-up file"); return true }
        function savePluginImage() { calls.push("plug-in save"); return true }
        function setMainWindowPosition(x, y) {}
        function drawEditModeWarpedImage(draw) {}
        function passKeyStrokeFromQML(key, pressed) {}
        function gotoRightMode(name) {}
    }
    QtObject {
        id: session
        property bool autosave: false
        property bool modified: false
        function autosave_file_exists() { return autosave }
        function delete_autosave_file() { ky_main.calls.push("delete autosave") }
        function open_autosaved_project() { ky_main.calls.push("open autosave") }
        function inq_modified() { return modified }
        function inq_file_is_open() { return false }
        function using_tutorial() { return false }
        function close() { ky_main.calls.push("close session") }
        function inq_filename() { return "" }
    }
    QtObject {
        id: ky_signals
        signal initialisationCompleted()
        signal projectOpenedOrClosed()
    }

    property var window: null

    function make_window(plugin, command_line_file, autosave) {
        ky_main.plugin = plugin
        ky_main.command_line_file = command_line_file
        ky_main.calls = []
        session.autosave = autosave
        session.modified = false
        var component = Qt.createComponent("../../../Qml/Main/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        return window
    }

    function cleanup() {
        if (window) {
            window.force_close = true
            window.visible = false
            window.destroy()
            window = null
        }
        wait(20)
    }

    function autosave_question() { return findChild(window, "dialog_autosave") }
    function calls() { return ky_main.calls.join(", ") }

    function test_start_up_file_without_autosave() {
        make_window(false, true, false)
        ky_signals.initialisationCompleted()
        compare(window.visible, true)
        compare(window.home_page_visible, false)
        compare(calls(), "load start-up file")
    }

    // The autosave question comes first; No deletes it and opens the file.
    function test_start_up_file_with_autosave_no() {
        make_window(false, true, true)
        ky_signals.initialisationCompleted()
        compare(calls(), "")
        compare(autosave_question().visible, true)
        autosave_question().click(StandardButton.No)
        compare(calls(), "delete autosave, load start-up file")
    }

    function test_start_up_file_with_autosave_yes() {
        make_window(false, true, true)
        ky_signals.initialisationCompleted()
        autosave_question().click(StandardButton.Yes)
        compare(calls(), "open autosave")
        compare(window.home_page_visible, false)
    }

    // Plug-in mode opens its picture and leaves the autosave untouched.
    function test_plugin_mode_leaves_the_autosave() {
        make_window(true, true, true)
        compare(window.home_page_visible, false)
        ky_signals.initialisationCompleted()
        compare(calls(), "load start-up file")
        compare(autosave_question().visible, false)
    }

    function test_no_start_up_file_offers_the_autosave() {
        make_window(false, false, true)
        ky_signals.initialisationCompleted()
        compare(window.home_page_visible, true)
        compare(autosave_question().visible, true)
        compare(calls(), "")
        autosave_question().click(StandardButton.No)
        compare(calls(), "delete autosave")
    }

    // Closing with unsaved changes asks first and keeps the window; without
    // them, or once the answer forces it, the session closes and the window
    // goes.
    function test_close_with_changes_asks() {
        make_window(false, false, false)
        ky_signals.initialisationCompleted()
        session.modified = true
        compare(window.accept_close(), false)
        compare(findChild(window, "dialog_quit_prompt").visible, true)
        compare(calls(), "")
        findChild(window, "dialog_quit_prompt").click(StandardButton.Cancel)
        window.force_close = true
        compare(window.accept_close(), true)
        compare(calls(), "close session")
        window.force_close = false
        session.modified = false
        compare(window.accept_close(), true)
        compare(calls(), "close session, close session")
    }
}
