import QtQuick 2.15
import QtTest 1.15
import QtQuick.Dialogs 1.3
import com.nimbrel.kybody 1.0
import "../../../Qml/Main"
import "../../../Qml/Dialogs"

// The shell's questions answered from code, over stand-ins of the window,
// the session and the settings that record what is asked of them.
Item {
    id: top
    width: 400
    height: 300

    ApplicationProperties { id: properties }
    KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }

    QtObject {
        id: settings
        property url dialog_path: ""
        property bool doneMarkupTutorial: false
        property int jpeg_quality: 90
    }
    QtObject {
        id: mainWindow
        property bool plugin_mode: false
        property bool force_close: false
        property var calls: []
        function hide_home_page() { calls.push("hide home") }
        function show_home_page() { calls.push("home page") }
        function open_startup_file() { calls.push("start-up file") }
        function close() { calls.push("close window") }
    }
    QtObject {
        id: session
        property bool tutorial: false
        property string filename: ""
        property bool open_result: true
        function using_tutorial() { return tutorial }
        function inq_filename() { return filename }
        function open(url) { mainWindow.calls.push("open " + url); return open_result }
        function open_lite(url) { mainWindow.calls.push("open lite " + url); return open_result }
        function close() { mainWindow.calls.push("close session") }
        property bool save_ok: true
        function save_project(name) { mainWindow.calls.push("save " + name); return save_ok }
        function open_autosaved_project() { mainWindow.calls.push("open autosave") }
        function delete_autosave_file() { mainWindow.calls.push("delete autosave") }
        function url_to_local_path(url) { return ("" + url).replace("file://", "") }
        function inq_tutorial_id() { return "markup1" }
        function inq_project_url() { return "file:///home/ann/beach.kyw" }
        function inq_dir_url() { return "file:///home/ann" }
        function local_path_to_url(path) { return "file://" + path }
    }
    QtObject {
        id: ky_main
        property bool plugin_save_ok: true
        function savePluginImage() { mainWindow.calls.push("plug-in save"); return plugin_save_ok }
    }
    QtObject {
        id: ky_signals
        signal showMessageDialog(string message_title, string message_text)
        signal showMessageAfterFirstMarkup()
        signal showMissedFaceBox()
        signal showWarpFixerRightCanvasDialog()
        signal sessionStarted()
        signal setFilePath(string file_path_from_core)
        signal addRecentFile(string file_url)
    }
    QtObject {
        id: tutorial_manager
        function inq_tutorial_group(i) { return i === 0 ? firstGroup : null }
    }
    QtObject {
        id: firstGroup
        function inq_title() { return "Getting Started" }
    }
    ListModel {
        id: recentFilesModelImage
        function add(full_path, name) { append({ "full_path": full_path, "name": name }) }
    }

    KYBodyDialogs { id: dialogs }

    TestCase {
        name: "KYBodyDialogs"
        when: windowShown

        function init() {
            mainWindow.calls = []
            mainWindow.force_close = false
            mainWindow.plugin_mode = false
            session.tutorial = false
            session.filename = ""
            session.open_result = true
            session.save_ok = true
            dialogs.open_after_save = false
            ky_main.plugin_save_ok = true
            settings.dialog_path = ""
            settings.doneMarkupTutorial = false
            recentFilesModelImage.clear()
        }

        function calls() { return mainWindow.calls.join(", ") }
        function dialog(name) { return findChild(dialogs, name) }

        // Photographs do not join the recent files; projects do.
        function test_open_file_recent_files_data() {
            return [
                { tag: "jpeg", url: "file:///p/beach.jpg", added: 0 },
                { tag: "kyw", url: "file:///p/beach.kyw", added: 1 },
                { tag: "kyb upper case", url: "file:///p/OLD.KYB", added: 1 },
                { tag: "failed open", url: "file:///p/broken.kyw", added: 0, fails: true }
            ]
        }

        function test_open_file_recent_files(data) {
            session.open_result = !data.fails
            compare(dialogs.open_file(data.url), !data.fails)
            compare(calls(), "hide home, open " + data.url)
            compare(recentFilesModelImage.count, data.added)
            if (data.added)
                compare(recentFilesModelImage.get(0).name, data.url.substring(data.url.lastIndexOf("/") + 1))
        }

        function test_dialog_path_not_stored_in_tutorial_or_plugin() {
            dialogs.set_dialog_path("file:///home/ann/")
            compare("" + settings.dialog_path, "file:///home/ann/")
            session.tutorial = true
            dialogs.set_dialog_path("file:///tutorial/")
            compare("" + settings.dialog_path, "file:///home/ann/")
            session.tutorial = false
            mainWindow.plugin_mode = true
            dialogs.set_dialog_path("file:///plugin/")
            compare("" + settings.dialog_path, "file:///home/ann/")
        }

        function test_quit_prompt_data() {
            return [
                { tag: "no", button: StandardButton.No, filename: "/p/a.kyw", plugin: false, force: true,
                  calls: "close session, close window" },
                { tag: "cancel", button: StandardButton.Cancel, filename: "/p/a.kyw", plugin: false, force: false,
                  calls: "" },
                { tag: "yes", button: StandardButton.Yes, filename: "/p/a.kyw", plugin: false, force: true,
                  calls: "save /p/a.kyw, close session, close window" },
                { tag: "yes in plug-in", button: StandardButton.Yes, filename: "/p/a.kyw", plugin: true, force: true,
                  calls: "plug-in save, close session, close window" },
                // The window stays when the picture could not go back, or
                // the project could not be written.
                { tag: "yes, plug-in write fails", button: StandardButton.Yes, filename: "/p/a.kyw", plugin: true,
                  force: false, failing_plugin: true, calls: "plug-in save" },
                { tag: "yes, save fails", button: StandardButton.Yes, filename: "/p/a.kyw", plugin: false,
                  force: false, failing_save: true, calls: "save /p/a.kyw" }
            ]
        }

        function test_quit_prompt(data) {
            session.filename = data.filename
            mainWindow.plugin_mode = data.plugin
            ky_main.plugin_save_ok = !data.failing_plugin
            session.save_ok = !data.failing_save
            var question = dialog("dialog_quit_prompt")
            compare(question.title, "Save first?")
            compare(question.text, "Do you want to save your changes?")
            question.click(data.button)
            compare(calls(), data.calls)
            compare(mainWindow.force_close, data.force)
        }

        function test_save_before_close_data() {
            return [
                { tag: "yes", button: StandardButton.Yes, calls: "save /p/a.kyw, close session, home page" },
                { tag: "yes, save fails", button: StandardButton.Yes, failing_save: true, calls: "save /p/a.kyw" },
                { tag: "no", button: StandardButton.No, calls: "close session, home page" },
                { tag: "cancel", button: StandardButton.Cancel, calls: "" }
            ]
        }

        function test_save_before_close(data) {
            session.filename = "/p/a.kyw"
            session.save_ok = !data.failing_save
            dialog("dialog_save_before_close").click(data.button)
            compare(calls(), data.calls)
        }

        // A file chosen in Save As: saved, it joins the recent files and the
        // pending close follows; a failed save keeps the session and drops
        // the pending steps; a cancel drops them too.
        function test_save_as_outcomes() {
            var saveAs = dialog("dialog_save_as")
            var saved = 0
            saveAs.saved.connect(function() { ++saved })
            saveAs.close_after = true
            compare(dialogs.save_as_chosen("file:///p/new.kyw"), true)
            compare(calls(), "save file:///p/new.kyw, close session, home page")
            compare(recentFilesModelImage.count, 1)
            compare(saveAs.close_after, false)
            compare(saved, 1)
            compare("" + settings.dialog_path, "file:///p/")
            mainWindow.calls = []
            session.save_ok = false
            saveAs.close_after = true
            dialogs.open_after_save = true
            compare(dialogs.save_as_chosen("file:///p/full.kyw"), false)
            compare(calls(), "save file:///p/full.kyw")
            compare(recentFilesModelImage.count, 1)
            compare(saveAs.close_after, false)
            compare(dialogs.open_after_save, false)
            compare(saved, 1)
            saveAs.close_after = true
            dialogs.open_after_save = true
            dialogs.save_as_cancelled()
            compare(saveAs.close_after, false)
            compare(dialogs.open_after_save, false)
            compare(saveAs.last_saved, false)
        }

        function test_save_before_opening_fails_to_save() {
            session.filename = "/p/a.kyw"
            session.save_ok = false
            dialogs.maybe_save_dialog_open_known("file:///p/b.kyw")
            dialog("dialog_save_before_open_known").click(StandardButton.Yes)
            compare(calls(), "save /p/a.kyw")
        }

        function test_close_during_markup() {
            var question = dialog("dialog_close_during_markup")
            compare(question.text, "Do you want to close your session? You will lose your markup edits.")
            question.click(StandardButton.No)
            compare(calls(), "")
            question.click(StandardButton.Yes)
            compare(calls(), "close session, home page")
        }

        function test_save_before_opening_known_file() {
            session.filename = "/p/a.kyw"
            dialogs.maybe_save_dialog_open_known("file:///p/b.kyw")
            var question = dialog("dialog_save_before_open_known")
            question.click(StandardButton.Yes)
            compare(calls(), "save /p/a.kyw, hide home, open file:///p/b.kyw")
            mainWindow.calls = []
            question.click(StandardButton.No)
            compare(calls(), "hide home, open file:///p/b.kyw")
            question.close()
        }

        function test_autosave_offer_data() {
            return [
                { tag: "yes", button: StandardButton.Yes, then_open: undefined, calls: "hide home, open autosave" },
                { tag: "no", button: StandardButton.No, then_open: undefined, calls: "delete autosave" },
                { tag: "yes with start-up file", button: StandardButton.Yes, then_open: true, calls: "hide home, open autosave" },
                { tag: "no with start-up file", button: StandardButton.No, then_open: true, calls: "delete autosave, start-up file" }
            ]
        }

        function test_autosave_offer(data) {
            dialogs.open_autosave_available_dialog(data.then_open)
            var question = dialog("dialog_autosave")
            compare(question.text, "An autosaved session is available. Do you want to open it?")
            question.click(data.button)
            compare(calls(), data.calls)
        }

        function test_first_markup_message_once() {
            var message = dialog("dialog_message")
            ky_signals.showMessageAfterFirstMarkup()
            compare(message.title, "Congratulations!")
            compare(message.text, "Congratulations! You have successfully marked up your first image.\n\n"
                    + "Now you can edit it using any of the tools in the control column.")
            compare(settings.doneMarkupTutorial, true)
            message.click(StandardButton.Ok)
            ky_signals.showMessageDialog("Title", "Text")
            ky_signals.showMessageAfterFirstMarkup()
            compare(message.title, "Title")
            message.click(StandardButton.Ok)
        }

        function test_native_recent_files_and_folder() {
            ky_signals.addRecentFile("file:///p/x.jpg")
            compare(recentFilesModelImage.count, 0)
            ky_signals.addRecentFile("file:///p/x.kyw")
            compare(recentFilesModelImage.count, 1)
            compare(recentFilesModelImage.get(0).full_path, "file:///p/x.kyw")
            ky_signals.setFilePath("/home/ann/shots")
            compare("" + settings.dialog_path, "file:///home/ann/shots")
            compare("" + dialog("dialog_open").folder, "file:///home/ann/shots")
        }

        // Each type offers only its own extensions.
        function test_export_filters() {
            var exporter = dialog("dialog_export")
            compare(exporter.export_filter("JPEG"), "JPEG Images (*.jpg *.jpeg *.jpe)")
            compare(exporter.export_filter("TIFF"), "TIFF Images (*.tiff *.tif)")
            compare(exporter.export_filter("PNG"), "PNG Images (*.png)")
            exporter.image_type = "PNG"
            compare(exporter.nameFilters.length, 1)
            compare(exporter.nameFilters[0], "PNG Images (*.png)")
            exporter.image_type = "JPEG"
        }

        // A session's start points Save As at its project and the open
        // dialogs at its folder; a tutorial's Save As offers its id.
        function test_session_started() {
            dialogs.set_open_dialog_folders("file:///start")
            session.tutorial = true
            ky_signals.sessionStarted()
            compare("" + dialog("dialog_save_as").folder, "file:///start/markup1.kyw")
            compare("" + dialog("dialog_open").folder, "file:///start")
            session.tutorial = false
            ky_signals.sessionStarted()
            compare("" + dialog("dialog_save_as").folder, "file:///home/ann/beach.kyw")
            compare("" + dialog("dialog_open").folder, "file:///home/ann")
            compare("" + dialog("dialog_open_project").folder, "file:///home/ann")
        }

        function test_tutorial_suggestion() {
            dialogs.prompt_to_try_tutorial()
            var question = dialog("dialog_tutorial_suggestion")
            compare(question.text, "We would <i>really</i> encourage you to work through the 'Getting Started' tutorials "
                    + "before trying to edit your own image.\n\nAre you sure you wish to proceed?")
            compare(question.title, "Are you sure?")
            question.click(StandardButton.No)
            compare(calls(), "")
        }

        function test_open_dialog_filters() {
            var open = dialog("dialog_open")
            compare(open.title, "Open image or project file")
            verify(open.nameFilters[0].indexOf("Image and project files (*.jpg ") === 0)
            verify(/\*\.x3f \*\.kyw \*\.kyb\)$/.test(open.nameFilters[0]), open.nameFilters[0])
            compare(dialog("dialog_open_project").nameFilters[0], "Project files (*.kyw *.kyb)")
            compare(dialog("dialog_save_as").nameFilters[0], "Kelvary Body Files (*.kyw)")
            // Six picture suffixes and 26 camera RAW ones.
            compare(dialogs.image_filter_list.split(" ").length, 32)
        }
    }
}
