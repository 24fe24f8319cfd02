import QtQuick 2.15
import QtTest 1.15
import QtQuick.Controls 1.4
import "../../../Qml/Main"
import "../../../Qml/Menus"
import "../../../JavaScript/SessionUtils.js" as SessionUtils

// Closing the session to the home page: the shared answer, and the File
// menu's "Close / Homepage" and the toolbar's home button both giving it in
// every state.
Item {
    width: 600
    height: 200

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    // Stand-ins that record what is asked of them.
    QtObject {
        id: mainWindow
        property bool plugin_mode: false
        property bool home_page_visible: false
        property bool markup_open: false
        property bool in_session: true
        property bool in_tutorial: false
        property bool processing: false
        property bool modal_showing: false
        property bool modified: false
        property bool can_undo: false
        property bool can_redo: false
        property var calls: []
        function show_home_page() { calls.push("home page") }
        function return_to_plugin_host() { calls.push("plug-in return") }
    }
    QtObject {
        id: session
        property bool modified: false
        function inq_modified() { return modified }
        function inq_filename() { return "" }
        function close() { mainWindow.calls.push("close") }
    }
    QtObject {
        id: dialogs
        function close_during_markup_dialog_open() { mainWindow.calls.push("close during markup?") }
        function maybe_save_before_close_dialog_open() { mainWindow.calls.push("save before close?") }
    }
    QtObject { id: ky_main }
    ListModel { id: recentFilesModelImage }

    Toolbar {
        id: toolbar
        width: 560
    }
    KYBodyMenuFile { id: fileMenu }

    TestCase {
        name: "SessionUtils"
        when: windowShown

        function init() {
            mainWindow.calls = []
        }

        function set_state(row) {
            mainWindow.plugin_mode = row.plugin
            mainWindow.in_tutorial = row.tutorial
            mainWindow.markup_open = row.markup
            toolbar.inMarkup = row.markup
            session.modified = row.modified
            mainWindow.calls = []
        }

        // Every state of the four flags. Plug-in mode returns the picture;
        // unsaved changes outside a tutorial ask (to lose changed markup, or
        // to save other changes); else the session closes to the home page.
        function test_close_data() {
            return [
                { tag: "unmodified editing", plugin: false, modified: false, tutorial: false, markup: false, calls: "close, home page" },
                { tag: "plug-in unmodified editing", plugin: true, modified: false, tutorial: false, markup: false, calls: "plug-in return" },
                { tag: "modified editing", plugin: false, modified: true, tutorial: false, markup: false, calls: "save before close?" },
                { tag: "plug-in modified editing", plugin: true, modified: true, tutorial: false, markup: false, calls: "plug-in return" },
                { tag: "unmodified tutorial editing", plugin: false, modified: false, tutorial: true, markup: false, calls: "close, home page" },
                { tag: "plug-in unmodified tutorial editing", plugin: true, modified: false, tutorial: true, markup: false, calls: "plug-in return" },
                { tag: "modified tutorial editing", plugin: false, modified: true, tutorial: true, markup: false, calls: "close, home page" },
                { tag: "plug-in modified tutorial editing", plugin: true, modified: true, tutorial: true, markup: false, calls: "plug-in return" },
                { tag: "unmodified in markup", plugin: false, modified: false, tutorial: false, markup: true, calls: "close, home page" },
                { tag: "plug-in unmodified in markup", plugin: true, modified: false, tutorial: false, markup: true, calls: "plug-in return" },
                { tag: "modified in markup", plugin: false, modified: true, tutorial: false, markup: true, calls: "close during markup?" },
                { tag: "plug-in modified in markup", plugin: true, modified: true, tutorial: false, markup: true, calls: "plug-in return" },
                { tag: "unmodified tutorial in markup", plugin: false, modified: false, tutorial: true, markup: true, calls: "close, home page" },
                { tag: "plug-in unmodified tutorial in markup", plugin: true, modified: false, tutorial: true, markup: true, calls: "plug-in return" },
                { tag: "modified tutorial in markup", plugin: false, modified: true, tutorial: true, markup: true, calls: "close, home page" },
                { tag: "plug-in modified tutorial in markup", plugin: true, modified: true, tutorial: true, markup: true, calls: "plug-in return" }
            ]
        }

        function test_close(data) {
            set_state(data)
            SessionUtils.close_or_ask(mainWindow, session, dialogs, data.markup)
            compare(mainWindow.calls.join(", "), data.calls, "shared")

            set_state(data)
            fileMenu.component_map["MenuFileClose"].trigger()
            compare(mainWindow.calls.join(", "), data.calls, "File menu")

            set_state(data)
            var home = toolbar.component_map["ButtonHome"]
            mouseClick(home, home.width / 2, home.height / 2)
            compare(mainWindow.calls.join(", "), data.calls, "home button")
        }
    }
}
